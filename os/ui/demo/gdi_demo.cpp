/*
 * Paints one fixed scene into a device context, from a title bar through texts, controls, lines
 * and blits down to a footer. Sizes derive from one unit taken from the area, and a running y
 * coordinate carries the layout from block to block, while the footer hangs from the bottom edge.
 * Device state is saved at the start and restored at the end, and the drawing objects are deleted
 * after that.
 */
#include "os/ui/demo/gdi_demo.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "os/ui/gdi/gdi.h"

namespace zet::os {

namespace {

constexpr COLORREF kPaper = RGB(239, 239, 239);
constexpr COLORREF kInk = RGB(32, 32, 32);
constexpr COLORREF kAccent = RGB(10, 146, 223);
constexpr COLORREF kKey = RGB(255, 0, 255);

HFONT demoFont(int height, int weight) {
  LOGFONT font;
  font.lfHeight = -height;
  font.lfWeight = weight;
  std::memcpy(font.lfFaceName, u"Tahoma", sizeof u"Tahoma");
  return createFontIndirect(font);
}

// A 32-bit bitmap of a disc whose coverage fades towards its edge (premultiplied).
HBITMAP fadingDisc(int side, void** bitsOut) {
  BITMAPINFO info{};
  info.bmiHeader.biWidth = side;
  // A negative height stores the rows top-down, which lets the loop address a pixel as y * side +
  // x.
  info.bmiHeader.biHeight = -side;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = createDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return nullptr;
  auto* px = static_cast<uint32_t*>(bits);
  double r = side / 2.0;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      double dx = x + 0.5 - r, dy = y + 0.5 - r;
      // The squared distance from the centre over the squared radius: 0 in the middle, 1 on the
      // rim. With side 64, the pixel (0, 0) gives 1984.5 / 1024, about 1.94, so it lies outside
      // and gets no coverage.
      double d = (dx * dx + dy * dy) / (r * r);
      uint32_t a = d >= 1 ? 0 : uint32_t(255 * (1 - d));
      // An orange that turns red towards the edge, premultiplied by its coverage.
      uint32_t red = 255 * a / 255, green = uint32_t(160 * (1 - d < 0 ? 0 : 1 - d)) * a / 255;
      // Alpha is the top byte, then red, green and a zero blue. At d = 0.5 the values are a = 127,
      // red = 127 and green = 80 * 127 / 255 = 39; no colour exceeds its alpha, as premultiplied
      // pixels require.
      px[size_t(y) * side + x] = a << 24 | red << 16 | green << 8;
    }
  *bitsOut = bits;
  return bitmap;
}

// A small picture on a magenta key: a green diamond with a dark outline.
HBITMAP keyedDiamond(HDC memory, int side) {
  HBITMAP bitmap = createCompatibleBitmap(memory, side, side);
  HGDIOBJ old = selectObject(memory, bitmap);
  HBRUSH key = createSolidBrush(kKey);
  RECT all{0, 0, side, side};
  fillRect(memory, all, key);
  HBRUSH green = createSolidBrush(RGB(46, 160, 90));
  HPEN outline = createPen(PS_SOLID, 1, RGB(20, 70, 40));
  HGDIOBJ oldBrush = selectObject(memory, green);
  HGDIOBJ oldPen = selectObject(memory, outline);
  // For side 16 the corners are (8, 1), (14, 8), (8, 14) and (1, 8). Pixel (0, 0) thus keeps the
  // key colour, and drawGdiDemo reads the key from there.
  POINT diamond[] = {{side / 2, 1}, {side - 2, side / 2}, {side / 2, side - 2}, {1, side / 2}};
  polygon(memory, diamond, 4);
  selectObject(memory, oldBrush);
  selectObject(memory, oldPen);
  selectObject(memory, old);
  deleteObject(key);
  deleteObject(green);
  deleteObject(outline);
  return bitmap;
}

void caption(HDC dc, const char16_t* text, RECT r) {
  drawText(dc, text, -1, r, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
}

}  // namespace

void drawGdiDemo(HDC dc, const RECT& area) {
  int width = area.right - area.left, height = area.bottom - area.top;
  // An empty or inverted area returns before anything is created or saved.
  if (width <= 0 || height <= 0) return;
  int saved = saveDC(dc);
  // The smaller side decides: a 240 by 320 area gives 240 / 16 = 15, and then a pad of 7. The unit
  // does not drop below 8.
  int unit = std::max(8, std::min(width, height) / 16);  // the demo scales with the screen
  int pad = unit / 2;

  HBRUSH paper = createSolidBrush(kPaper);
  fillRect(dc, area, paper);
  setBkMode(dc, TRANSPARENT);
  setTextColor(dc, kInk);

  // Title bar: white text centred on the accent colour.
  HFONT title = demoFont(unit, FW_BOLD);
  HFONT body = demoFont(std::max(9, unit * 3 / 4), FW_NORMAL);
  HGDIOBJ oldFont = selectObject(dc, title);
  RECT bar{area.left, area.top, area.right, area.top + unit * 2};
  HBRUSH accent = createSolidBrush(kAccent);
  fillRect(dc, bar, accent);
  setTextColor(dc, RGB(255, 255, 255));
  drawText(dc, u"Drawing demo", -1, bar, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  setTextColor(dc, kInk);

  // Texts: end and path ellipsis in framed boxes, word-wrapped text.
  selectObject(dc, body);
  int y = bar.bottom + pad;
  int lineHeight = unit + pad;
  RECT box{area.left + pad, y, area.right - pad, y + lineHeight};
  HBRUSH frame = createSolidBrush(RGB(160, 160, 160));
  frameRect(dc, box, frame);
  RECT inside{box.left + 4, box.top, box.right - 4, box.bottom};
  caption(dc, u"A long line of text that ends in an ellipsis because it cannot fit", inside);
  box.top += lineHeight + pad;
  box.bottom += lineHeight + pad;
  frameRect(dc, box, frame);
  inside = RECT{box.left + 4, box.top, box.right - 4, box.bottom};
  drawText(dc, u"\\Program Files\\Field Applications\\Survey\\Data\\project.job", -1, inside,
           DT_SINGLELINE | DT_VCENTER | DT_PATH_ELLIPSIS);
  RECT wrapped{area.left + pad, box.bottom + pad, area.left + width / 2 - pad, box.bottom + pad + 3 * lineHeight};
  drawText(dc, u"Word-wrapped text in half the width, with an &underlined letter.", -1, wrapped, DT_WORDBREAK);

  // Frames and controls beside the wrapped text.
  int fx = area.left + width / 2 + pad, fy = wrapped.top;
  RECT check{fx, fy, fx + unit, fy + unit};
  drawFrameControl(dc, check, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
  RECT radio{fx + unit + pad, fy, fx + 2 * unit + pad, fy + unit};
  drawFrameControl(dc, radio, DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED);
  RECT edge{fx + 2 * (unit + pad), fy, area.right - pad, fy + unit};
  drawEdge(dc, edge, EDGE_RAISED, BF_RECT | BF_MIDDLE);
  RECT sunken{fx, fy + unit + pad, area.right - pad, fy + 2 * unit + pad};
  drawEdge(dc, sunken, EDGE_SUNKEN, BF_RECT);
  drawFocusRect(dc, RECT{sunken.left + 3, sunken.top + 3, sunken.right - 3, sunken.bottom - 3});

  // Lines: a fan, and a triangle drawn as runs of horizontal lines.
  y = wrapped.bottom + pad;
  HPEN pen = createPen(PS_SOLID, 1, kAccent);
  HGDIOBJ oldPen = selectObject(dc, pen);
  // Half the width less its margins, at most four units: 60 for a width of 240 with unit 15 and
  // pad 7.
  int fanSize = std::min(width / 2 - 2 * pad, 4 * unit);
  for (int i = 0; i <= 8; ++i) {
    moveToEx(dc, area.left + pad, y + fanSize, nullptr);
    // The end points step along a diagonal from straight above the start (i = 0) to level with it
    // on the right (i = 8); with fanSize 60, i = 4 ends 30 across and 30 up.
    lineTo(dc, area.left + pad + fanSize * i / 8, y + fanSize - fanSize * (8 - i) / 8);
  }
  HPEN dark = createPen(PS_SOLID, 1, RGB(90, 90, 90));
  selectObject(dc, dark);
  int tx = area.left + width / 2 + pad, tw = fanSize;
  for (int row = 0; row < tw / 2; ++row) {
    moveToEx(dc, tx + tw / 2 - row, y + row, nullptr);
    // lineTo leaves out its end pixel, hence the + 1: row 0 paints one pixel and row n paints 2n +
    // 1.
    lineTo(dc, tx + tw / 2 + row + 1, y + row);
  }
  HBRUSH white = createSolidBrush(RGB(255, 255, 255));
  selectObject(dc, white);
  selectObject(dc, pen);
  roundRect(dc, tx, y + tw / 2 + pad, tx + tw, y + fanSize, unit / 2, unit / 2);
  ellipse(dc, tx + tw + pad, y, tx + tw + pad + unit * 2, y + unit * 2);

  // Blits: a checkerboard stretched, an alpha disc over a stripe, a keyed diamond.
  y += fanSize + pad;
  // The room left above the footer and its margins limits the size. In a 240 by 320 area y lies
  // 235 below the top here, so 85 - 15 - 14 = 56 remains and 3 * 15 = 45 is taken.
  int cell = std::min(unit * 3, (height - (y - area.top)) - unit - 2 * pad);
  // Too little room can make the size tiny or negative, and then the blits are skipped.
  if (cell > 4) {
    HDC memory = createCompatibleDC(dc);
    HBITMAP board = createCompatibleBitmap(memory, 4, 4);
    HGDIOBJ oldBitmap = selectObject(memory, board);
    for (int i = 0; i < 16; ++i) setPixel(memory, i % 4, i / 4, ((i % 4 + i / 4) % 2) ? kInk : RGB(250, 250, 250));
    int bx = area.left + pad;
    stretchBlt(dc, bx, y, cell, cell, memory, 0, 0, 4, 4, SRCCOPY);

    void* bits = nullptr;
    HBITMAP disc = fadingDisc(64, &bits);
    selectObject(memory, disc);
    int ax = bx + cell + pad;
    RECT stripe{ax, y + cell / 3, ax + cell, y + 2 * cell / 3};
    fillRect(dc, stripe, accent);
    alphaBlend(dc, ax, y, cell, cell, memory, 0, 0, 64, 64, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});

    HBITMAP diamond = keyedDiamond(memory, 16);
    selectObject(memory, diamond);
    int kx = ax + cell + pad;
    fillRect(dc, RECT{kx, y + cell / 3, kx + cell, y + 2 * cell / 3}, accent);
    transparentBlt(dc, kx, y, cell, cell, memory, 0, 0, 16, 16, getPixel(memory, 0, 0));

    // A bitmap still selected cannot be deleted, so the first one goes back in before the three
    // are released.
    selectObject(memory, oldBitmap);
    deleteObject(board);
    deleteObject(disc);
    deleteObject(diamond);
    deleteDC(memory);
    y += cell + pad;
  }

  // Footer: text on an opaque background, right-aligned.
  setBkMode(dc, OPAQUE);
  setBkColor(dc, RGB(255, 255, 220));
  RECT footer{area.left + pad, area.bottom - unit - pad, area.right - pad, area.bottom - pad};
  drawText(dc, u"opaque background, right-aligned", -1, footer, DT_SINGLELINE | DT_RIGHT | DT_VCENTER);

  selectObject(dc, oldFont);
  selectObject(dc, oldPen);
  // Must come before the deletions: the white brush is still selected, and this call brings back
  // the brush it replaced.
  restoreDC(dc, saved);
  for (HGDIOBJ o : {HGDIOBJ(paper), HGDIOBJ(accent), HGDIOBJ(frame), HGDIOBJ(white), HGDIOBJ(pen), HGDIOBJ(dark),
                    HGDIOBJ(title), HGDIOBJ(body)})
    deleteObject(o);
}

}  // namespace zet::os
