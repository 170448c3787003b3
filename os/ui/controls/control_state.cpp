/*
 * Supplies small helpers for controls: class registration, text copying and measuring, solid
 * fills, owner notifications, row scrolling and check-box images. Nothing is remembered between
 * calls except the window and device context a CustomDraw holds. Helpers that create or borrow GDI
 * objects release them before returning; the image list from makeCheckBoxImages is the exception
 * and goes to the caller. For scrolling, scrolledPosition works out the new first row and
 * setRowScrollBar displays one, but neither stores it.
 */
#include "os/ui/controls/control_state.h"

#include "os/ui/core/message_queue.h"
#include "os/ui/core/paint.h"
#include "os/ui/core/scroll_bar.h"
#include "os/ui/core/screen.h"

namespace zet::os {

bool registerControlClass(const char16_t* name, WNDPROC proc) {
  WNDCLASS cls;
  cls.style = CS_DBLCLKS | CS_GLOBALCLASS;
  cls.lpfnWndProc = proc;
  cls.lpszClassName = name;
  // When registering fails, a class already known under this name still counts as success, so a
  // repeated call can return true.
  return registerClass(cls) || getClassInfo(name, &cls);
}

RECT clientRect(HWND hwnd) {
  RECT r;
  getClientRect(hwnd, &r);
  return r;
}

void copyText(const std::u16string& text, char16_t* buffer, int size) {
  if (!buffer || size <= 0) return;
  // One unit is kept back for the ending zero: a size of 4 takes "hel" from "hello".
  const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(size - 1));
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
}

HFONT fontOrDefault(HFONT font) { return font ? font : static_cast<HFONT>(getStockObject(DEFAULT_GUI_FONT)); }

int fontHeight(HFONT font) {
  HDC dc = getDC(0);
  HGDIOBJ old = selectObject(dc, fontOrDefault(font));
  TEXTMETRIC tm;
  getTextMetrics(dc, tm);
  selectObject(dc, old);
  releaseDC(0, dc);
  return tm.tmHeight;
}

int textWidth(HFONT font, const std::u16string& text) {
  HDC dc = getDC(0);
  HGDIOBJ old = selectObject(dc, fontOrDefault(font));
  SIZE size;
  getTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), size);
  selectObject(dc, old);
  releaseDC(0, dc);
  return size.cx;
}

int headerHeight(HFONT font) { return fontHeight(font) + 8; }

POINT pointFromLParam(LPARAM lParam) {
  // The casts keep the sign, so a captured mouse left of the window gives -1 for 0xFFFF and not
  // 65535.
  return POINT{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
}

void fillSolid(HDC dc, const RECT& r, COLORREF color) {
  HBRUSH brush = createSolidBrush(color);
  fillRect(dc, r, brush);
  deleteObject(brush);
}

LRESULT CustomDraw::stage(DWORD stage, const RECT& rc, uintptr_t item, UINT state, LPARAM lParam) {
  NMCUSTOMDRAW nmcd;
  nmcd.dwDrawStage = stage;
  nmcd.hdc = dc_;
  nmcd.rc = rc;
  nmcd.dwItemSpec = item;
  nmcd.uItemState = state;
  nmcd.lItemlParam = lParam;
  return sendNotify(hwnd_, NM_CUSTOMDRAW, &nmcd.hdr);
}

void focusChanged(HWND hwnd, UINT message) {
  invalidateRect(hwnd, nullptr, true);
  NMHDR nm;
  sendNotify(hwnd, message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS, &nm);
}

void setRowScrollBar(HWND hwnd, int total, int page, int top) {
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  // The range includes its last row: 10 rows give 0..9, and an empty list gives 0..0.
  info.nMax = std::max(0, total - 1);
  info.nPage = static_cast<UINT>(std::max(0, page));
  info.nPos = top;
  setScrollInfo(hwnd, SB_VERT, &info, true);
}

namespace {

void drawCheckImage(HDC dc, int x, int size, bool checked) {
  RECT box{x + 2, 2, x + size - 2, size - 2};
  fillSolid(dc, box, getSysColor(COLOR_WINDOWTEXT));
  // Filling a box one pixel smaller in the window colour leaves the first fill as a one-pixel
  // frame.
  RECT inner{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
  fillSolid(dc, inner, getSysColor(COLOR_WINDOW));
  if (!checked) return;
  HPEN pen = createPen(PS_SOLID, 2, getSysColor(COLOR_WINDOWTEXT));
  HGDIOBJ old = selectObject(dc, pen);
  moveToEx(dc, inner.left + 2, (inner.top + inner.bottom) / 2, nullptr);
  lineTo(dc, inner.left + (inner.right - inner.left) / 2 - 1, inner.bottom - 3);
  lineTo(dc, inner.right - 2, inner.top + 2);
  selectObject(dc, old);
  deleteObject(pen);
}

}  // namespace

HIMAGELIST makeCheckBoxImages(HFONT font) {
  const int size = std::max(13, fontHeight(font));
  const COLORREF key = RGB(255, 0, 255);
  HDC screen = getDC(0);
  HDC dc = createCompatibleDC(screen);
  HBITMAP bitmap = createCompatibleBitmap(screen, size * 3, size);
  HGDIOBJ old = selectObject(dc, bitmap);
  // All three cells start in the key colour, and the first is never drawn on, so it becomes the
  // blank image.
  fillSolid(dc, RECT{0, 0, size * 3, size}, key);
  drawCheckImage(dc, size, size, false);
  drawCheckImage(dc, size * 2, size, true);
  // The bitmap must leave the DC before the DC is deleted and before the image list reads the
  // bitmap.
  selectObject(dc, old);
  deleteDC(dc);
  releaseDC(0, screen);
  HIMAGELIST list = imageListCreate(size, size, ILC_COLOR32 | ILC_MASK, 3, 32);
  imageListAddMasked(list, bitmap, key);
  deleteObject(bitmap);
  return list;
}

int scrolledPosition(UINT request, int position, int page, int total, int thumb) {
  // The last position still shows a full page: 20 rows with a page of 6 give 14, and a list
  // shorter than its page gives 0.
  const int last = std::max(0, total - page);
  switch (request) {
    case SB_LINEUP: position -= 1; break;
    case SB_LINEDOWN: position += 1; break;
    case SB_PAGEUP: position -= std::max(1, page); break;
    case SB_PAGEDOWN: position += std::max(1, page); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: position = thumb; break;
    case SB_TOP: position = 0; break;
    case SB_BOTTOM: position = last; break;
    default: break;
  }
  // Clamping here covers every request: a page down from 10 in that list reaches 16 and comes back
  // as 14. An unknown request still pulls a stale position into range.
  return std::clamp(position, 0, last);
}

}  // namespace zet::os
