/*
 * Lays out, paints and operates the standard scroll bars that windows carry beside their client
 * area. layoutOf() derives a bar's geometry from the window's ScrollState, and both painting and
 * hit testing use it, so what is drawn and what reacts agree. Stylus input goes through
 * trackScrollBarInput(), which keeps a per-thread Drag from press to release and reports to the
 * window with WM_VSCROLL or WM_HSCROLL. Dragging changes just `trackPos`; the position moves when
 * setScrollInfo() is called. State is copied or changed under the core lock, and messages go out
 * after it is released.
 */
#include "os/ui/core/scroll_bar.h"

#include <algorithm>

#include "os/last_error.h"
#include "os/ui/core/core_state.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/paint.h"
#include "os/ui/core/screen.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/gdi/gdi.h"

namespace zet::os {
namespace ui_core {
namespace {

enum Part { kNone, kArrowBack, kPageBack, kThumb, kPageForward, kArrowForward };

// A bar's parts along its length, in client coordinates of the window.
struct BarLayout {
  RECT whole;
  RECT arrowBack;
  RECT arrowForward;
  RECT thumb;  // empty when nothing can scroll
  bool vertical = true;
  int trackStart = 0;
  int trackLength = 0;
  int thumbLength = 0;
};

// The highest position still shows a full last page: range 0 to 99 with page 10 gives 90, and
// without a page 99. A page larger than the range would give less than `min`, so `min` is the
// floor.
int highestPos(const ScrollState& sb) {
  const int top = sb.page ? sb.max - static_cast<int>(sb.page) + 1 : sb.max;
  return std::max(top, sb.min);
}

bool canScroll(const ScrollState& sb) { return highestPos(sb) > sb.min; }

BarLayout layoutOf(const WindowRecord& w, int bar) {
  BarLayout l;
  const RECT client = clientRectOf(w);
  l.vertical = bar == SB_VERT;
  const int thickness = getSystemMetrics(l.vertical ? SM_CXVSCROLL : SM_CYHSCROLL);
  // The bar lies just outside the client rectangle, so its coordinates start at the client area's
  // right or bottom edge.
  l.whole = l.vertical ? RECT{client.right, 0, client.right + thickness, client.bottom}
                       : RECT{0, client.bottom, client.right, client.bottom + thickness};
  const int start = l.vertical ? l.whole.top : l.whole.left;
  const int end = l.vertical ? l.whole.bottom : l.whole.right;
  // On a short bar the arrows share the length: 20 pixels with thickness 13 gives two arrows of 10
  // and no track.
  const int arrow = std::min(thickness, (end - start) / 2);
  auto span = [&](int from, int to) {
    return l.vertical ? RECT{l.whole.left, from, l.whole.right, to} : RECT{from, l.whole.top, to, l.whole.bottom};
  };
  l.arrowBack = span(start, start + arrow);
  l.arrowForward = span(end - arrow, end);
  l.trackStart = start + arrow;
  l.trackLength = std::max(0, end - start - 2 * arrow);
  const ScrollState& sb = w.scroll[bar];
  if (!canScroll(sb) || l.trackLength < thickness / 2) return l;
  const int range = sb.max - sb.min + 1;
  // The thumb takes the page's share of the range. A 200-pixel track, range 0 to 99 and page 10
  // give 20 pixels. The 64-bit product keeps large ranges from overflowing.
  l.thumbLength = sb.page ? static_cast<int>(static_cast<int64_t>(l.trackLength) * sb.page / range) : thickness;
  // At least as long as the bar is thick, to stay easy to hit, unless the track itself is shorter.
  l.thumbLength = std::clamp(l.thumbLength, std::min(thickness, l.trackLength), l.trackLength);
  const int travel = l.trackLength - l.thumbLength;
  // Positions map onto the travel left beside the thumb: with 180 pixels of travel and a highest
  // position of 90, position 45 starts 90 pixels into the track.
  const int at = l.trackStart + static_cast<int>(static_cast<int64_t>(travel) * (sb.pos - sb.min) /
                                                 std::max(1, highestPos(sb) - sb.min));
  l.thumb = span(at, at + l.thumbLength);
  return l;
}

bool hasBar(const WindowRecord& w, int bar) { return w.style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL); }

// fillScreen() ignores windows, so each piece is cut to the visible region first; otherwise bars
// would draw over windows in front.
void fillClipped(const RectList& visible, const RECT& r, COLORREF color) {
  for (const RECT& v : visible) {
    RECT piece;
    if (intersectRect(&piece, v, r)) fillScreen(piece, color);
  }
}

// A triangle pointing back (up or left) or forward, drawn as runs of lines;
// it grows with the bar, which grows with the screen's dpi.
void paintArrow(const RectList& visible, const RECT& box, bool vertical, bool forward, COLORREF color) {
  // A 13-pixel box gives size 3: runs of 1, 3 and 5 pixels when pointing back, and the reverse
  // when pointing forward.
  const int size = std::max(2, std::min(box.right - box.left, box.bottom - box.top) * 3 / 10);
  const int cx = (box.left + box.right) / 2;
  const int cy = (box.top + box.bottom) / 2;
  for (int i = 0; i < size; ++i) {
    const int along = forward ? (size - 1 - i) : i;
    const int offset = i - size / 2;
    const RECT run = vertical ? RECT{cx - along, cy + offset, cx + along + 1, cy + offset + 1}
                              : RECT{cx + offset, cy - along, cx + offset + 1, cy + along + 1};
    fillClipped(visible, run, color);
  }
}

// The press in progress, kept for arrows and page areas too, so that the release can send
// SB_ENDSCROLL. A zero `hwnd` means none.
struct Drag {
  HWND hwnd = 0;
  int bar = SB_VERT;
  Part part = kNone;
  int grab = 0;  // stylus offset from the thumb's start
};
thread_local Drag drag;

}  // namespace

void paintScrollBars(CoreState& s, const WindowRecord& w) {
  if (!(w.style & (WS_VSCROLL | WS_HSCROLL))) return;
  // The whole window's region, because the bars are outside the client area.
  const RectList visible = visibleRegion(s, w, true);
  const POINT origin = clientOrigin(s, w);
  for (int bar : {SB_HORZ, SB_VERT}) {
    if (!hasBar(w, bar)) continue;
    const BarLayout l = layoutOf(w, bar);
    const bool enabled = canScroll(w.scroll[bar]) && !(w.style & WS_DISABLED);
    auto screen = [&](const RECT& r) { return offsetRect(r, origin.x, origin.y); };
    // Painted from back to front: the track's colour under everything, then the arrows, then the
    // thumb.
    fillClipped(visible, screen(l.whole), getSysColor(COLOR_SCROLLBAR));
    const COLORREF glyph = getSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    for (bool forward : {false, true}) {
      const RECT box = screen(forward ? l.arrowForward : l.arrowBack);
      fillClipped(visible, box, getSysColor(COLOR_BTNFACE));
      paintArrow(visible, box, l.vertical, forward, glyph);
    }
    if (enabled && !isRectEmpty(l.thumb)) {
      const RECT thumb = screen(l.thumb);
      fillClipped(visible, thumb, getSysColor(COLOR_BTNSHADOW));
      // One pixel smaller on each side, which leaves the darker fill as an outline.
      fillClipped(visible, RECT{thumb.left + 1, thumb.top + 1, thumb.right - 1, thumb.bottom - 1},
                  getSysColor(COLOR_BTNFACE));
    }
  }
  // The corner between two bars.
  if ((w.style & WS_VSCROLL) && (w.style & WS_HSCROLL)) {
    const RECT client = clientRectOf(w);
    const RECT corner{client.right, client.bottom, client.right + getSystemMetrics(SM_CXVSCROLL),
                      client.bottom + getSystemMetrics(SM_CYHSCROLL)};
    fillClipped(visible, offsetRect(corner, origin.x, origin.y), getSysColor(COLOR_BTNFACE));
  }
}

}  // namespace ui_core

using namespace ui_core;

namespace {

// The pointer leads into the window's record, so it may be used only while the caller holds the
// core lock.
ScrollState* barOf(CoreState& s, HWND hwnd, int bar) {
  WindowRecord* w = findOrFail(s, hwnd);
  if (!w) return nullptr;
  if (bar != SB_HORZ && bar != SB_VERT) {
    setLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return &w->scroll[bar];
}

// Call it without the core lock, which invalidateRect() takes.
void redrawFrame(HWND hwnd) {
  // The bars are painted with the frame, which is painted with the window.
  invalidateRect(hwnd, nullptr, false);
}

UINT scrollMessage(int bar) { return bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL; }

void sendScroll(HWND hwnd, int bar, UINT code, int pos) {
  // The message carries 16 bits of the position: 70000 arrives as 4464. The full value can be read
  // with getScrollInfo() and SIF_TRACKPOS, as it is stored before SB_THUMBTRACK goes out.
  sendMessage(hwnd, scrollMessage(bar), MAKEWPARAM(static_cast<uint16_t>(code), static_cast<uint16_t>(pos)), 0);
}

}  // namespace

// Returns the position actually in force, which may differ from the one asked for, or 0 on
// failure.
int setScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, bool redraw) {
  int pos = 0;
  {
    CoreState& s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    ScrollState* sb = barOf(s, hwnd, bar);
    if (!sb || !info) return 0;
    if (info->fMask & SIF_RANGE) {
      sb->min = info->nMin;
      sb->max = std::max(info->nMin, info->nMax);
    }
    // Comes after the range, since the page is limited to the number of positions in the new
    // range.
    if (info->fMask & SIF_PAGE) sb->page = std::min<UINT>(info->nPage, static_cast<UINT>(sb->max - sb->min + 1));
    if (info->fMask & SIF_POS) sb->pos = info->nPos;
    // Also runs when only the range or page changed: at position 95, setting page 10 on a range of
    // 0 to 99 moves it to 90.
    sb->pos = std::clamp(sb->pos, sb->min, highestPos(*sb));
    pos = sb->pos;
  }
  if (redraw) redrawFrame(hwnd);
  return pos;
}

bool getScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  ScrollState* sb = barOf(s, hwnd, bar);
  if (!sb || !info) return false;
  // Fields not asked for in the mask stay as the caller left them.
  if (info->fMask & SIF_RANGE) {
    info->nMin = sb->min;
    info->nMax = sb->max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = sb->page;
  if (info->fMask & SIF_POS) info->nPos = sb->pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = sb->trackPos;
  return true;
}

int setScrollPos(HWND hwnd, int bar, int pos, bool redraw) {
  // Read before the change, because setScrollInfo() returns the new position.
  const int old = getScrollPos(hwnd, bar);
  SCROLLINFO info;
  info.fMask = SIF_POS;
  info.nPos = pos;
  setScrollInfo(hwnd, bar, &info, redraw);
  return old;
}

int getScrollPos(HWND hwnd, int bar) {
  SCROLLINFO info;
  info.fMask = SIF_POS;
  return getScrollInfo(hwnd, bar, &info) ? info.nPos : 0;
}

// True means that the message belonged to a bar and is used up; false leaves it to the caller.
bool trackScrollBarInput(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
  // Signed, because a captured stylus can be left of or above the client area: 0xFFFB is -5.
  const POINT p{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
  if (message == WM_LBUTTONUP) {
    if (drag.hwnd != hwnd) return false;
    // Copied and cleared before any message is sent, as the window's handler may come back here
    // and must not find the old drag.
    const Drag ended = drag;
    drag = Drag{};
    if (getCapture() == hwnd) releaseCapture();
    if (ended.part == kThumb) {
      SCROLLINFO info;
      info.fMask = SIF_TRACKPOS;
      getScrollInfo(hwnd, ended.bar, &info);
      sendScroll(hwnd, ended.bar, SB_THUMBPOSITION, info.nTrackPos);
    }
    sendScroll(hwnd, ended.bar, SB_ENDSCROLL, 0);
    return true;
  }
  BarLayout layout;
  ScrollState sb;
  int bar = SB_VERT;
  {
    CoreState& s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    WindowRecord* w = find(s, hwnd);
    if (!w) return false;
    if (message == WM_MOUSEMOVE) {
      if (drag.hwnd != hwnd) return false;
      // A held arrow or page area swallows moves without scrolling.
      if (drag.part != kThumb) return true;
      bar = drag.bar;
    } else if (message == WM_LBUTTONDOWN) {
      bar = -1;
      for (int b : {SB_VERT, SB_HORZ}) {
        // A point inside the client area matches neither bar, so ordinary taps fall through to the
        // caller.
        if (hasBar(*w, b) && ptInRect(layoutOf(*w, b).whole, p)) bar = b;
      }
      if (bar < 0) return false;
    } else {
      return false;
    }
    // Copies, so that the rest can work without the lock; the scroll handlers usually call
    // setScrollInfo(), which takes it.
    layout = layoutOf(*w, bar);
    sb = w->scroll[bar];
  }
  const int along = layout.vertical ? p.y : p.x;
  if (message == WM_MOUSEMOVE) {
    const int travel = layout.trackLength - layout.thumbLength;
    // The reverse of the layout's mapping: stylus at 108, grabbed 5 into the thumb, track starting
    // at 13 gives offset 90, and with travel 180 over positions 0 to 90 that is position 45. No
    // travel gives `min` and avoids dividing by zero.
    const int offset = std::clamp(along - drag.grab - layout.trackStart, 0, std::max(travel, 0));
    const int pos = sb.min + (travel > 0 ? static_cast<int>(static_cast<int64_t>(offset) * (highestPos(sb) - sb.min) / travel) : 0);
    {
      CoreState& s = state();
      std::lock_guard<std::mutex> lock(s.lock);
      // Looked up again, since the window may have gone while the lock was free.
      if (WindowRecord* w = find(s, hwnd)) w->scroll[bar].trackPos = pos;
    }
    sendScroll(hwnd, bar, SB_THUMBTRACK, pos);
    return true;
  }
  Part part = kNone;
  const bool enabled = canScroll(sb);
  if (ptInRect(layout.arrowBack, p)) {
    part = kArrowBack;
  } else if (ptInRect(layout.arrowForward, p)) {
    part = kArrowForward;
  } else if (enabled && ptInRect(layout.thumb, p)) {
    part = kThumb;
  } else if (enabled) {
    // What is neither arrow nor thumb is track, and the side of the thumb decides the direction.
    part = along < (layout.vertical ? layout.thumb.top : layout.thumb.left) ? kPageBack : kPageForward;
  }
  if (!enabled || part == kNone) return true;  // a tap on a bar that cannot scroll does nothing
  // Set before the messages below, so a handler that comes back here finds the drag in place.
  // `grab` matters just for the thumb, which it keeps from jumping to the stylus.
  drag = Drag{hwnd, bar, part, along - (layout.vertical ? layout.thumb.top : layout.thumb.left)};
  setCapture(hwnd);
  switch (part) {
    case kArrowBack: sendScroll(hwnd, bar, SB_LINEUP, 0); break;
    case kArrowForward: sendScroll(hwnd, bar, SB_LINEDOWN, 0); break;
    case kPageBack: sendScroll(hwnd, bar, SB_PAGEUP, 0); break;
    case kPageForward: sendScroll(hwnd, bar, SB_PAGEDOWN, 0); break;
    case kThumb: {
      CoreState& s = state();
      std::lock_guard<std::mutex> lock(s.lock);
      // Starts from the current position, so a release without any move reports that and not the
      // end of an earlier drag.
      if (WindowRecord* w = find(s, hwnd)) w->scroll[bar].trackPos = sb.pos;
      break;
    }
    default: break;
  }
  return true;
}

}  // namespace zet::os
