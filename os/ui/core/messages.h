// The device's window messages, styles and records, with the device's names
// and numbers: code written against the device's window calls reads the same
// here. Every standard message is below WM_USER (1024), so that private
// numbers above it keep their meaning.
#pragma once

#include <cstdint>
#include <string>

#include "os/ui/types.h"

namespace zet::os {

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, uintptr_t, DWORD);

// Messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETREDRAW = 0x000B;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
// Made by the queue from a window's update area when nothing posted matches, ahead of WM_TIMER. It
// comes again until the update area is cleared.
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
// Made from the queue's quit flag; getMessage returns 0 for it, which ends the usual message loop.
// Its wParam is the exit code.
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETTINGCHANGE = 0x001A;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_MEASUREITEM = 0x002C;
constexpr UINT WM_NEXTDLGCTL = 0x0028;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_HELP = 0x0053;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_GETICON = 0x007F;
constexpr UINT WM_SETICON = 0x0080;
// WM_SETICON and WM_GETICON: which icon.
constexpr WPARAM ICON_SMALL = 0;
// Small then big, the same order as WindowRecord::icons.
constexpr WPARAM ICON_BIG = 1;
constexpr UINT WM_NCDESTROY = 0x0082;
// wParam is a virtual key. translateMessage follows it with a WM_CHAR for just five keys; other
// characters have to be posted by whoever supplies the input.
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
// The desktop posts this with SC_RESTORE to bring a minimized window back, so the window's own
// thread does the work.
constexpr UINT WM_SYSCOMMAND = 0x0112;
// WM_SYSCOMMAND commands (the low four bits are the system's own).
constexpr WPARAM SC_MINIMIZE = 0xF020;
// Clear the low four bits before comparing: 0xF122 & 0xFFF0 gives 0xF120, which is SC_RESTORE.
constexpr WPARAM SC_RESTORE = 0xF120;
// wParam is the timer's id and lParam its TIMERPROC or 0. When lParam is not 0, dispatchMessage
// calls that procedure instead of the window's.
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
// The seven WM_CTLCOLOR messages are consecutive, 0x0132 to 0x0138, so a range test covers them.
constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORDLG = 0x0136;
constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
// Limits for a message filter, both inclusive. Each shares its number with a real message, here
// WM_MOUSEMOVE, so a switch cannot list both names.
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSELAST = 0x020A;
// As a filter, 0x0100 to 0x0108 takes the key messages and the characters made from them,
// WM_SYSCHAR included.
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYLAST = 0x0108;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_CUT = 0x0300;
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_PASTE = 0x0302;
constexpr UINT WM_CLEAR = 0x0303;
constexpr UINT WM_USER = 0x0400;

// WM_SETTINGCHANGE's wParam when the screen's size or orientation changed.
constexpr WPARAM SETTINGCHANGE_RESET = 0x3002;

// WM_ACTIVATE's low word.
constexpr uint16_t WA_INACTIVE = 0;
// Both this and WA_CLICKACTIVE mean the window becomes active, so test for being different from
// WA_INACTIVE.
constexpr uint16_t WA_ACTIVE = 1;
constexpr uint16_t WA_CLICKACTIVE = 2;

// WM_SIZE's wParam.
constexpr WPARAM SIZE_RESTORED = 0;

// Mouse and key state bits of mouse messages' wParam.
constexpr WPARAM MK_LBUTTON = 0x0001;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
// WS_OVERLAPPED is zero and cannot be tested with &; a window is overlapped when it has neither
// this bit nor WS_CHILD.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
// On a top-level window this bit gives it an entry in the desktop's task strip, unless it is being
// destroyed.
constexpr DWORD WS_MINIMIZE = 0x20000000;
// The window's own flag alone: a window with it set still does not show while an ancestor is
// hidden.
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
// Two bits, WS_BORDER | WS_DLGFRAME. Compare (style & WS_CAPTION) == WS_CAPTION, since a plain &
// is also non-zero for a window with just a border.
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
// The bars' positions are in WindowRecord::scroll, where the horizontal bar is 0 and the vertical
// one 1, the reverse of the order here.
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;

// Extended styles belong in exStyle and reuse bits of the ordinary ones: WS_EX_CONTROLPARENT has
// the value of WS_TABSTOP, so the two words must not be mixed.
constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
constexpr DWORD WS_EX_STATICEDGE = 0x00020000;

// The lowest 32-bit value, -2147483648, which no sensible position or size uses. The cast is
// needed because the literal is unsigned.
constexpr int32_t CW_USEDEFAULT = static_cast<int32_t>(0x80000000);

// Class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_PARENTDC = 0x0080;
constexpr UINT CS_GLOBALCLASS = 0x4000;

// showWindow.
constexpr int SW_HIDE = 0;
// The SW_ values are commands and not bits: compare them with ==, as SW_SHOW (5) also contains the
// bit of SW_SHOWNORMAL (1).
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWNA = 8;
constexpr int SW_SHOWNOACTIVATE = 4;

// setWindowPos.
constexpr UINT SWP_NOSIZE = 0x0001;
// The SWP_NO flags name what stays as it is, so the matching arguments are ignored. SWP_NOSIZE |
// SWP_NOMOVE | SWP_NOZORDER (7) leaves size, place and order alone.
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
const HWND HWND_TOP = 0;
const HWND HWND_BOTTOM = 1;
// These four stand for places in the front-to-back order, not for windows. The message queue reads
// the same -1, given as a window filter, as messages to no window.
const HWND HWND_TOPMOST = static_cast<HWND>(-1);
const HWND HWND_NOTOPMOST = static_cast<HWND>(-2);
// A message to every top-level window.
const HWND HWND_BROADCAST = 0xFFFF;

// getWindow.
constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;

// getWindowLong / setWindowLong.
constexpr int GWL_WNDPROC = -4;
// Negative, so these can share one index argument with the extra words, whose offsets start at 0.
constexpr int GWL_HWNDPARENT = -8;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWL_USERDATA = -21;
constexpr int GWL_ID = -12;
// The extra words a dialog keeps.
constexpr int DWL_MSGRESULT = 0;
constexpr int DWL_DLGPROC = 4;
constexpr int DWL_USER = 8;

// peekMessage.
constexpr UINT PM_NOREMOVE = 0x0000;
// The one flag peekMessage looks at. Without it a posted message stays queued, the quit flag stays
// set and a due timer stays due, so the next call can find the same message.
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

// invalidation and redrawWindow.
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;

// System metrics.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CYVTHUMB = 9;
constexpr int SM_CXHTHUMB = 10;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_CYVSCROLL = 20;
constexpr int SM_CXHSCROLL = 21;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
constexpr int SM_CXMENUCHECK = 71;
constexpr int SM_CYMENUCHECK = 72;

// System colours.
constexpr int COLOR_SCROLLBAR = 0;
// Fills the parts of the screen that no window covers.
constexpr int COLOR_BACKGROUND = 1;
// Also the ground of the desktop's task strip, behind the entries.
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
constexpr int COLOR_STATIC = 25;
constexpr int COLOR_STATICTEXT = 26;
// A second name for the same index, not a colour of its own: changing one changes the other.
constexpr int COLOR_3DFACE = COLOR_BTNFACE;
constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
constexpr int COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT;
// One more than the highest index, 26; the three aliases add nothing. It must grow with a new
// colour.
constexpr int kSysColorCount = 27;

// Virtual keys.
constexpr UINT VK_LBUTTON = 0x01;
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_DELETE = 0x2E;
constexpr UINT VK_ADD = 0x6B;
constexpr UINT VK_SUBTRACT = 0x6D;
constexpr UINT VK_F1 = 0x70;
constexpr UINT VK_F2 = 0x71;

// A post that found the queue full.
constexpr uint32_t ERROR_NOT_ENOUGH_QUOTA = 1816;
// Set for a handle that names no window, be it a target or a message filter.
constexpr uint32_t ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr uint32_t ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr uint32_t ERROR_CANNOT_FIND_WND_CLASS = 1407;
// Set by a post to a thread that has no queue or whose queue is no longer alive.
constexpr uint32_t ERROR_INVALID_THREAD_ID = 1444;

// The queue fills this by position, as in MSG{hwnd, message, wParam, lParam, time, {}}, so the
// order of the fields must not change.
struct MSG {
  HWND hwnd = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  // Device clock in milliseconds, taken when the message is posted or, for quit, paint and timer
  // messages, when it is made. It wraps at 32 bits.
  DWORD time = 0;
  // Left empty by the post calls here; translateMessage copies the key's into the WM_CHAR.
  POINT pt;
};

struct WNDCLASS {
  UINT style = 0;
  // A plain function pointer, so it cannot carry state; it is called without the window system's
  // lock held.
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HBRUSH hbrBackground = nullptr;
  // Holds its own copy of the name, so the caller's text need not outlive the class.
  std::u16string lpszClassName;
};

// What WM_CREATE's lParam points to.
struct CREATESTRUCT {
  void* lpCreateParams = nullptr;
  HWND hwndParent = 0;
  uintptr_t id = 0;
  // Height comes before width and y before x. Filling the fields by position with 240, 320 makes a
  // window 320 wide and 240 high.
  int32_t cy = 0;
  int32_t cx = 0;
  int32_t y = 0;
  int32_t x = 0;
  DWORD style = 0;
  // Bare pointers to text the structure does not own; copy what must be kept.
  const char16_t* lpszName = nullptr;
  const char16_t* lpszClass = nullptr;
  DWORD dwExStyle = 0;
};

struct PAINTSTRUCT {
  HDC hdc = nullptr;
  // True when the background has not been erased and is left to the painting code.
  bool fErase = false;
  RECT rcPaint;
};

}  // namespace zet::os
