/*
 * Answers the colour, screen and button questions of the soft keys, and paints a button as a flat
 * face with either its bitmap or its caption. Colours come from one fixed table, whatever the
 * brand flag says. A button's bitmap is loaded by setBitmap and kept until the next call; DrawItem
 * only reads it, so painting never loads resources.
 */
#include "tfUiUtils/softkey_stubs.h"

#include "os/ui/core/screen.h"
#include "tfUiUtils/screen_type.h"

namespace zet::ui {

using namespace zet::os;

namespace {
bool brand = false;

// A calm blue-grey family: the bar dark, menus light.
constexpr COLORREF kThemeColours[32] = {
    RGB(255, 255, 255), RGB(30, 30, 30),    RGB(255, 255, 255), RGB(90, 110, 140),  // 0-3
    RGB(240, 240, 240), RGB(200, 200, 200), RGB(0, 0, 0),       RGB(0, 0, 0),       // 4-7
    RGB(0, 0, 0),       RGB(38, 58, 88),    RGB(255, 255, 255), RGB(40, 110, 200),  // 8-11
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       // 12-15
    RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       // 16-19
    RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(210, 228, 250), RGB(0, 0, 0),       // 20-23
    RGB(30, 30, 30),    RGB(0, 0, 0),       RGB(200, 205, 215), RGB(255, 255, 255), // 24-27
    RGB(70, 80, 95),    RGB(160, 168, 180), RGB(0, 0, 0),       RGB(0, 0, 0),       // 28-31
};
}  // namespace

COLORREF getThemeColor(int index) { return (index >= 0 && index < 32) ? kThemeColours[index] : 0; }
int getColourScheme() { return 0; }
bool getBrandFlag() { return brand; }
void setBrandFlag(bool branded) { brand = branded; }
void playClickSound() {}

uint32_t selectByScreenType(const ResourceTriple& triple) {
  switch (getScreenType()) {
    case kScreenQvga:
      return triple.qvga;
    case kScreenIc:
      return triple.ic;
    default:
      return triple.ppc;
  }
}

bool ownerUsesFullScreen(CWnd*) { return true; }

// Compares the pixel count, not the sides, so rotating the screen changes nothing: 240 by 320 and
// 320 by 240 both give 76800 and are not scalable, while 480 by 800 gives 384000 and is.
bool isScalableDisplay() {
  const long pixels = static_cast<long>(getSystemMetrics(SM_CXSCREEN)) * getSystemMetrics(SM_CYSCREEN);
  return pixels != 76800 && pixels != 307200 && pixels != 614400;
}

void scaleOwnerToScreen(CWnd*) {}

void CZetButton::setBitmap(int id, HINSTANCE instance, uint32_t) {
  bitmapId_ = id;
  // The old bitmap goes before the id is checked, so an id of 0 or less leaves the button without
  // one and DrawItem falls back to the caption.
  bitmap_.DeleteObject();
  if (id <= 0) return;
  // The caller's module is tried first; the toolkit's serves when there is none or it lacks the
  // id.
  if (!(instance && bitmap_.LoadBitmap(instance, id))) bitmap_.LoadBitmap(findResourceModule("toolkit"), id);
  if (m_hWnd) Invalidate(false);
}

void CZetButton::DrawItem(DRAWITEMSTRUCT* item) {
  HDC dc = item->hDC;
  const RECT r = item->rcItem;
  const bool pressed = (item->itemState & ODS_SELECTED) != 0;
  HBRUSH face = createSolidBrush(pressed ? getThemeColor(11) : getThemeColor(9));
  fillRect(dc, r, face);
  deleteObject(face);
  BITMAP info;
  if (bitmap_.m_hObject && bitmap_.GetBitmap(&info) > 0) {
    HDC source = createCompatibleDC(dc);
    HGDIOBJ old = selectObject(source, bitmap_.m_hObject);
    BLENDFUNCTION blend;
    blend.AlphaFormat = AC_SRC_ALPHA;
    // Centres the bitmap; one wider than the button overhangs both sides, 60 pixels in 40 starting
    // 10 left of the edge.
    const int x = r.left + ((r.right - r.left) - info.bmWidth) / 2;
    const int y = r.top + ((r.bottom - r.top) - info.bmHeight) / 2;
    alphaBlend(dc, x, y, info.bmWidth, info.bmHeight, source, 0, 0, info.bmWidth, info.bmHeight, blend);
    // The bitmap must leave the memory context before that is deleted, as bitmap_ still owns it.
    selectObject(source, old);
    deleteDC(source);
    return;
  }
  char16_t text[64] = {};
  getWindowText(m_hWnd, text, 64);
  setBkMode(dc, TRANSPARENT);
  setTextColor(dc, getThemeColor(10));
  RECT t = r;
  drawText(dc, text, -1, t, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_END_ELLIPSIS);
}

}  // namespace zet::ui
