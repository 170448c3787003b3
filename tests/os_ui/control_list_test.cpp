/*
 * Tests the list box, the combo box and the progress bar, mostly through messages and played
 * input. Tap positions are worked out from the item height the control reports, so they hold for
 * whatever font is in use. The fixture answers measure requests from itemHeights and records them
 * in measures, with draw requests in draws and notifications in notes. The Combo fixture builds on
 * this with a filled combo box and access to its separate list window. Expected notification lists
 * also fix the order in which the codes arrive.
 */
#include <algorithm>

#include "os/ui/gdi/gdi.h"
#include "os/ui/present/input.h"
#include "tests/os_ui/control_test_support.h"

namespace zet::os::test {
namespace {

using ListBoxTest = ControlTest;

LRESULT add(HWND h, const char16_t* text) { return sendMessage(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }

TEST_F(ListBoxTest, SortedItemsFindAndText) {
  HWND l = make(u"ListBox", u"", LBS_SORT | WS_BORDER, RECT{0, 0, 100, 100}, 1);
  // Sorting ignores case, which gives Apple, apricot, fig, pear at 0 to 3; the indices below rely
  // on that order.
  for (const char16_t* t : {u"pear", u"Apple", u"fig", u"apricot"}) add(l, t);
  char16_t buffer[32];
  sendMessage(l, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(buffer));
  EXPECT_EQ(std::u16string(buffer), u"Apple");
  const struct {
    UINT message;
    // The search begins after this item and wraps round at the end; -1 begins at the top. From 1,
    // looking for ap passes fig and pear and comes back to Apple at 0.
    intptr_t start;
    const char16_t* text;
    LRESULT found;
  } cases[] = {
      {LB_FINDSTRING, -1, u"ap", 0},      {LB_FINDSTRING, 0, u"AP", 1},        {LB_FINDSTRING, 1, u"ap", 0},
      {LB_FINDSTRINGEXACT, -1, u"FIG", 2}, {LB_FINDSTRINGEXACT, -1, u"fi", LB_ERR}, {LB_FINDSTRING, -1, u"kiwi", LB_ERR},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sendMessage(l, c.message, static_cast<WPARAM>(c.start), reinterpret_cast<LPARAM>(c.text)), c.found)
        << c.start;
  }
  EXPECT_EQ(sendMessage(l, LB_GETTEXTLEN, 3, 0), 4);
  EXPECT_EQ(sendMessage(l, LB_GETTEXT, 9, reinterpret_cast<LPARAM>(buffer)), LB_ERR);
  // The result is the number of items left. With Apple gone the rest move up by one, so pear is
  // now at 2.
  EXPECT_EQ(sendMessage(l, LB_DELETESTRING, 0, 0), 3);
  EXPECT_EQ(sendMessage(l, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"p")), 2);
  EXPECT_EQ(sendMessage(l, LB_GETCURSEL, 0, 0), 2);
}

TEST_F(ListBoxTest, TapKeysAndScrolling) {
  HWND l = make(u"ListBox", u"", LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_HSCROLL, RECT{10, 10, 130, 110}, 4);
  for (int i = 0; i < 30; ++i) add(l, (u"item " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26))).c_str());
  const LRESULT h = sendMessage(l, LB_GETITEMHEIGHT, 0, 0);
  // The list starts at 10 and has a 1-pixel border, so its rows begin at 11. One and a half rows
  // further down is the middle of item 1.
  play("tap 30 " + std::to_string(11 + h + h / 2));
  EXPECT_EQ(sendMessage(l, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(codesFrom(4), (std::vector<uint16_t>{LBN_SETFOCUS, LBN_SELCHANGE}));
  play("key END");
  EXPECT_EQ(sendMessage(l, LB_GETCURSEL, 0, 0), 29);
  const LRESULT top = sendMessage(l, LB_GETTOPINDEX, 0, 0);
  // The top index only has to be high enough to bring item 29 into view, as the exact value
  // depends on the font.
  EXPECT_GT(top, 20);
  EXPECT_EQ(getScrollPos(l, SB_VERT), top);
  play("key HOME");
  EXPECT_EQ(sendMessage(l, LB_GETTOPINDEX, 0, 0), 0);
  sendMessage(l, WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_GT(sendMessage(l, LB_GETTOPINDEX, 0, 0), 2);
  // A horizontal extent wider than the list makes it scroll sideways.
  sendMessage(l, LB_SETHORIZONTALEXTENT, 400, 0);
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE;
  getScrollInfo(l, SB_HORZ, &si);
  // The range includes both its ends, so an extent of 400 pixels runs from 0 to 399.
  EXPECT_EQ(si.nMax, 399);
  sendMessage(l, WM_HSCROLL, SB_PAGERIGHT, 0);
  RECT r;
  sendMessage(l, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
  // Scrolled to the right, the item begins left of the visible area but keeps the full extent as
  // its width.
  EXPECT_LT(r.left, 0);
  EXPECT_EQ(r.right - r.left, 400);
}

TEST_F(ListBoxTest, MultipleSelectionTogglesByTapAndSpace) {
  HWND l = make(u"ListBox", u"", LBS_MULTIPLESEL | LBS_NOTIFY, RECT{0, 0, 100, 200}, 2);
  for (const char16_t* t : {u"a", u"b", u"c", u"d"}) add(l, t);
  const LRESULT h = sendMessage(l, LB_GETITEMHEIGHT, 0, 0);
  // The taps select items 0 and 2. DOWN moves on from the item tapped last to 3 without selecting
  // it, and SPACE then does so.
  play("tap 10 " + std::to_string(h / 2) + "; tap 10 " + std::to_string(2 * h + h / 2) + "; key DOWN; key SPACE");
  int selected[4] = {};
  // The 4 is the room in the array; the result is how many entries were filled in.
  ASSERT_EQ(sendMessage(l, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(selected)), 3);
  EXPECT_EQ(selected[0], 0);
  EXPECT_EQ(selected[1], 2);
  EXPECT_EQ(selected[2], 3);
  // A second tap on item 0 takes it out of the selection again, leaving 2 and 3.
  play("tap 10 " + std::to_string(h / 2));
  EXPECT_EQ(sendMessage(l, LB_GETSELCOUNT, 0, 0), 2);
  // Refused, because a single current selection has no meaning in a multiple-selection list.
  EXPECT_EQ(sendMessage(l, LB_SETCURSEL, 1, 0), LB_ERR);
  // Index -1 applies the change to every item at once.
  sendMessage(l, LB_SETSEL, 0, -1);
  EXPECT_EQ(sendMessage(l, LB_GETSELCOUNT, 0, 0), 0);
}

TEST_F(ListBoxTest, OwnerDrawnVariableItemsAreMeasuredAndDrawn) {
  // Set before the items are added, since measuring happens as each one goes in.
  itemHeights = {10, 30, 20};
  HWND l = make(u"ListBox", u"", LBS_OWNERDRAWVARIABLE, RECT{0, 0, 100, 200}, 6);
  // Without LBS_HASSTRINGS the list keeps the number itself as item data and does not read it as a
  // text pointer.
  for (uintptr_t data : {100u, 101u, 102u}) sendMessage(l, LB_ADDSTRING, 0, static_cast<LPARAM>(data));
  ASSERT_EQ(measures.size(), 3u);
  EXPECT_EQ(measures[1].CtlType, ODT_LISTBOX);
  EXPECT_EQ(measures[1].itemData, 101u);
  RECT r;
  sendMessage(l, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
  // The heights of the items before it add up: 10 + 30 = 40, and its own 20 ends it at 60.
  EXPECT_EQ(r.top, 40);
  EXPECT_EQ(r.bottom, 60);
  sendMessage(l, LB_SETCURSEL, 1, 0);
  // Cleared after the selection has changed, so that the three requests counted below come from a
  // single paint.
  draws.clear();
  pumpAll();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[1].itemState & ODS_SELECTED, ODS_SELECTED);
  EXPECT_EQ(draws[1].itemData, 101u);
  EXPECT_EQ(draws[0].itemState & ODS_SELECTED, 0u);
  EXPECT_EQ(sendMessage(l, LB_GETITEMDATA, 2, 0), 102);
}

class Combo : public ControlTest {
 protected:
  // Returns a combo box with red, green, blue, cyan and black at 0 to 4, in the order added
  // because the style does not sort. Its notes are cleared, so a test sees only what it causes
  // itself.
  HWND combo(DWORD style) {
    HWND c = make(u"ComboBox", u"", style | WS_TABSTOP, RECT{10, 10, 150, 130}, 8);
    for (const char16_t* t : {u"red", u"green", u"blue", u"cyan", u"black"}) {
      sendMessage(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    }
    notes.clear();
    return c;
  }
  // The list is a window apart from the combo box, so it is reached through the combo box info
  // rather than as a child.
  HWND listOf(HWND c) {
    COMBOBOXINFO info;
    EXPECT_TRUE(getComboBoxInfo(c, &info));
    return info.hwndList;
  }
};

TEST_F(Combo, DropDownListOpensByTapAndSelectsByTappingItsList) {
  HWND c = combo(CBS_DROPDOWNLIST);
  RECT field;
  getWindowRect(c, &field);
  EXPECT_LT(field.bottom - field.top, 40);  // the given height is the open list's too
  HWND list = listOf(c);
  EXPECT_EQ(windowClassName(list), u"ComboLBox");
  // Not being a child, the list is not clipped to the dialog and can be placed anywhere on the
  // screen.
  EXPECT_EQ(getWindowLong(list, GWL_STYLE) & WS_CHILD, 0);
  EXPECT_FALSE(isWindowVisible(list));

  play("tap 20 18");
  EXPECT_EQ(sendMessage(c, CB_GETDROPPEDSTATE, 0, 0), 1);
  EXPECT_TRUE(isWindowVisible(list));
  RECT lr;
  getWindowRect(list, &lr);
  EXPECT_EQ(lr.top, field.bottom);
  // The toolkit moves the list window; taps follow it.
  moveWindow(list, 60, 200, 150, lr.bottom - lr.top, true);
  const LRESULT h = sendMessage(c, CB_GETITEMHEIGHT, 0, 0);
  // The list was moved to 200 and has a 1-pixel border, so this is the middle of the third row,
  // which is blue.
  play("tap 70 " + std::to_string(201 + 2 * h + h / 2));
  EXPECT_EQ(sendMessage(c, CB_GETDROPPEDSTATE, 0, 0), 0);
  EXPECT_FALSE(isWindowVisible(list));
  EXPECT_EQ(sendMessage(c, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(windowText(c), u"blue");
  // With a tap the list closes before CBN_SELCHANGE arrives. With keys the change comes first,
  // while the list is still open, as KeysMoveOpenAndClose expects.
  EXPECT_EQ(codesFrom(8), (std::vector<uint16_t>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));

  // A tap outside closes it and cancels.
  play("tap 20 18; tap 230 310");
  EXPECT_EQ(sendMessage(c, CB_GETDROPPEDSTATE, 0, 0), 0);
  EXPECT_EQ(sendMessage(c, CB_GETCURSEL, 0, 0), 2);
  // No CBN_SELCHANGE here: a cancelled list leaves the choice at 2.
  EXPECT_EQ(codesFrom(8), (std::vector<uint16_t>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
  EXPECT_EQ(getCapture(), HWND{0});
}

TEST_F(Combo, KeysMoveOpenAndClose) {
  HWND c = combo(CBS_DROPDOWNLIST);
  setFocus(c);
  // Drops the focus notification, so the lists below hold only what the keys cause.
  notes.clear();
  // Nothing is selected at first, so the two presses go to 0 and then 1, and each notifies
  // although the list is closed.
  play("key DOWN; key DOWN");
  EXPECT_EQ(sendMessage(c, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(codesFrom(8), (std::vector<uint16_t>{CBN_SELCHANGE, CBN_SELCHANGE}));
  play("key 115");  // F4
  EXPECT_EQ(sendMessage(c, CB_GETDROPPEDSTATE, 0, 0), 1);
  // While open, the combo box claims all keys, which keeps a dialog from taking RETURN or ESCAPE
  // for its own buttons.
  EXPECT_EQ(sendMessage(c, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS, DLGC_WANTALLKEYS);
  play("key DOWN; key RETURN");
  EXPECT_EQ(sendMessage(c, CB_GETDROPPEDSTATE, 0, 0), 0);
  EXPECT_EQ(sendMessage(c, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(codesFrom(8), (std::vector<uint16_t>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
  // Alt+Down opens, Escape cancels.
  sendMessage(c, WM_SYSKEYDOWN, VK_DOWN, LPARAM{1} << 29);
  EXPECT_EQ(sendMessage(c, CB_GETDROPPEDSTATE, 0, 0), 1);
  play("key ESCAPE");
  EXPECT_EQ(sendMessage(c, CB_GETDROPPEDSTATE, 0, 0), 0);
  EXPECT_EQ(codesFrom(8), (std::vector<uint16_t>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
  // Typing a letter picks the next item starting with it.
  play("chars \"c\"");
  // Of the five items only cyan starts with this letter.
  EXPECT_EQ(sendMessage(c, CB_GETCURSEL, 0, 0), 3);
}

TEST_F(Combo, DropDownHasAnEditChild) {
  HWND c = combo(CBS_DROPDOWN);
  HWND edit = getDlgItem(c, kComboEditId);
  ASSERT_NE(edit, HWND{0});
  EXPECT_EQ(windowClassName(edit), u"Edit");
  COMBOBOXINFO info;
  ASSERT_TRUE(getComboBoxInfo(c, &info));
  // The info and the child lookup must agree on the same edit window.
  EXPECT_EQ(info.hwndItem, edit);
  sendMessage(c, CB_SETCURSEL, 4, 0);
  EXPECT_EQ(windowText(edit), u"black");
  // The low half is the start of the selection and the high half its end.
  sendMessage(c, CB_SETEDITSEL, 0, MAKELPARAM(1, 3));
  DWORD a = 0;
  DWORD b = 0;
  sendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 3u);
  notes.clear();
  // The tap on the field lands on the edit child, which takes the focus and the character; the
  // parent hears of it as a combo box notification.
  play("tap 20 18; chars \"x\"");
  EXPECT_EQ(getFocus(), edit);
  const std::vector<uint16_t> codes = codesFrom(8);
  EXPECT_NE(std::find(codes.begin(), codes.end(), CBN_EDITCHANGE), codes.end());
  // Down in the edit moves the combo box's selection.
  play("key UP");
  // Item 4 was selected above, so one step up gives 3, and its text replaces what was typed.
  EXPECT_EQ(sendMessage(c, CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(windowText(c), u"cyan");
}

TEST_F(Combo, TheFieldFollowsItsFontAndLeavesScrollBarsToTheList) {
  HWND c = combo(CBS_DROPDOWN | WS_VSCROLL);
  // The combo box passes the scroll style on to its list and does not keep it, or the field itself
  // would show a bar.
  EXPECT_EQ(static_cast<DWORD>(getWindowLong(c, GWL_STYLE)) & WS_VSCROLL, 0u);
  EXPECT_NE(static_cast<DWORD>(getWindowLong(listOf(c), GWL_STYLE)) & WS_VSCROLL, 0u);
  RECT before;
  getWindowRect(c, &before);
  LOGFONT big;
  // A negative height asks for characters 32 pixels tall, not counting the extra space above them.
  big.lfHeight = -32;
  HFONT font = createFontIndirect(big);
  sendMessage(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
  RECT after;
  getWindowRect(c, &after);
  EXPECT_GT(after.bottom - after.top, before.bottom - before.top);
  // The field grows downward only; its top edge stays where the dialog put it.
  EXPECT_EQ(after.top, before.top);
  RECT edit;
  getWindowRect(getDlgItem(c, kComboEditId), &edit);
  EXPECT_LE(edit.bottom, after.bottom);
  EXPECT_GE(edit.bottom - edit.top, 32);
  // The combo box lets go of the font before it is deleted.
  sendMessage(c, WM_SETFONT, 0, 0);
  deleteObject(font);
}

TEST_F(Combo, OwnerDrawnFixedIsMeasuredAndDrawnAsComboItems) {
  // Has to be set before the combo box is created, because measuring happens during creation.
  itemHeights = {22};
  HWND c = combo(CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS);
  // One request is for the field, with item id -1, and one stands for all the items, since their
  // height is fixed.
  ASSERT_EQ(measures.size(), 2u);
  EXPECT_EQ(measures[0].itemID, static_cast<UINT>(-1));
  EXPECT_EQ(measures[1].CtlType, ODT_COMBOBOX);
  EXPECT_EQ(sendMessage(c, CB_GETITEMHEIGHT, 0, 0), 22);
  sendMessage(c, CB_SETITEMHEIGHT, 0, 18);
  EXPECT_EQ(sendMessage(c, CB_GETITEMHEIGHT, 0, 0), 18);
  sendMessage(c, CB_SETCURSEL, 1, 0);
  sendMessage(c, CB_SHOWDROPDOWN, 1, 0);
  // Selecting and opening come first, so the paint that follows draws both the field and the open
  // list.
  draws.clear();
  pumpAll();
  bool sawField = false;
  bool sawSelectedItem = false;
  for (const DRAWITEMSTRUCT& d : draws) {
    EXPECT_EQ(d.CtlType, ODT_COMBOBOX);
    EXPECT_EQ(d.CtlID, 8u);
    // This bit marks the drawing of the field; without it the request is for a row in the list.
    if (d.itemState & ODS_COMBOBOXEDIT) sawField = true;
    else if (d.itemID == 1 && (d.itemState & ODS_SELECTED)) sawSelectedItem = true;
  }
  EXPECT_TRUE(sawField);
  EXPECT_TRUE(sawSelectedItem);
  sendMessage(c, CB_SETDROPPEDWIDTH, 200, 0);
  EXPECT_EQ(sendMessage(c, CB_GETDROPPEDWIDTH, 0, 0), 200);
}

TEST(Progress, RangePositionAndStep) {
  // This test does not use the control fixture, so it registers the classes itself and makes a
  // popup without a parent.
  registerStandardControls();
  HWND p = createWindowEx(0, u"msctls_progress32", u"", WS_POPUP, 0, 0, 100, 10, 0, 0, nullptr);
  // Returns the range in force before the call, here the default of 0 to 100.
  EXPECT_EQ(sendMessage(p, PBM_SETRANGE, 0, MAKELPARAM(0, 50)), MAKELPARAM(0, 100));
  EXPECT_EQ(sendMessage(p, PBM_SETPOS, 70, 0), 0);
  EXPECT_EQ(sendMessage(p, PBM_GETPOS, 0, 0), 50);  // kept inside the range
  sendMessage(p, PBM_SETRANGE32, 10, 1000);
  PBRANGE range;
  // A first argument of 1 asks for the low limit as the result, while the structure receives both
  // limits.
  EXPECT_EQ(sendMessage(p, PBM_GETRANGE, 1, reinterpret_cast<LPARAM>(&range)), 10);
  EXPECT_EQ(range.iHigh, 1000);
  sendMessage(p, PBM_SETPOS, 995, 0);
  sendMessage(p, PBM_STEPIT, 0, 0);  // past the end it starts again
  // The default step is 10: 995 + 10 = 1005 is 5 past the end, so the bar restarts at 10 and adds
  // those 5.
  EXPECT_EQ(sendMessage(p, PBM_GETPOS, 0, 0), 15);
  sendMessage(p, PBM_DELTAPOS, static_cast<WPARAM>(-100), 0);
  // A relative move stops at the limit and does not wrap as a step does: 15 - 100 is below the
  // range, so it ends at 10.
  EXPECT_EQ(sendMessage(p, PBM_GETPOS, 0, 0), 10);
  destroyWindow(p);
}

}  // namespace
}  // namespace zet::os::test
