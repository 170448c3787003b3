// What the drawing objects and device contexts hold. Only the drawing
// layer's own sources include this; above it the handles are opaque.
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "os/ui/gdi/drawing_library.h"
#include "os/ui/gdi/gdi_types.h"

namespace zet::os {

enum class GdiKind { Pen, Brush, Font, Bitmap, Region };

struct GdiObject {
  explicit GdiObject(GdiKind k) : kind(k) {}
  virtual ~GdiObject() = default;
  GdiKind kind;
  bool stock = false;
  // How many contexts have it selected: such an object is not deleted.
  std::atomic<int> selected{0};
};

struct PenObject : GdiObject {
  PenObject() : GdiObject(GdiKind::Pen) {}
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

struct BitmapObject;

struct BrushObject : GdiObject {
  BrushObject() : GdiObject(GdiKind::Brush) {}
  bool null = false;
  // Atomic because a system colour brush follows setSysColors from any thread.
  std::atomic<COLORREF> color{0};
  // A pattern brush keeps its own copy of the pattern's pixels.
  std::vector<uint32_t> pattern;
  int patternWidth = 0;
  int patternHeight = 0;
};

struct FontObject : GdiObject {
  FontObject() : GdiObject(GdiKind::Font) {}
  ~FontObject() override;
  LOGFONT logFont;
  PangoFontDescription* description = nullptr;
  std::mutex metricsLock;
  bool haveMetrics = false;
  TEXTMETRIC metrics;
};

// Pixels are kept in cairo's 32-bit layout (0xAARRGGBB in host order).
// Bitmaps whose device layout differs (24 bits, bottom-up rows) keep the
// caller's bits beside and are brought in step around every use.
struct BitmapObject : GdiObject {
  BitmapObject() : GdiObject(GdiKind::Bitmap) {}
  ~BitmapObject() override;
  cairo_surface_t* surface = nullptr;
  int width = 0;
  int height = 0;
  int bitsPixel = 32;
  bool hasAlpha = false;
  // A DIB section's bits as the caller sees them (null otherwise).
  uint8_t* dibBits = nullptr;
  int dibStride = 0;
  bool dibTopDown = true;
  bool dibSeparate = false;  // dibBits is not the surface's own memory
  std::vector<uint8_t> dibStore;

  void pullFromDib();
  void pushToDib();
};

struct RegionObject : GdiObject {
  RegionObject() : GdiObject(GdiKind::Region) {}
  ~RegionObject() override;
  cairo_region_t* region = nullptr;
};

// A place to draw: 32-bit pixels of some surface.
struct PixelTarget {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stridePixels = 0;
  bool hasAlpha = false;
};

struct DcState {
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  HFONT font = nullptr;
  HBITMAP bitmap = nullptr;
  COLORREF textColor = 0;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  int polyFillMode = ALTERNATE;
  POINT position;
  // Clip set by the caller, in surface coordinates; null is none.
  cairo_region_t* userClip = nullptr;
};

struct DeviceContext {
  bool memory = false;
  // Surface contexts: the caller's pixels; memory contexts: the selected bitmap's.
  cairo_surface_t* ownSurface = nullptr;
  POINT origin;
  cairo_region_t* baseClip = nullptr;  // surface coordinates
  DcState state;
  std::vector<DcState> saved;
  // The clip in effect (base and user clips), surface coordinates.
  cairo_region_t* clip = nullptr;
  cairo_t* cr = nullptr;
  BitmapObject* defaultBitmap = nullptr;
};

// Live handles: a stale or foreign handle is refused instead of followed.
bool isLiveObject(HGDIOBJ object, GdiKind kind);
bool isLiveDC(HDC dc);
void registerObject(GdiObject* object);
void registerDC(HDC dc);
void unregisterDC(HDC dc);

// Helpers shared by the drawing sources.
BitmapObject* newBitmap(int width, int height, bool alpha);
cairo_surface_t* targetSurface(HDC dc);
PixelTarget pixelTarget(HDC dc);
void beginRawDraw(HDC dc);
void endRawDraw(HDC dc);
void updateClip(HDC dc);
// Prepares the cairo context for drawing; false when nothing can be drawn.
bool beginCairoDraw(HDC dc);
void endCairoDraw(HDC dc);
// Calls fn(x0, y0, x1, y1) for every part of a surface rectangle inside the clip.
template <typename Fn>
void forEachClipped(HDC dc, int left, int top, int right, int bottom, Fn fn) {
  int n = drawing().cairo_region_num_rectangles(dc->clip);
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t r;
    drawing().cairo_region_get_rectangle(dc->clip, i, &r);
    int x0 = std::max(left, r.x), y0 = std::max(top, r.y);
    int x1 = std::min(right, r.x + r.width), y1 = std::min(bottom, r.y + r.height);
    if (x0 < x1 && y0 < y1) fn(x0, y0, x1, y1);
  }
}

// 0x00BBGGRR to and from the pixels' 0xAARRGGBB.
constexpr uint32_t pixelOf(COLORREF c) {
  return 0xFF000000u | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
}
constexpr COLORREF colorOfPixel(uint32_t p) {
  return (p >> 16 & 0xFFu) | (p & 0xFF00u) | (p & 0xFFu) << 16;
}
void setSourceColor(cairo_t* cr, COLORREF c);

}  // namespace zet::os
