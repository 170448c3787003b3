// Image lists: adding with a key colour, a mask or alpha, drawing plainly,
// on a background and blended, replacing and removing.
#include <gtest/gtest.h>

#include "os/ui/gdi/image_list.h"
#include "tests/os_ui/gdi_test_canvas.h"

namespace zet::os {
namespace {

using test::Canvas;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// An 8x4 strip of two images: red with a magenta top-left pixel, and blue.
HBITMAP strip() {
  HDC memory = createCompatibleDC(nullptr);
  HBITMAP bitmap = createCompatibleBitmap(memory, 8, 4);
  HGDIOBJ old = selectObject(memory, bitmap);
  HBRUSH red = createSolidBrush(kRed), blue = createSolidBrush(kBlue);
  fillRect(memory, RECT{0, 0, 4, 4}, red);
  fillRect(memory, RECT{4, 0, 8, 4}, blue);
  setPixel(memory, 0, 0, kMagenta);
  selectObject(memory, old);
  deleteDC(memory);
  deleteObject(red);
  deleteObject(blue);
  return bitmap;
}

TEST(GdiImageList, AddMaskedDrawReplaceRemove) {
  HIMAGELIST list = imageListCreate(4, 4, ILC_COLOR32 | ILC_MASK, 4, 32);
  ASSERT_NE(list, nullptr);
  HBITMAP bitmap = strip();
  EXPECT_EQ(imageListAddMasked(list, bitmap, kMagenta), 0);
  EXPECT_EQ(imageListGetImageCount(list), 2);
  int cx = 0, cy = 0;
  ASSERT_TRUE(imageListGetIconSize(list, &cx, &cy));
  EXPECT_EQ(cx, 4);
  EXPECT_EQ(cy, 4);

  Canvas canvas(20, 8, kGreen);
  ASSERT_TRUE(imageListDraw(list, 0, canvas.dc(), 0, 0, ILD_TRANSPARENT));
  EXPECT_EQ(canvas.at(0, 0), kGreen);  // the key colour lets the background through
  EXPECT_EQ(canvas.at(1, 0), kRed);
  EXPECT_EQ(canvas.at(4, 0), kGreen);  // nothing outside the cell
  // With a background colour the transparent pixels take it.
  imageListSetBkColor(list, RGB(0, 0, 0));
  imageListDraw(list, 0, canvas.dc(), 5, 0, ILD_NORMAL);
  EXPECT_EQ(canvas.at(5, 0), RGB(0, 0, 0));
  // Blended half with white: the disabled look.
  imageListDrawEx(list, 1, canvas.dc(), 10, 0, 0, 0, CLR_NONE, RGB(255, 255, 255), ILD_BLEND50);
  COLORREF blended = canvas.at(11, 1);
  EXPECT_NEAR(GetRValue(blended), 128, 2);
  EXPECT_NEAR(GetBValue(blended), 255, 2);

  // Replace the first image with the blue one's strip, then remove it.
  ASSERT_TRUE(imageListReplace(list, 0, bitmap, nullptr));
  imageListDraw(list, 0, canvas.dc(), 15, 0, ILD_TRANSPARENT);
  EXPECT_EQ(canvas.at(15, 0), kMagenta);  // no mask given: nothing transparent
  ASSERT_TRUE(imageListRemove(list, 0));
  EXPECT_EQ(imageListGetImageCount(list), 1);
  EXPECT_FALSE(imageListRemove(list, 5));
  EXPECT_FALSE(imageListDraw(list, 1, canvas.dc(), 0, 0, ILD_NORMAL));
  ASSERT_TRUE(imageListRemove(list, -1));
  EXPECT_EQ(imageListGetImageCount(list), 0);
  deleteObject(bitmap);
  EXPECT_TRUE(imageListDestroy(list));
  EXPECT_FALSE(imageListDestroy(list));
}

TEST(GdiImageList, MaskBitmapAndPerPixelAlpha) {
  HIMAGELIST list = imageListCreate(4, 4, ILC_COLOR32 | ILC_MASK, 1, 32);
  HBITMAP bitmap = strip();
  // The mask takes out the right half of the first image.
  HDC memory = createCompatibleDC(nullptr);
  HBITMAP mask = createCompatibleBitmap(memory, 8, 4);
  HGDIOBJ old = selectObject(memory, mask);
  fillRect(memory, RECT{2, 0, 4, 4}, getStockObject(WHITE_BRUSH));
  selectObject(memory, old);
  EXPECT_EQ(imageListAdd(list, bitmap, mask), 0);

  // A 32-bit image at half coverage keeps its alpha.
  BITMAPINFO info{};
  info.bmiHeader.biWidth = 4;
  info.bmiHeader.biHeight = -4;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP alpha = createDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  std::fill(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + 16, 0x80000080u);
  EXPECT_EQ(imageListAdd(list, alpha, nullptr), 2);

  Canvas canvas(10, 4, kGreen);
  imageListDraw(list, 0, canvas.dc(), 0, 0, ILD_TRANSPARENT);
  EXPECT_EQ(canvas.at(1, 1), kRed);
  EXPECT_EQ(canvas.at(2, 1), kGreen);
  imageListDraw(list, 2, canvas.dc(), 5, 0, ILD_TRANSPARENT);
  COLORREF half = canvas.at(6, 1);
  EXPECT_NEAR(GetGValue(half), 127, 2);
  EXPECT_NEAR(GetBValue(half), 128, 2);
  deleteObject(alpha);
  deleteObject(mask);
  deleteObject(bitmap);
  deleteDC(memory);
  imageListDestroy(list);
}

}  // namespace
}  // namespace zet::os
