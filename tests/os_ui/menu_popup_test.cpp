/*
 * Popup menus are driven here with scripted keys and taps, and the tests check the chosen command,
 * the owner's messages, the place and size on screen, and item editing. The tracking tests go
 * through track, which starts the menu's modal loop and runs a list of steps while the menu is up.
 * What a test wants to know about a shown menu has to be read inside such a step, since the
 * rectangle is empty again once tracking ends. The screen is set up first, then the owner window
 * and the menu. The editing test needs neither screen nor owner, because it works on the item list
 * alone.
 */
#include <gtest/gtest.h>

#include "os/ui/controls/menu.h"
#include "os/ui/core/paint.h"
#include "os/ui/gdi/gdi.h"
#include "os/ui/present/input.h"
#include "tests/os_ui/common_controls_test_support.h"

namespace zet::os {
namespace {

using test::CommonControlScreen;
using test::duringModal;
using test::press;
using test::shownMenuRect;
using test::tap;

// A sub-menu is left as a raw handle once it has been appended, because the parent menu destroys
// it. A second MenuPtr on it would destroy it twice.
struct MenuDeleter {
  void operator()(Menu* m) const { destroyMenu(m); }
};
using MenuPtr = std::unique_ptr<Menu, MenuDeleter>;

// "Open" 101, separator, "Rename" 102 (greyed), "Delete" 103.
MenuPtr textMenu() {
  MenuPtr menu(createPopupMenu());
  appendMenu(menu.get(), MF_STRING, 101, u"Open");
  // The separator keeps the id it is given, and the editing test reads 0xFFFF back at its
  // position.
  appendMenu(menu.get(), MF_SEPARATOR, 0xFFFF, nullptr);
  appendMenu(menu.get(), MF_STRING | MF_GRAYED, 102, u"Rename");
  appendMenu(menu.get(), MF_STRING, 103, u"Delete");
  return menu;
}

// Runs the steps in order while trackPopupMenuEx is in its modal loop, then gives that call's
// result. With the default flags this is the chosen command, or 0 when the menu was dismissed. The
// last step has to end the tracking, by a choice or a dismissal.
intptr_t track(HMENU menu, HWND owner, std::vector<std::function<void()>> steps, UINT flags = TPM_RETURNCMD,
               int x = 20, int y = 40, const TPMPARAMS* params = nullptr) {
  // Neither a dismissal (0) nor a command used here, so a tracking call that never ran would not
  // pass as a result.
  intptr_t result = -1;
  duringModal(std::move(steps), [&] { result = trackPopupMenuEx(menu, flags, x, y, owner, params); });
  return result;
}

TEST(PopupMenu, KeysChooseSkippingSeparatorsAndRefusingGreyedItems) {
  CommonControlScreen screen;
  HWND owner = test::makeWindow({}, WS_POPUP | WS_VISIBLE, 0, 0, RECT{0, 0, 240, 320});
  MenuPtr menu = textMenu();
  struct Case {
    std::vector<UINT> keys;
    intptr_t command;
  };
  // Nothing is highlighted at first, so Down goes to 101 and Up wraps to the last item, 103. A
  // second Down passes the separator to the greyed 102, which can be highlighted but not chosen,
  // and a third reaches 103.
  const Case cases[] = {
      {{VK_DOWN, VK_RETURN}, 101},
      {{VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, 103},
      {{VK_UP, VK_RETURN}, 103},
      // Return on the greyed item does nothing; Escape then dismisses.
      {{VK_DOWN, VK_DOWN, VK_RETURN, VK_ESCAPE}, 0},
      {{VK_ESCAPE}, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::function<void()>> steps;
    // The key is captured by value, because the step runs after the loop variable is gone.
    for (UINT key : c.keys) steps.push_back([key] { press(key); });
    EXPECT_EQ(track(menu.get(), owner, steps), c.command) << c.keys.size() << " keys";
    EXPECT_EQ(shownMenuRect().right, 0) << "the menu is gone after tracking";
  }
}

// With flags 0 the result only tells whether something was chosen, 1 or 0, and the command itself
// goes to the owner as WM_COMMAND.
TEST(PopupMenu, WithoutReturnCommandTheOwnerGetsTheCommand) {
  CommonControlScreen screen;
  std::vector<WPARAM> commands;
  HWND owner = test::makeWindow(
      [&](HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == WM_COMMAND) commands.push_back(w);
        return defWindowProc(h, m, w, l);
      },
      WS_POPUP | WS_VISIBLE, 0, 0, RECT{0, 0, 240, 320});
  MenuPtr menu = textMenu();
  EXPECT_EQ(track(menu.get(), owner, {[] { press(VK_DOWN); }, [] { press(VK_RETURN); }}, 0), 1);
  test::pump();
  EXPECT_EQ(commands, std::vector<WPARAM>{101});
  EXPECT_EQ(track(menu.get(), owner, {[] { press(VK_ESCAPE); }}, 0), 0);
  // Pumping before the count delivers whatever is still queued, so a size of 1 shows that Escape
  // sent no command.
  test::pump();
  EXPECT_EQ(commands.size(), 1u);
}

// Owner-drawn items 20 pixels high each, recording the owner's calls.
struct OwnerDrawn {
  std::vector<MEASUREITEMSTRUCT> measured;
  std::vector<DRAWITEMSTRUCT> drawn;
  HWND owner = 0;
  MenuPtr menu{createPopupMenu()};

  // The window procedure holds this object's address, so the object must stay where it was built
  // for as long as the window can get messages.
  OwnerDrawn() {
    owner = test::makeWindow(
        [this](HWND h, UINT m, WPARAM w, LPARAM l) {
          if (m == WM_MEASUREITEM) {
            auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
            // Copied before the size is filled in, so the list keeps what the menu passed to the
            // owner.
            measured.push_back(*mis);
            mis->itemWidth = 100;
            mis->itemHeight = 20;
            return LRESULT{1};
          }
          if (m == WM_DRAWITEM) {
            auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
            drawn.push_back(*dis);
            return LRESULT{1};
          }
          return defWindowProc(h, m, w, l);
        },
        WS_POPUP | WS_VISIBLE, 0, 0, RECT{0, 0, 240, 320});
    for (uintptr_t i = 0; i < 3; ++i) {
      // For an owner-drawn item the text argument is the item's data and not a string. The ids
      // 200, 201 and 202 get the data 7, 8 and 9, and 201 is greyed.
      appendMenu(menu.get(), MF_OWNERDRAW | (i == 1 ? MF_GRAYED : 0), 200 + i,
                 reinterpret_cast<const char16_t*>(i + 7));
    }
  }
  // Reads the rectangle of the menu now on screen, so it must be called from inside a step. With
  // the menu's top at 40, item 2 gives y = 40 + 40 + 10 = 90.
  static POINT itemCentre(int index) {
    RECT r = shownMenuRect();
    return POINT{(r.left + r.right) / 2, r.top + 20 * index + 10};
  }
};

TEST(PopupMenu, OwnerDrawnItemsAreMeasuredAndDrawnByTheOwner) {
  CommonControlScreen screen;
  // Declared after the screen, so its menu is destroyed before the screen is.
  OwnerDrawn od;
  RECT shown{};
  EXPECT_EQ(track(od.menu.get(), od.owner,
                  {[&] { shown = shownMenuRect(); }, [] { press(VK_DOWN); }, [] { press(VK_ESCAPE); }}),
            0);
  // Each item is measured exactly once, though the highlight moves afterwards. The check stops the
  // test here if the count differs, as the loop below indexes the list.
  ASSERT_EQ(od.measured.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(od.measured[i].CtlType, ODT_MENU);
    EXPECT_EQ(od.measured[i].itemID, 200 + i);
    EXPECT_EQ(od.measured[i].itemData, i + 7);
  }
  // The menu is as wide as its measured items and as high as their sum, 3 x 20 = 60, with no
  // border added.
  EXPECT_EQ(shown.right - shown.left, 100);
  EXPECT_EQ(shown.bottom - shown.top, 60);
  ASSERT_GE(od.drawn.size(), 3u);
  bool sawSelected = false;
  bool sawGreyed = false;
  for (const DRAWITEMSTRUCT& d : od.drawn) {
    EXPECT_EQ(d.CtlType, ODT_MENU);
    // For a menu item this field holds the menu's handle and not a window.
    EXPECT_EQ(d.hwndItem, reinterpret_cast<HWND>(od.menu.get()));
    EXPECT_EQ(d.rcItem.bottom - d.rcItem.top, 20);
    EXPECT_EQ(d.itemData, d.itemID - 200 + 7);
    // Each selected draw overwrites the flag, so it tells about the last one, which must be the
    // item Down went to.
    if (d.itemState & ODS_SELECTED) sawSelected = d.itemID == 200;
    if (d.itemID == 201) sawGreyed = (d.itemState & ODS_GRAYED) != 0;
  }
  EXPECT_TRUE(sawSelected) << "the item under the key is drawn selected";
  EXPECT_TRUE(sawGreyed);
}

TEST(PopupMenu, TapsChooseDismissOrAreRefused) {
  CommonControlScreen screen;
  OwnerDrawn od;
  EXPECT_EQ(track(od.menu.get(), od.owner, {[] { tap(OwnerDrawn::itemCentre(2)); }}), 202);
  EXPECT_EQ(track(od.menu.get(), od.owner, {[] { tap(POINT{230, 310}); }}), 0) << "a tap outside";
  // A tap on a greyed item leaves the menu open, so Escape is needed to end the tracking.
  EXPECT_EQ(track(od.menu.get(), od.owner, {[] { tap(OwnerDrawn::itemCentre(1)); }, [] { press(VK_ESCAPE); }}),
            0)
      << "a greyed item";
  // The lift of the tap that opened the menu, outside it, changes nothing.
  EXPECT_EQ(track(od.menu.get(), od.owner,
                  {[] { stylusUp(POINT{5, 5}); }, [] { tap(OwnerDrawn::itemCentre(0)); }}),
            200);
  // Nor does the lift of a press held to open the menu where it lies...
  EXPECT_EQ(track(od.menu.get(), od.owner,
                  {[] { stylusUp(OwnerDrawn::itemCentre(0)); }, [] { press(VK_ESCAPE); }}),
            0);
  // ...while a press dragged in from outside ends on what it points at.
  stylusDown(POINT{230, 300});
  // The press is handled before the tracking starts, so the menu itself sees only the moves and
  // the lift.
  test::pump();
  // The moves set this apart from the lift above that chose nothing: the stylus travels from
  // outside onto item 2, and the lift there chooses 202.
  EXPECT_EQ(track(od.menu.get(), od.owner,
                  {[] { stylusMove(POINT{225, 300}); }, [] { stylusMove(OwnerDrawn::itemCentre(2)); },
                   [] { stylusUp(OwnerDrawn::itemCentre(2)); }}),
            202);
}

// An item its owner measures with no height (a placeholder) is not shown,
// and the keys pass it.
TEST(PopupMenu, TheKeysPassAnItemOfNoHeight) {
  CommonControlScreen screen;
  HWND owner = test::makeWindow(
      [](HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m != WM_MEASUREITEM) return defWindowProc(h, m, w, l);
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
        item->itemWidth = 100;
        // Item 300 takes no room, which leaves 301 as the only item the keys can reach.
        item->itemHeight = item->itemID == 300 ? 0 : 20;
        return LRESULT{1};
      },
      WS_POPUP | WS_VISIBLE, 0, 0, RECT{0, 0, 240, 320});
  MenuPtr menu(createPopupMenu());
  appendMenu(menu.get(), MF_OWNERDRAW, 300, nullptr);
  appendMenu(menu.get(), MF_OWNERDRAW, 301, nullptr);
  EXPECT_EQ(track(menu.get(), owner, {[] { press(VK_DOWN); }, [] { press(VK_RETURN); }}), 301);
  // The first Up wraps to 301. The second passes 300 and wraps round to 301 again.
  EXPECT_EQ(track(menu.get(), owner, {[] { press(VK_UP); }, [] { press(VK_UP); }, [] { press(VK_RETURN); }}), 301);
}

TEST(PopupMenu, SubMenusOpenByKeyAndByTap) {
  CommonControlScreen screen;
  HWND owner = test::makeWindow({}, WS_POPUP | WS_VISIBLE, 0, 0, RECT{0, 0, 240, 320});
  MenuPtr menu = textMenu();
  HMENU sub = createPopupMenu();
  appendMenu(sub, MF_STRING, 301, u"By name");
  appendMenu(sub, MF_STRING, 302, u"By date");
  // With MF_POPUP the id argument carries the sub-menu's handle, and from here on the parent menu
  // owns it.
  ASSERT_TRUE(appendMenu(menu.get(), MF_POPUP, reinterpret_cast<uintptr_t>(sub), u"Sort"));
  // Up wraps to "Sort", and Right opens the sub-menu with its first item, 301, highlighted, so one
  // Down is enough for 302.
  EXPECT_EQ(track(menu.get(), owner, {[] { press(VK_UP); }, [] { press(VK_RIGHT); }, [] { press(VK_DOWN); },
                                      [] { press(VK_RETURN); }}),
            302);
  // Left closes only the sub-menu: Down then wraps to the first item of the menu.
  EXPECT_EQ(track(menu.get(), owner, {[] { press(VK_UP); }, [] { press(VK_RETURN); }, [] { press(VK_LEFT); },
                                      [] { press(VK_DOWN); }, [] { press(VK_RETURN); }}),
            101);
  RECT parent{};
  EXPECT_EQ(track(menu.get(), owner,
                  {[&] {
                     // Saved before the tap, because shownMenuRect gives the sub-menu's rectangle
                     // once that is open. The tap 8 pixels above the bottom falls on the last
                     // item, "Sort".
                     parent = shownMenuRect();
                     tap(POINT{parent.left + 20, parent.bottom - 8});
                   },
                   [&] {
                     RECT r = shownMenuRect();
                     // The two menus may share one pixel column at their edges.
                     EXPECT_GE(r.left, parent.right - 1) << "the sub-menu opens beside its item";
                     tap(POINT{r.left + 10, r.top + 8});
                   }}),
            301);
}

TEST(PopupMenu, KeepsOffTheExclusionRectangleAndOnTheScreen) {
  CommonControlScreen screen;
  OwnerDrawn od;  // 100 x 60
  struct Case {
    UINT flags;
    POINT at;
    RECT exclude;
    RECT expected;
  };
  // The menu is 100 x 60 on a 240 x 320 screen. At y = 290 it would end at 350, so it goes above
  // the rectangle with its bottom at 280 and its top at 220. With TPM_RIGHTALIGN, x = 230 is the
  // right edge; the span 130 to 230 meets the rectangle, which reaches the screen's edge, so the
  // menu's right edge moves to 150. In the last case 300 and 360 lie past the edges, which gives
  // 140 and 260 as left and top.
  const Case cases[] = {
      // Below a soft key: no overlap, the menu stays where asked.
      {TPM_VERTICAL, {10, 30}, {10, 0, 60, 30}, {10, 30, 110, 90}},
      // Asked to cover the key: moved below it.
      {TPM_VERTICAL, {10, 10}, {10, 0, 60, 30}, {10, 30, 110, 90}},
      // No room below: above the rectangle.
      {TPM_VERTICAL, {10, 290}, {0, 280, 240, 320}, {10, 220, 110, 280}},
      // Horizontal: beside the rectangle, to the left when the right has no room.
      {TPM_HORIZONTAL, {10, 100}, {0, 90, 60, 200}, {60, 100, 160, 160}},
      {TPM_HORIZONTAL | TPM_RIGHTALIGN, {230, 100}, {150, 90, 240, 200}, {50, 100, 150, 160}},
      // Off the screen's bottom right: pulled back on.
      {TPM_VERTICAL, {200, 300}, {0, 0, 1, 1}, {140, 260, 240, 320}},
  };
  for (const Case& c : cases) {
    TPMPARAMS params;
    params.rcExclude = c.exclude;
    RECT shown{};
    // The rectangle is taken before Escape closes the menu. The result is of no interest, and the
    // same menu and owner serve all cases.
    track(od.menu.get(), od.owner, {[&] { shown = shownMenuRect(); }, [] { press(VK_ESCAPE); }},
          c.flags | TPM_RETURNCMD, c.at.x, c.at.y, &params);
    EXPECT_EQ(shown.left, c.expected.left) << c.at.x << "," << c.at.y;
    EXPECT_EQ(shown.top, c.expected.top) << c.at.x << "," << c.at.y;
    EXPECT_EQ(shown.right, c.expected.right) << c.at.x << "," << c.at.y;
    EXPECT_EQ(shown.bottom, c.expected.bottom) << c.at.x << "," << c.at.y;
  }
}

TEST(MenuItems, EditingByPositionAndByCommand) {
  MenuPtr menu = textMenu();
  HMENU sub = createPopupMenu();
  appendMenu(sub, MF_STRING, 301, u"Inner");
  appendMenu(menu.get(), MF_POPUP, reinterpret_cast<uintptr_t>(sub), u"More");
  EXPECT_EQ(getMenuItemCount(menu.get()), 5);
  EXPECT_EQ(getSubMenu(menu.get(), 4), sub);
  // An item that opens a sub-menu has no command of its own, so its id reads as -1.
  EXPECT_EQ(getMenuItemID(menu.get(), 4), static_cast<UINT>(-1));

  // Insert before a command, and by position.
  ASSERT_TRUE(insertMenu(menu.get(), 103, MF_BYCOMMAND | MF_STRING, 104, u"Copy"));
  ASSERT_TRUE(insertMenu(menu.get(), 0, MF_BYPOSITION | MF_STRING, 100, u"New"));
  std::vector<UINT> ids;
  // Copy goes before 103, then New at the front moves every item down by one. The sub-menu's item,
  // at position 4 before, ends at 6, where the removals below look for it.
  for (int i = 0; i < getMenuItemCount(menu.get()); ++i) ids.push_back(getMenuItemID(menu.get(), i));
  EXPECT_EQ(ids, (std::vector<UINT>{100, 101, 0xFFFF, 102, 104, 103, static_cast<UINT>(-1)}));

  // Check by command, found inside the sub-menu too.
  EXPECT_EQ(checkMenuItem(menu.get(), 301, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
  // The call returns the state before the change, so this result also proves that the check above
  // was stored.
  EXPECT_EQ(checkMenuItem(menu.get(), 301, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
  EXPECT_EQ(checkMenuItem(menu.get(), 999, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(-1));

  char16_t text[4];
  MENUITEMINFO info;
  info.fMask = MIIM_TYPE | MIIM_STATE | MIIM_ID;
  info.dwTypeData = text;
  // The count includes the terminator, so three characters of "Rename" fit.
  info.cch = 4;
  ASSERT_TRUE(getMenuItemInfo(menu.get(), 102, false, &info));
  EXPECT_EQ(std::u16string(text), u"Ren") << "cut to the buffer";
  EXPECT_EQ(info.fState & MFS_GRAYED, MF_GRAYED);
  // Starts afresh, so that the text pointer and count of the query above are not handed to the
  // next call.
  info = MENUITEMINFO{};
  info.fMask = MIIM_DATA | MIIM_TYPE;
  info.fType = MFT_OWNERDRAW;
  info.dwItemData = 42;
  // The third argument picks the addressing: true takes 0 as a position, while false above took
  // 102 as a command.
  ASSERT_TRUE(setMenuItemInfo(menu.get(), 0, true, &info));
  info = MENUITEMINFO{};
  info.fMask = MIIM_DATA | MIIM_TYPE;
  ASSERT_TRUE(getMenuItemInfo(menu.get(), 0, true, &info));
  EXPECT_EQ(info.dwItemData, 42u);
  EXPECT_EQ(info.fType, MFT_OWNERDRAW);

  // removeMenu keeps the sub-menu; deleteMenu destroys it.
  ASSERT_TRUE(removeMenu(menu.get(), 6, MF_BYPOSITION));
  EXPECT_TRUE(isMenu(sub));
  // Position -1 appends, which puts the sub-menu back at 6 for the deletion.
  ASSERT_TRUE(insertMenu(menu.get(), static_cast<UINT>(-1), MF_BYPOSITION | MF_POPUP, reinterpret_cast<uintptr_t>(sub),
                         u"More"));
  ASSERT_TRUE(deleteMenu(menu.get(), 6, MF_BYPOSITION));
  EXPECT_FALSE(isMenu(sub));
  EXPECT_FALSE(removeMenu(menu.get(), 999, MF_BYCOMMAND));
  // The sub-menu was destroyed with its item, and a dead handle is refused as a popup.
  EXPECT_FALSE(appendMenu(menu.get(), MF_POPUP, reinterpret_cast<uintptr_t>(sub), u"Gone"));

  HMENU gone = createPopupMenu();
  destroyMenu(gone);
  // A destroyed menu answers with -1 and not 0, so it can be told from an empty one.
  EXPECT_EQ(getMenuItemCount(gone), -1);
  EXPECT_FALSE(appendMenu(gone, MF_STRING, 1, u"x"));
}

}  // namespace
}  // namespace zet::os

namespace zet::os {
namespace {

// For people to look at; the highlighted item's colour is sampled.
TEST(PopupMenu, RendersAtBothScreenSizes) {
  for (SIZE size : {SIZE{240, 320}, SIZE{480, 640}}) {
    test::CommonControlScreen screen(size.cx, size.cy);
    HWND owner = test::makeWindow({}, WS_POPUP | WS_VISIBLE, 0, 0, RECT{0, 0, size.cx, size.cy});
    MenuPtr menu = textMenu();
    // Without MF_BYPOSITION the number is a command. The picture then shows a checked, a greyed
    // and a sub-menu item together.
    checkMenuItem(menu.get(), 101, MF_CHECKED);
    HMENU sub = createPopupMenu();
    appendMenu(sub, MF_STRING, 301, u"By name");
    appendMenu(menu.get(), MF_POPUP, reinterpret_cast<uintptr_t>(sub), u"Sort by");
    std::string path;
    COLORREF lit = 0;
    // Down has to come first, as it highlights the top item. The picture and the sample are then
    // taken while the menu is still up.
    track(menu.get(), owner,
          {[] { press(VK_DOWN); },
           [&] {
             path = test::screenshot("menu_" + std::to_string(size.cx) + "x" + std::to_string(size.cy));
             RECT r = shownMenuRect();
             HDC dc = getDC(0);
             // Four pixels in from the top right corner lies in the first item, clear of its short
             // text, so the highlight's background is read.
             lit = getPixel(dc, r.right - 4, r.top + 4);
             releaseDC(0, dc);
           },
           [] { press(VK_ESCAPE); }});
    EXPECT_FALSE(path.empty());
    EXPECT_EQ(lit, getSysColor(COLOR_HIGHLIGHT)) << path;
  }
}

}  // namespace
}  // namespace zet::os
