/*
 * Drives a check-box tree view with messages, taps and keys, and checks its state, its
 * notifications and its pixels. Each test builds a TreeFixture, whose parent window passes
 * WM_NOTIFY to a replaceable callback and gives the callback's result back to the control. Through
 * that callback a test can watch an action, refuse it or change the colours of an item. Outcomes
 * are then read back with further tree messages or from the screen.
 */
#include <gtest/gtest.h>

#include <functional>

#include "os/ui/controls/treeview.h"
#include "os/ui/core/paint.h"
#include "os/ui/gdi/gdi.h"
#include "tests/os_ui/common_controls_test_support.h"

namespace zet::os {
namespace {

// Four state images as the toolkit's check-box trees have them: blank,
// checked, unchecked, mixed.
HIMAGELIST makeStateImages(int size) {
  // The four images are drawn side by side in one bitmap, size * 4 wide, and added in a single
  // call. The caller owns the returned list and must destroy it.
  HIMAGELIST list = imageListCreate(size, size, ILC_COLOR32, 4, 32);
  HDC screen = getDC(0);
  HDC dc = createCompatibleDC(screen);
  HBITMAP bitmap = createCompatibleBitmap(screen, size * 4, size);
  HGDIOBJ old = selectObject(dc, bitmap);
  const COLORREF colours[] = {RGB(255, 255, 255), RGB(0, 128, 0), RGB(128, 128, 128), RGB(0, 0, 200)};
  for (int i = 0; i < 4; ++i) {
    HBRUSH brush = createSolidBrush(colours[i]);
    // Each square is inset by one pixel on all sides: with size 12, image 1 covers x from 13 to 22
    // in the strip.
    fillRect(dc, RECT{i * size + 1, 1, (i + 1) * size - 1, size - 1}, brush);
    deleteObject(brush);
  }
  // GDI expects a bitmap to be out of every device context before it goes to an image list or is
  // deleted, so the old object is put back first.
  selectObject(dc, old);
  imageListAdd(list, bitmap, nullptr);
  deleteObject(bitmap);
  deleteDC(dc);
  releaseDC(0, screen);
  return list;
}

// A parent window with a tree of four items: Program files holding Help and Samples, and Maps
// beside it at the root. The screen member is declared first, so it exists before the windows are
// made and outlives the destructor's body.
struct TreeFixture {
  test::CommonControlScreen screen;
  HWND parent = 0;
  HWND tree = 0;
  HIMAGELIST states = nullptr;
  std::vector<UINT> codes;
  // While this is empty, notifications are answered with 0, which lets the control carry on as
  // usual. Its result goes straight back to the control, so returning 1 from a notification that
  // asks permission refuses the action.
  std::function<LRESULT(NMHDR*)> answer;
  HTREEITEM program = nullptr;
  HTREEITEM help = nullptr;
  HTREEITEM samples = nullptr;
  HTREEITEM maps = nullptr;

  explicit TreeFixture(SIZE size = SIZE{240, 320}) : screen(size.cx, size.cy) {
    parent = test::makeWindow(
        [this](HWND h, UINT m, WPARAM w, LPARAM l) {
          if (m != WM_NOTIFY) return defWindowProc(h, m, w, l);
          auto* hdr = reinterpret_cast<NMHDR*>(l);
          if (hdr->code != NM_CUSTOMDRAW) codes.push_back(hdr->code);
          return answer ? answer(hdr) : LRESULT{0};
        },
        WS_POPUP | WS_VISIBLE, 0, 0, RECT{0, 0, size.cx, size.cy});
    tree = createWindowEx(0, WC_TREEVIEW, u"",
                          WS_CHILD | WS_VISIBLE | WS_VSCROLL | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_CHECKBOXES |
                              TVS_SHOWSELALWAYS,
                          0, 0, size.cx, size.cy / 2, parent, 7, nullptr);
    // The icons grow with the screen: a width of 240 gives 12 pixels and 480 gives 24.
    states = makeStateImages(size.cx / 20);
    sendMessage(tree, TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(states));
    // The numbers 1 to 4 are stored as item data, and tests recognise items by them in
    // notifications. Nothing is expanded here, so only the two root items show at first.
    program = add(u"Program files", nullptr, 1);
    help = add(u"Help", program, 2);
    samples = add(u"Samples", program, 3);
    maps = add(u"Maps", nullptr, 4);
  }
  ~TreeFixture() {
    // The tree goes with its parent, and only then is the image list destroyed, so no living
    // window refers to a dead list.
    destroyWindow(parent);
    imageListDestroy(states);
  }
  // A null parent means the root. The mask names only text and data, so the state image is left
  // for the control to choose, which the first test depends on.
  HTREEITEM add(const char16_t* text, HTREEITEM under, LPARAM data, HTREEITEM after = TVI_LAST) {
    TVINSERTSTRUCT ins;
    ins.hParent = under ? under : TVI_ROOT;
    ins.hInsertAfter = after;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM;
    ins.item.pszText = const_cast<char16_t*>(text);
    ins.item.lParam = data;
    return reinterpret_cast<HTREEITEM>(sendMessage(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
  }
  UINT stateImage(HTREEITEM item) const {
    // The state image index sits in bits 12 to 15 of the item state, so a state of 0x2000 gives 2.
    return static_cast<UINT>(sendMessage(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_STATEIMAGEMASK)) >> 12;
  }
  // Gives an all-zero RECT when the item is not shown. Tests look at bottom for this, because the
  // first row may well have a top of 0 but its bottom is always larger.
  RECT rect(HTREEITEM item, bool textOnly = false) const {
    RECT r{};
    // TVM_GETITEMRECT expects the item handle at the start of the RECT that it will fill. The
    // handle is copied byte by byte because it may be wider than the left field and run on into
    // top.
    std::copy_n(reinterpret_cast<const uint8_t*>(&item), sizeof(item), reinterpret_cast<uint8_t*>(&r));
    if (!sendMessage(tree, TVM_GETITEMRECT, textOnly ? 1 : 0, reinterpret_cast<LPARAM>(&r))) return RECT{};
    return r;
  }
  HTREEITEM next(HTREEITEM item, UINT relation) const {
    return reinterpret_cast<HTREEITEM>(sendMessage(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
  }
  POINT stateIconOf(HTREEITEM item) const {
    RECT label = rect(item, true);
    int cx = 0;
    int cy = 0;
    imageListGetIconSize(states, &cx, &cy);
    // The state icon stands directly left of the label, so its centre is half an icon width before
    // label.left: 6 pixels for a 12-pixel icon.
    return POINT{label.left - cx / 2, (label.top + label.bottom) / 2};
  }
  void tapAt(POINT p) {
    test::tap(p);
    // Handles whatever the tap left in the queue, so the caller can check results at once.
    test::pump();
  }
};

// Each step is reported first and carried out afterwards, which the callback proves by reading the
// item's state during the notification. Maps goes from 1 to 2 by a tap, then from 2 to 3 and from
// 3 back to 1 by Space. Image 0 is the blank one and is not part of the cycle.
TEST(TreeViewCheckBoxes, StateIconTapAndSpaceStepTheStateAfterTellingTheOwner) {
  TreeFixture f;
  EXPECT_EQ(f.stateImage(f.maps), 1u) << "check-box trees start items at state image 1";
  // What the toolkit does on NM_CLICK: a hit test at the tap, and the state it sees then.
  POINT tapPoint = f.stateIconOf(f.maps);
  TVHITTESTINFO hitSeen;
  UINT stateDuringClick = 0;
  std::vector<uint16_t> keys;
  f.answer = [&](NMHDR* hdr) -> LRESULT {
    if (hdr->code == NM_CLICK) {
      hitSeen.pt = tapPoint;
      sendMessage(f.tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hitSeen));
      stateDuringClick = f.stateImage(f.maps);
    }
    if (hdr->code == TVN_KEYDOWN) {
      keys.push_back(reinterpret_cast<NMTVKEYDOWN*>(hdr)->wVKey);
      stateDuringClick = f.stateImage(f.maps);
    }
    return 0;
  };
  f.tapAt(tapPoint);
  EXPECT_EQ(hitSeen.flags, TVHT_ONITEMSTATEICON);
  EXPECT_EQ(hitSeen.hItem, f.maps);
  EXPECT_EQ(stateDuringClick, 1u) << "the owner hears of the click before the state changes";
  EXPECT_EQ(f.stateImage(f.maps), 2u);
  EXPECT_EQ(f.next(nullptr, TVGN_CARET), nullptr) << "a tap on the check box does not select";

  // Space on the caret item steps on through the list and wraps to 1.
  RECT label = f.rect(f.maps, true);
  // Space acts on the caret item, so Maps has to be selected first. This tap lands just inside the
  // label and not on the icon, which selects the item and leaves its state at 2.
  f.tapAt(POINT{label.left + 4, label.top + 3});
  EXPECT_EQ(f.next(nullptr, TVGN_CARET), f.maps);
  test::press(VK_SPACE);
  test::pump();
  EXPECT_EQ(keys, std::vector<uint16_t>{VK_SPACE});
  // This value now comes from TVN_KEYDOWN, not from a click: the key too is reported while the
  // state is still 2.
  EXPECT_EQ(stateDuringClick, 2u);
  EXPECT_EQ(f.stateImage(f.maps), 3u);
  test::press(VK_SPACE);
  test::pump();
  EXPECT_EQ(f.stateImage(f.maps), 1u);

  // An owner that takes the click keeps the state as it is.
  f.answer = [](NMHDR* hdr) -> LRESULT { return hdr->code == NM_CLICK ? 1 : 0; };
  f.tapAt(tapPoint);
  EXPECT_EQ(f.stateImage(f.maps), 1u);
}

// Expanding and moving the caret each send a question first, where an answer of 1 refuses, and a
// report afterwards. The test refuses both, checks that nothing moved, and then lets the same
// actions through.
TEST(TreeViewCheckBoxes, ExpandAndSelectAskTheOwnerFirst) {
  TreeFixture f;
  EXPECT_EQ(f.rect(f.help).bottom, 0) << "children of a collapsed item are not shown";
  bool refuse = true;
  std::vector<NMTREEVIEW> seen;
  f.answer = [&](NMHDR* hdr) -> LRESULT {
    if (hdr->code == TVN_ITEMEXPANDINGW || hdr->code == TVN_ITEMEXPANDEDW || hdr->code == TVN_SELCHANGINGW ||
        hdr->code == TVN_SELCHANGEDW) {
      // The notification is copied because the test reads it long after the call has returned.
      seen.push_back(*reinterpret_cast<NMTREEVIEW*>(hdr));
      if (hdr->code == TVN_ITEMEXPANDINGW || hdr->code == TVN_SELCHANGINGW) return refuse ? 1 : 0;
    }
    return 0;
  };
  EXPECT_FALSE(sendMessage(f.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(f.program)));
  EXPECT_FALSE(sendMessage(f.tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(f.maps)));
  EXPECT_EQ(f.next(nullptr, TVGN_CARET), nullptr);
  refuse = false;
  // Drops the refused attempts, so that seen[0] is the first notification caused by the tap below.
  seen.clear();
  // The button expands; then Down walks into the children.
  RECT row = f.rect(f.program);
  RECT label = f.rect(f.program, true);
  int cx = 0;
  int cy = 0;
  imageListGetIconSize(f.states, &cx, &cy);
  const int indent = static_cast<int>(sendMessage(f.tree, TVM_GETINDENT, 0, 0));
  // Going left from the label, a row has the state icon and then the button in a column one indent
  // wide. The button's centre is therefore an icon width plus half an indent before the label;
  // with an icon of 12 and an indent of 16 that would be 20 pixels.
  f.tapAt(POINT{label.left - cx - indent / 2, (row.top + row.bottom) / 2});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].hdr.code, TVN_ITEMEXPANDINGW);
  EXPECT_EQ(seen[0].action, TVE_EXPAND);
  EXPECT_EQ(seen[0].itemNew.lParam, 1);
  EXPECT_EQ(seen[1].hdr.code, TVN_ITEMEXPANDEDW);
  EXPECT_NE(f.rect(f.help).bottom, 0);
  // The tap puts the caret on Program files, so Down moves to its first child, and the last report
  // names Program files as the old item.
  f.tapAt(POINT{label.left + 4, label.top + 3});
  test::press(VK_DOWN);
  test::pump();
  EXPECT_EQ(f.next(nullptr, TVGN_CARET), f.help);
  EXPECT_EQ(seen.back().hdr.code, TVN_SELCHANGEDW);
  EXPECT_EQ(seen.back().action, TVC_BYKEYBOARD);
  EXPECT_EQ(seen.back().itemOld.hItem, f.program);
  // Collapsing moves the caret up to the collapsed item.
  sendMessage(f.tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(f.program));
  EXPECT_EQ(f.next(nullptr, TVGN_CARET), f.program);

  // Relations.
  EXPECT_EQ(f.next(nullptr, TVGN_ROOT), f.program);
  EXPECT_EQ(f.next(f.program, TVGN_CHILD), f.help);
  EXPECT_EQ(f.next(f.help, TVGN_NEXT), f.samples);
  EXPECT_EQ(f.next(f.samples, TVGN_PREVIOUS), f.help);
  EXPECT_EQ(f.next(f.samples, TVGN_PARENT), f.program);
  // Program files is collapsed again, so the next visible item is Maps, although Help follows it
  // in the tree.
  EXPECT_EQ(f.next(f.program, TVGN_NEXTVISIBLE), f.maps);
  EXPECT_EQ(f.next(f.samples, TVGN_NEXT), nullptr);

  // Ensure visible opens the branch.
  EXPECT_TRUE(sendMessage(f.tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(f.samples)));
  EXPECT_NE(f.rect(f.samples).bottom, 0);
}

TEST(TreeViewCheckBoxes, SortsDeletesAndScrolls) {
  TreeFixture f;
  // TVI_FIRST puts zulu ahead of Help and Samples, an order that the sort has to turn into Help,
  // Samples, zulu.
  HTREEITEM zulu = f.add(u"zulu", f.program, 5, TVI_FIRST);
  EXPECT_EQ(f.next(f.program, TVGN_CHILD), zulu);
  EXPECT_TRUE(sendMessage(f.tree, TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(f.program)));
  EXPECT_EQ(f.next(f.program, TVGN_CHILD), f.help);
  EXPECT_EQ(f.next(f.samples, TVGN_NEXT), zulu);
  EXPECT_EQ(f.next(f.maps, TVGN_PREVIOUS), f.program) << "root items were not asked to be sorted";
  TVSORTCB byData;
  byData.hParent = TVI_ROOT;
  // Sorts by falling item data: a negative result puts a first, so Maps with 4 comes before
  // Program files with 1.
  byData.lpfnCompare = [](LPARAM a, LPARAM b, LPARAM) { return a > b ? -1 : (a < b ? 1 : 0); };
  EXPECT_TRUE(sendMessage(f.tree, TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&byData)));
  EXPECT_EQ(f.next(nullptr, TVGN_ROOT), f.maps);

  std::vector<LPARAM> deleted;
  f.answer = [&](NMHDR* hdr) -> LRESULT {
    if (hdr->code == TVN_DELETEITEMW) deleted.push_back(reinterpret_cast<NMTREEVIEW*>(hdr)->itemOld.lParam);
    return 0;
  };
  EXPECT_TRUE(sendMessage(f.tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(f.program)));
  // Deleting Program files takes Help, Samples and zulu with it, which makes four reports and
  // leaves Maps as the only item. The handles of the deleted items must not be used as live ones
  // from here on.
  EXPECT_EQ(deleted.size(), 4u);
  EXPECT_EQ(deleted.back(), 1) << "children go before their parent";
  EXPECT_EQ(sendMessage(f.tree, TVM_GETCOUNT, 0, 0), 1);
  EXPECT_FALSE(sendMessage(f.tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(f.help))) << "a stale handle";

  // Adds enough rows that the last one has to be scrolled into view.
  for (int i = 0; i < 40; ++i) f.add(u"row", nullptr, 100 + i);
  const int page = static_cast<int>(sendMessage(f.tree, TVM_GETVISIBLECOUNT, 0, 0));
  HTREEITEM last = f.next(nullptr, TVGN_ROOT);
  while (HTREEITEM n = f.next(last, TVGN_NEXT)) last = n;
  sendMessage(f.tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(last));
  EXPECT_NE(f.rect(last).bottom, 0);
  HTREEITEM first = f.next(nullptr, TVGN_FIRSTVISIBLE);
  sendMessage(f.tree, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<uint16_t>(WHEEL_DELTA)), 0);
  // A positive wheel delta scrolls up, and one notch moves three rows. The items left are all at
  // the root, so three rows up is the same as three siblings back.
  EXPECT_EQ(f.next(nullptr, TVGN_FIRSTVISIBLE), f.next(f.next(f.next(first, TVGN_PREVIOUS), TVGN_PREVIOUS), TVGN_PREVIOUS));
  EXPECT_GT(page, 3);
}

// The control asks once for the whole paint, and only the answer CDRF_NOTIFYITEMDRAW makes it ask
// again for each item. Colours written into the structure at that second stage are the ones it
// draws with.
TEST(TreeViewCheckBoxes, CustomDrawGivesItemColours) {
  TreeFixture f;
  const COLORREF grey = RGB(0xC0, 0xC0, 0xC0);
  const COLORREF back = RGB(10, 20, 30);
  std::vector<DWORD> stages;
  f.answer = [&](NMHDR* hdr) -> LRESULT {
    if (hdr->code != NM_CUSTOMDRAW) return 0;
    auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(hdr);
    stages.push_back(cd->nmcd.dwDrawStage);
    if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    // Item data 4 is Maps; the other items keep their default colours.
    if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT && cd->nmcd.lItemlParam == 4) {
      EXPECT_EQ(reinterpret_cast<HTREEITEM>(cd->nmcd.dwItemSpec), f.maps);
      EXPECT_EQ(cd->iLevel, 0);
      cd->clrText = grey;
      cd->clrTextBk = back;
    }
    return CDRF_DODEFAULT;
  };
  invalidateRect(f.tree, nullptr, true);
  // Paints at once, without waiting for the queue, so the pixel and the stages can be checked
  // right after.
  updateWindow(f.tree);
  RECT label = f.rect(f.maps, true);
  HDC dc = getDC(0);
  // A point close to the label's top right corner is used because it shows background and not
  // text.
  EXPECT_EQ(getPixel(dc, label.right - 2, label.top + 1), back);
  releaseDC(0, dc);
  // One stage for the whole tree and one for each of the two root items make three; the children
  // are collapsed and not drawn.
  ASSERT_GE(stages.size(), 3u);
  EXPECT_EQ(stages[0], CDDS_PREPAINT);
  EXPECT_EQ(stages[1], CDDS_ITEMPREPAINT);
}

TEST(TreeViewCheckBoxes, RendersAtBothScreenSizes) {
  for (SIZE size : {SIZE{240, 320}, SIZE{480, 640}}) {
    // The fixture lives for one pass of the loop, so each size gets a fresh screen and tree.
    TreeFixture f(size);
    TVITEM item;
    item.mask = TVIF_STATE | TVIF_HANDLE;
    item.hItem = f.help;
    // Index 2 shifted by 12 is 0x2000. The state mask limits the change to the image bits, so
    // other flags such as the selection stay as they are.
    item.state = 2u << 12;
    item.stateMask = TVIS_STATEIMAGEMASK;
    sendMessage(f.tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    item.hItem = f.program;
    item.state = 3u << 12;
    sendMessage(f.tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    sendMessage(f.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(f.program));
    sendMessage(f.tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(f.samples));
    const std::string path = test::screenshot("treeview_" + std::to_string(size.cx) + "x" + std::to_string(size.cy));
    RECT label = f.rect(f.samples, true);
    HDC dc = getDC(0);
    EXPECT_EQ(getPixel(dc, label.right - 2, label.top + 1), getSysColor(COLOR_HIGHLIGHT)) << path;
    releaseDC(0, dc);
  }
}

}  // namespace
}  // namespace zet::os
