// Pens, brushes, stock objects, system colours and reading objects back.
#include <array>
#include <cstring>

#include "os/last_error.h"
#include "os/ui/gdi/gdi.h"
#include "os/ui/gdi/gdi_internal.h"

namespace zet::os {

namespace {

// Creates and hands out brushes and pens, keeps the table of system colours, and copies a bitmap's
// or font's description to the caller. New objects go through registerObject before their handle
// is returned, and the shared ones are marked as stock and built once, on first use. System
// colours live twice, as a table of atomic values and as one brush per colour; setSysColors writes
// both, so a brush handed out earlier paints in the new colour.
constexpr int kSysColorCount = 27;
// The device sets this bit on system colour indices; it does not change the colour meant.
constexpr int kSysColorIndexFlag = 0x40000000;

constexpr COLORREF kDefaultSysColors[kSysColorCount] = {
    RGB(212, 208, 200), RGB(58, 110, 165), RGB(10, 36, 106),   RGB(128, 128, 128), RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(0, 0, 0),      RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(212, 208, 200), RGB(0, 0, 0)};

std::array<std::atomic<COLORREF>, kSysColorCount>& sysColors() {
  static auto* colors = [] {
    // The table is allocated once and not deleted, so it can still be read while other statics are
    // being destroyed at exit.
    auto* table = new std::array<std::atomic<COLORREF>, kSysColorCount>();
    for (int i = 0; i < kSysColorCount; ++i) (*table)[i] = kDefaultSysColors[i];
    return table;
  }();
  return *colors;
}

int sysColorIndex(int index) {
  // Dropping the flag first makes 0x4000000F and 15 the same index; 27 or a negative index gives
  // -1, which callers must test before indexing.
  index &= ~kSysColorIndexFlag;
  return index >= 0 && index < kSysColorCount ? index : -1;
}

BrushObject* makeBrush(COLORREF color, bool null) {
  auto* brush = new BrushObject();
  brush->color = color & 0xFFFFFF;
  brush->null = null;
  return brush;
}

template <typename T>
T* asStock(T* object) {
  object->stock = true;
  registerObject(object);
  return object;
}

PenObject* makePen(int style, int width, COLORREF color) {
  auto* pen = new PenObject();
  pen->style = style;
  // A width of 0 or less becomes 1, so drawing code can rely on a width of at least one pixel.
  pen->width = width < 1 ? 1 : width;
  pen->color = color & 0xFFFFFF;
  return pen;
}

HFONT stockFont(const char16_t* face) {
  LOGFONT font;
  font.lfHeight = -12;
  font.lfWeight = FW_NORMAL;
  std::memcpy(font.lfFaceName, face, (std::char_traits<char16_t>::length(face) + 1) * sizeof(char16_t));
  HFONT handle = createFontIndirect(font);
  handle->stock = true;
  return handle;
}

// The brushes follow their colours when setSysColors changes them.
const std::array<BrushObject*, kSysColorCount>& sysColorBrushes() {
  static const std::array<BrushObject*, kSysColorCount> brushes = [] {
    std::array<BrushObject*, kSysColorCount> b{};
    // Starting from the defaults is enough: setSysColors fetches these brushes for each colour it
    // changes, so they are built no later than the first change and then overwritten.
    for (int i = 0; i < kSysColorCount; ++i) b[i] = asStock(makeBrush(kDefaultSysColors[i], false));
    return b;
  }();
  return brushes;
}

}  // namespace

HGDIOBJ getStockObject(int index) {
  static const std::array<HGDIOBJ, 18> stock = [] {
    // Slots not filled below stay null, so an index within 0 to 17 may still give no object.
    std::array<HGDIOBJ, 18> s{};
    s[WHITE_BRUSH] = asStock(makeBrush(RGB(255, 255, 255), false));
    s[LTGRAY_BRUSH] = asStock(makeBrush(RGB(192, 192, 192), false));
    s[GRAY_BRUSH] = asStock(makeBrush(RGB(128, 128, 128), false));
    s[DKGRAY_BRUSH] = asStock(makeBrush(RGB(64, 64, 64), false));
    s[BLACK_BRUSH] = asStock(makeBrush(RGB(0, 0, 0), false));
    s[NULL_BRUSH] = asStock(makeBrush(0, true));
    s[WHITE_PEN] = asStock(makePen(PS_SOLID, 1, RGB(255, 255, 255)));
    s[BLACK_PEN] = asStock(makePen(PS_SOLID, 1, RGB(0, 0, 0)));
    s[NULL_PEN] = asStock(makePen(PS_NULL, 1, 0));
    s[SYSTEM_FONT] = stockFont(u"Tahoma");
    s[DEFAULT_GUI_FONT] = stockFont(u"Tahoma");
    return s;
  }();
  if (index < 0 || index >= static_cast<int>(stock.size())) return nullptr;
  return stock[index];
}

HPEN createPen(int style, int width, COLORREF color) {
  if (style != PS_SOLID && style != PS_DASH && style != PS_NULL) {
    setLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  PenObject* pen = makePen(style, width, color);
  registerObject(pen);
  return pen;
}

HBRUSH createSolidBrush(COLORREF color) {
  BrushObject* brush = makeBrush(color, false);
  registerObject(brush);
  return brush;
}

HBRUSH createPatternBrush(HBITMAP bitmap) {
  if (!isLiveObject(bitmap, GdiKind::Bitmap)) {
    setLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto* source = static_cast<BitmapObject*>(bitmap);
  source->pullFromDib();
  // Pending cairo drawing must reach the memory before the pixels are read from it.
  drawing().cairo_surface_flush(source->surface);
  BrushObject* brush = makeBrush(0, false);
  brush->patternWidth = source->width;
  brush->patternHeight = source->height;
  // The brush gets its own copy of the pixels, packed without row padding, so the bitmap can be
  // deleted afterwards. Rows are copied one by one because the surface's stride may be wider than
  // width times 4.
  brush->pattern.resize(size_t(source->width) * source->height);
  const uint8_t* data = drawing().cairo_image_surface_get_data(source->surface);
  int stride = drawing().cairo_image_surface_get_stride(source->surface);
  for (int y = 0; y < source->height; ++y)
    std::memcpy(&brush->pattern[size_t(y) * source->width], data + size_t(y) * stride, size_t(source->width) * 4);
  registerObject(brush);
  return brush;
}

COLORREF getSysColor(int index) {
  int i = sysColorIndex(index);
  return i < 0 ? 0 : sysColors()[i].load();
}

HBRUSH getSysColorBrush(int index) {
  int i = sysColorIndex(index);
  return i < 0 ? nullptr : sysColorBrushes()[i];
}

bool setSysColors(int count, const int* indices, const COLORREF* colors) {
  if (count < 0 || (count > 0 && (!indices || !colors))) {
    setLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  for (int k = 0; k < count; ++k) {
    int i = sysColorIndex(indices[k]);
    // Unknown indices are skipped and the rest still applied; the call returns true all the same.
    if (i < 0) continue;
    sysColors()[i] = colors[k] & 0xFFFFFF;
    sysColorBrushes()[i]->color = colors[k] & 0xFFFFFF;
  }
  return true;
}

int getObject(HGDIOBJ object, int size, void* out) {
  if (isLiveObject(object, GdiKind::Bitmap)) {
    auto* b = static_cast<BitmapObject*>(object);
    if (!out) return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP info;
    info.bmWidth = b->width;
    info.bmHeight = b->height;
    info.bmPlanes = 1;
    info.bmBitsPixel = static_cast<uint16_t>(b->bitsPixel);
    // Without DIB memory, rows are rounded up to whole 16-bit words: 5 pixels of 24 bits are 120
    // bits, (120 + 15) / 16 = 8 words, 16 bytes.
    info.bmWidthBytes = b->dibBits ? b->dibStride : ((b->width * b->bitsPixel + 15) / 16) * 2;
    info.bmBits = b->dibBits;
    std::memcpy(out, &info, sizeof info);
    return sizeof(BITMAP);
  }
  if (isLiveObject(object, GdiKind::Font)) {
    if (!out) return sizeof(LOGFONT);
    // Unlike a bitmap, a font may be copied in part: a buffer of 10 bytes gets the first 10 bytes
    // and the result is 10.
    int n = size < static_cast<int>(sizeof(LOGFONT)) ? size : static_cast<int>(sizeof(LOGFONT));
    if (n <= 0) return 0;
    std::memcpy(out, &static_cast<FontObject*>(object)->logFont, n);
    return n;
  }
  setLastError(ERROR_INVALID_HANDLE);
  return 0;
}

}  // namespace zet::os
