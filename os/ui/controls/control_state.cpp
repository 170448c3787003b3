#include "os/ui/controls/control_state.h"

#include "os/ui/core/message_queue.h"
#include "os/ui/core/paint.h"
#include "os/ui/core/screen.h"

namespace zet::os {

bool registerControlClass(const char16_t* name, WNDPROC proc) {
  WNDCLASS cls;
  cls.style = CS_DBLCLKS | CS_GLOBALCLASS;
  cls.lpfnWndProc = proc;
  cls.lpszClassName = name;
  return registerClass(cls) || getClassInfo(name, &cls);
}

RECT clientRect(HWND hwnd) {
  RECT r;
  getClientRect(hwnd, &r);
  return r;
}

void copyText(const std::u16string& text, char16_t* buffer, int size) {
  if (!buffer || size <= 0) return;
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

bool ScrollStrip::shown(HWND hwnd) const {
  return (getWindowLong(hwnd, GWL_STYLE) & WS_VSCROLL) && total_ > page_;
}

int ScrollStrip::width() const { return std::max(6, getSystemMetrics(SM_CXVSCROLL) / 2); }

RECT ScrollStrip::rect(HWND hwnd) const {
  if (!shown(hwnd)) return RECT{};
  RECT c = clientRect(hwnd);
  return RECT{c.right - width(), c.top, c.right, c.bottom};
}

RECT ScrollStrip::thumb(HWND hwnd, int position) const {
  RECT track = rect(hwnd);
  const int height = track.bottom - track.top;
  const int size = std::max(width() * 2, height * page_ / std::max(1, total_));
  const int range = std::max(1, total_ - page_);
  const int top = track.top + (height - size) * std::min(position, range) / range;
  return RECT{track.left + 1, top, track.right - 1, top + size};
}

void ScrollStrip::draw(HWND hwnd, HDC dc, int position) const {
  if (!shown(hwnd)) return;
  fillSolid(dc, rect(hwnd), getSysColor(COLOR_SCROLLBAR));
  fillSolid(dc, thumb(hwnd, position), getSysColor(COLOR_BTNSHADOW));
}

bool ScrollStrip::press(HWND hwnd, POINT p, int position, UINT* request) {
  RECT track = rect(hwnd);
  if (p.x < track.left || p.x >= track.right || p.y < track.top || p.y >= track.bottom) return false;
  RECT t = thumb(hwnd, position);
  if (p.y < t.top) {
    *request = SB_PAGEUP;
  } else if (p.y >= t.bottom) {
    *request = SB_PAGEDOWN;
  } else {
    *request = SB_THUMBTRACK;
    dragging_ = true;
    grabOffset_ = p.y - t.top;
  }
  return true;
}

bool ScrollStrip::tap(HWND hwnd, POINT p, int position) {
  UINT request = 0;
  if (!press(hwnd, p, position, &request)) return false;
  if (dragging_) {
    setCapture(hwnd);
  } else {
    sendMessage(hwnd, WM_VSCROLL, request, 0);
  }
  return true;
}

bool ScrollStrip::lift() {
  if (!dragging_) return false;
  dragging_ = false;
  releaseCapture();
  return true;
}

void focusChanged(HWND hwnd, UINT message) {
  invalidateRect(hwnd, nullptr, true);
  NMHDR nm;
  sendNotify(hwnd, message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS, &nm);
}

int ScrollStrip::drag(HWND hwnd, POINT p) const {
  RECT track = rect(hwnd);
  RECT t = thumb(hwnd, 0);
  const int travel = std::max(1, static_cast<int>((track.bottom - track.top) - (t.bottom - t.top)));
  const int range = std::max(0, total_ - page_);
  const int offset = std::clamp(static_cast<int>(p.y - grabOffset_ - track.top), 0, travel);
  return (offset * range + travel / 2) / travel;
}

int scrolledPosition(UINT request, int position, int page, int total, int thumb) {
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
  return std::clamp(position, 0, last);
}

}  // namespace zet::os
