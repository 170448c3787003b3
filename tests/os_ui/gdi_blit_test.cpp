// Blits, DIB sections and alpha: drawn into a surface, written as PNG for
// people, and checked at sampled pixels.
#include <gtest/gtest.h>

#include "tests/os_ui/gdi_test_canvas.h"
#include "tests/support/test_support.h"

namespace zet::os {
namespace {

using test::Canvas;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A memory context with a DIB section of the given depth and row order.
struct Dib {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  uint8_t* bits = nullptr;
  Dib(int width, int height, int depth, bool topDown) {
    BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = topDown ? -height : height;
    info.bmiHeader.biBitCount = uint16_t(depth);
    void* p = nullptr;
    bitmap = createDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint8_t*>(p);
    dc = createCompatibleDC(nullptr);
    old = selectObject(dc, bitmap);
  }
  ~Dib() {
    // The context's first bitmap goes back in, so that the section can be freed.
    EXPECT_EQ(selectObject(dc, old), bitmap);
    EXPECT_TRUE(deleteObject(bitmap));
    EXPECT_TRUE(deleteDC(dc));
  }
};

TEST(GdiBlit, CopyAndStretchNearest) {
  // A 2x2 source: red, green / blue, white.
  Dib source(2, 2, 32, true);
  setPixel(source.dc, 0, 0, kRed);
  setPixel(source.dc, 1, 0, kGreen);
  setPixel(source.dc, 0, 1, kBlue);
  setPixel(source.dc, 1, 1, kWhite);
  Canvas canvas(20, 20, RGB(0, 0, 0));
  ASSERT_TRUE(bitBlt(canvas.dc(), 1, 1, 2, 2, source.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(canvas.at(1, 1), kRed);
  EXPECT_EQ(canvas.at(2, 2), kWhite);
  EXPECT_EQ(canvas.at(3, 3), RGB(0, 0, 0));
  // Stretched four times: each source pixel becomes a 4x4 block, no blending.
  ASSERT_TRUE(stretchBlt(canvas.dc(), 10, 10, 8, 8, source.dc, 0, 0, 2, 2, SRCCOPY));
  EXPECT_EQ(canvas.at(10, 10), kRed);
  EXPECT_EQ(canvas.at(13, 13), kRed);
  EXPECT_EQ(canvas.at(14, 13), kGreen);
  EXPECT_EQ(canvas.at(13, 14), kBlue);
  EXPECT_EQ(canvas.at(17, 17), kWhite);
  // Raster operations combine with what is there.
  ASSERT_TRUE(bitBlt(canvas.dc(), 1, 1, 1, 1, source.dc, 1, 0, SRCPAINT));
  EXPECT_EQ(canvas.at(1, 1), RGB(255, 255, 0));
  ASSERT_TRUE(bitBlt(canvas.dc(), 0, 0, 20, 20, nullptr, 0, 0, DSTINVERT));
  EXPECT_EQ(canvas.at(1, 1), kBlue);
  EXPECT_FALSE(bitBlt(canvas.dc(), 0, 0, 1, 1, source.dc, 0, 0, 0x00123456));
}

TEST(GdiBlit, OverlappingCopyScrolls) {
  Canvas canvas(10, 10, kWhite);
  for (int y = 0; y < 10; ++y) setPixel(canvas.dc(), 0, y, RGB(0, 0, uint8_t(y * 20)));
  // Move everything one row up within the same surface.
  ASSERT_TRUE(bitBlt(canvas.dc(), 0, 0, 10, 9, canvas.dc(), 0, 1, SRCCOPY));
  for (int y = 0; y < 9; ++y) EXPECT_EQ(canvas.at(0, y), RGB(0, 0, uint8_t((y + 1) * 20))) << y;
}

TEST(GdiBlit, DibRowsAreReachableInBothOrders) {
  for (bool topDown : {true, false}) {
    for (int depth : {24, 32}) {
      SCOPED_TRACE(std::to_string(depth) + (topDown ? " top-down" : " bottom-up"));
      Dib dib(3, 2, depth, topDown);
      ASSERT_NE(dib.bits, nullptr);
      int stride = ((3 * depth + 31) / 32) * 4;
      // The caller writes the first image row blue (BGR byte order).
      uint8_t* firstRow = dib.bits + (topDown ? 0 : stride);
      for (int x = 0; x < 3; ++x) {
        firstRow[x * depth / 8] = 255;
        if (depth == 32) firstRow[x * 4 + 3] = 255;
      }
      Canvas canvas(3, 2, kWhite);
      bitBlt(canvas.dc(), 0, 0, 3, 2, dib.dc, 0, 0, SRCCOPY);
      EXPECT_EQ(canvas.at(2, 0), kBlue);
      EXPECT_EQ(canvas.at(2, 1), RGB(0, 0, 0));
      // Drawing through the context reaches the caller's bits.
      fillRect(dib.dc, RECT{0, 1, 3, 2}, getStockObject(WHITE_BRUSH));
      uint8_t* secondRow = dib.bits + (topDown ? stride : 0);
      EXPECT_EQ(secondRow[0], 255);
      EXPECT_EQ(secondRow[depth / 8 * 2 + 1], 255);
      BITMAP info;
      ASSERT_EQ(getObject(dib.bitmap, sizeof info, &info), int(sizeof info));
      EXPECT_EQ(info.bmWidth, 3);
      EXPECT_EQ(info.bmHeight, 2);
      EXPECT_EQ(info.bmBitsPixel, depth);
      EXPECT_EQ(info.bmBits, dib.bits);
    }
  }
}

TEST(GdiBlit, AlphaBlendConstantAndPerPixel) {
  Dib source(2, 1, 32, true);
  // Premultiplied: opaque red, and green at half coverage.
  auto* px = reinterpret_cast<uint32_t*>(source.bits);
  px[0] = 0xFFFF0000u;
  px[1] = 0x80008000u;
  struct Case {
    BLENDFUNCTION blend;
    COLORREF first, second;
  };
  const Case cases[] = {
      // Per-pixel alpha: red covers, the half green lets half the white through.
      {{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}, kRed, RGB(127, 255, 127)},
      // Constant alpha only: half of each source colour over the white.
      {{AC_SRC_OVER, 0, 128, 0}, RGB(255, 127, 127), RGB(127, 191, 127)},
      // Both: the constant scales the per-pixel coverage.
      {{AC_SRC_OVER, 0, 128, AC_SRC_ALPHA}, RGB(255, 127, 127), RGB(191, 255, 191)},
  };
  for (const Case& c : cases) {
    Canvas canvas(2, 1, kWhite);
    ASSERT_TRUE(alphaBlend(canvas.dc(), 0, 0, 2, 1, source.dc, 0, 0, 2, 1, c.blend));
    for (int x = 0; x < 2; ++x) {
      COLORREF want = x == 0 ? c.first : c.second, got = canvas.at(x, 0);
      EXPECT_NEAR(GetRValue(got), GetRValue(want), 1) << x;
      EXPECT_NEAR(GetGValue(got), GetGValue(want), 1) << x;
      EXPECT_NEAR(GetBValue(got), GetBValue(want), 1) << x;
    }
  }
}

TEST(GdiBlit, TransparentBltSkipsTheKeyColour) {
  Dib source(2, 2, 24, false);
  fillRect(source.dc, RECT{0, 0, 2, 2}, getStockObject(BLACK_BRUSH));
  setPixel(source.dc, 0, 0, RGB(255, 0, 255));
  setPixel(source.dc, 1, 1, RGB(255, 0, 255));
  Canvas canvas(8, 8, kGreen);
  // Stretched to 8x8 with magenta as the transparent colour.
  ASSERT_TRUE(transparentBlt(canvas.dc(), 0, 0, 8, 8, source.dc, 0, 0, 2, 2, getPixel(source.dc, 0, 0)));
  EXPECT_EQ(canvas.at(1, 1), kGreen);
  EXPECT_EQ(canvas.at(6, 6), kGreen);
  EXPECT_EQ(canvas.at(6, 1), RGB(0, 0, 0));
  EXPECT_EQ(canvas.at(1, 6), RGB(0, 0, 0));
}

TEST(GdiBlit, BadArgumentsFailWithoutDrawing) {
  Canvas canvas(4, 4, kWhite);
  HDC memory = createCompatibleDC(canvas.dc());
  EXPECT_FALSE(stretchBlt(canvas.dc(), 0, 0, -1, 2, memory, 0, 0, 1, 1, SRCCOPY));
  HDC gone = createCompatibleDC(nullptr);
  deleteDC(gone);
  EXPECT_FALSE(bitBlt(canvas.dc(), 0, 0, 2, 2, gone, 0, 0, SRCCOPY));
  BITMAPINFO info{};
  info.bmiHeader.biWidth = 1 << 20;
  info.bmiHeader.biHeight = 1 << 20;
  info.bmiHeader.biBitCount = 32;
  void* bits = reinterpret_cast<void*>(1);
  EXPECT_EQ(createDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
  info.bmiHeader.biWidth = 4;
  info.bmiHeader.biHeight = 4;
  info.bmiHeader.biBitCount = 8;
  EXPECT_EQ(createDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  deleteDC(memory);
  EXPECT_EQ(canvas.inkBounds(kWhite).right, 0);
}

}  // namespace
}  // namespace zet::os
