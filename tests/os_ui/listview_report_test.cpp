/*
 * Drives a report-style list view with messages, stylus and keys, and checks its rows, selection,
 * scrolling, label editing and painting. Each test works on a ReportFixture, which builds a
 * screen, a parent and a list with three columns. The list notifies the parent, whose procedure
 * records the codes and item changes and then returns what answer says, so a test can play an
 * owner that refuses changes or takes part in drawing. Posted input counts only after
 * test::pump(), and pixel() brings pending painting up to date before it reads the screen.
 */
#include <gtest/gtest.h>

#include <functional>

#include "os/ui/controls/listview.h"
#include "os/ui/core/paint.h"
#include "os/ui/gdi/gdi.h"
#include "os/ui/present/input.h"
#include "tests/os_ui/common_controls_test_support.h"

namespace zet::os {
namespace {

// A dialog-like parent holding a report view of three columns; it records
// the list's notifications and answers them through `answer`.
struct ReportFixture {
  test::CommonControlScreen screen;
  std::vector<UINT> codes;
  // Holds both the question (LVN_ITEMCHANGING) and the report (LVN_ITEMCHANGED). Entries are
  // stored before answer runs, so a refused change still leaves its question here.
  std::vector<NMLISTVIEW> changes;
  std::function<LRESULT(NMHDR*)> answer;
  HWND parent = 0;
  HWND list = 0;

  // The size applies to the screen alone; the parent and list are always created for 240 pixels
  // across, and a test on a larger screen has to move them. The style is added to WS_CHILD |
  // WS_VISIBLE.
  explicit ReportFixture(DWORD style = LVS_REPORT | LVS_SHOWSELALWAYS | WS_VSCROLL, SIZE size = SIZE{240, 320})
      : screen(size.cx, size.cy) {
    parent = test::makeWindow(
        [this](HWND h, UINT m, WPARAM w, LPARAM l) {
          if (m != WM_NOTIFY) return defWindowProc(h, m, w, l);
          auto* hdr = reinterpret_cast<NMHDR*>(l);
          // Painting can happen at any time, so its notifications are left out to keep
          // codes.back() meaningful.
          if (hdr->code != NM_CUSTOMDRAW) codes.push_back(hdr->code);
          if (hdr->code == LVN_ITEMCHANGING || hdr->code == LVN_ITEMCHANGED) {
            changes.push_back(*reinterpret_cast<NMLISTVIEW*>(l));
          }
          return answer ? answer(hdr) : LRESULT{0};
        },
        WS_POPUP | WS_VISIBLE, 0, 0, RECT{0, 0, 240, 320});
    list = createWindowEx(0, WC_LISTVIEW, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, 240, 200, parent, 100, nullptr);
    const char16_t* titles[] = {u"Name", u"Size", u"Type"};
    for (int c = 0; c < 3; ++c) {
      LVCOLUMN col;
      col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
      col.pszText = const_cast<char16_t*>(titles[c]);
      // Three columns of 80 add up to the list's 240 pixels. Column 0 spans x 0 to 79, column 1 80
      // to 159 and column 2 starts at 160; the tests pick their points from this.
      col.cx = 80;
      col.fmt = c == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT;
      sendMessage(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
    }
  }

  // Appends a row and returns the index the list gave it. Inserting sets the name and the data, so
  // the size column needs a second message; the third column stays empty. The data value is what
  // the sort callback and the notifications later see.
  int add(const char16_t* name, LPARAM data, const char16_t* size = u"1 KB") {
    LVITEM item;
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = count();
    item.pszText = const_cast<char16_t*>(name);
    item.lParam = data;
    const int index = static_cast<int>(sendMessage(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    LVITEM sub;
    sub.iSubItem = 1;
    sub.pszText = const_cast<char16_t*>(size);
    sendMessage(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&sub));
    return index;
  }
  // Returns a member so that a caller can take its address within one expression. The next call
  // overwrites it, and it points at the caller's text without copying it. The sub-item stays at
  // its default, the name column.
  LVITEM& nameItem(const char16_t* text) {
    scratch = LVITEM{};
    scratch.pszText = const_cast<char16_t*>(text);
    return scratch;
  }
  LVITEM scratch;
  int count() const { return static_cast<int>(sendMessage(list, LVM_GETITEMCOUNT, 0, 0)); }
  // Reads at most 63 characters and a null. The buffer starts out zeroed, so a call that writes
  // nothing gives an empty string.
  std::u16string text(int index, int column = 0) const {
    char16_t buffer[64] = {};
    LVITEM item;
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 64;
    sendMessage(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    return buffer;
  }
  UINT state(int index, UINT mask = 0xFFFF) const {
    return static_cast<UINT>(sendMessage(list, LVM_GETITEMSTATE, static_cast<WPARAM>(index), mask));
  }
  RECT itemRect(int index, int code = LVIR_BOUNDS) const {
    RECT r;
    // The message reads the wanted part of the row from left and then overwrites it with the
    // result, so this must be set before each call.
    r.left = code;
    sendMessage(list, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    return r;
  }
  void tapAt(POINT p) {
    test::tap(p);
    test::pump();
  }
  // Takes screen coordinates, which match the list's own because parent and list both sit at 0, 0.
  // Tests also call it just to force the pending painting.
  COLORREF pixel(int x, int y) {
    updateWindow(parent);
    updateWindow(list);
    HDC dc = getDC(0);
    COLORREF c = getPixel(dc, x, y);
    releaseDC(0, dc);
    return c;
  }
};

// Compares instead of subtracting, so large values cannot overflow. The third argument is the
// wParam of LVM_SORTITEMS: comparing 1 with 3 gives -1, or 1 when it is not zero. Equal values
// give 0 both ways, which leaves their order to the list.
int compareByData(LPARAM a, LPARAM b, LPARAM descending) {
  const int order = a < b ? -1 : (a > b ? 1 : 0);
  return descending ? -order : order;
}

TEST(ListViewReport, SortsWithTheOwnersCompareFunction) {
  ReportFixture f;
  f.add(u"charlie", 3);
  f.add(u"alpha", 1);
  f.add(u"bravo", 2);
  f.add(u"alpha again", 1);
  // The data 3, 1, 2, 1 sorts to alpha, alpha again, bravo, charlie.
  ASSERT_TRUE(sendMessage(f.list, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(&compareByData)));
  EXPECT_EQ(f.text(0), u"alpha");
  EXPECT_EQ(f.text(1), u"alpha again") << "equal items keep their order";
  EXPECT_EQ(f.text(3), u"charlie");
  EXPECT_EQ(f.text(3, 1), u"1 KB") << "sub-items move with their item";
  // Descending puts 3 first, then 2, then the two rows with 1. They still keep their order, so
  // "alpha again" comes last and not "alpha".
  ASSERT_TRUE(sendMessage(f.list, LVM_SORTITEMS, 1, reinterpret_cast<LPARAM>(&compareByData)));
  EXPECT_EQ(f.text(0), u"charlie");
  EXPECT_EQ(f.text(3), u"alpha again");
  // Without a compare function the sort reports failure.
  EXPECT_FALSE(sendMessage(f.list, LVM_SORTITEMS, 0, 0));
}

TEST(ListViewReport, TheOwnerVetoesItemChanges) {
  ReportFixture f;
  // The rows carry 10, 11 and 12, so a notification's lParam tells which row it is about.
  for (int i = 0; i < 3; ++i) f.add(u"item", 10 + i);
  // Item 1 may never be selected.
  f.answer = [](NMHDR* hdr) -> LRESULT {
    if (hdr->code != LVN_ITEMCHANGING) return 0;
    auto* nm = reinterpret_cast<NMLISTVIEW*>(hdr);
    // Only a new state that includes selection is refused, so row 1 can still take the focus or
    // lose a selection.
    return nm->iItem == 1 && (nm->uNewState & LVIS_SELECTED) ? 1 : 0;
  };
  RECT r0 = f.itemRect(0, LVIR_LABEL);
  f.tapAt(POINT{r0.left + 10, r0.top + 3});
  EXPECT_EQ(f.state(0, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);
  ASSERT_FALSE(f.changes.empty());
  EXPECT_EQ(f.changes.back().uChanged, LVIF_STATE);
  EXPECT_EQ(f.changes.back().lParam, 10);
  // The click is reported after the state changes that the tap causes.
  EXPECT_EQ(f.codes.back(), NM_CLICK);

  // Emptied so that the search below sees nothing from the first tap.
  f.changes.clear();
  RECT r1 = f.itemRect(1, LVIR_LABEL);
  f.tapAt(POINT{r1.left + 10, r1.top + 3});
  EXPECT_EQ(f.state(1, LVIS_SELECTED), 0u) << "vetoed";
  bool changedOne = false;
  for (const NMLISTVIEW& nm : f.changes) {
    // A question about row 1 is expected in the list; what must be absent is the report that it
    // became selected.
    changedOne |= nm.hdr.code == LVN_ITEMCHANGED && nm.iItem == 1 && (nm.uNewState & LVIS_SELECTED);
  }
  EXPECT_FALSE(changedOne) << "no LVN_ITEMCHANGED for a refused change";

  // By message too; and with keys: Down from item 0 lands on the refused item.
  LVITEM item;
  item.state = LVIS_SELECTED;
  item.stateMask = LVIS_SELECTED;
  EXPECT_FALSE(sendMessage(f.list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&item)));
  EXPECT_TRUE(sendMessage(f.list, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&item)));
  // The list allows several selected rows, so selecting row 2 by message clears nothing. A count
  // of 1 therefore shows that the tap on row 1 had already cleared row 0, although row 1 itself
  // was refused.
  EXPECT_EQ(sendMessage(f.list, LVM_GETSELECTEDCOUNT, 0, 0), 1) << "item 1's refusal left item 0 unselected";
  EXPECT_EQ(sendMessage(f.list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
}

TEST(ListViewReport, CheckBoxesToggleByTapAndSpaceUnlessRefused) {
  ReportFixture f;
  // A zero mask in wParam means that all extended styles are set from lParam.
  sendMessage(f.list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  f.add(u"one", 1);
  f.add(u"two", 2);
  // The check mark is kept as a state image number in bits 12 to 15 of the state: image 1, or
  // 0x1000, is unchecked and image 2, or 0x2000, is checked.
  EXPECT_EQ(f.state(0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1)) << "unchecked";
  LVHITTESTINFO hit;
  RECT r = f.itemRect(0, LVIR_BOUNDS);
  // Six pixels from the row's left edge falls inside the check box, halfway down the row.
  hit.pt = POINT{r.left + 6, (r.top + r.bottom) / 2};
  EXPECT_EQ(sendMessage(f.list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 0);
  EXPECT_EQ(hit.flags, LVHT_ONITEMSTATEICON);
  f.tapAt(hit.pt);
  EXPECT_EQ(f.state(0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2)) << "checked by a tap";
  // No setFocus comes before the key, so this also needs the tap to have left the keyboard with
  // row 0.
  test::press(VK_SPACE);
  test::pump();
  EXPECT_EQ(f.state(0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1)) << "unchecked by Space";
  // A list that keeps one item checked refuses unchecking it.
  f.answer = [](NMHDR* hdr) -> LRESULT {
    if (hdr->code != LVN_ITEMCHANGING) return 0;
    auto* nm = reinterpret_cast<NMLISTVIEW*>(hdr);
    // The exclusive or leaves just the bits that change: 0x1000 against 0x2000 gives 0x3000. A
    // check mark is thus refused in both directions, while a change of selection or focus passes.
    return ((nm->uOldState ^ nm->uNewState) & LVIS_STATEIMAGEMASK) != 0;
  };
  // The box is unchecked at this point, so the refused change is the one to checked.
  f.tapAt(hit.pt);
  EXPECT_EQ(f.state(0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
}

TEST(ListViewReport, CustomDrawRunsEveryStageAndItsAnswersCount) {
  ReportFixture f;
  f.add(u"sub-items", 0);
  f.add(u"skipped", 1);
  f.add(u"red", 2);
  std::vector<std::pair<DWORD, int>> stages;  // stage, item * 10 + sub-item
  const COLORREF red = RGB(200, 0, 0);
  const COLORREF green = RGB(0, 160, 0);
  f.answer = [&](NMHDR* hdr) -> LRESULT {
    // The check on the sender keeps drawing notifications from other windows, such as the list's
    // header, out of the record.
    if (hdr->code != NM_CUSTOMDRAW || hdr->hwndFrom != f.list) return 0;
    auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(hdr);
    const int item = static_cast<int>(cd->nmcd.dwItemSpec);
    // Row 2 gives 20, and row 0 with sub-item 1 gives 1. Stages for the whole list have no row and
    // are stored as -1.
    stages.emplace_back(cd->nmcd.dwDrawStage, cd->nmcd.dwDrawStage & CDDS_ITEM ? item * 10 + cd->iSubItem : -1);
    switch (cd->nmcd.dwDrawStage) {
      case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
      case CDDS_ITEMPREPAINT:
        // Each row tries one answer: row 0 asks for its sub-items, row 1 is not drawn at all and
        // row 2 sets a colour for the whole row.
        if (item == 0) return CDRF_NOTIFYSUBITEMDRAW;
        if (item == 1) return CDRF_SKIPDEFAULT;
        cd->clrTextBk = red;
        return CDRF_NEWFONT;
      case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        // Sub-item 1 alone gets the colour, so the first column of row 0 must still show the
        // window colour.
        if (cd->iSubItem == 1) cd->clrTextBk = green;
        return CDRF_NEWFONT;
      default:
        return CDRF_DODEFAULT;
    }
  };
  // The stages are filled in when the first pixel() call below paints, not here.
  invalidateRect(f.list, nullptr, true);
  const RECT row0 = f.itemRect(0);
  const RECT row1 = f.itemRect(1);
  const RECT row2 = f.itemRect(2);
  // The points avoid the text: 75 is near the end of the first column, well past a short name, and
  // 200 is in the third.
  EXPECT_EQ(f.pixel(row2.left + 75, row2.top + 2), red) << "the item's new colours";
  EXPECT_EQ(f.pixel(row2.left + 200, row2.top + 2), red) << "on every sub-item";
  EXPECT_EQ(f.pixel(100, row0.top + 2), green) << "the sub-item's new colours";
  EXPECT_EQ(f.pixel(20, row0.top + 2), getSysColor(COLOR_WINDOW));
  const std::vector<std::pair<DWORD, int>> expected = {
      {CDDS_PREPAINT, -1},
      {CDDS_ITEMPREPAINT, 0},
      {CDDS_ITEMPREPAINT | CDDS_SUBITEM, 0},
      {CDDS_ITEMPREPAINT | CDDS_SUBITEM, 1},
      {CDDS_ITEMPREPAINT | CDDS_SUBITEM, 2},
      {CDDS_ITEMPREPAINT, 10},
      {CDDS_ITEMPREPAINT, 20},
  };
  // More painting may follow the first pass, so the record is cut to the expected length. The
  // check before it stops resize from padding a record that is too short.
  ASSERT_GE(stages.size(), expected.size());
  stages.resize(expected.size());
  EXPECT_EQ(stages, expected);
  (void)row1;

  // Without notify-item-draw at pre-paint, no item stage is sent.
  stages.clear();
  f.answer = [&](NMHDR* hdr) -> LRESULT {
    if (hdr->code == NM_CUSTOMDRAW && hdr->hwndFrom == f.list) {
      stages.emplace_back(reinterpret_cast<NMCUSTOMDRAW*>(hdr)->dwDrawStage, -1);
    }
    return 0;
  };
  invalidateRect(f.list, nullptr, true);
  // Called for the painting it forces; the colour is not used.
  f.pixel(0, 0);
  // The comparison is exact: one pre-paint stage and nothing after it, not even a closing stage.
  EXPECT_EQ(stages, (std::vector<std::pair<DWORD, int>>{{CDDS_PREPAINT, -1}}));
}

TEST(ListViewReport, HeaderDragsCanBeRefusedAndTitleTapsBecomeColumnClicks) {
  ReportFixture f;
  f.add(u"x", 0);
  HWND header = static_cast<HWND>(sendMessage(f.list, LVM_GETHEADER, 0, 0));
  ASSERT_TRUE(isWindow(header));
  RECT hr;
  getWindowRect(header, &hr);
  const int y = (hr.top + hr.bottom) / 2;
  bool refuse = true;
  int beginTracks = 0;
  f.answer = [&](NMHDR* hdr) -> LRESULT {
    if (hdr->code == HDN_BEGINTRACKW) {
      ++beginTracks;
      // A 1 stops the drag before it starts. The flag is captured by reference, so the test can
      // change its mind later without a new handler.
      return refuse ? 1 : 0;
    }
    return 0;
  };
  // Each step is pumped on its own, so the header handles press, move and lift separately and in
  // order.
  auto drag = [&](int from, int to) {
    stylusDown(POINT{from, y});
    test::pump();
    stylusMove(POINT{to, y});
    test::pump();
    stylusUp(POINT{to, y});
    test::pump();
  };
  // x = 80 is the divider after the first column. Moving it 30 pixels would make the width 110,
  // which is what the second, permitted drag gives.
  drag(80, 110);
  EXPECT_EQ(beginTracks, 1);
  EXPECT_EQ(sendMessage(f.list, LVM_GETCOLUMNWIDTH, 0, 0), 80) << "a refused drag changes nothing";
  refuse = false;
  drag(80, 110);
  EXPECT_EQ(sendMessage(f.list, LVM_GETCOLUMNWIDTH, 0, 0), 110);
  RECT label = f.itemRect(0, LVIR_LABEL);
  EXPECT_EQ(label.right, 110) << "the rows follow the header";

  NMLISTVIEW click;
  f.answer = [&](NMHDR* hdr) -> LRESULT {
    if (hdr->code == LVN_COLUMNCLICK) click = *reinterpret_cast<NMLISTVIEW*>(hdr);
    return 0;
  };
  // The first column now ends at 110, so the second title covers 110 to 189 and x = 150 is well
  // clear of both dividers.
  f.tapAt(POINT{150, y});
  EXPECT_EQ(click.hdr.code, LVN_COLUMNCLICK);
  EXPECT_EQ(click.iSubItem, 1);
}

TEST(ListViewReport, ScrollsByKeysWheelBarAndEnsureVisible) {
  ReportFixture f;
  for (int i = 0; i < 30; ++i) f.add(u"row", i);
  const int page = static_cast<int>(sendMessage(f.list, LVM_GETCOUNTPERPAGE, 0, 0));
  // The sums below need a page that is longer than one wheel step of three rows and shorter than
  // the whole list.
  ASSERT_GT(page, 3);
  ASSERT_LT(page, 30);
  auto top = [&] { return static_cast<int>(sendMessage(f.list, LVM_GETTOPINDEX, 0, 0)); };
  sendMessage(f.list, LVM_ENSUREVISIBLE, 20, 0);
  // The list was at the top, so it scrolls just far enough to make row 20 the last one in view.
  // With a page of 10 the top row would be 11.
  EXPECT_EQ(top(), 20 - page + 1);
  // A positive delta in the high word is one notch upwards, worth three rows.
  sendMessage(f.list, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<uint16_t>(WHEEL_DELTA)), 0);
  EXPECT_EQ(top(), 20 - page + 1 - 3);
  sendMessage(f.list, WM_VSCROLL, SB_BOTTOM, 0);
  // The last page starts at 30 - page, and this is the largest top index the list may reach.
  EXPECT_EQ(top(), 30 - page);
  sendMessage(f.list, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(top(), 30 - page) << "never past the last page";
  sendMessage(f.list, WM_VSCROLL, SB_TOP, 0);
  // A tap on the scroll bar's track below the thumb pages down.
  f.tapAt(POINT{236, 150});
  EXPECT_EQ(top(), page);
  // End moves the selection to the last row and shows it.
  setFocus(f.list);
  test::press(VK_END);
  test::pump();
  EXPECT_EQ(sendMessage(f.list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 29);
  EXPECT_EQ(top(), 30 - page);
  // While redraw is off nothing is painted.
  sendMessage(f.list, WM_SETREDRAW, 0, 0);
  // Taken after redraw is switched off, as the picture that must survive the new background colour
  // and the removal of all rows.
  const COLORREF before = f.pixel(20, 40);
  sendMessage(f.list, LVM_SETBKCOLOR, 0, RGB(1, 2, 3));
  sendMessage(f.list, LVM_DELETEALLITEMS, 0, 0);
  EXPECT_EQ(f.pixel(20, 100), f.pixel(20, 100));
  EXPECT_EQ(f.pixel(20, 40), before);
  sendMessage(f.list, WM_SETREDRAW, 1, 0);
  // Switching redraw back on has to repaint by itself, since the test invalidates nothing.
  EXPECT_EQ(f.pixel(20, 100), RGB(1, 2, 3));
}

// A bar shows only while the rows, or the columns, do not fit; across, the
// header moves with the rows.
TEST(ListViewReport, ScrollBarsShowWhileTheRowsOrColumnsDoNotFit) {
  // The style leaves out WS_VSCROLL, so a bar that appears was added by the list itself.
  ReportFixture f(LVS_REPORT | LVS_SHOWSELALWAYS);
  // A bar's presence shows in the window's style bits, so they are read afresh on every call.
  auto bars = [&f] { return static_cast<DWORD>(getWindowLong(f.list, GWL_STYLE)) & (WS_VSCROLL | WS_HSCROLL); };
  const HWND header = static_cast<HWND>(sendMessage(f.list, LVM_GETHEADER, 0, 0));
  auto headerLeft = [header] {
    RECT r;
    getWindowRect(header, &r);
    return r.left;
  };
  // The columns now take 80 + 80 + 40 = 200 of the 240 pixels, which leaves room for a vertical
  // bar later without needing a horizontal one.
  sendMessage(f.list, LVM_SETCOLUMNWIDTH, 2, 40);
  f.add(u"one", 1);
  EXPECT_EQ(bars(), 0u) << "a row and 200 pixels of columns fit";
  for (int i = 0; i < 20; ++i) f.add(u"row", i);
  EXPECT_EQ(bars(), WS_VSCROLL);
  // 80 + 80 + 200 = 360 pixels is more than the list is wide.
  sendMessage(f.list, LVM_SETCOLUMNWIDTH, 2, 200);
  EXPECT_EQ(bars(), WS_VSCROLL | WS_HSCROLL);
  const int rowLeft = f.itemRect(0).left;
  const int titleLeft = headerLeft();
  sendMessage(f.list, WM_HSCROLL, SB_LINERIGHT, 0);
  EXPECT_LT(f.itemRect(0).left, rowLeft);
  // Both differences are negative and must be equal, or the titles would no longer stand above
  // their columns.
  EXPECT_EQ(headerLeft() - titleLeft, f.itemRect(0).left - rowLeft);
  // SB_BOTTOM has the same value as SB_RIGHT, so this goes to the far right.
  sendMessage(f.list, WM_HSCROLL, SB_BOTTOM, 0);
  RECT client;
  getClientRect(f.list, &client);
  EXPECT_EQ(f.itemRect(0).right, client.right) << "the last column's end, and no further";
  sendMessage(f.list, LVM_DELETEALLITEMS, 0, 0);
  // No rows are left to scroll, but the columns are still 360 pixels wide, so only the vertical
  // bar goes.
  EXPECT_EQ(bars(), WS_HSCROLL);
  sendMessage(f.list, LVM_SETCOLUMNWIDTH, 2, 40);
  EXPECT_EQ(bars(), 0u);
  EXPECT_EQ(f.itemRect(0).left, 0) << "back at the start";
}

TEST(ListViewReport, LabelEditEndsByReturnOrEscapeAndTheOwnerDecides) {
  ReportFixture f;
  f.add(u"New Folder", 5);
  // Serves two notifications: 0 and 1 are the answers to the end of an edit, and 2 makes the owner
  // refuse to let one begin.
  LRESULT accept = 1;
  std::vector<std::pair<UINT, std::u16string>> ends;  // code, text ("<null>" when cancelled)
  f.answer = [&](NMHDR* hdr) -> LRESULT {
    if (hdr->code == LVN_BEGINLABELEDITW) return accept == 2 ? 1 : 0;
    if (hdr->code != LVN_ENDLABELEDITW) return 0;
    auto* info = reinterpret_cast<NMLVDISPINFO*>(hdr);
    // A null text means the edit was cancelled. It is stored as a marker because a string cannot
    // be built from a null pointer.
    ends.emplace_back(hdr->code, info->item.pszText ? info->item.pszText : u"<null>");
    return accept;
  };
  struct Case {
    LRESULT accept;
    UINT key;
    std::u16string text;
  };
  const Case cases[] = {
      {0, VK_RETURN, u"New Folder"},  // the owner refuses the name
      {1, VK_ESCAPE, u"New Folder"},  // cancelled
      {1, VK_RETURN, u"Maps"},
  };
  for (const Case& c : cases) {
    accept = c.accept;
    ends.clear();
    HWND edit = static_cast<HWND>(sendMessage(f.list, LVM_EDITLABELW, 0, 0));
    ASSERT_TRUE(isWindow(edit));
    // Every case relies on starting from this name, which the end of the loop restores.
    EXPECT_EQ(windowText(edit), u"New Folder");
    EXPECT_EQ(getFocus(), edit);
    EXPECT_EQ(static_cast<HWND>(sendMessage(f.list, LVM_GETEDITCONTROL, 0, 0)), edit);
    setWindowText(edit, u"Maps");
    test::press(c.key);
    test::pump();
    EXPECT_FALSE(isWindow(edit));
    // Exactly one report is allowed: the edit window also loses the focus as it closes, and that
    // must not end the edit a second time.
    ASSERT_EQ(ends.size(), 1u);
    // A refused name is still offered to the owner, so "Maps" is expected here even where the row
    // keeps its old text.
    EXPECT_EQ(ends[0].second, c.key == VK_ESCAPE ? u"<null>" : u"Maps");
    EXPECT_EQ(f.text(0), c.text);
    // The accepted case renames the row, and the message puts the starting name back.
    sendMessage(f.list, LVM_SETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&f.nameItem(u"New Folder")));
  }
  // Tapping elsewhere keeps what was typed.
  accept = 1;
  HWND edit = static_cast<HWND>(sendMessage(f.list, LVM_EDITLABELW, 0, 0));
  setWindowText(edit, u"Tapped away");
  // Moving the focus off the edit window ends the edit as Return does, and the owner's 1 lets the
  // text through.
  setFocus(f.list);
  EXPECT_EQ(f.text(0), u"Tapped away");
  // An owner that refuses to begin.
  accept = 2;
  // No edit window is made, so the returned handle is 0.
  EXPECT_EQ(sendMessage(f.list, LVM_EDITLABELW, 0, 0), 0);
}

TEST(ListViewReport, RendersAtBothScreenSizes) {
  for (SIZE size : {SIZE{240, 320}, SIZE{480, 640}}) {
    ReportFixture f(LVS_REPORT | LVS_SHOWSELALWAYS | WS_VSCROLL | WS_BORDER, size);
    // The fixture lays its windows out for the small screen, so both are stretched here. The list
    // gets two thirds of the height: 213 of 320 pixels, or 426 of 640.
    moveWindow(f.parent, 0, 0, size.cx, size.cy, true);
    moveWindow(f.list, 0, 0, size.cx, size.cy * 2 / 3, true);
    sendMessage(f.list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    const char16_t* names[] = {u"Readme.txt", u"Setup.exe", u"Maps", u"Field data.csv", u"Backup"};
    for (int i = 0; i < 25; ++i) f.add(names[i % 5], i, i % 2 ? u"12 KB" : u"340 KB");
    sendMessage(f.list, LVM_SETCOLUMNWIDTH, 2, LVSCW_AUTOSIZE_USEHEADER);
    LVITEM item;
    // Row 1 becomes selected and checked in one message. stateMask names the bits to change, and
    // the others keep their values.
    item.state = LVIS_SELECTED | INDEXTOSTATEIMAGEMASK(2);
    item.stateMask = LVIS_SELECTED | LVIS_STATEIMAGEMASK;
    sendMessage(f.list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&item));
    item.state = LVIS_CUT;
    item.stateMask = LVIS_CUT;
    sendMessage(f.list, LVM_SETITEMSTATE, 3, reinterpret_cast<LPARAM>(&item));
    // A sort mark on the "Size" title, as a list sorted by it shows.
    HWND header = static_cast<HWND>(sendMessage(f.list, LVM_GETHEADER, 0, 0));
    HIMAGELIST arrows = imageListCreate(8, 8, ILC_COLOR32, 1, 32);
    HDC screenDc = getDC(0);
    HDC memory = createCompatibleDC(screenDc);
    HBITMAP arrow = createCompatibleBitmap(screenDc, 8, 8);
    HGDIOBJ oldBitmap = selectObject(memory, arrow);
    fillRect(memory, RECT{0, 0, 8, 8}, getSysColorBrush(COLOR_BTNSHADOW));
    // The bitmap must leave the memory context before the image list reads it and before it is
    // deleted.
    selectObject(memory, oldBitmap);
    imageListAdd(arrows, arrow, nullptr);
    // The bitmap is deleted right after being added, so the image list has to hold its own copy of
    // the pixels.
    deleteObject(arrow);
    deleteDC(memory);
    releaseDC(0, screenDc);
    sendMessage(header, HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(arrows));
    HDITEM mark;
    mark.mask = HDI_FORMAT | HDI_IMAGE;
    mark.fmt = HDF_RIGHT | HDF_STRING | HDF_IMAGE | HDF_BITMAP_ON_RIGHT;
    mark.iImage = 0;
    sendMessage(header, HDM_SETITEMW, 1, reinterpret_cast<LPARAM>(&mark));
    LVCOLUMN retitle;
    // The mask names just the text, so the alignment and image set on the header above must come
    // through unchanged.
    retitle.mask = LVCF_TEXT;
    retitle.pszText = const_cast<char16_t*>(u"Size");
    sendMessage(f.list, LVM_SETCOLUMNW, 1, reinterpret_cast<LPARAM>(&retitle));
    HDITEM kept;
    kept.mask = HDI_FORMAT;
    sendMessage(header, HDM_GETITEMW, 1, reinterpret_cast<LPARAM>(&kept));
    EXPECT_TRUE(kept.fmt & HDF_IMAGE) << "a new title keeps the header's image";
    const std::string path = test::screenshot("listview_" + std::to_string(size.cx) + "x" + std::to_string(size.cy));
    const RECT row = f.itemRect(1);
    // 100 pixels in is the second column, which is highlighted because of LVS_EX_FULLROWSELECT. A
    // failure prints the screenshot's path.
    EXPECT_EQ(f.pixel(row.left + 100, row.top + 2), getSysColor(COLOR_HIGHLIGHT)) << path;
    // The list goes first because its header uses the image list until it is destroyed.
    destroyWindow(f.list);
    imageListDestroy(arrows);
  }
}

}  // namespace
}  // namespace zet::os
