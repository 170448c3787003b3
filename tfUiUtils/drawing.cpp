/*
 * Loads, scales and draws bitmaps, paints text, frames and rings through GDI, and computes the
 * colours they need. Art found by id is drawn through a temporary memory context in
 * drawBitmapTransparent, which the dimming, tiling, centring and fitting functions all end up
 * calling. Border and faded text colours start from a theme or fixed colour and pass through
 * legibleOn, which changes brightness until the contrast suffices. The tile bitmap is the only
 * thing kept between calls. Functions that return a new bitmap hand its ownership to the caller.
 */
#include "tfUiUtils/drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "core/path_text.h"
#include "tfUiUtils/screen_type.h"
#include "tfUiUtils/theme.h"

namespace zet::ui {
namespace {

// A label's font and width, for shortening a path to fit.
class LabelMeasure : public core::TextMeasuringWindow {
 public:
  explicit LabelMeasure(os::HWND label) : label_(label) {}
  int clientWidth() const override {
    os::RECT r{};
    os::getClientRect(label_, &r);
    return r.right - r.left;
  }
  int textWidth(const CString& text) const override {
    os::HDC dc = os::getDC(label_);
    // A fresh context carries the system font, so the label's own font is selected first;
    // otherwise the width would not match what the label shows.
    os::HGDIOBJ old = os::selectObject(dc, reinterpret_cast<os::HGDIOBJ>(os::sendMessage(label_, os::WM_GETFONT, 0, 0)));
    os::SIZE size{};
    os::getTextExtentPoint32(dc, text.c_str(), text.GetLength(), size);
    os::selectObject(dc, old);
    os::releaseDC(label_, dc);
    return size.cx;
  }

 private:
  os::HWND label_;
};

// The toolkit's art is kept under names (res/btn_*.png...); the ids the
// controls ask for map to them here.
struct NamedBitmap {
  int id;
  const char* name;
};
// Searched only after the toolkit module has no bitmap under the numeric id itself.
constexpr NamedBitmap kNamedBitmaps[] = {
    {kTileBitmapId, "skin_tile"},
    {kCheckMarkBitmapId, "chk_mark"},
    // The password eye, QVGA, PPC and IC sizes: crossed out (the password
    // is hidden) and open.
    {15759, "btn_eye_hidden_small"},
    {15760, "btn_eye_hidden"},
    {15758, "btn_eye_hidden_large"},
    {15756, "btn_eye_shown_small"},
    {15757, "btn_eye_shown"},
    {15755, "btn_eye_shown_large"},
};

}  // namespace

os::HINSTANCE toolkitModule() { return os::findResourceModule("toolkit"); }

// The caller's module comes first, so it can override the toolkit's art for an id; a null module
// goes straight to the toolkit.
HBITMAP loadToolkitBitmap(os::HINSTANCE module, int id) {
  if (id <= 0) return nullptr;
  if (module) {
    if (HBITMAP bitmap = os::loadBitmap(module, id)) return bitmap;
  }
  os::HINSTANCE toolkit = toolkitModule();
  if (!toolkit) return nullptr;
  if (HBITMAP bitmap = os::loadBitmap(toolkit, id)) return bitmap;
  for (const NamedBitmap& named : kNamedBitmaps) {
    if (named.id == id) return os::loadBitmap(toolkit, named.name);
  }
  return nullptr;
}

// The caller must go on with the returned handle only: it is either the bitmap passed in,
// unchanged, or a new one that replaces it. An 18 x 18 glyph comes back as 36 x 36.
HBITMAP forScreenDensity(HBITMAP bitmap) {
  constexpr int kDoubleDensityDpi = 144;
  os::BITMAP info{};
  // The pixels are read straight from memory, which needs bmBits; GDI fills that in for DIB
  // sections only.
  if (!bitmap || getLogicalDpi().y < kDoubleDensityDpi || os::getObject(bitmap, sizeof info, &info) <= 0 ||
      info.bmBitsPixel != 32 || !info.bmBits || info.bmWidth <= 0 || info.bmHeight == 0) {
    return bitmap;
  }
  const int width = info.bmWidth;
  const int height = std::abs(info.bmHeight);
  // Top down, as the art's pixels lie in memory; the pixels are those the
  // drawing uses, so they are written in place.
  os::BITMAPINFO header{};
  header.bmiHeader.biWidth = 2 * width;
  // A negative height makes the new section top down, so row 0 in memory is the top row, as the
  // copy below assumes.
  header.bmiHeader.biHeight = -2 * height;
  header.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP doubled = os::createDIBSection(nullptr, &header, os::DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!doubled || !bits) return bitmap;
  const auto* from = static_cast<const uint8_t*>(info.bmBits);
  auto* to = static_cast<uint32_t*>(bits);
  for (int y = 0; y < 2 * height; ++y) {
    // Target rows 6 and 7 both read source row 3. The source steps by its own bmWidthBytes, the
    // target by exactly 2 * width pixels, as 32-bit rows need no padding.
    const auto* row = reinterpret_cast<const uint32_t*>(from + static_cast<size_t>(y / 2) * info.bmWidthBytes);
    for (int x = 0; x < 2 * width; ++x) to[static_cast<size_t>(y) * 2 * width + x] = row[x / 2];
  }
  // Deleted only after the copy, since the source pixels belong to this bitmap.
  os::deleteObject(bitmap);
  return doubled;
}

CBitmapDC::CBitmapDC(HBITMAP bitmap, CDC* dc) {
  Attach(os::createCompatibleDC(dc ? dc->m_hDC : nullptr));
  m_owned = m_hDC != nullptr;
  // With no bitmap given, old_ stays null and the destructor has nothing to put back.
  if (m_hDC && bitmap) old_ = os::selectObject(m_hDC, bitmap);
}

// Runs before the base destructor, so the bitmap is deselected while the context still exists. GDI
// will not delete a bitmap that is selected into a context, so callers end this object's scope
// before deleting or handing on the bitmap.
CBitmapDC::~CBitmapDC() {
  if (m_hDC && old_) os::selectObject(m_hDC, old_);
}

bool drawBitmapTransparent(CDC* dc, int x, int y, int width, int height, HBITMAP bitmap, int opacity) {
  if (!dc || !bitmap) return false;
  os::BITMAP info{};
  if (os::getObject(bitmap, sizeof info, &info) <= 0) return false;
  if (width < 0) width = info.bmWidth;
  if (height < 0) height = info.bmHeight;
  CBitmapDC source(bitmap, dc);
  if (!source.isValid()) return false;
  if (info.bmBitsPixel == 32) {
    os::BLENDFUNCTION blend;
    blend.AlphaFormat = os::AC_SRC_ALPHA;
    // Opacity 50 gives 127 and 100 gives 255; the clamp keeps other values from wrapping in the
    // byte. AC_SRC_ALPHA expects colour channels already multiplied by their alpha.
    blend.SourceConstantAlpha = static_cast<uint8_t>(std::clamp(opacity, 0, 100) * 255 / 100);
    return os::alphaBlend(dc->m_hDC, x, y, width, height, source, 0, 0, info.bmWidth, info.bmHeight, blend);
  }
  // The key is read back through the source context, so it has the form the blit compares with.
  // Art without alpha therefore needs a background pixel in its top-left corner.
  const os::COLORREF key = source.GetPixel(0, 0);
  return os::transparentBlt(dc->m_hDC, x, y, width, height, source, 0, 0, info.bmWidth, info.bmHeight, key);
}

bool drawBitmap(CDC* dc, int x, int y, int width, int height, HBITMAP bitmap, bool dimmed) {
  return drawBitmapTransparent(dc, x, y, width, height, bitmap, dimmed ? 50 : 100);
}

void drawOutlinedText(CDC* dc, int x, int y, const char16_t* text, int length, const RECT* rect, COLORREF halo,
                      COLORREF color, bool useRect, UINT format) {
  if (!dc || !text) return;
  static constexpr int kOffsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  const int oldMode = dc->SetBkMode(os::TRANSPARENT);
  const COLORREF oldColor = dc->GetTextColor();
  // Asking for the rectangle without giving one falls through to drawing at (x, y).
  if (useRect && rect) {
    dc->SetTextColor(halo);
    for (const auto& offset : kOffsets) {
      // DrawText may write to its rectangle, for instance with DT_CALCRECT, so each pass gets its
      // own copy and the caller's stays as it was.
      RECT r{rect->left + offset[0], rect->top + offset[1], rect->right + offset[0], rect->bottom + offset[1]};
      dc->DrawText(text, length, &r, format);
    }
    dc->SetTextColor(color);
    RECT r = *rect;
    dc->DrawText(text, length, &r, format);
  } else {
    // Saved so that the narrowed clip region does not outlast this call.
    const int saved = dc->SaveDC();
    if (rect) dc->IntersectClipRect(*rect);
    dc->SetTextColor(halo);
    for (const auto& offset : kOffsets) dc->TextOut(x + offset[0], y + offset[1], text, length);
    dc->SetTextColor(color);
    dc->TextOut(x, y, text, length);
    dc->RestoreDC(saved);
  }
  dc->SetTextColor(oldColor);
  dc->SetBkMode(oldMode);
}

void tileBitmapOver(CDC* dc, const RECT& rect, int opacity) {
  if (!dc) return;
  // Loaded once and kept for the process, as the tile never changes.
  static HBITMAP tile = loadToolkitBitmap(nullptr, kTileBitmapId);
  if (!tile) return;
  os::BITMAP info{};
  // A zero width or height would keep the loops below from ever advancing.
  if (os::getObject(tile, sizeof info, &info) <= 0 || info.bmWidth <= 0 || info.bmHeight <= 0) return;
  const int saved = dc->SaveDC();
  // The last tiles may overrun the edges: a 64-pixel tile over a width of 100 is drawn at 0 and 64
  // and reaches 128, so the excess is clipped.
  dc->IntersectClipRect(rect);
  for (int y = rect.top; y < rect.bottom; y += info.bmHeight) {
    for (int x = rect.left; x < rect.right; x += info.bmWidth) {
      drawBitmapTransparent(dc, x, y, info.bmWidth, info.bmHeight, tile, opacity);
    }
  }
  dc->RestoreDC(saved);
}

// On failure *out is left untouched. A null icon still succeeds and gives plain background.
bool drawIconCentred(HBITMAP icon, int iconWidth, int iconHeight, int width, int height, CDC* dc, HBITMAP* out) {
  if (!out || width <= 0 || height <= 0) return false;
  os::CBitmap canvas;
  if (!canvas.CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height)) return false;
  {
    // The inner block ends the context, and with it the selection of the canvas, before the canvas
    // is detached for the caller.
    CBitmapDC target(canvas, dc);
    if (!target.isValid()) return false;
    target.FillSolidRect(RECT{0, 0, width, height}, getThemeColor(2));
    // An icon larger than the canvas gets a negative offset and is cropped on both sides: 32 in a
    // width of 20 starts at -6.
    if (icon) drawBitmap(&target, (width - iconWidth) / 2, (height - iconHeight) / 2, iconWidth, iconHeight, icon,
                         false);
  }
  *out = static_cast<HBITMAP>(canvas.Detach());
  return true;
}

HBITMAP solidBitmap(int width, int height, COLORREF color) {
  HDC screen = os::getDC(0);
  // Made from the screen context, because a new memory context holds a monochrome bitmap and
  // anything compatible with it would be monochrome too.
  HBITMAP image = os::createCompatibleBitmap(screen, width, height);
  if (image) {
    HDC memory = os::createCompatibleDC(screen);
    os::HGDIOBJ old = os::selectObject(memory, image);
    os::HBRUSH brush = os::createSolidBrush(color);
    os::fillRect(memory, RECT{0, 0, width, height}, brush);
    os::deleteObject(brush);
    os::selectObject(memory, old);
    os::deleteDC(memory);
  }
  os::releaseDC(0, screen);
  return image;
}

// Takes over *bitmap on success, deleting it and storing the new one; when false is returned the
// caller still owns the original.
bool scaleBitmapToFit(HBITMAP* bitmap, int width, int height, CDC* dc) {
  if (!bitmap || !*bitmap || width <= 0 || height <= 0) return false;
  os::BITMAP info{};
  if (os::getObject(*bitmap, sizeof info, &info) <= 0 || info.bmWidth <= 0) return false;
  os::CBitmap canvas;
  if (!canvas.CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height)) return false;
  {
    CBitmapDC target(canvas, dc);
    if (!target.isValid()) return false;
    target.FillSolidRect(RECT{0, 0, width, height}, getThemeColor(2));
    // The height follows the width's scale: 200 x 100 fitted to 100 x 80 becomes 100 x 50, drawn
    // from y = 15. A result taller than the canvas loses its top and bottom.
    const int scaledHeight = static_cast<int>(static_cast<int64_t>(info.bmHeight) * width / info.bmWidth);
    drawBitmap(&target, 0, (height - scaledHeight) / 2, width, scaledHeight, *bitmap, false);
  }
  os::deleteObject(*bitmap);
  *bitmap = static_cast<HBITMAP>(canvas.Detach());
  return true;
}

void drawWindowFrame(CWnd* window, COLORREF color) {
  if (!window || !window->m_hWnd) return;
  os::CWindowDC dc(window);
  if (!dc.m_hDC) return;
  RECT r;
  window->GetWindowRect(&r);
  os::CPen pen(os::PS_SOLID, 1, color == kDefaultFrameColour ? getThemeColor(4) : color);
  const int saved = dc.SaveDC();
  os::selectObject(dc, pen);
  // The null brush leaves the window's contents inside the frame unpainted.
  os::selectObject(dc, os::getStockObject(os::NULL_BRUSH));
  // A window context has its origin at the window's own corner, so the screen rectangle serves
  // only for its size.
  dc.Rectangle(RECT{0, 0, r.right - r.left, r.bottom - r.top});
  // Takes the pen out of the context before the pen is destroyed, which happens ahead of dc as it
  // was declared later.
  dc.RestoreDC(saved);
}

void drawControlBorder(CWnd* control, bool error, bool focused) {
  if (!control || !control->m_hWnd) return;
  os::CWindowDC dc(control);
  if (!dc.m_hDC) return;
  RECT r;
  control->GetWindowRect(&r);
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  // Two pixels on each side need at least four.
  if (w < 4 || h < 4) return;
  COLORREF outerTopLeft = getThemeColor(29), outerBottomRight = getThemeColor(27);
  COLORREF innerTopLeft = getThemeColor(28), innerBottomRight = getThemeColor(26);
  // Focus wins over error, and a disabled control keeps the plain theme colours whatever the flags
  // say.
  if (control->IsWindowEnabled() && (error || focused)) {
    const COLORREF one = focused ? focusBorderColour() : errorBorderColour();
    outerTopLeft = outerBottomRight = innerTopLeft = innerBottomRight = one;
  }
  auto strip = [&dc](int left, int top, int right, int bottom, COLORREF c) {
    dc.FillSolidRect(RECT{left, top, right, bottom}, c);
  };
  // Right and bottom are exclusive. The bottom and right strips come after the top and left ones,
  // so they own the corners where the two colours meet.
  strip(0, 0, w, 1, outerTopLeft);
  strip(0, 0, 1, h, outerTopLeft);
  strip(0, h - 1, w, h, outerBottomRight);
  strip(w - 1, 0, w, h, outerBottomRight);
  strip(1, 1, w - 1, 2, innerTopLeft);
  strip(1, 1, 2, h - 1, innerTopLeft);
  strip(1, h - 2, w - 1, h - 1, innerBottomRight);
  strip(w - 2, 1, w - 1, h - 1, innerBottomRight);
}

COLORREF focusBorderColour() { return getThemeColor(23); }

// COLORREF keeps red in its low byte, so 0x0000FF is pure red before the contrast step.
COLORREF errorBorderColour() { return legibleOn(kErrorBorderColour, getThemeColor(0), kFrameContrast); }

COLORREF disabledLabelColour() {
  constexpr COLORREF kDarkSchemeDisabledText = 0x505050;
  const COLORREF faded = getColourScheme() == 0 ? kDarkSchemeDisabledText : os::getSysColor(os::COLOR_BTNSHADOW);
  return legibleOn(faded, getThemeColor(0));
}

COLORREF unavailableItemColour() {
  constexpr COLORREF kUnavailableText = 0xC0C0C0;
  return legibleOn(kUnavailableText, getThemeColor(2));
}

int focusRingWidth() { return std::max(2, scaleToDpi(2)); }

void drawFocusRing(CDC& dc, const RECT& r) {
  const int line = focusRingWidth();
  // A rectangle with no room inside the ring gets none: with a 2-pixel line, 4 pixels across is
  // too small.
  if (r.right - r.left <= 2 * line || r.bottom - r.top <= 2 * line) return;
  const COLORREF c = getThemeColor(23);
  dc.FillSolidRect(RECT{r.left, r.top, r.right, r.top + line}, c);
  dc.FillSolidRect(RECT{r.left, r.bottom - line, r.right, r.bottom}, c);
  // The sides run between the top and bottom strips, so no pixel is filled twice.
  dc.FillSolidRect(RECT{r.left, r.top + line, r.left + line, r.bottom - line}, c);
  dc.FillSolidRect(RECT{r.right - line, r.top + line, r.right, r.bottom - line}, c);
}

// ---- colour arithmetic ----

namespace {
constexpr int kSixtyDegrees = 30720;
constexpr int kFullTurn = 6 * kSixtyDegrees;  // 184320
int red(COLORREF c) { return static_cast<int>(c & 0xFF); }
int green(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
int blue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }
COLORREF rgb(int r, int g, int b) {
  // Without the clamp an excess in one channel would spill into its neighbour's byte.
  auto clamp = [](int v) { return static_cast<COLORREF>(std::clamp(v, 0, 255)); };
  return clamp(r) | (clamp(g) << 8) | (clamp(b) << 16);
}
}  // namespace

Hsv rgbToHsv(COLORREF color) {
  const int r = red(color), g = green(color), b = blue(color);
  const int largest = std::max({r, g, b});
  const int smallest = std::min({r, g, b});
  Hsv hsv{-1, 0, largest};
  const int delta = largest - smallest;
  // Black and greys leave here with hue -1 and saturation 0, which also avoids dividing by zero
  // below.
  if (largest == 0 || delta == 0) return hsv;
  // Pure red gives (255 * 256 - 8) / 255 = 255, so full saturation stays within a byte.
  hsv.saturation = std::max(0, (delta * 256 - 8) / largest);
  int hue;
  if (r == largest) {
    // Orange (255, 128, 0) gives 128 * 30720 / 255 = 15420, about 30 degrees. Reds leaning to blue
    // come out negative and are wrapped below.
    hue = (g - b) * kSixtyDegrees / delta;
  } else if (g == largest) {
    hue = (b - r) * kSixtyDegrees / delta + 2 * kSixtyDegrees;
  } else {
    hue = (r - g) * kSixtyDegrees / delta + 4 * kSixtyDegrees;
  }
  if (hue < 0) hue += kFullTurn;
  hsv.hue = hue;
  return hsv;
}

COLORREF hsvToRgb(const Hsv& hsv) {
  const int v = std::clamp(hsv.value, 0, 255);
  if (hsv.saturation <= 0 || hsv.hue < 0) return rgb(v, v, v);
  const int64_t s = std::min(hsv.saturation, 256);
  const int hue = hsv.hue % kFullTurn;
  const int sector = hue / kSixtyDegrees;
  const int64_t fraction = hue % kSixtyDegrees;  // 0..30719
  // p is the lowest channel, q falls across the sector and t rises. For hue 15420 with saturation
  // and value 255, p is 0 and t is 128, which restores (255, 128, 0).
  const int p = static_cast<int>(v * (256 - s) / 256);
  const int q = static_cast<int>(v * (256 * kSixtyDegrees - s * fraction) / (256 * kSixtyDegrees));
  const int t = static_cast<int>(v * (256 * kSixtyDegrees - s * (kSixtyDegrees - fraction)) / (256 * kSixtyDegrees));
  switch (sector) {
    case 0: return rgb(v, t, p);
    case 1: return rgb(q, v, p);
    case 2: return rgb(p, v, t);
    case 3: return rgb(p, q, v);
    case 4: return rgb(t, p, v);
    default: return rgb(v, p, q);
  }
}

void rgbToHsv(COLORREF color, int& hue, int& saturation, int& value) {
  const Hsv hsv = rgbToHsv(color);
  hue = hsv.hue;
  saturation = hsv.saturation;
  value = hsv.value;
}

COLORREF hsvToRgb(int hue, int saturation, int value) { return hsvToRgb(Hsv{hue, saturation, value}); }

COLORREF withBrightness(COLORREF color, double factor) {
  Hsv hsv = rgbToHsv(color);
  // Hue and saturation are kept, so a grey stays grey; a factor of 0.5 gives value 127.
  hsv.value = static_cast<int>(std::clamp(factor, 0.0, 1.0) * 255);
  return hsvToRgb(hsv);
}

namespace {

// Relative luminance of a colour, as contrast ratios are reckoned.
double luminanceOf(COLORREF color) {
  auto channel = [](int value) {
    const double c = value / 255.0;
    // Undoes the sRGB curve: channel values up to 10 take the linear part, 11 and above the power.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(os::GetRValue(color)) + 0.7152 * channel(os::GetGValue(color)) +
         0.0722 * channel(os::GetBValue(color));
}

}  // namespace

double contrastRatio(COLORREF a, COLORREF b) {
  const double la = luminanceOf(a), lb = luminanceOf(b);
  // The 0.05 keeps black from dividing by zero; white against black gives 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

COLORREF legibleOn(COLORREF text, COLORREF background, double least) {
  Hsv hsv = rgbToHsv(text);
  // Near luminance 0.18 black and white contrast equally with the background, so this picks the
  // direction with more room.
  const int step = luminanceOf(background) > 0.18 ? -1 : 1;  // away from the background
  COLORREF result = text;
  // Grey 0xC0C0C0 on white steps down from 192 to 118, the first value to reach 4.5. The search
  // ends at value 0 or 255 even if the contrast is still short, as with pure blue on black, which
  // stays unchanged.
  while (contrastRatio(result, background) < least && hsv.value + step >= 0 && hsv.value + step <= 255) {
    hsv.value += step;
    result = hsvToRgb(hsv);
  }
  return result;
}

// Font and width are read from the window during the call, so the label needs both set beforehand.
CString compactPathForLabel(os::HWND label, const CString& path) {
  const LabelMeasure measure(label);
  return core::compactPathToWidth(&measure, path, true);
}

}  // namespace zet::ui
