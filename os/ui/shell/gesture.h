// The shell's tap-and-hold recogniser. On the device the recogniser waits
// inside its call until the press ends; here the screen's input goes on
// while a press lasts, so the call arms the recogniser for the press under
// way and answers at once. A press then held still for the hold time is
// reported to the window as WM_CONTEXTMENU (wParam: the window, lParam: the
// press point on the screen), the notification the device's recogniser
// sends, and the one its callers treat as the answer GN_CONTEXTMENU.
#pragma once

#include "os/ui/core/window_tree.h"

namespace zet::os {

// SHRGINFO flags.
constexpr DWORD SHRG_RETURNCMD = 0x01;
constexpr DWORD SHRG_NOTIFYPARENT = 0x02;
constexpr DWORD SHRG_NOANIMATION = 0x10;

// The gesture: a context menu.
constexpr DWORD GN_CONTEXTMENU = 1000;

// A press held this long, within holdSlop() of where it started, is a hold.
constexpr UINT kTapAndHoldMs = 500;

struct SHRGINFO {
  DWORD cbSize = sizeof(SHRGINFO);
  HWND hwndClient = 0;
  POINT ptDown;  // client coordinates of hwndClient
  DWORD dwFlags = 0;
};

// Arms the recogniser for the press under way on the calling thread's
// window; 0 (no gesture yet) in every case. Nothing is armed when no press
// is under way (a press made by a message, not by the stylus), for a bad
// request, or when the press has already moved away.
DWORD shRecognizeGesture(const SHRGINFO* info);
// True while a recognition armed by `window` waits on a press that is
// still held still.
bool holdPending(HWND window);

// The screen's input layer reports every stylus event here, before the
// message it makes is posted.
void noteStylusDown(POINT screenPoint);
void noteStylusMove(POINT screenPoint);
void noteStylusUp(POINT screenPoint);

// How far (in pixels) a press may wander and still be held still: about a
// millimetre at the screen's dpi.
int holdSlop();

}  // namespace zet::os
