// Windows: classes, creation and destruction, the tree of parents, owners
// and z-order, visibility, enabled state, focus, capture and activation.
// Handles are an index and a generation, so a destroyed window's handle is
// never valid again. Windows belong to the thread that made them; any
// thread may ask about any window.
#pragma once

#include <string>
#include <vector>

#include "os/ui/core/messages.h"

namespace zet::os {

bool registerClass(const WNDCLASS& cls);
bool unregisterClass(const char16_t* className);
bool getClassInfo(const char16_t* className, WNDCLASS* cls);

// `idOrMenu` is a child's id. The window gets WM_CREATE (returning -1 fails
// the creation), then WM_SIZE and WM_MOVE, then is shown when WS_VISIBLE.
HWND createWindowEx(DWORD exStyle, const char16_t* className, const char16_t* text, DWORD style, int x, int y,
                    int width, int height, HWND parent, uintptr_t idOrMenu, void* param);
// Destroys the window, the windows it owns and its children (WM_DESTROY to
// each, parent first). Only the thread that made the window may.
bool destroyWindow(HWND hwnd);
bool isWindow(HWND hwnd);

LRESULT defWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT callWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The tree.
HWND getDesktopWindow();
// The parent of a child, the owner of a pop-up, else 0.
HWND getParent(HWND hwnd);
HWND setParent(HWND child, HWND newParent);
HWND getWindow(HWND hwnd, UINT relation);
HWND getTopWindow(HWND parent);
bool isChild(HWND parent, HWND hwnd);
HWND getDlgItem(HWND dialog, int id);
int getDlgCtrlID(HWND hwnd);
// A top-level window of the class and title (either null to match any).
HWND findWindowW(const char16_t* className, const char16_t* title);
// Every top-level window, front to back.
std::vector<HWND> topLevelWindows();
// The children of a window, front to back.
std::vector<HWND> childWindows(HWND parent);

// State and geometry.
// SW_MINIMIZE hides a top-level window and leaves its entry on the desktop
// (desktop.h); SW_RESTORE, or any other command that shows it, brings it
// back and activates it.
bool showWindow(HWND hwnd, int command);
bool isIconic(HWND hwnd);
bool isWindowVisible(HWND hwnd);
bool enableWindow(HWND hwnd, bool enable);
bool isWindowEnabled(HWND hwnd);
bool moveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint);
bool setWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags);
bool bringWindowToTop(HWND hwnd);
bool getWindowRect(HWND hwnd, RECT* rect);
bool getClientRect(HWND hwnd, RECT* rect);
bool clientToScreen(HWND hwnd, POINT* point);
bool screenToClient(HWND hwnd, POINT* point);
int mapWindowPoints(HWND from, HWND to, POINT* points, unsigned count);
// The deepest shown window under a screen point (0: none).
HWND windowFromPoint(POINT screenPoint);
HWND childWindowFromPoint(HWND parent, POINT clientPoint);

intptr_t getWindowLong(HWND hwnd, int index);
intptr_t setWindowLong(HWND hwnd, int index, intptr_t value);
int getClassName(HWND hwnd, char16_t* buffer, int size);
std::u16string windowClassName(HWND hwnd);
// Through WM_SETTEXT / WM_GETTEXT, so that controls keep their own text.
bool setWindowText(HWND hwnd, const char16_t* text);
int getWindowText(HWND hwnd, char16_t* buffer, int size);
int getWindowTextLength(HWND hwnd);
std::u16string windowText(HWND hwnd);
// The text the window itself keeps, read without a message: for a presenter
// on another thread, which must not wait for a busy window's thread.
std::u16string storedWindowText(HWND hwnd);
// The icon WM_SETICON gave the window (ICON_SMALL or ICON_BIG), read the
// same way; 0 for none.
intptr_t storedWindowIcon(HWND hwnd, WPARAM which);

// The thread that made the window (0: no window).
DWORD getWindowThreadProcessId(HWND hwnd, DWORD* processId);
// This thread's number, as the thread calls give it.
DWORD currentThreadId();

// Keyboard focus, mouse capture and the active top-level window are one
// each for the whole screen.
HWND setFocus(HWND hwnd);
HWND getFocus();
HWND setCapture(HWND hwnd);
bool releaseCapture();
HWND getCapture();
HWND setActiveWindow(HWND hwnd);
HWND getActiveWindow();
bool setForegroundWindow(HWND hwnd);
HWND getForegroundWindow();

}  // namespace zet::os
