// "ComboBox": a selection field (an edit, id 1001, for the simple and
// drop-down styles) over a list. The drop-down styles' list is a top-level
// "ComboLBox" window, which holds the stylus while open so that a tap
// outside closes it.
#include <algorithm>
#include <string>

#include "os/ui/controls/control_common.h"
#include "os/ui/controls/controls.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/paint.h"
#include "os/ui/core/window_tree.h"

namespace zet::os::controls {
namespace {

// Added to a text or item height to get the field's height, and taken off again when
// CB_GETITEMHEIGHT answers: a 14-pixel font gives a field of 20.
constexpr int kFieldPadding = 6;
constexpr int kTextIndent = 3;
constexpr UINT VK_F4 = 0x73;

// One per combo box, made in WM_CREATE and deleted in WM_DESTROY. The items and the current
// selection are not kept here: they live in the list window and are asked for through toList.
struct ComboState {
  HFONT font = nullptr;
  // Stays 0 for CBS_DROPDOWNLIST; much of the code tests this handle, not the style, to tell who
  // shows the text and holds the focus.
  HWND edit = 0;
  HWND list = 0;
  // The edit's own procedure, to which comboEditProc passes what the combo box does not take.
  WNDPROC editProc = nullptr;
  bool dropped = false;
  // Set only when there is no edit; otherwise the edit has the focus and shows it itself.
  bool focus = false;
  int fieldHeight = 0;
  // The greatest height of the open list, fixed at creation; later changes of the field height
  // leave it alone.
  int dropHeight = 0;
  // A minimum: the open list is never narrower than the combo box, so 0 means as wide as the box.
  int droppedWidth = 0;
  // The list's selection when it was opened, to tell on a tap whether it changed and to put it
  // back on a cancel.
  LRESULT selAtDrop = CB_ERR;
};

DWORD typeOf(HWND hwnd) { return styleOf(hwnd) & CBS_TYPEMASK; }
ComboState* comboOf(HWND hwnd) { return stateOf<ComboState>(hwnd); }

// The notification codes go to the combo box's parent with its own id.
void notify(HWND combo, uint16_t code) { notifyParent(combo, code); }

// Without a list the answer is CB_ERR, which is negative, so callers that test for a negative
// index or count cover this case too.
LRESULT toList(const ComboState& st, UINT message, WPARAM wParam, LPARAM lParam) {
  return st.list ? sendMessage(st.list, message, wParam, lParam) : CB_ERR;
}

// Gives an empty string for a negative index or a failed length query, so callers may pass
// LB_GETCURSEL's answer unchecked. The buffer has one place more for the terminator, trimmed
// afterwards: five characters are read into six places.
std::u16string itemText(const ComboState& st, LRESULT index) {
  const LRESULT length = toList(st, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (index < 0 || length < 0) return {};
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  toList(st, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

// The field shows the selected item: the edit gets its text.
void showSelection(HWND hwnd, ComboState& st) {
  if (st.edit) {
    const LRESULT cur = toList(st, LB_GETCURSEL, 0, 0);
    // With nothing selected the edit keeps its text, so a caller that clears the selection must
    // empty the edit itself.
    if (cur >= 0) {
      setWindowText(st.edit, itemText(st, cur).c_str());
      // Selects the whole text, so that typing replaces it.
      sendMessage(st.edit, EM_SETSEL, 0, -1);
    }
  }
  // Without an edit this is enough, as paint() reads the selected item from the list again.
  invalidateRect(hwnd, nullptr, false);
}

// The strip at the right edge, one pixel wider than a scroll bar for the dividing line: a client
// width of 100 and a bar of 13 give 86 to 100. It spans the client height; paint() cuts it to the
// field.
RECT buttonRect(HWND hwnd) {
  RECT client;
  getClientRect(hwnd, &client);
  return RECT{client.right - getSystemMetrics(SM_CXVSCROLL) - 1, 0, client.right, client.bottom};
}

// Hides the list and tells the parent how it ended. It does not touch the selection; `accepted`
// only picks the notification. The flag is cleared before anything else, so a nested call from one
// of the messages sent here returns at once.
void closeUp(HWND hwnd, ComboState& st, bool accepted) {
  if (!st.dropped) return;
  st.dropped = false;
  showWindow(st.list, SW_HIDE);
  // Released only while the list still has it, so as not to take the capture from another window.
  if (getCapture() == st.list) releaseCapture();
  invalidateRect(hwnd, nullptr, false);
  notify(hwnd, accepted ? CBN_SELENDOK : CBN_SELENDCANCEL);
  notify(hwnd, CBN_CLOSEUP);
}

void dropDown(HWND hwnd, ComboState& st) {
  if (st.dropped || typeOf(hwnd) == CBS_SIMPLE || !st.list) return;
  notify(hwnd, CBN_DROPDOWN);
  // The parent may have destroyed the combo box while handling CBN_DROPDOWN, and `st` with it. It
  // may also have filled the list, so selection and count are read only after this point.
  if (!isWindow(hwnd)) return;
  st.selAtDrop = toList(st, LB_GETCURSEL, 0, 0);
  RECT combo;
  getWindowRect(hwnd, &combo);
  const int itemHeight = static_cast<int>(toList(st, LB_GETITEMHEIGHT, 0, 0));
  // An empty list still opens with the height of one row.
  const int items = std::max<int>(1, static_cast<int>(toList(st, LB_GETCOUNT, 0, 0)));
  // At least one row, at most dropHeight, and no taller than the items need; the 2 is for the
  // border. With rows of 16 and a dropHeight of 100, 3 items give 50 and 20 items give 100.
  const int height = std::min(std::max(st.dropHeight, itemHeight + 2), items * itemHeight + 2);
  const int width = std::max(st.droppedWidth, static_cast<int>(combo.right - combo.left));
  int y = combo.bottom;
  // Opens upwards only when the list does not fit below and does fit above. On a screen 320 high,
  // a box from 290 to 310 with a list of 50 would reach 360, so the list starts at 240.
  if (y + height > screenSize().cy && combo.top - height >= 0) y = combo.top - height;
  setWindowPos(st.list, HWND_TOPMOST, combo.left, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  if (st.selAtDrop >= 0) toList(st, LB_SETTOPINDEX, static_cast<WPARAM>(st.selAtDrop), 0);
  st.dropped = true;
  // From here on taps anywhere reach the list, which reports them with kComboListTapped.
  setCapture(st.list);
  invalidateRect(hwnd, nullptr, false);
}

// Moves the selection for the user, as keys do. The index is clamped, so callers may overshoot:
// item 2 less a page of 5 gives 0. If nothing changes, no CBN_SELCHANGE is sent; otherwise it
// follows showSelection, so a parent that reads the text gets the new item.
void moveSelection(HWND hwnd, ComboState& st, LRESULT index) {
  const LRESULT count = toList(st, LB_GETCOUNT, 0, 0);
  if (count <= 0) return;
  index = std::clamp<LRESULT>(index, 0, count - 1);
  if (index == toList(st, LB_GETCURSEL, 0, 0)) return;
  toList(st, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  showSelection(hwnd, st);
  notify(hwnd, CBN_SELCHANGE);
}

// Keys that the combo box takes whether the focus is on it or on its edit.
bool comboKey(HWND hwnd, ComboState& st, UINT message, WPARAM key, LPARAM keyData) {
  // Alt shows either in the message itself or in bit 29 of its data, so both are looked at.
  const bool alt = message == WM_SYSKEYDOWN || isAltDown(keyData);
  if (key == VK_F4 || (alt && (key == VK_DOWN || key == VK_UP))) {
    if (st.dropped) closeUp(hwnd, st, true);
    else dropDown(hwnd, st);
    return true;
  }
  // Other Alt combinations are left to the caller's default handling.
  if (message != WM_KEYDOWN) return false;
  const LRESULT cur = toList(st, LB_GETCURSEL, 0, 0);
  // The rows that fit in dropHeight, such as 100 / 16 = 6. The inner limit keeps a height of 0 or
  // CB_ERR out of the division, the outer one makes a page move at least one item.
  const LRESULT page = std::max<LRESULT>(1, st.dropHeight / std::max<LRESULT>(1, toList(st, LB_GETITEMHEIGHT, 0, 0)));
  switch (key) {
    // With no selection (-1), Up and Down both go to the first item; Down needs no special case,
    // as -1 + 1 is 0.
    case VK_UP: moveSelection(hwnd, st, cur < 0 ? 0 : cur - 1); return true;
    case VK_DOWN: moveSelection(hwnd, st, cur + 1); return true;
    case VK_PRIOR: moveSelection(hwnd, st, cur - page); return true;
    case VK_NEXT: moveSelection(hwnd, st, cur + page); return true;
    case VK_RETURN:
      // Enter and Escape are taken only while the list is open; otherwise they go on to the edit
      // or the default procedure.
      if (!st.dropped) return false;
      closeUp(hwnd, st, true);
      return true;
    case VK_ESCAPE:
      if (!st.dropped) return false;
      closeUp(hwnd, st, false);
      return true;
    default: break;
  }
  // With an edit, Home and End belong to its caret.
  if (st.edit) return false;
  switch (key) {
    case VK_HOME: moveSelection(hwnd, st, 0); return true;
    case VK_END: moveSelection(hwnd, st, toList(st, LB_GETCOUNT, 0, 0) - 1); return true;
    default: return false;
  }
}

// Stands in front of the edit's procedure so that the combo box sees the keys first; a key taken
// by comboKey never reaches the edit. Until the former procedure is stored, and once the combo
// box's state is gone, messages go to defWindowProc.
LRESULT comboEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND combo = getParent(edit);
  ComboState* st = comboOf(combo);
  if (!st || !st->editProc) return defWindowProc(edit, message, wParam, lParam);
  const WNDPROC previous = st->editProc;
  if ((message == WM_KEYDOWN || message == WM_SYSKEYDOWN) && comboKey(combo, *st, message, wParam, lParam)) return 0;
  if (message == WM_GETDLGCODE) {
    // While the list is open the edit asks for all keys, so that a dialog does not act on Enter or
    // Escape before they can close the list.
    return callWindowProc(previous, edit, message, wParam, lParam) | (st->dropped ? DLGC_WANTALLKEYS : 0);
  }
  return callWindowProc(previous, edit, message, wParam, lParam);
}

// Asks the owner for the field's height (item -1) and then the list's (item 0). Each question
// carries the present field height without padding as its default: with 14 offered and 18
// answered, the field becomes 24 and the second question offers 18. The list must exist already,
// or the second answer is lost.
void measureOwnerDraw(HWND hwnd, ComboState& st) {
  const UINT id = static_cast<UINT>(getDlgCtrlID(hwnd));
  for (int item : {-1, 0}) {
    MEASUREITEMSTRUCT mi;
    mi.CtlType = ODT_COMBOBOX;
    mi.CtlID = id;
    mi.itemID = static_cast<UINT>(item);
    mi.itemHeight = static_cast<UINT>(st.fieldHeight - kFieldPadding);
    sendMessage(notifyTarget(hwnd), WM_MEASUREITEM, id, reinterpret_cast<LPARAM>(&mi));
    const int h = std::max(1, static_cast<int>(mi.itemHeight));
    if (item < 0) st.fieldHeight = h + kFieldPadding;
    else toList(st, LB_SETITEMHEIGHT, 0, h);
  }
}

// Builds the children in an order that matters: the list before the owner is asked for heights,
// and the edit after it, because its height comes from the measured field.
void create(HWND hwnd, ComboState& st, const CREATESTRUCT& cs) {
  const DWORD style = styleOf(hwnd);
  // Scroll-bar styles given to a combo box are its list's, not the field's.
  if (style & (WS_VSCROLL | WS_HSCROLL)) {
    setWindowLong(hwnd, GWL_STYLE, static_cast<intptr_t>(style & ~(WS_VSCROLL | WS_HSCROLL)));
    // The frame was laid out with the old style, so it has to be worked out again for the scroll
    // bars' space to return to the client area.
    setWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  const DWORD type = style & CBS_TYPEMASK;
  st.fieldHeight = fontHeight(nullptr) + kFieldPadding;
  // A height of 120 with a field of 20 leaves 100 for the list; a height below the field's leaves
  // 0.
  st.dropHeight = std::max(0, cs.cy - st.fieldHeight);
  DWORD listStyle = WS_BORDER | WS_VSCROLL | (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE));
  if (style & CBS_SORT) listStyle |= LBS_SORT;
  if (style & CBS_HASSTRINGS) listStyle |= LBS_HASSTRINGS;
  if (type == CBS_SIMPLE) {
    // The simple style's list is a visible child below the field. The other styles get a pop-up,
    // which may reach beyond the combo box and stays hidden until dropDown shows it.
    st.list = createWindowEx(0, u"ComboLBox", u"", WS_CHILD | WS_VISIBLE | listStyle, 0, st.fieldHeight, cs.cx,
                             std::max(0, cs.cy - st.fieldHeight), hwnd, 1000, reinterpret_cast<void*>(hwnd));
  } else {
    st.list = createWindowEx(WS_EX_TOPMOST, u"ComboLBox", u"", WS_POPUP | listStyle, 0, 0, cs.cx, st.dropHeight, hwnd,
                             0, reinterpret_cast<void*>(hwnd));
  }
  if (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) measureOwnerDraw(hwnd, st);
  if (type != CBS_DROPDOWNLIST) {
    const int width = type == CBS_SIMPLE ? cs.cx : cs.cx - getSystemMetrics(SM_CXVSCROLL) - 2;
    st.edit = createWindowEx(0, u"Edit", cs.lpszName ? cs.lpszName : u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 1, 1,
                             width - 2, st.fieldHeight - 2, hwnd, kComboEditId, nullptr);
    // setWindowLong gives back the procedure it replaces, which comboEditProc needs for everything
    // it passes on.
    st.editProc = reinterpret_cast<WNDPROC>(setWindowLong(st.edit, GWL_WNDPROC, reinterpret_cast<intptr_t>(comboEditProc)));
  }
  // The height given is the field's and the open list's together.
  if (type != CBS_SIMPLE) {
    setWindowPos(hwnd, 0, 0, 0, cs.cx, st.fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void paint(HWND hwnd, ComboState& st) {
  PAINTSTRUCT ps;
  HDC dc = beginPaint(hwnd, &ps);
  if (!dc) return;
  RECT client;
  getClientRect(hwnd, &client);
  const DWORD type = typeOf(hwnd);
  // Edit and list cover the simple style and paint themselves; only the background is left to
  // fill.
  if (type == CBS_SIMPLE) {
    fillRect(dc, client, getSysColorBrush(COLOR_WINDOW));
    endPaint(hwnd, &ps);
    return;
  }
  const bool enabled = isWindowEnabled(hwnd);
  // The parent may choose the brush here, and the text colour set on the context at the same time
  // is used for the item below.
  HBRUSH background = controlColors(hwnd, dc, WM_CTLCOLOREDIT);
  const RECT field{0, 0, client.right, st.fieldHeight};
  fillRect(dc, field, background);
  frameRect(dc, field, getSysColorBrush(enabled ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW));
  // The button with its arrow.
  RECT button = buttonRect(hwnd);
  button.bottom = st.fieldHeight;
  const RECT face{button.left, button.top + 1, button.right - 1, button.bottom - 1};
  fillRect(dc, face, getSysColorBrush(st.dropped ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
  fillRect(dc, RECT{button.left, 1, button.left + 1, button.bottom - 1}, getSysColorBrush(COLOR_BTNSHADOW));
  HBRUSH glyph = getSysColorBrush(!enabled ? COLOR_GRAYTEXT : st.dropped ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
  const int size = std::max(2, (button.right - button.left) / 4);
  const int cx = (button.left + button.right) / 2;
  const int cy = (button.top + button.bottom) / 2 - size / 2;
  // One row per pass, each a pixel shorter at both ends. With size 3 and cx 50 the rows run 48 to
  // 53, 49 to 52 and 50 to 51, an arrow pointing down.
  for (int i = 0; i < size; ++i) fillRect(dc, RECT{cx - size + i + 1, cy + i, cx + size - i, cy + i + 1}, glyph);
  // In the other drop-down style the edit covers this area and draws the text.
  if (type == CBS_DROPDOWNLIST) {
    const LRESULT cur = toList(st, LB_GETCURSEL, 0, 0);
    const RECT item{2, 2, button.left - 1, st.fieldHeight - 2};
    if (styleOf(hwnd) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
      DRAWITEMSTRUCT di;
      di.CtlType = ODT_COMBOBOX;
      di.CtlID = static_cast<UINT>(getDlgCtrlID(hwnd));
      // With no selection this is -1 as an unsigned number, and itemData is 0; the owner is still
      // asked to draw the empty field.
      di.itemID = static_cast<UINT>(cur);
      di.itemAction = ODA_DRAWENTIRE;
      di.itemState = ODS_COMBOBOXEDIT | (st.focus ? ODS_SELECTED | ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
      di.hwndItem = hwnd;
      di.hDC = dc;
      di.rcItem = item;
      di.itemData = cur >= 0 ? static_cast<uintptr_t>(toList(st, LB_GETITEMDATA, static_cast<WPARAM>(cur), 0)) : 0;
      sendMessage(notifyTarget(hwnd), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
    } else {
      // While the list is open the highlight is left out of the field.
      if (st.focus && !st.dropped) {
        fillRect(dc, item, getSysColorBrush(COLOR_HIGHLIGHT));
        setTextColor(dc, getSysColor(COLOR_HIGHLIGHTTEXT));
      }
      HGDIOBJ old = selectObject(dc, fontOr(st.font));
      setBkMode(dc, TRANSPARENT);
      const std::u16string text = itemText(st, cur);
      RECT r{item.left + kTextIndent, item.top, item.right, item.bottom};
      drawText(dc, text.c_str(), static_cast<int>(text.size()), r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
      selectObject(dc, old);
    }
  }
  endPaint(hwnd, &ps);
}

// Fits the children to the client area, inside the one-pixel frame. With the button at 86 the edit
// starts at 1 and is 85 wide, so it ends where the button begins. A pop-up list is not placed
// here, since dropDown does that at each opening.
void layoutChildren(HWND hwnd, ComboState& st) {
  RECT client;
  getClientRect(hwnd, &client);
  if (typeOf(hwnd) == CBS_SIMPLE) {
    if (st.list) moveWindow(st.list, 0, st.fieldHeight, client.right, std::max(0, client.bottom - st.fieldHeight), true);
    if (st.edit) moveWindow(st.edit, 1, 1, client.right - 2, st.fieldHeight - 2, true);
    return;
  }
  if (st.edit) moveWindow(st.edit, 1, 1, buttonRect(hwnd).left - 1, st.fieldHeight - 2, true);
}

}  // namespace

// Answers the combo box's messages, mostly by turning a CB_ message into its LB_ counterpart for
// the list and then bringing the field up to date. Before WM_CREATE and after WM_DESTROY there is
// no state, and everything goes to defWindowProc.
LRESULT comboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* st = comboOf(hwnd);
  if (!st && message != WM_CREATE) return defWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_CREATE:
      st = new ComboState;
      // Attached before create() runs, because comboEditProc, installed there, finds the state
      // through the parent window.
      setState(hwnd, st);
      create(hwnd, *st, *reinterpret_cast<const CREATESTRUCT*>(lParam));
      return 0;
    case WM_DESTROY:
      // A child list goes with its parent; the pop-up list is destroyed here.
      if (st->list && !(styleOf(st->list) & WS_CHILD)) destroyWindow(st->list);
      // Cleared before the delete, so that later messages find no state instead of a freed one.
      setState(hwnd, nullptr);
      delete st;
      return 0;
    case WM_PAINT: paint(hwnd, *st); return 0;
    // Claims the erasing as done, since paint() fills the background itself.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE: layoutChildren(hwnd, *st); return 0;
    case WM_SETFONT: {
      st->font = reinterpret_cast<HFONT>(wParam);
      if (st->edit) sendMessage(st->edit, WM_SETFONT, wParam, lParam);
      toList(*st, WM_SETFONT, wParam, lParam);
      // The field is as high as its font needs (an owner-drawn field is
      // measured by its owner instead), so a larger dialog font does not
      // cut its text.
      const DWORD style = styleOf(hwnd);
      if (!(style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))) {
        st->fieldHeight = fontHeight(st->font) + kFieldPadding;
        RECT r;
        getWindowRect(hwnd, &r);
        if ((style & CBS_TYPEMASK) != CBS_SIMPLE) {
          setWindowPos(hwnd, 0, 0, 0, r.right - r.left, st->fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // Called directly because the simple style's window keeps its size here while its field
        // height may have changed.
        layoutChildren(hwnd, *st);
      }
      if (lParam) invalidateRect(hwnd, nullptr, true);
      return 0;
    }
    case WM_GETFONT: return reinterpret_cast<LRESULT>(st->font);
    case WM_ENABLE:
      if (st->edit) enableWindow(st->edit, wParam != 0);
      invalidateRect(hwnd, nullptr, true);
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS | (st->dropped ? DLGC_WANTALLKEYS : 0);
    case WM_SETFOCUS:
      // The edit takes the focus instead, and the parent's CBN_SETFOCUS then comes from its
      // EN_SETFOCUS, so it is sent once.
      if (st->edit) {
        setFocus(st->edit);
        return 0;
      }
      st->focus = true;
      invalidateRect(hwnd, nullptr, false);
      notify(hwnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS: {
      const HWND next = static_cast<HWND>(wParam);
      // Focus passing to the box's own edit does not leave the combo box.
      if (st->edit && next == st->edit) return 0;
      st->focus = false;
      closeUp(hwnd, *st, false);
      invalidateRect(hwnd, nullptr, false);
      // With an edit, CBN_KILLFOCUS is sent on EN_KILLFOCUS instead.
      if (!st->edit) notify(hwnd, CBN_KILLFOCUS);
      return 0;
    }
    case WM_COMMAND:
      if (st->edit && static_cast<HWND>(lParam) == st->edit) {
        switch (HIWORD(wParam)) {
          case EN_SETFOCUS: notify(hwnd, CBN_SETFOCUS); break;
          case EN_KILLFOCUS:
            closeUp(hwnd, *st, false);
            notify(hwnd, CBN_KILLFOCUS);
            break;
          case EN_UPDATE: notify(hwnd, CBN_EDITUPDATE); break;
          case EN_CHANGE: notify(hwnd, CBN_EDITCHANGE); break;
          default: break;
        }
      }
      return 0;
    case kComboListTapped: {
      const bool chose = wParam != 0;
      // Read before closeUp, whose notifications let the parent open the list again and overwrite
      // selAtDrop.
      const LRESULT before = st->selAtDrop;
      if (chose) showSelection(hwnd, *st);
      closeUp(hwnd, *st, chose);
      if (chose && toList(*st, LB_GETCURSEL, 0, 0) != before) notify(hwnd, CBN_SELCHANGE);
      // A tap outside undoes a move made in the open list: opened on 2 and moved to 4, it goes
      // back to 2.
      if (!chose && toList(*st, LB_GETCURSEL, 0, 0) != before) {
        toList(*st, LB_SETCURSEL, static_cast<WPARAM>(before), 0);
        invalidateRect(hwnd, nullptr, false);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (typeOf(hwnd) == CBS_SIMPLE) return 0;
      if (getFocus() != hwnd && getFocus() != st->edit) setFocus(hwnd);
      const bool onButton = ptInRect(buttonRect(hwnd), pointOf(lParam));
      // Without an edit the whole field opens and closes the list; with one, only the button does.
      if (typeOf(hwnd) == CBS_DROPDOWNLIST || onButton) {
        if (st->dropped) closeUp(hwnd, *st, true);
        else dropDown(hwnd, *st);
      }
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (comboKey(hwnd, *st, message, wParam, lParam)) return 0;
      return defWindowProc(hwnd, message, wParam, lParam);
    case WM_CHAR: {
      if (st->edit || wParam < u' ') return 0;
      const char16_t prefix[2] = {static_cast<char16_t>(wParam), 0};
      // The search starts after the current item and wraps round, so typing the same letter again
      // steps through the items that begin with it.
      const LRESULT found = toList(*st, LB_FINDSTRING, static_cast<WPARAM>(toList(*st, LB_GETCURSEL, 0, 0)),
                                   reinterpret_cast<LPARAM>(prefix));
      if (found >= 0) moveSelection(hwnd, *st, found);
      return 0;
    }
    case WM_SETTEXT:
      if (st->edit) return setWindowText(st->edit, reinterpret_cast<const char16_t*>(lParam)) ? 1 : 0;
      // Without an edit the text can only be that of an item: the first one beginning with it is
      // selected, and CB_ERR is the answer when there is none.
      return toList(*st, LB_SELECTSTRING, static_cast<WPARAM>(-1), lParam) >= 0 ? (invalidateRect(hwnd, nullptr, false), 1) : CB_ERR;
    case WM_GETTEXTLENGTH:
      if (st->edit) return getWindowTextLength(st->edit);
      return static_cast<LRESULT>(itemText(*st, toList(*st, LB_GETCURSEL, 0, 0)).size());
    case WM_GETTEXT: {
      const std::u16string text = st->edit ? windowText(st->edit) : itemText(*st, toList(*st, LB_GETCURSEL, 0, 0));
      auto* buffer = reinterpret_cast<char16_t*>(lParam);
      if (!buffer || wParam == 0) return 0;
      // Leaves room for the terminator: "Green" into a buffer of 4 gives "Gre" and the answer 3.
      const size_t n = std::min<size_t>(text.size(), wParam - 1);
      std::copy_n(text.data(), n, buffer);
      buffer[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case CB_ADDSTRING: return toList(*st, LB_ADDSTRING, wParam, lParam);
    case CB_INSERTSTRING: return toList(*st, LB_INSERTSTRING, wParam, lParam);
    case CB_DELETESTRING: {
      const LRESULT r = toList(*st, LB_DELETESTRING, wParam, lParam);
      invalidateRect(hwnd, nullptr, false);
      return r;
    }
    case CB_RESETCONTENT:
      toList(*st, LB_RESETCONTENT, 0, 0);
      if (st->edit) setWindowText(st->edit, u"");
      invalidateRect(hwnd, nullptr, false);
      return CB_OKAY;
    case CB_GETCOUNT: return toList(*st, LB_GETCOUNT, 0, 0);
    case CB_GETCURSEL: return toList(*st, LB_GETCURSEL, 0, 0);
    case CB_GETLBTEXT: return toList(*st, LB_GETTEXT, wParam, lParam);
    case CB_GETLBTEXTLEN: return toList(*st, LB_GETTEXTLEN, wParam, lParam);
    case CB_FINDSTRING: return toList(*st, LB_FINDSTRING, wParam, lParam);
    case CB_FINDSTRINGEXACT: return toList(*st, LB_FINDSTRINGEXACT, wParam, lParam);
    case CB_GETITEMDATA: return toList(*st, LB_GETITEMDATA, wParam, lParam);
    case CB_SETITEMDATA: return toList(*st, LB_SETITEMDATA, wParam, lParam);
    case CB_SETCURSEL: {
      const LRESULT r = toList(*st, LB_SETCURSEL, wParam, lParam);
      // Index -1 clears the selection and the list answers with an error; showSelection would
      // leave the old text standing, so the edit is emptied here.
      if (r < 0 && st->edit) setWindowText(st->edit, u"");
      showSelection(hwnd, *st);
      return r;
    }
    case CB_SELECTSTRING: {
      const LRESULT r = toList(*st, LB_SELECTSTRING, wParam, lParam);
      if (r >= 0) showSelection(hwnd, *st);
      return r;
    }
    case CB_SETITEMHEIGHT:
      // Index -1 means the field, other values the list's rows. A height of 20 makes a field of
      // 26, and CB_GETITEMHEIGHT gives 20 back.
      if (static_cast<intptr_t>(wParam) == -1) {
        st->fieldHeight = std::max(1, static_cast<int>(lParam)) + kFieldPadding;
        if (typeOf(hwnd) != CBS_SIMPLE) {
          RECT r;
          getClientRect(hwnd, &r);
          setWindowPos(hwnd, 0, 0, 0, r.right, st->fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        layoutChildren(hwnd, *st);
        invalidateRect(hwnd, nullptr, true);
        return CB_OKAY;
      }
      return toList(*st, LB_SETITEMHEIGHT, wParam, lParam);
    case CB_GETITEMHEIGHT:
      if (static_cast<intptr_t>(wParam) == -1) return st->fieldHeight - kFieldPadding;
      return toList(*st, LB_GETITEMHEIGHT, wParam, lParam);
    case CB_SHOWDROPDOWN:
      if (wParam) dropDown(hwnd, *st);
      else closeUp(hwnd, *st, false);
      return 1;
    case CB_GETDROPPEDSTATE: return st->dropped ? 1 : 0;
    case CB_SETDROPPEDWIDTH:
      st->droppedWidth = static_cast<int>(wParam);
      return st->droppedWidth;
    case CB_GETDROPPEDWIDTH: {
      RECT r;
      getWindowRect(hwnd, &r);
      return std::max(st->droppedWidth, static_cast<int>(r.right - r.left));
    }
    case CB_GETDROPPEDCONTROLRECT: {
      if (!lParam) return CB_ERR;
      RECT r;
      getWindowRect(hwnd, &r);
      // Adds the full dropHeight, though dropDown may open a shorter list when there are few
      // items.
      r.bottom += st->dropHeight;
      *reinterpret_cast<RECT*>(lParam) = r;
      return 1;
    }
    case CB_SETEDITSEL:
      if (!st->edit) return CB_ERR;
      // Both ends are signed 16-bit halves, so 0xFFFF becomes -1: 0 in the low half and 0xFFFF in
      // the high half select the whole text.
      sendMessage(st->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<int16_t>(LOWORD(lParam))),
                  static_cast<LPARAM>(static_cast<int16_t>(HIWORD(lParam))));
      return 1;
    case CB_GETEDITSEL:
      if (!st->edit) return CB_ERR;
      return sendMessage(st->edit, EM_GETSEL, wParam, lParam);
    case CB_LIMITTEXT:
      if (!st->edit) return CB_ERR;
      sendMessage(st->edit, EM_LIMITTEXT, wParam, 0);
      return 1;
    default:
      return defWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace zet::os::controls

namespace zet::os {

bool getComboBoxInfo(HWND combo, COMBOBOXINFO* info) {
  auto* st = controls::comboOf(combo);
  // Other controls keep their own state in the same slot, so the class name is checked before `st`
  // is read as a ComboState.
  if (!st || !info || windowClassName(combo) != u"ComboBox") return false;
  RECT client;
  getClientRect(combo, &client);
  info->hwndCombo = combo;
  info->hwndItem = st->edit ? st->edit : combo;
  info->hwndList = st->list;
  // The simple style has no button: its rectangle is empty and the item's takes the whole width
  // inside the frame.
  info->rcButton = controls::typeOf(combo) == CBS_SIMPLE ? RECT{} : controls::buttonRect(combo);
  info->rcItem = RECT{1, 1, (controls::typeOf(combo) == CBS_SIMPLE ? client.right : info->rcButton.left) - 1,
                      st->fieldHeight - 1};
  info->stateButton = 0;
  return true;
}

}  // namespace zet::os
