// Fills, frames, lines and shapes. Rectangles and one-pixel lines are set
// pixel by pixel, as exactly as the device draws them (right and bottom
// edges excluded, a line's last point not drawn); curves go through cairo
// without anti-aliasing.
#include <cmath>

#include "os/last_error.h"
#include "os/ui/gdi/gdi.h"
#include "os/ui/gdi/gdi_internal.h"

namespace zet::os {

namespace {

// System colours the frame controls and edges are drawn in.
constexpr int kWindowColor = 5;
constexpr int kWindowTextColor = 8;
constexpr int kButtonFaceColor = 15;
constexpr int kButtonShadowColor = 16;
constexpr int kGrayTextColor = 17;
constexpr int kButtonHighlightColor = 20;
constexpr int kDarkShadowColor = 21;
constexpr int kLightColor = 22;

BrushObject* liveBrush(HBRUSH brush) {
  return isLiveObject(brush, GdiKind::Brush) ? static_cast<BrushObject*>(brush) : nullptr;
}

// Fills a rectangle of surface coordinates with a brush, inside the clip.
void fillSurfaceRect(HDC dc, int left, int top, int right, int bottom, const BrushObject& brush) {
  if (brush.null) return;
  PixelTarget t = pixelTarget(dc);
  uint32_t solid = pixelOf(brush.color);
  forEachClipped(dc, left, top, right, bottom, [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint32_t* row = t.pixels + size_t(y) * t.stridePixels;
      if (brush.pattern.empty()) {
        std::fill(row + x0, row + x1, solid);
        continue;
      }
      // Patterns are anchored at the context's origin.
      int py = ((y - dc->origin.y) % brush.patternHeight + brush.patternHeight) % brush.patternHeight;
      const uint32_t* prow = &brush.pattern[size_t(py) * brush.patternWidth];
      for (int x = x0; x < x1; ++x) {
        // The double remainder keeps the result positive left of the origin: at -3 with a width of
        // 8, -3 % 8 is -3, plus 8 is 5, and 5 is the column used.
        int px = ((x - dc->origin.x) % brush.patternWidth + brush.patternWidth) % brush.patternWidth;
        // The top byte is forced on because RGB24 pattern pixels leave it undefined.
        row[x] = prow[px] | 0xFF000000u;
      }
    }
  });
}

void fillLogicalRect(HDC dc, int left, int top, int right, int bottom, const BrushObject& brush) {
  fillSurfaceRect(dc, left + dc->origin.x, top + dc->origin.y, right + dc->origin.x, bottom + dc->origin.y, brush);
}

void fillColorRect(HDC dc, int left, int top, int right, int bottom, COLORREF color) {
  BrushObject brush;
  brush.color = color;
  fillLogicalRect(dc, left, top, right, bottom, brush);
}

// Takes logical coordinates and tests each pixel alone, first against the surface and then against
// the clip, since writes here go straight to memory.
void plot(HDC dc, const PixelTarget& t, int x, int y, uint32_t pixel) {
  x += dc->origin.x;
  y += dc->origin.y;
  if (x < 0 || y < 0 || x >= t.width || y >= t.height) return;
  if (!drawing().cairo_region_contains_point(dc->clip, x, y)) return;
  t.pixels[size_t(y) * t.stridePixels + x] = pixel;
}

// A one-pixel line from (x0, y0) up to, not including, (x1, y1).
void rawLine(HDC dc, int x0, int y0, int x1, int y1, const PenObject& pen) {
  PixelTarget t = pixelTarget(dc);
  uint32_t pixel = pixelOf(pen.color);
  int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  // err is Bresenham's running error; dy is kept negative so that both tests below compare with
  // the same doubled value. From (0, 0) to (3, 1) err starts at 2 and the points drawn are (0, 0),
  // (1, 0) and (2, 1); the loop stops on reaching (3, 1) before drawing it.
  int err = dx + dy;
  // A start equal to the end draws nothing. step counts drawn and skipped pixels alike, so the
  // dash pattern begins anew with each line.
  for (int step = 0; x0 != x1 || y0 != y1; ++step) {
    // Dashes of six pixels with gaps of two.
    if (pen.style != PS_DASH || step % 8 < 6) plot(dc, t, x0, y0, pixel);
    int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

void setBrushSource(HDC dc, const BrushObject& brush) {
  if (brush.pattern.empty()) {
    setSourceColor(dc->cr, brush.color);
    return;
  }
  // The tile uses the brush's own pixels without copying them, so the brush must stay alive and
  // unchanged while this source is in use. The stride matches createPatternBrush, which stores
  // rows packed at 4 bytes a pixel.
  cairo_surface_t* tile = drawing().cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(brush.pattern.data())), CAIRO_FORMAT_RGB24,
      brush.patternWidth, brush.patternHeight, brush.patternWidth * 4);
  cairo_pattern_t* pattern = drawing().cairo_pattern_create_for_surface(tile);
  drawing().cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  drawing().cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  drawing().cairo_set_source(dc->cr, pattern);
  drawing().cairo_pattern_destroy(pattern);
  drawing().cairo_surface_destroy(tile);
}

// Fills the current path with the selected brush and strokes it with the
// selected pen; the path is kept between the two.
void fillAndStroke(HDC dc) {
  auto* brush = static_cast<BrushObject*>(dc->state.brush);
  auto* pen = static_cast<PenObject*>(dc->state.pen);
  if (!brush->null) {
    setBrushSource(dc, *brush);
    drawing().cairo_fill_preserve(dc->cr);
  }
  if (pen->style != PS_NULL) {
    setSourceColor(dc->cr, pen->color);
    drawing().cairo_set_line_width(dc->cr, pen->width);
    double dash[] = {6, 2};
    // A dash count of 0 switches dashing off, which also clears what an earlier dashed pen left in
    // the context.
    drawing().cairo_set_dash(dc->cr, dash, pen->style == PS_DASH ? 2 : 0, 0);
    drawing().cairo_stroke_preserve(dc->cr);
  }
  // The stroke preserved the path too, so it is dropped here before the next shape adds to it.
  drawing().cairo_new_path(dc->cr);
}

void ellipsePath(cairo_t* cr, double cx, double cy, double rx, double ry) {
  // A zero scale would put the cairo context into an error state, after which it draws nothing
  // more, so an empty ellipse adds no path.
  if (rx <= 0 || ry <= 0) return;
  drawing().cairo_save(cr);
  drawing().cairo_translate(cr, cx, cy);
  drawing().cairo_scale(cr, rx, ry);
  drawing().cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  // The scale is undone before the caller strokes; otherwise the line width would be stretched by
  // the radii.
  drawing().cairo_restore(cr);
}

void frameColors(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
  // The four strips share no pixel: for 10 by 10 they hold 9, 8, 10 and 9 pixels, 36 in total. The
  // top right and bottom left corners take the bottomRight colour.
  fillColorRect(dc, r.left, r.top, r.right - 1, r.top + 1, topLeft);
  fillColorRect(dc, r.left, r.top + 1, r.left + 1, r.bottom - 1, topLeft);
  fillColorRect(dc, r.left, r.bottom - 1, r.right, r.bottom, bottomRight);
  fillColorRect(dc, r.right - 1, r.top, r.right, r.bottom - 1, bottomRight);
}

}  // namespace

int fillRect(HDC dc, const RECT& rect, HBRUSH brush) {
  BrushObject* b = liveBrush(brush);
  if (!isLiveDC(dc) || !b) {
    setLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  beginRawDraw(dc);
  fillLogicalRect(dc, rect.left, rect.top, rect.right, rect.bottom, *b);
  endRawDraw(dc);
  return 1;
}

int frameRect(HDC dc, const RECT& rect, HBRUSH brush) {
  BrushObject* b = liveBrush(brush);
  if (!isLiveDC(dc) || !b) {
    setLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (rect.right <= rect.left || rect.bottom <= rect.top) return 1;
  beginRawDraw(dc);
  fillLogicalRect(dc, rect.left, rect.top, rect.right, rect.top + 1, *b);
  fillLogicalRect(dc, rect.left, rect.bottom - 1, rect.right, rect.bottom, *b);
  fillLogicalRect(dc, rect.left, rect.top + 1, rect.left + 1, rect.bottom - 1, *b);
  fillLogicalRect(dc, rect.right - 1, rect.top + 1, rect.right, rect.bottom - 1, *b);
  endRawDraw(dc);
  return 1;
}

bool rectangle(HDC dc, int left, int top, int right, int bottom) {
  if (!isLiveDC(dc)) return false;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  auto* pen = static_cast<PenObject*>(dc->state.pen);
  auto* brush = static_cast<BrushObject*>(dc->state.brush);
  beginRawDraw(dc);
  if (pen->style == PS_NULL) {
    // Without an outline the device leaves the right and bottom line out.
    fillLogicalRect(dc, left, top, right - 1, bottom - 1, *brush);
  } else {
    // The outline is limited to half the shorter side, rounded up: a 5 by 5 rectangle with a pen
    // of 4 gets (5 + 1) / 2 = 3, so the opposite bands meet in the middle.
    int w = std::min(pen->width, std::min((right - left + 1) / 2, (bottom - top + 1) / 2));
    fillLogicalRect(dc, left + w, top + w, right - w, bottom - w, *brush);
    BrushObject line;
    line.color = pen->color;
    if (pen->style == PS_DASH && w == 1) {
      // Each line leaves out its last point, which the next one draws as its first, so the four
      // sides close the frame. The gaps show what was there before, as the brush fills just the
      // inside. A wider dashed pen takes the other branch and is drawn solid.
      rawLine(dc, left, top, right - 1, top, *pen);
      rawLine(dc, right - 1, top, right - 1, bottom - 1, *pen);
      rawLine(dc, right - 1, bottom - 1, left, bottom - 1, *pen);
      rawLine(dc, left, bottom - 1, left, top, *pen);
    } else {
      fillLogicalRect(dc, left, top, right, top + w, line);
      fillLogicalRect(dc, left, bottom - w, right, bottom, line);
      fillLogicalRect(dc, left, top + w, left + w, bottom - w, line);
      fillLogicalRect(dc, right - w, top + w, right, bottom - w, line);
    }
  }
  endRawDraw(dc);
  return true;
}

bool roundRect(HDC dc, int left, int top, int right, int bottom, int width, int height) {
  if (!isLiveDC(dc)) return false;
  if (!beginCairoDraw(dc)) return true;
  // Half a pixel inward puts the path on pixel centres, so a one-pixel outline covers left to
  // right - 1 exactly. A box from 0 to 10 gets a path from 0.5 to 9.5.
  double l = left + 0.5, t = top + 0.5, r = right - 0.5, b = bottom - 0.5;
  // width and height are those of the whole corner ellipse, so they are halved; the limit keeps
  // opposite corners from overlapping. A width of 30 in a box 20 wide gives min(15, 9.5) = 9.5.
  double rx = std::min(width / 2.0, (r - l) / 2), ry = std::min(height / 2.0, (b - t) / 2);
  cairo_t* cr = dc->cr;
  if (rx <= 0 || ry <= 0) {
    drawing().cairo_rectangle(cr, l, t, r - l, b - t);
  } else {
    auto corner = [&](double cx, double cy, double from) {
      drawing().cairo_save(cr);
      drawing().cairo_translate(cr, cx, cy);
      drawing().cairo_scale(cr, rx, ry);
      drawing().cairo_arc(cr, 0, 0, 1, from, from + M_PI / 2);
      drawing().cairo_restore(cr);
    };
    // The arcs run clockwise from the top right, each a quarter turn; cairo joins the end of one
    // to the start of the next with a straight line, which forms the sides.
    drawing().cairo_new_sub_path(cr);
    corner(r - rx, t + ry, -M_PI / 2);
    corner(r - rx, b - ry, 0);
    corner(l + rx, b - ry, M_PI / 2);
    corner(l + rx, t + ry, M_PI);
    drawing().cairo_close_path(cr);
  }
  fillAndStroke(dc);
  endCairoDraw(dc);
  return true;
}

bool ellipse(HDC dc, int left, int top, int right, int bottom) {
  if (!isLiveDC(dc)) return false;
  if (!beginCairoDraw(dc)) return true;
  // The radii lose half a pixel on each side: from 0 to 10 the centre is 5 and the radius 4.5, so
  // the path runs from 0.5 to 9.5.
  ellipsePath(dc->cr, (left + right) / 2.0, (top + bottom) / 2.0, (right - left - 1) / 2.0, (bottom - top - 1) / 2.0);
  fillAndStroke(dc);
  endCairoDraw(dc);
  return true;
}

bool polygon(HDC dc, const POINT* points, int count) {
  if (!isLiveDC(dc) || !points || count < 2) return false;
  if (!beginCairoDraw(dc)) return true;
  // The first line_to finds no current point and acts as a move_to, so the path needs no separate
  // start.
  for (int i = 0; i < count; ++i) drawing().cairo_line_to(dc->cr, points[i].x + 0.5, points[i].y + 0.5);
  drawing().cairo_close_path(dc->cr);
  drawing().cairo_set_fill_rule(dc->cr,
                                dc->state.polyFillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  fillAndStroke(dc);
  endCairoDraw(dc);
  return true;
}

bool moveToEx(HDC dc, int x, int y, POINT* previous) {
  if (!isLiveDC(dc)) return false;
  if (previous) *previous = dc->state.position;
  dc->state.position = POINT{x, y};
  return true;
}

bool lineTo(HDC dc, int x, int y) {
  if (!isLiveDC(dc)) return false;
  auto* pen = static_cast<PenObject*>(dc->state.pen);
  POINT from = dc->state.position;
  // The position moves on even when nothing is drawn, so it is set before the null pen returns.
  dc->state.position = POINT{x, y};
  if (pen->style == PS_NULL) return true;
  if (pen->width <= 1) {
    // Thin lines go through rawLine, which leaves out the end point; wider ones go through cairo
    // with round ends and do cover it.
    beginRawDraw(dc);
    rawLine(dc, from.x, from.y, x, y, *pen);
    endRawDraw(dc);
    return true;
  }
  if (!beginCairoDraw(dc)) return true;
  drawing().cairo_move_to(dc->cr, from.x + 0.5, from.y + 0.5);
  drawing().cairo_line_to(dc->cr, x + 0.5, y + 0.5);
  drawing().cairo_set_line_cap(dc->cr, CAIRO_LINE_CAP_ROUND);
  setSourceColor(dc->cr, pen->color);
  drawing().cairo_set_line_width(dc->cr, pen->width);
  drawing().cairo_stroke(dc->cr);
  endCairoDraw(dc);
  return true;
}

bool polyline(HDC dc, const POINT* points, int count) {
  if (!isLiveDC(dc) || !points || count < 2) return false;
  POINT saved = dc->state.position;
  dc->state.position = points[0];
  // Each lineTo starts where the last one ended and draws the point it left out; the final point
  // stays undrawn with a thin pen. The saved position is put back afterwards, so the caller sees
  // no move.
  for (int i = 1; i < count; ++i) lineTo(dc, points[i].x, points[i].y);
  dc->state.position = saved;
  return true;
}

bool drawFocusRect(HDC dc, const RECT& rect) {
  if (!isLiveDC(dc)) return false;
  if (rect.right <= rect.left || rect.bottom <= rect.top) return true;
  beginRawDraw(dc);
  PixelTarget t = pixelTarget(dc);
  // Every other pixel of the frame inverted, so that drawing it twice takes it away.
  auto invert = [&](int x, int y) {
    // The choice depends on logical coordinates alone, so a second call with the same rectangle
    // hits the same pixels.
    if (((x + y) & 1) != 0) return;
    int sx = x + dc->origin.x, sy = y + dc->origin.y;
    if (sx < 0 || sy < 0 || sx >= t.width || sy >= t.height || !drawing().cairo_region_contains_point(dc->clip, sx, sy))
      return;
    t.pixels[size_t(sy) * t.stridePixels + sx] ^= 0x00FFFFFFu;
  };
  for (int x = rect.left; x < rect.right; ++x) {
    invert(x, rect.top);
    // In a rectangle one pixel high the top and bottom rows are the same; inverting that row twice
    // would undo it. The side loop below skips the corners for the same reason.
    if (rect.bottom - 1 > rect.top) invert(x, rect.bottom - 1);
  }
  for (int y = rect.top + 1; y < rect.bottom - 1; ++y) {
    invert(rect.left, y);
    if (rect.right - 1 > rect.left) invert(rect.right - 1, y);
  }
  endRawDraw(dc);
  return true;
}

bool drawEdge(HDC dc, RECT& rect, UINT edge, UINT flags) {
  if (!isLiveDC(dc)) return false;
  // Outer then inner line; a sunken line takes other colours than a raised one.
  struct Line {
    UINT raised, sunken;
    int raisedTopLeft, raisedBottomRight, sunkenTopLeft, sunkenBottomRight;
  };
  const Line lines[2] = {
      {BDR_RAISEDOUTER, BDR_SUNKENOUTER, kLightColor, kDarkShadowColor, kButtonShadowColor, kButtonHighlightColor},
      {BDR_RAISEDINNER, BDR_SUNKENINNER, kButtonHighlightColor, kButtonShadowColor, kDarkShadowColor, kLightColor}};
  // Work is done on a copy, which shrinks by one pixel on each requested side after each line;
  // rect receives it only with BF_ADJUST.
  RECT r = rect;
  beginRawDraw(dc);
  for (const Line& line : lines) {
    if (!(edge & (line.raised | line.sunken))) continue;
    bool raised = edge & line.raised;
    COLORREF topLeft = getSysColor(raised ? line.raisedTopLeft : line.sunkenTopLeft);
    COLORREF bottomRight = getSysColor(raised ? line.raisedBottomRight : line.sunkenBottomRight);
    if (flags & BF_TOP) fillColorRect(dc, r.left, r.top, r.right, r.top + 1, topLeft);
    if (flags & BF_LEFT) fillColorRect(dc, r.left, r.top, r.left + 1, r.bottom, topLeft);
    // Bottom and right come after top and left and overwrite the corners they share.
    if (flags & BF_BOTTOM) fillColorRect(dc, r.left, r.bottom - 1, r.right, r.bottom, bottomRight);
    if (flags & BF_RIGHT) fillColorRect(dc, r.right - 1, r.top, r.right, r.bottom, bottomRight);
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_BOTTOM) --r.bottom;
    if (flags & BF_RIGHT) --r.right;
  }
  // The middle is what remains inside the lines: 10 by 10 with EDGE_RAISED and BF_RECT leaves 2 to
  // 8 in both directions.
  if (flags & BF_MIDDLE) fillColorRect(dc, r.left, r.top, r.right, r.bottom, getSysColor(kButtonFaceColor));
  endRawDraw(dc);
  if (flags & BF_ADJUST) rect = r;
  return true;
}

bool drawFrameControl(HDC dc, RECT& rect, UINT type, UINT state) {
  if (!isLiveDC(dc) || type != DFC_BUTTON) return false;
  if ((state & 0x1F) == DFCS_BUTTONPUSH) {
    RECT r = rect;
    return drawEdge(dc, r, (state & DFCS_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE);
  }
  bool radio = (state & 0x1F) == DFCS_BUTTONRADIO;
  if ((state & 0x1F) != DFCS_BUTTONCHECK && !radio) return false;
  // The glyph is a square as large as the rectangle's smaller side, centred.
  int side = std::min(rect.right - rect.left, rect.bottom - rect.top);
  if (side <= 0) return true;
  // In a rectangle 20 wide and 14 high, side is 14 and the box starts (20 - 14) / 2 = 3 pixels in.
  RECT box{rect.left + (rect.right - rect.left - side) / 2, rect.top + (rect.bottom - rect.top - side) / 2, 0, 0};
  box.right = box.left + side;
  box.bottom = box.top + side;
  bool inactive = state & DFCS_INACTIVE;
  COLORREF face = getSysColor((inactive || (state & DFCS_PUSHED)) ? kButtonFaceColor : kWindowColor);
  COLORREF mark = getSysColor(inactive ? kGrayTextColor : kWindowTextColor);
  if (radio) {
    if (!beginCairoDraw(dc)) return true;
    double c = side / 2.0;
    // The radius stops half a pixel short so that the one-pixel outline stays in the box: with a
    // side of 13 it is 6, and the stroke reaches 6.5.
    ellipsePath(dc->cr, box.left + c, box.top + c, c - 0.5, c - 0.5);
    setSourceColor(dc->cr, face);
    drawing().cairo_fill_preserve(dc->cr);
    setSourceColor(dc->cr, getSysColor(kButtonShadowColor));
    drawing().cairo_set_line_width(dc->cr, 1);
    drawing().cairo_stroke(dc->cr);
    if (state & DFCS_CHECKED) {
      // cairo_stroke cleared the ring's path, so the dot starts with an empty one.
      ellipsePath(dc->cr, box.left + c, box.top + c, side / 5.0, side / 5.0);
      setSourceColor(dc->cr, mark);
      drawing().cairo_fill(dc->cr);
    }
    endCairoDraw(dc);
    return true;
  }
  beginRawDraw(dc);
  if (state & DFCS_FLAT) {
    frameColors(dc, box, getSysColor(kButtonShadowColor), getSysColor(kButtonShadowColor));
    fillColorRect(dc, box.left + 1, box.top + 1, box.right - 1, box.bottom - 1, face);
  } else {
    frameColors(dc, box, getSysColor(kButtonShadowColor), getSysColor(kButtonHighlightColor));
    RECT inner{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
    frameColors(dc, inner, getSysColor(kDarkShadowColor), getSysColor(kLightColor));
    fillColorRect(dc, box.left + 2, box.top + 2, box.right - 2, box.bottom - 2, face);
  }
  endRawDraw(dc);
  if (state & DFCS_CHECKED) {
    // A tick through three points of the box, drawn thick enough to read at any size.
    if (!beginCairoDraw(dc)) return true;
    double s = side;
    drawing().cairo_move_to(dc->cr, box.left + s * 0.25, box.top + s * 0.5);
    drawing().cairo_line_to(dc->cr, box.left + s * 0.42, box.top + s * 0.68);
    drawing().cairo_line_to(dc->cr, box.left + s * 0.76, box.top + s * 0.3);
    setSourceColor(dc->cr, mark);
    // A side of 13 gives 13 / 7, less than 2, so the tick is 2 wide; a side of 21 gives 3.
    drawing().cairo_set_line_width(dc->cr, std::max(2.0, s / 7));
    drawing().cairo_stroke(dc->cr);
    endCairoDraw(dc);
  }
  return true;
}

COLORREF getPixel(HDC dc, int x, int y) {
  if (!isLiveDC(dc)) return CLR_INVALID;
  int sx = x + dc->origin.x, sy = y + dc->origin.y;
  if (!drawing().cairo_region_contains_point(dc->clip, sx, sy)) return CLR_INVALID;
  beginRawDraw(dc);
  PixelTarget t = pixelTarget(dc);
  return colorOfPixel(t.pixels[size_t(sy) * t.stridePixels + sx]);
}

COLORREF setPixel(HDC dc, int x, int y, COLORREF color) {
  if (!isLiveDC(dc)) return CLR_INVALID;
  int sx = x + dc->origin.x, sy = y + dc->origin.y;
  if (!drawing().cairo_region_contains_point(dc->clip, sx, sy)) return CLR_INVALID;
  beginRawDraw(dc);
  PixelTarget t = pixelTarget(dc);
  t.pixels[size_t(sy) * t.stridePixels + sx] = pixelOf(color);
  endRawDraw(dc);
  // The colour returned has its top byte removed, so a success cannot be mistaken for CLR_INVALID.
  return color & 0xFFFFFF;
}

}  // namespace zet::os
