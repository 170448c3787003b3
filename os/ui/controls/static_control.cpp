// "Static": a text label, a bitmap or icon, or an owner-drawn area.
#include <memory>

#include "os/ui/controls/control_common.h"
#include "os/ui/core/paint.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/core/message_queue.h"

namespace zet::os::controls {
namespace {

// Draws a label, an image or an area left to the owner, chosen by the window's style at each
// paint. staticProc creates this state on WM_CREATE and frees it on WM_DESTROY, and its setters
// store a value and invalidate the window, so that paint picks the change up. The font and the
// image are borrowed handles: nothing here deletes them, and whoever set them must keep them alive
// while they are in use. The text is not held here but read from the window when painting.
struct StaticState {
  HFONT font = nullptr;
  // An icon here is a 32-bit bitmap whose alpha says where it shows.
  HGDIOBJ image = nullptr;
};

SIZE bitmapSize(HGDIOBJ image) {
  BITMAP bm;
  // No image, or a handle that getObject rejects, counts as size 0 by 0, which drawImage and
  // fitToImage both take as nothing to do.
  if (!image || !getObject(image, sizeof bm, &bm)) return SIZE{};
  return SIZE{bm.bmWidth, bm.bmHeight};
}

void drawImage(HDC dc, const RECT& client, HGDIOBJ image, DWORD style) {
  const SIZE size = bitmapSize(image);
  if (!size.cx || !size.cy) return;
  int x = 0;
  int y = 0;
  if (style & SS_CENTERIMAGE) {
    // An image larger than the control gets a negative origin, so it loses the same amount on both
    // sides: 120 wide in 100 starts at -10.
    x = (client.right - size.cx) / 2;
    y = (client.bottom - size.cy) / 2;
  }
  HDC memory = createCompatibleDC(dc);
  HGDIOBJ old = selectObject(memory, image);
  // An icon is blended by its alpha so that the background filled earlier shows through; a bitmap
  // simply overwrites it.
  if ((style & SS_TYPEMASK) == SS_ICON) {
    BLENDFUNCTION blend;
    blend.AlphaFormat = AC_SRC_ALPHA;
    alphaBlend(dc, x, y, size.cx, size.cy, memory, 0, 0, size.cx, size.cy, blend);
  } else {
    bitBlt(dc, x, y, size.cx, size.cy, memory, 0, 0, SRCCOPY);
  }
  // The image is taken out of the memory DC before that is deleted, which leaves it free to be
  // selected again at the next paint.
  selectObject(memory, old);
  deleteDC(memory);
}

void paint(HWND hwnd, StaticState& st) {
  PAINTSTRUCT ps;
  HDC dc = beginPaint(hwnd, &ps);
  if (!dc) return;
  RECT client;
  getClientRect(hwnd, &client);
  const DWORD style = styleOf(hwnd);
  const DWORD type = style & SS_TYPEMASK;
  if (type == SS_OWNERDRAW) {
    DRAWITEMSTRUCT di;
    di.CtlType = ODT_STATIC;
    di.CtlID = static_cast<UINT>(getDlgCtrlID(hwnd));
    di.itemAction = ODA_DRAWENTIRE;
    di.itemState = isWindowEnabled(hwnd) ? 0 : ODS_DISABLED;
    di.hwndItem = hwnd;
    di.hDC = dc;
    di.rcItem = client;
    // The owner paints the whole area, background included, because this path returns before the
    // fill below.
    sendMessage(notifyTarget(hwnd), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
    endPaint(hwnd, &ps);
    return;
  }
  HBRUSH brush = controlColors(hwnd, dc, WM_CTLCOLORSTATIC);
  fillRect(dc, client, brush);
  if (type == SS_BITMAP || type == SS_ICON) {
    drawImage(dc, client, st.image, style);
  } else {
    UINT format = DT_WORDBREAK | DT_EXPANDTABS;
    if (type == SS_CENTER) format |= DT_CENTER;
    if (type == SS_RIGHT) format |= DT_RIGHT;
    if (type == SS_LEFTNOWORDWRAP) format &= ~DT_WORDBREAK;
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    // Keeps the text from painting boxes of its own over the brush's fill.
    setBkMode(dc, TRANSPARENT);
    HGDIOBJ old = selectObject(dc, fontOr(st.font));
    const std::u16string text = windowText(hwnd);
    drawText(dc, text.c_str(), static_cast<int>(text.size()), client, format);
    selectObject(dc, old);
  }
  endPaint(hwnd, &ps);
}

// Without SS_REALSIZEIMAGE (or centring) the control takes the image's size.
void fitToImage(HWND hwnd, HGDIOBJ image) {
  const DWORD style = styleOf(hwnd);
  if (style & (SS_REALSIZEIMAGE | SS_CENTERIMAGE)) return;
  const SIZE size = bitmapSize(image);
  // Only the size changes; position, stacking order and activation stay. An image without a size,
  // such as null, leaves the control as large as it was.
  if (size.cx && size.cy) setWindowPos(hwnd, 0, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

LRESULT staticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* st = stateOf<StaticState>(hwnd);
  // Messages before WM_CREATE or after WM_DESTROY have no state to work on.
  if (!st && message != WM_CREATE) return defWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_CREATE:
      setState(hwnd, new StaticState);
      return 0;
    case WM_DESTROY:
      // Cleared first, so that nothing reaches the state through the window once it is freed.
      setState(hwnd, nullptr);
      delete st;
      return 0;
    case WM_PAINT:
      paint(hwnd, *st);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETTEXT: {
      // The default handling comes first, as the repaint asked for next has to show the new text.
      const LRESULT r = defWindowProc(hwnd, message, wParam, lParam);
      invalidateRect(hwnd, nullptr, true);
      return r;
    }
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wParam);
      if (lParam) invalidateRect(hwnd, nullptr, true);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(st->font);
    case WM_ENABLE:
      invalidateRect(hwnd, nullptr, true);
      return 0;
    case STM_SETIMAGE: {
      const DWORD type = styleOf(hwnd) & SS_TYPEMASK;
      // A bitmap control refuses an icon and an icon control refuses a bitmap. The 0 given then
      // looks the same as having had no image before.
      if ((wParam == IMAGE_BITMAP) != (type == SS_BITMAP) && !(wParam == IMAGE_ICON && type == SS_ICON)) return 0;
      HGDIOBJ old = st->image;
      st->image = reinterpret_cast<HGDIOBJ>(lParam);
      fitToImage(hwnd, st->image);
      invalidateRect(hwnd, nullptr, true);
      // The previous image goes back to the caller, who has to release it if it is no longer
      // wanted.
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
      return reinterpret_cast<LRESULT>(st->image);
    case WM_LBUTTONDOWN:
      return 0;
    case WM_LBUTTONUP:
      // A click is reported on the lift, and only by controls with SS_NOTIFY.
      if (styleOf(hwnd) & SS_NOTIFY) notifyParent(hwnd, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (styleOf(hwnd) & SS_NOTIFY) notifyParent(hwnd, STN_DBLCLK);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    default:
      return defWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace zet::os::controls
