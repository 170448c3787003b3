// Invalidation and painting. Device contexts draw into the screen through
// the drawing layer, clipped to what of the window shows: its children and
// the windows in front of it are cut out.
#pragma once

#include "os/ui/core/messages.h"

namespace zet::os {

// `rect` null means the whole client area.
bool invalidateRect(HWND hwnd, const RECT* rect, bool erase);
bool validateRect(HWND hwnd, const RECT* rect);
bool getUpdateRect(HWND hwnd, RECT* rect, bool erase);
// Paints the window now when it has something to paint.
bool updateWindow(HWND hwnd);
bool redrawWindow(HWND hwnd, const RECT* rect, UINT flags);

HDC beginPaint(HWND hwnd, PAINTSTRUCT* paint);
bool endPaint(HWND hwnd, const PAINTSTRUCT* paint);
// The client area's context (0: the whole screen), and the whole window's.
HDC getDC(HWND hwnd);
HDC getWindowDC(HWND hwnd);
int releaseDC(HWND hwnd, HDC dc);

}  // namespace zet::os
