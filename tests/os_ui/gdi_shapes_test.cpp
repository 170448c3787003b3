// Contexts, objects, fills, frames and lines, checked pixel by pixel.
#include <gtest/gtest.h>

#include "os/last_error.h"
#include "tests/os_ui/gdi_test_canvas.h"

namespace zet::os {
namespace {

using test::Canvas;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

TEST(GdiContext, FillsAtTheOriginInsideTheClip) {
  // A window at (10, 10) of which only the rectangle (10,10)-(20,30) is to be drawn.
  Canvas canvas(40, 40, kWhite, POINT{10, 10}, {RECT{10, 10, 20, 30}});
  HBRUSH red = createSolidBrush(kRed);
  EXPECT_EQ(fillRect(canvas.dc(), RECT{0, 0, 30, 30}, red), 1);
  EXPECT_EQ(canvas.at(10, 10), kRed);
  EXPECT_EQ(canvas.at(19, 29), kRed);
  EXPECT_EQ(canvas.at(20, 10), kWhite);  // outside the clip
  EXPECT_EQ(canvas.at(9, 9), kWhite);    // before the origin
  EXPECT_EQ(canvas.at(10, 30), kWhite);
  RECT box;
  EXPECT_EQ(getClipBox(canvas.dc(), box), SIMPLEREGION);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.bottom, 20);
  EXPECT_TRUE(deleteObject(red));
}

TEST(GdiContext, RectangleAndLinesLeaveTheirEndOut) {
  Canvas canvas(20, 20);
  HDC dc = canvas.dc();
  HPEN pen = createPen(PS_SOLID, 1, kBlue);
  HBRUSH brush = createSolidBrush(kRed);
  HGDIOBJ oldPen = selectObject(dc, pen);
  HGDIOBJ oldBrush = selectObject(dc, brush);
  ASSERT_TRUE(rectangle(dc, 2, 2, 8, 6));
  EXPECT_EQ(canvas.at(2, 2), kBlue);
  EXPECT_EQ(canvas.at(7, 5), kBlue);
  EXPECT_EQ(canvas.at(8, 5), kWhite);
  EXPECT_EQ(canvas.at(7, 6), kWhite);
  EXPECT_EQ(canvas.at(3, 3), kRed);
  EXPECT_EQ(canvas.at(6, 4), kRed);

  // A triangle drawn as runs of horizontal lines touches each end but the last.
  POINT previous;
  moveToEx(dc, 10, 10, &previous);
  lineTo(dc, 15, 10);
  EXPECT_EQ(canvas.at(10, 10), kBlue);
  EXPECT_EQ(canvas.at(14, 10), kBlue);
  EXPECT_EQ(canvas.at(15, 10), kWhite);
  lineTo(dc, 15, 15);
  EXPECT_EQ(canvas.at(15, 10), kBlue);
  EXPECT_EQ(canvas.at(15, 15), kWhite);

  // An object selected into a context is not freed under it.
  EXPECT_FALSE(deleteObject(pen));
  selectObject(dc, oldPen);
  selectObject(dc, oldBrush);
  EXPECT_TRUE(deleteObject(pen));
  EXPECT_TRUE(deleteObject(brush));
  // A freed handle stays invalid.
  EXPECT_FALSE(deleteObject(pen));
  EXPECT_EQ(selectObject(dc, brush), nullptr);
}

TEST(GdiContext, NullPenAndBrushAndFrames) {
  Canvas canvas(20, 20);
  HDC dc = canvas.dc();
  selectObject(dc, getStockObject(NULL_PEN));
  selectObject(dc, getStockObject(BLACK_BRUSH));
  rectangle(dc, 0, 0, 5, 5);
  EXPECT_EQ(canvas.at(3, 3), RGB(0, 0, 0));
  EXPECT_EQ(canvas.at(4, 4), kWhite);  // without a pen the last row and column stay out

  selectObject(dc, getStockObject(BLACK_PEN));
  selectObject(dc, getStockObject(NULL_BRUSH));
  rectangle(dc, 10, 10, 16, 16);
  EXPECT_EQ(canvas.at(10, 12), RGB(0, 0, 0));
  EXPECT_EQ(canvas.at(12, 12), kWhite);

  HBRUSH red = createSolidBrush(kRed);
  frameRect(dc, RECT{0, 10, 6, 16}, red);
  EXPECT_EQ(canvas.at(0, 10), kRed);
  EXPECT_EQ(canvas.at(5, 15), kRed);
  EXPECT_EQ(canvas.at(2, 12), kWhite);
  deleteObject(red);
}

TEST(GdiContext, FocusRectDrawnTwiceIsGone) {
  Canvas canvas(20, 20, RGB(10, 20, 30));
  drawFocusRect(canvas.dc(), RECT{2, 2, 18, 12});
  EXPECT_NE(canvas.inkBounds(RGB(10, 20, 30)).right, 0);
  drawFocusRect(canvas.dc(), RECT{2, 2, 18, 12});
  EXPECT_EQ(canvas.inkBounds(RGB(10, 20, 30)).right, 0);
}

TEST(GdiContext, SaveAndRestoreBringBackObjectsColoursAndClip) {
  Canvas canvas(20, 20);
  HDC dc = canvas.dc();
  setTextColor(dc, kRed);
  int saved = saveDC(dc);
  ASSERT_GT(saved, 0);
  HBRUSH blue = createSolidBrush(kBlue);
  selectObject(dc, blue);
  setTextColor(dc, kBlue);
  setBkMode(dc, TRANSPARENT);
  intersectClipRect(dc, 0, 0, 5, 5);
  ASSERT_TRUE(restoreDC(dc, -1));
  EXPECT_EQ(getTextColor(dc), kRed);
  EXPECT_EQ(getBkMode(dc), OPAQUE);
  EXPECT_EQ(getCurrentObject(dc, OBJ_BRUSH), getStockObject(WHITE_BRUSH));
  EXPECT_TRUE(deleteObject(blue));  // no longer selected anywhere
  fillRect(dc, RECT{0, 0, 20, 20}, getStockObject(BLACK_BRUSH));
  EXPECT_EQ(canvas.at(10, 10), RGB(0, 0, 0));
  EXPECT_FALSE(restoreDC(dc, -1));
}

TEST(GdiContext, PatternBrushIsAnchoredAtTheOrigin) {
  // A 2x1 pattern (red, blue) cut from a bitmap.
  HDC memory = createCompatibleDC(nullptr);
  HBITMAP tile = createCompatibleBitmap(memory, 2, 1);
  HGDIOBJ old = selectObject(memory, tile);
  setPixel(memory, 0, 0, kRed);
  setPixel(memory, 1, 0, kBlue);
  selectObject(memory, old);
  HBRUSH pattern = createPatternBrush(tile);
  deleteObject(tile);  // the brush keeps its own copy
  Canvas canvas(10, 4, kWhite, POINT{3, 0});
  fillRect(canvas.dc(), RECT{0, 0, 6, 4}, pattern);
  EXPECT_EQ(canvas.at(3, 0), kRed);
  EXPECT_EQ(canvas.at(4, 2), kBlue);
  EXPECT_EQ(canvas.at(5, 3), kRed);
  deleteObject(pattern);
  deleteDC(memory);
}

TEST(GdiContext, SystemColoursAndTheirBrushes) {
  constexpr int kHighlight = 13;
  COLORREF before = getSysColor(kHighlight);
  HBRUSH brush = getSysColorBrush(kHighlight);
  int index = kHighlight;
  COLORREF green = RGB(0, 200, 0);
  ASSERT_TRUE(setSysColors(1, &index, &green));
  EXPECT_EQ(getSysColor(kHighlight), green);
  Canvas canvas(4, 4);
  fillRect(canvas.dc(), RECT{0, 0, 4, 4}, brush);
  EXPECT_EQ(canvas.at(1, 1), green);
  EXPECT_TRUE(deleteObject(brush));  // a system brush survives being deleted
  fillRect(canvas.dc(), RECT{0, 0, 4, 4}, getSysColorBrush(kHighlight));
  ASSERT_TRUE(setSysColors(1, &index, &before));
}

TEST(GdiContext, RegionsCombineAndClip) {
  HRGN a = createRectRgn(0, 0, 10, 10);
  HRGN b = createRectRgn(5, 5, 15, 15);
  HRGN out = createRectRgn(0, 0, 0, 0);
  struct Case {
    int mode;
    int kind;
    POINT inside, outside;
  };
  const Case cases[] = {
      {RGN_AND, SIMPLEREGION, {7, 7}, {2, 2}},
      {RGN_OR, COMPLEXREGION, {2, 2}, {12, 2}},
      {RGN_DIFF, COMPLEXREGION, {2, 2}, {7, 7}},
      {RGN_XOR, COMPLEXREGION, {12, 12}, {7, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(combineRgn(out, a, b, c.mode), c.kind);
    EXPECT_TRUE(ptInRegion(out, c.inside.x, c.inside.y));
    EXPECT_FALSE(ptInRegion(out, c.outside.x, c.outside.y));
  }

  // Clip to a-minus-b, then cut a hole: only what remains is painted.
  Canvas canvas(20, 20, kWhite, POINT{2, 2});
  combineRgn(out, a, b, RGN_DIFF);
  EXPECT_EQ(selectClipRgn(canvas.dc(), out), COMPLEXREGION);
  excludeClipRect(canvas.dc(), 0, 0, 2, 2);
  fillRect(canvas.dc(), RECT{0, 0, 20, 20}, getStockObject(BLACK_BRUSH));
  EXPECT_EQ(canvas.at(2 + 3, 2 + 3), RGB(0, 0, 0));
  EXPECT_EQ(canvas.at(2 + 1, 2 + 1), kWhite);  // excluded
  EXPECT_EQ(canvas.at(2 + 7, 2 + 7), kWhite);  // in b
  EXPECT_EQ(canvas.at(2 + 12, 2 + 2), kWhite); // outside a
  // The region can go: the context keeps its own copy.
  deleteObject(out);
  selectClipRgn(canvas.dc(), nullptr);
  fillRect(canvas.dc(), RECT{0, 0, 20, 20}, getStockObject(BLACK_BRUSH));
  EXPECT_EQ(canvas.at(2 + 7, 2 + 7), RGB(0, 0, 0));
  deleteObject(a);
  deleteObject(b);
}

TEST(GdiContext, FrameControlsDrawTheirGlyphs) {
  Canvas canvas(40, 20, RGB(1, 2, 3));
  RECT check{0, 0, 13, 13};
  ASSERT_TRUE(drawFrameControl(canvas.dc(), check, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED));
  RECT radio{20, 0, 33, 13};
  ASSERT_TRUE(drawFrameControl(canvas.dc(), radio, DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED));
  // The box is window-coloured with a dark mark in it; the radio's dot is at its centre.
  EXPECT_EQ(canvas.at(6, 6), getSysColor(8));
  EXPECT_EQ(canvas.at(3, 10), getSysColor(5));
  EXPECT_EQ(canvas.at(26, 6), getSysColor(8));
  EXPECT_EQ(canvas.at(35, 6), RGB(1, 2, 3));
}

}  // namespace
}  // namespace zet::os
