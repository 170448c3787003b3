// Scroll bars inside windows (WS_VSCROLL, WS_HSCROLL): they sit between the
// frame and the client area, the window system paints them with the frame,
// and a window that has one passes its stylus messages to
// trackScrollBarInput first, which turns taps and drags on the bar into
// WM_VSCROLL / WM_HSCROLL sent to the window itself.
#pragma once

#include "os/ui/core/messages.h"

namespace zet::os {

constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr int SB_BOTH = 3;
constexpr UINT SB_LINEUP = 0;
constexpr UINT SB_LINELEFT = 0;
constexpr UINT SB_LINEDOWN = 1;
constexpr UINT SB_LINERIGHT = 1;
constexpr UINT SB_PAGEUP = 2;
constexpr UINT SB_PAGELEFT = 2;
constexpr UINT SB_PAGEDOWN = 3;
constexpr UINT SB_PAGERIGHT = 3;
constexpr UINT SB_THUMBPOSITION = 4;
constexpr UINT SB_THUMBTRACK = 5;
constexpr UINT SB_TOP = 6;
constexpr UINT SB_BOTTOM = 7;
constexpr UINT SB_ENDSCROLL = 8;
constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
constexpr UINT SIF_TRACKPOS = 0x0010;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

struct SCROLLINFO {
  UINT cbSize = sizeof(SCROLLINFO);
  UINT fMask = 0;
  int nMin = 0;
  int nMax = 0;
  UINT nPage = 0;
  int nPos = 0;
  int nTrackPos = 0;
};

// Gives the new position; the position is kept inside min..max-page+1.
int setScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, bool redraw);
bool getScrollInfo(HWND hwnd, int bar, SCROLLINFO* info);
int setScrollPos(HWND hwnd, int bar, int pos, bool redraw);
int getScrollPos(HWND hwnd, int bar);

// For a window's stylus messages (WM_LBUTTONDOWN, WM_MOUSEMOVE,
// WM_LBUTTONUP): true when the message was on, or belongs to a drag of, one
// of its scroll bars and has been handled.
bool trackScrollBarInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace zet::os
