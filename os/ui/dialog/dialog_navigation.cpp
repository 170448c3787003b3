// Keyboard navigation inside dialogs. Controls tell what keys they want by
// their WM_GETDLGCODE answer; buttons are told to become (or stop being) the
// default one by BM_SETSTYLE. Child dialogs and WS_EX_CONTROLPARENT windows
// take part in the tab order with their own controls.
#include <algorithm>

#include "os/ui/core/message_queue.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/dialog/dialog_internal.h"
#include "os/ui/present/input.h"

namespace zet::os {
namespace {

DWORD styleOf(HWND hwnd) { return static_cast<DWORD>(getWindowLong(hwnd, GWL_STYLE)); }

// Either the extended style or being a child dialog is enough; a top-level dialog fails the second
// test.
bool isControlParent(HWND hwnd) {
  if (getWindowLong(hwnd, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) return true;
  return (styleOf(hwnd) & WS_CHILD) && dialogState(hwnd) != nullptr;
}

bool canTakeFocus(HWND hwnd) { return isWindowVisible(hwnd) && isWindowEnabled(hwnd); }

// The dialog's controls in tab order, those of nested control parents in place.
void collectControls(HWND parent, std::vector<HWND>& out) {
  for (HWND child : childWindows(parent)) {
    if (isControlParent(child)) {
      // A hidden or disabled container drops out with everything inside it. The container itself
      // is never listed, only the controls it holds.
      if (canTakeFocus(child)) collectControls(child, out);
      continue;
    }
    out.push_back(child);
  }
}

// With a message the control can answer for that one key; with null it answers for its kind in
// general, which is how the button tests ask.
LRESULT dlgCode(HWND control, MSG* msg) {
  return sendMessage(control, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg));
}

bool isPushButton(LRESULT code) { return (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0; }

// Tests the current state first, so a button is restyled and redrawn only on a change. Other
// controls are left alone: BM_SETSTYLE would overwrite the type of a check box or radio button.
void setButtonDefault(HWND button, bool isDefault) {
  if (!button) return;
  const LRESULT code = dlgCode(button, nullptr);
  if (!isPushButton(code)) return;
  if (((code & DLGC_DEFPUSHBUTTON) != 0) == isDefault) return;
  sendMessage(button, BM_SETSTYLE, isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, 1);
}

// The button that shows as the default one now: the focused push button, or
// the dialog's default one.
void showDefaultButton(HWND dialog, DialogState& st, HWND focus) {
  std::vector<HWND> controls;
  collectControls(dialog, controls);
  const bool focusIsButton = focus && isPushButton(dlgCode(focus, nullptr));
  HWND chosen = focusIsButton ? focus : (st.defId ? getDlgItem(dialog, st.defId) : 0);
  for (HWND control : controls) {
    if (control != chosen) setButtonDefault(control, false);
  }
  setButtonDefault(chosen, true);
}

bool isShiftDown() { return (getKeyState(VK_SHIFT) & 0x8000) != 0; }

void pressButton(HWND dialog, int id) {
  HWND button = getDlgItem(dialog, id);
  // A disabled button swallows the press. With no such control the command still goes out with a
  // zero handle, so Escape reaches a dialog that has no cancel button.
  if (button && !isWindowEnabled(button)) return;
  sendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<uint16_t>(id), BN_CLICKED), static_cast<LPARAM>(button));
}

// The dialog whose control this is: the nearest dialog that is not itself a
// control of another.
HWND ownerDialogOf(HWND dialog, HWND control) {
  for (HWND h = getParent(control); h && h != dialog; h = getParent(h)) {
    if (dialogState(h) && !(styleOf(h) & WS_CHILD)) return h;
  }
  return dialog;
}

bool handleKey(HWND dialog, MSG* msg) {
  const UINT key = static_cast<UINT>(msg->wParam);
  if (key != VK_TAB && key != VK_RETURN && key != VK_ESCAPE && (key < VK_LEFT || key > VK_DOWN)) return false;
  const LRESULT code = dlgCode(msg->hwnd, msg);
  // False lets isDialogMessage translate and dispatch the key to the control; true consumes it.
  if (code & DLGC_WANTMESSAGE) return false;
  HWND focus = getFocus();
  switch (key) {
    case VK_TAB: {
      if (code & DLGC_WANTTAB) return false;
      HWND next = getNextDlgTabItem(dialog, focus, isShiftDown());
      if (next) setDialogFocus(dialog, next);
      return true;
    }
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
      if (code & DLGC_WANTARROWS) return false;
      if (!focus || !isChild(dialog, focus)) return true;
      HWND next = getNextDlgGroupItem(dialog, focus, key == VK_LEFT || key == VK_UP);
      // A group with no other usable control gives the same one back; stopping here keeps a lone
      // radio button from being clicked again.
      if (!next || next == focus) return true;
      setDialogFocus(dialog, next);
      // Moving onto an automatic radio button checks it.
      if ((dlgCode(next, nullptr) & DLGC_RADIOBUTTON) && (styleOf(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
        sendMessage(next, BM_CLICK, 0, 0);
      }
      return true;
    }
    case VK_RETURN: {
      if (code & DLGC_WANTALLKEYS) return false;
      // IDOK is the last resort. A focused push button wins over the dialog's default, whose id
      // counts only when the high word carries the mark: 0x534B0005 gives 5.
      int id = IDOK;
      if (focus && isPushButton(dlgCode(focus, nullptr)) && isChild(dialog, focus)) {
        id = getDlgCtrlID(focus);
      } else {
        const LRESULT def = sendMessage(dialog, DM_GETDEFID, 0, 0);
        if (HIWORD(static_cast<uintptr_t>(def)) == DC_HASDEFID) id = LOWORD(static_cast<uintptr_t>(def));
      }
      pressButton(focus ? ownerDialogOf(dialog, focus) : dialog, id);
      return true;
    }
    case VK_ESCAPE:
      if (code & DLGC_WANTALLKEYS) return false;
      pressButton(dialog, IDCANCEL);
      return true;
    default:
      return false;
  }
}

}  // namespace

// For a window without dialog state only the selection and the focus change; otherwise the control
// is also remembered and the default mark is worked out again for it.
void setDialogFocus(HWND dialog, HWND control) {
  DialogState* st = dialogState(dialog);
  if (dlgCode(control, nullptr) & DLGC_HASSETSEL) sendMessage(control, EM_SETSEL, 0, -1);
  setFocus(control);
  if (st) {
    st->focus = control;
    showDefaultButton(dialog, *st, control);
  }
}

// While a push button has the focus it keeps the mark, and the new id shows once the focus moves
// to another kind of control. 0 means no default id.
void setDefaultId(HWND dialog, DialogState& st, int id) {
  st.defId = id;
  showDefaultButton(dialog, st, getFocus());
}

HWND getNextDlgTabItem(HWND dialog, HWND control, bool previous) {
  std::vector<HWND> controls;
  collectControls(dialog, controls);
  if (controls.empty()) return 0;
  const auto at = std::find(controls.begin(), controls.end(), control);
  const int count = static_cast<int>(controls.size());
  // A control that is not listed starts just outside the list: with 5 controls, forward starts at
  // 4 so the first try is 0, and backward starts at 0 so the first try is 4.
  const int start = at == controls.end() ? (previous ? 0 : count - 1) : static_cast<int>(at - controls.begin());
  for (int step = 1; step <= count; ++step) {
    // % keeps the sign in C++, hence the added count: one step back from 0 among 5 is -1, then 4.
    // The last step comes round to the start itself.
    const int i = ((start + (previous ? -step : step)) % count + count) % count;
    HWND h = controls[static_cast<size_t>(i)];
    if ((styleOf(h) & WS_TABSTOP) && canTakeFocus(h)) return h;
  }
  return control;
}

// Looks only at siblings under the same parent. With WS_GROUP on siblings 1 and 4, control 2
// belongs to the group 1 to 3, and going forward from 3 wraps to 1. The control itself comes back
// when no other in the group can take the focus.
HWND getNextDlgGroupItem(HWND dialog, HWND control, bool previous) {
  if (!control || !isChild(dialog, control)) return 0;
  const std::vector<HWND> siblings = childWindows(getParent(control));
  const auto at = std::find(siblings.begin(), siblings.end(), control);
  if (at == siblings.end()) return 0;
  // The group runs from the control with WS_GROUP at or before this one up
  // to the next control with WS_GROUP.
  auto first = at;
  while (first != siblings.begin() && !(styleOf(*first) & WS_GROUP)) --first;
  auto last = at + 1;
  while (last != siblings.end() && !(styleOf(*last) & WS_GROUP)) ++last;
  const std::vector<HWND> group(first, last);
  const int count = static_cast<int>(group.size());
  const int start = static_cast<int>(at - first);
  for (int step = 1; step < count; ++step) {
    const int i = ((start + (previous ? -step : step)) % count + count) % count;
    if (canTakeFocus(group[static_cast<size_t>(i)])) return group[static_cast<size_t>(i)];
  }
  return control;
}

// True also covers messages that were merely dispatched, so the caller must not dispatch them
// again.
bool isDialogMessage(HWND dialog, MSG* msg) {
  if (!msg || !dialog || (msg->hwnd != dialog && !isChild(dialog, msg->hwnd))) return false;
  // A key pressed as the dialog came in front, before it gave the focus
  // back to its control, is that control's.
  if (msg->hwnd == dialog && msg->message >= WM_KEYDOWN && msg->message <= WM_SYSKEYUP) {
    const HWND focus = getFocus();
    if (focus && isChild(dialog, focus)) msg->hwnd = focus;
  }
  // A consumed key skips translateMessage, so no character message follows it, such as a tab typed
  // into an edit.
  if (msg->message == WM_KEYDOWN && handleKey(dialog, msg)) return true;
  translateMessage(msg);
  dispatchMessage(msg);
  return true;
}

bool checkDlgButton(HWND dialog, int id, UINT check) {
  HWND button = getDlgItem(dialog, id);
  if (!button) return false;
  sendMessage(button, BM_SETCHECK, check, 0);
  return true;
}

UINT isDlgButtonChecked(HWND dialog, int id) {
  HWND button = getDlgItem(dialog, id);
  return button ? static_cast<UINT>(sendMessage(button, BM_GETCHECK, 0, 0)) : 0;
}

// Both ends are included and missing ids are skipped. With 10, 12 and 11, button 11 is checked
// while 10 and 12 are cleared; a `checked` outside the range clears them all.
bool checkRadioButton(HWND dialog, int first, int last, int checked) {
  bool found = false;
  for (int id = first; id <= last; ++id) {
    if (HWND button = getDlgItem(dialog, id)) {
      sendMessage(button, BM_SETCHECK, id == checked ? BST_CHECKED : BST_UNCHECKED, 0);
      found = true;
    }
  }
  return found;
}

bool setDlgItemText(HWND dialog, int id, const char16_t* text) {
  HWND item = getDlgItem(dialog, id);
  return item && setWindowText(item, text);
}

// 0 may be the control's own answer or mean that there is no such control.
LRESULT sendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = getDlgItem(dialog, id);
  return item ? sendMessage(item, message, wParam, lParam) : 0;
}

}  // namespace zet::os
