// Drawing utilities of the toolkit: a memory context with a bitmap, bitmaps
// drawn with a transparent colour or alpha, outlined text, window and
// control borders, fitting bitmaps, and colour arithmetic.
#pragma once

#include <cstdint>

#include "os/ui/dialog/resource_module.h"
#include "os/ui/classlib/wnd.h"

namespace zet::ui {

using os::CDC;
using os::COLORREF;
using os::CWnd;
using os::HBITMAP;
using os::HDC;
using os::RECT;
using os::UINT;

// A memory context compatible with `dc` (the screen when null) with
// `bitmap` selected; the old bitmap is restored and the context deleted
// with the object.
class CBitmapDC : public CDC {
 public:
  CBitmapDC(HBITMAP bitmap, CDC* dc = nullptr);
  ~CBitmapDC() override;
  bool isValid() const { return m_hDC != nullptr; }

 private:
  os::HGDIOBJ old_ = nullptr;
};

// A width or height below 0 means the bitmap's own. A 32-bit bitmap is
// blended with its alpha and min(opacity, 100) percent; any other is drawn
// stretched with its top-left pixel's colour transparent.
bool drawBitmapTransparent(CDC* dc, int x, int y, int width, int height, HBITMAP bitmap, int opacity);
// Opacity 50 when dimmed, else 100.
bool drawBitmap(CDC* dc, int x, int y, int width, int height, HBITMAP bitmap, bool dimmed);
// Text with a one-pixel halo: four offset copies in the halo colour, then the
// text. With useRect the text is drawn with DrawText in the rectangle;
// otherwise at (x, y), clipped to the rectangle when one is given.
void drawOutlinedText(CDC* dc, int x, int y, const char16_t* text, int length, const RECT* rect, COLORREF halo,
                      COLORREF color, bool useRect, UINT format);
// Tiles bitmap 13808 over the rectangle at the given opacity.
void tileBitmapOver(CDC* dc, const RECT& rect, int opacity);
// A new bitmap of width x height in the theme's control background with the
// icon (a bitmap with alpha here) centred on it (in *out, owned by the
// caller).
bool drawIconCentred(HBITMAP icon, int iconWidth, int iconHeight, int width, int height, CDC* dc, HBITMAP* out);
// A new bitmap compatible with the screen, width x height filled with the
// colour (owned by the caller), or null.
HBITMAP solidBitmap(int width, int height, COLORREF color);
// Replaces *bitmap by one of width x height holding it at full width,
// centred vertically.
bool scaleBitmapToFit(HBITMAP* bitmap, int width, int height, CDC* dc);
// The toolkit's art drawn for the usual density, each pixel doubled on a
// screen of twice the usual dpi (the bitmap given is then deleted). Only
// 32-bit art with its pixels at hand (loaded top down) is doubled.
HBITMAP forScreenDensity(HBITMAP bitmap);
// A one-pixel frame round the whole window, in the colour or, with
// kDefaultFrameColour, the theme's window frame colour.
constexpr COLORREF kDefaultFrameColour = 0xFFFFFFFF;
void drawWindowFrame(CWnd* window, COLORREF color = kDefaultFrameColour);
// The two-pixel sunken border of edits, in the focus ring's colour while
// focused and red for an error when the control is enabled; either shows
// against the page round the edit.
void drawControlBorder(CWnd* control, bool error, bool focused);
// The path with "..." in place of folder names until it fits the label in
// its font; the last folder stays.
CString compactPathForLabel(os::HWND label, const CString& path);
constexpr COLORREF kErrorBorderColour = 0x0000FF;
// What the border of an edit is drawn in while focused, and red for an
// error, darkened where the page round the edit is too light for it.
COLORREF focusBorderColour();
COLORREF errorBorderColour();
// The faded text of a disabled check box or radio button on the page, and
// of a locked item in a check-box tree on its field: faded, yet readable.
COLORREF disabledLabelColour();
COLORREF unavailableItemColour();
// The focus ring of controls that draw themselves: a solid frame just inside
// the rectangle, two pixels thick at 96 dpi and thicker with the dpi, in
// theme colour 23 (where the buttons draw their focused frame).
void drawFocusRing(CDC& dc, const RECT& rect);
// The ring's line width at the screen's dpi.
int focusRingWidth();

// Hue in units where 30720 is 60 degrees (-1 for grey), saturation and
// value 0..255 (saturation scaled by 256).
struct Hsv {
  int hue;
  int saturation;
  int value;
};
Hsv rgbToHsv(COLORREF color);
COLORREF hsvToRgb(const Hsv& hsv);
// The same with the three values apart.
void rgbToHsv(COLORREF color, int& hue, int& saturation, int& value);
COLORREF hsvToRgb(int hue, int saturation, int value);
// The colour with its value replaced by factor x 255.
COLORREF withBrightness(COLORREF color, double factor);
// The contrast ratio of two colours (1 to 21), as legibility is reckoned.
double contrastRatio(COLORREF a, COLORREF b);
// Texts must stand out at least this much from what they are drawn on.
constexpr double kLegibleContrast = 4.5;
// Frames, focus rings and filled bars stand out this much from what is next
// to them.
constexpr double kFrameContrast = 3.0;
// Read-only text is dimmed, but reads as text rather than as a disabled
// control's: it stands out this much.
constexpr double kReadOnlyContrast = 7.0;
// The text colour, darkened (on a light background) or lightened (on a dark
// one) just enough to reach that contrast.
COLORREF legibleOn(COLORREF text, COLORREF background, double least = kLegibleContrast);

}  // namespace zet::ui

namespace zet::ui {

// Bitmap ids the toolkit's own art answers to.
constexpr int kTileBitmapId = 13808;
constexpr int kCheckMarkBitmapId = 13809;
// The password eye by screen type {type 1, types 0 and 3, type 2}. A masked
// password shows the first triple with a colour scheme other than 0 and the
// second with scheme 0; a shown password the other one.
constexpr int kEyeBitmapsA[3] = {15759, 15760, 15758};
constexpr int kEyeBitmapsB[3] = {15756, 15757, 15755};

// The toolkit's resource module.
os::HINSTANCE toolkitModule();
// A bitmap of `module` by id, else of the toolkit's module by id or by the
// name its art is kept under; null when none is found. Owned by the caller.
HBITMAP loadToolkitBitmap(os::HINSTANCE module, int id);

}  // namespace zet::ui
