/*
 * Two small window procedures answer the messages that dialog navigation sends to its controls,
 * and keep their state in the window's own style and user data. A click on the button turns into a
 * WM_COMMAND to its parent, which recordingDialogProc appends to the list behind commands().
 * registerTestControls must run before a dialog that uses these classes is created.
 */
#include "dialog_test_controls.h"

#include "os/ui/core/message_queue.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/present/input.h"

namespace zet::os::test {
namespace {

DWORD typeOf(HWND hwnd) { return static_cast<DWORD>(getWindowLong(hwnd, GWL_STYLE)) & BS_TYPEMASK; }

LRESULT buttonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETDLGCODE: {
      const DWORD type = typeOf(hwnd);
      // The two push button answers differ so that the dialog code can tell which button is the
      // default; they follow the current style, so BM_SETSTYLE changes them.
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      return DLGC_BUTTON;
    }
    case BM_SETSTYLE: {
      const DWORD style = static_cast<DWORD>(getWindowLong(hwnd, GWL_STYLE));
      // Replaces only the type bits, so that flags such as WS_TABSTOP and WS_DISABLED survive a
      // change of default button.
      setWindowLong(hwnd, GWL_STYLE, (style & ~BS_TYPEMASK) | (wParam & BS_TYPEMASK));
      return 0;
    }
    case BM_GETCHECK:
      return getWindowLong(hwnd, GWL_USERDATA);
    case BM_SETCHECK:
      setWindowLong(hwnd, GWL_USERDATA, static_cast<intptr_t>(wParam));
      return 0;
    case BM_CLICK:
      // Sets the check whatever the button type, without toggling or clearing other radios. It is
      // stored before the parent is told, so a handler already reads the new state.
      setWindowLong(hwnd, GWL_USERDATA, BST_CHECKED);
      sendMessage(getParent(hwnd), WM_COMMAND, MAKEWPARAM(static_cast<uint16_t>(getDlgCtrlID(hwnd)), BN_CLICKED),
                  static_cast<LPARAM>(hwnd));
      return 0;
    default:
      return defWindowProc(hwnd, message, wParam, lParam);
  }
}

LRESULT editProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case EM_SETSEL:
      // The requested range is ignored; the 1 merely marks that a selection was asked for, which a
      // test reads back through GWL_USERDATA.
      setWindowLong(hwnd, GWL_USERDATA, 1);
      return 0;
    default:
      return defWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace

void registerTestControls() {
  WNDCLASS cls;
  cls.lpfnWndProc = buttonProc;
  cls.lpszClassName = u"TestButton";
  registerClass(cls);
  cls.lpfnWndProc = editProc;
  cls.lpszClassName = u"TestEdit";
  registerClass(cls);
}

std::vector<Command>& commands() {
  // The one list lives as long as the process, so entries carry over between tests until someone
  // clears it.
  static std::vector<Command> list;
  return list;
}

intptr_t recordingDialogProc(HWND, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return 1;
  if (message != WM_COMMAND) return 0;
  commands().push_back(Command{LOWORD(wParam), HIWORD(wParam)});
  return 1;
}

bool pressKey(HWND dialog, UINT key) {
  // Addressed to the focused control, as a real key would be. The message bypasses the queue and
  // is not dispatched when isDialogMessage declines it.
  MSG msg{getFocus(), WM_KEYDOWN, key, 1, 0, {}};
  return isDialogMessage(dialog, &msg);
}

}  // namespace zet::os::test
