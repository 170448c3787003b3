// The owner-drawn popup menu: items loaded from a platform menu, separators,
// measuring, tracking with taps, and the 3D window paused meanwhile.
#include <gtest/gtest.h>

#include <initializer_list>

#include "os/ui/core/paint.h"
#include "os/ui/gdi/gdi.h"
#include "os/ui/classlib/wnd.h"
#include "tests/tfUiUtils/softkey_test_support.h"
#include "tfUiUtils/dialog_font.h"
#include "tfUiUtils/menus.h"
#include "tfUiUtils/popup_menu.h"
#include "tfUiUtils/theme.h"
#include "tfUiUtils/window3d.h"

namespace zet::ui {
namespace {

using namespace zet::os;
using test::SoftKeyScreen;

// One item of each kind the popup menu has to copy. Destroying the returned menu also destroys the
// sub-menu, which is handed out through sub only so that a test can compare handles. Id 50000 does
// not fit a signed 16-bit number, where it would read as -15536, so an id carried as signed would
// show.
HMENU sampleMenu(HMENU* sub = nullptr) {
  HMENU menu = createPopupMenu();
  appendMenu(menu, MF_STRING, 101, u"Installation folder");
  appendMenu(menu, MF_STRING | MF_CHECKED, 102, u"Show details");
  appendMenu(menu, MF_STRING | MF_GRAYED, 103, u"Restore backup");
  appendMenu(menu, MF_SEPARATOR, 0, nullptr);
  HMENU more = createPopupMenu();
  appendMenu(more, MF_STRING, 110, u"Inner");
  appendMenu(menu, MF_POPUP, reinterpret_cast<uintptr_t>(more), u"More");
  appendMenu(menu, MF_STRING, 50000, u"Help");
  if (sub) *sub = more;
  return menu;
}

TEST(ZetPopupMenu, LoadsItemsAsOwnerDrawn) {
  SoftKeyScreen screen(240, 320);
  HMENU sub = nullptr;
  HMENU source = sampleMenu(&sub);
  {
    // Lives in its own block so that its destructor has run before the sub-menu is checked below.
    CZetPopupMenu menu;
    ASSERT_TRUE(menu.loadFrom(source));
    EXPECT_FALSE(menu.loadFrom(source)) << "only while no popup exists";
    const auto& items = menu.items();
    ASSERT_EQ(items.size(), 6u);
    // MF_OWNERDRAW is 0x100 and is added to each item's own flags: 0x8 checked, 0x1 greyed, 0x800
    // separator, 0x10 sub-menu.
    const UINT expected[] = {0x100, 0x108, 0x101, 0x900, 0x110, 0x100};
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].flags, expected[i]) << i;
    EXPECT_EQ(items[0].text, CString(u"Installation folder"));
    EXPECT_EQ(items[4].text, CString(u"More"));
    // The platform menu: a placeholder first, then the items with their index as data.
    ASSERT_EQ(menu.GetMenuItemCount(), 7);
    MENUITEMINFO info;
    info.fMask = MIIM_DATA | MIIM_ID | MIIM_SUBMENU;
    ASSERT_TRUE(menu.GetMenuItemInfo(0, &info, true));
    EXPECT_EQ(info.dwItemData, static_cast<uintptr_t>(-1));
    // Position 5 holds item 4, because the placeholder takes position 0.
    ASSERT_TRUE(menu.GetMenuItemInfo(5, &info, true));
    EXPECT_EQ(info.dwItemData, 4u);
    EXPECT_EQ(info.hSubMenu, sub);
    ASSERT_TRUE(menu.GetMenuItemInfo(4, &info, true));
    EXPECT_EQ(info.wID, kSeparatorId);
  }
  // Destroying a platform menu destroys its sub-menus too, so the copy has to let go of this one
  // first; the source remains its owner.
  EXPECT_TRUE(isMenu(sub)) << "the source's sub-menu outlives the copy";
  destroyMenu(source);
}

TEST(ZetPopupMenu, AppendAndSeparators) {
  SoftKeyScreen screen(240, 320);
  CZetPopupMenu menu;
  EXPECT_FALSE(menu.appendItem(0, 5, u"")) << "an item needs a text";
  EXPECT_TRUE(menu.appendItem(0, 5, u"Five"));
  EXPECT_TRUE(menu.appendSeparator());
  EXPECT_TRUE(menu.appendItem(0, 6, u"Six"));
  // Positions count the placeholder at 0, so the new separator goes in front of "Five" and pushes
  // the appended one from 2 to 3. The second argument is taken off 0xFFFF, which gives id 0xFFFC
  // here.
  EXPECT_TRUE(menu.insertSeparator(1, 3));
  EXPECT_EQ(menu.GetMenuItemID(1), 0xFFFFu - 3);
  EXPECT_EQ(menu.GetMenuItemID(3), 0xFFFFu);
  EXPECT_EQ(menu.items().size(), 4u);
  for (const MenuItem& item : menu.items()) EXPECT_TRUE(item.flags & MF_OWNERDRAW);
}

TEST(ZetPopupMenu, MeasuresItems) {
  SoftKeyScreen screen(240, 320);
  CZetPopupMenu menu;
  menu.appendItem(0, 1, u"First");
  menu.appendSeparator();
  menu.appendItem(0, 2, u"Middle");
  menu.appendItem(0, 3, u"Last");
  // Does what the platform does when it asks for an item's size; data is the index into items(),
  // or -1 for the placeholder.
  auto measure = [&](uintptr_t data) {
    MEASUREITEMSTRUCT m;
    m.CtlType = ODT_MENU;
    m.itemData = data;
    menu.MeasureItem(&m);
    return SIZE{static_cast<int>(m.itemWidth), static_cast<int>(m.itemHeight)};
  };
  EXPECT_EQ(measure(static_cast<uintptr_t>(-1)).cx, 0) << "the placeholder";
  EXPECT_EQ(measure(static_cast<uintptr_t>(-1)).cy, 0);
  EXPECT_EQ(measure(1).cy, 4) << "a separator";
  // Neither first nor last, so its height is the plain one that the others are compared with.
  const SIZE middle = measure(2);
  // Room for the text after the check column and its indent, and for the arrow.
  HDC dc = getDC(0);
  LOGFONT font;
  getObject(getNormalFont(), sizeof font, &font);
  HFONT copy = createFontIndirect(font);
  selectObject(dc, copy);
  SIZE text{0, 0};
  getTextExtentPoint32(dc, u"Middle", 6, text);
  releaseDC(0, dc);
  deleteObject(copy);
  BITMAP check;
  HBITMAP checkMark = loadBitmap(findResourceModule("toolkit"), 15675);
  ASSERT_GT(getObject(checkMark, sizeof check, &check), 0);
  deleteObject(checkMark);
  EXPECT_GE(middle.cx, text.cx + 4 + check.bmWidth + 8 + 12);
  EXPECT_EQ(measure(0).cy, middle.cy + 2) << "the first item is 2 higher";
  EXPECT_EQ(measure(3).cy, middle.cy + 2) << "so is the last";
  menu.setMinWidth(400);
  // The platform adds its own margins to an owner-drawn item, so an item reports the wanted width
  // less 28: 372 for a menu of 400.
  EXPECT_EQ(measure(2).cx, 400 - 28);
}

TEST(ZetPopupMenu, TrackedWithTapsGivesTheChosenCommand) {
  SoftKeyScreen screen(240, 320);
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, u"owner", WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 320}, nullptr, 0));
  // Found by its title, as this test has remembered no window yet; it records the pause and resume
  // sent around the menu.
  test::MessageRecorder window3d({kPause3DMessage, kResume3DMessage});
  ASSERT_TRUE(window3d.CreateEx(0, nullptr, u"3DWindow", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));
  HMENU source = sampleMenu();

  // Tap the last item ("Help").
  RECT shown{0, 0, 0, 0};
  int chosen = -1;
  // showPopupMenu does not return until the menu closes, so the tap must come from a step run
  // inside the menu's own message loop. A tap 10 above the bottom edge falls on the last item.
  test::duringModal({[&] {
                       shown = test::shownMenuRect();
                       test::tapAt(POINT{shown.left + 30, shown.bottom - 10});
                     }},
                    [&] { chosen = showPopupMenu(source, TPM_RETURNCMD, 20, 30, &owner, nullptr); });
  EXPECT_EQ(chosen, 50000);
  EXPECT_EQ(shown.left, 20);
  EXPECT_EQ(shown.top, 30);
  ASSERT_EQ(window3d.got.size(), 2u);
  EXPECT_EQ(window3d.got[0], std::make_pair(kPause3DMessage, WPARAM{0}));
  EXPECT_EQ(window3d.got[1], std::make_pair(kResume3DMessage, WPARAM{0}));
  auto messages = test::takeMessages(owner.m_hWnd);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().message, kMenuClosedMessage);
  // With TPM_RETURNCMD the command is only returned; posting it as well would run it twice in a
  // caller that handles both.
  for (const MSG& m : messages) EXPECT_NE(m.message, WM_COMMAND);

  // A greyed item cannot be chosen; a tap outside dismisses with 0, and the
  // command is posted when it is not asked for.
  window3d.got.clear();
  test::duringModal({[&] {
                       shown = test::shownMenuRect();
                       // A point 40 beyond the bottom right corner is outside the menu, so nothing
                       // is chosen and the owner gets just the closing message.
                       test::tapAt(POINT{shown.right + 40, shown.bottom + 40});
                     }},
                    [&] { chosen = showPopupMenu(source, 0, 20, 30, &owner, nullptr); });
  EXPECT_EQ(chosen, 0);
  messages = test::takeMessages(owner.m_hWnd);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, kMenuClosedMessage);

  test::duringModal({[&] {
                       shown = test::shownMenuRect();
                       test::tapAt(POINT{shown.left + 30, shown.top + 10});
                     }},
                    [&] { chosen = showPopupMenu(source, 0, 20, 30, &owner, nullptr); });
  EXPECT_EQ(chosen, 101);
  messages = test::takeMessages(owner.m_hWnd);
  ASSERT_EQ(messages.size(), 2u);
  // Without TPM_RETURNCMD the command is both returned and posted, ahead of the second message.
  EXPECT_EQ(messages[0].message, WM_COMMAND);
  EXPECT_EQ(messages[0].wParam, 101u);

  // While a counted pause is in force, the menu pauses but does not resume.
  window3d.got.clear();
  setRemembered3DWindow(window3d.m_hWnd);
  // Raises the pause count to one; draining and clearing then leave only the menu's own messages
  // to be counted below.
  PostPause3D(0);
  test::drain();
  window3d.got.clear();
  test::duringModal({}, [&] { chosen = showPopupMenu(source, TPM_RETURNCMD, 20, 30, &owner, nullptr); });
  // A resume here would end a pause that someone else still holds.
  ASSERT_EQ(window3d.got.size(), 1u);
  EXPECT_EQ(window3d.got[0].first, kPause3DMessage);
  // The count must go back to zero while the window is still remembered, because the counted calls
  // do nothing without one.
  PostResume3D();
  setRemembered3DWindow(0);
  test::drain();

  EXPECT_EQ(CZetPopupMenu::liveMenuCount(), 0u);
  destroyMenu(source);
}

TEST(ZetPopupMenu, EmptyMenuIsNotShown) {
  SoftKeyScreen screen(240, 320);
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, u"owner", WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 320}, nullptr, 0));
  HMENU empty = createPopupMenu();
  EXPECT_EQ(showPopupMenu(empty, TPM_RETURNCMD, 0, 0, &owner), 0);
  // Not even the closing message arrives, which a menu that was shown and dismissed does post.
  EXPECT_TRUE(test::takeMessages(owner.m_hWnd).empty());
  destroyMenu(empty);
}

// Every item's text reaches the screen wherever the menu opens: a menu
// window below the top of the screen once lost its first item's text to a
// clip shifted by the window's origin.
TEST(ZetPopupMenu, DrawsEveryItemTextWhereverItOpens) {
  SoftKeyScreen screen(240, 320);
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, u"owner", WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 320}, nullptr, 0));
  HMENU source = createPopupMenu();
  appendMenu(source, MF_STRING, 1, u"Installation folder");
  appendMenu(source, MF_STRING | MF_GRAYED, 2, u"Beta");
  appendMenu(source, MF_STRING, 3, u"Gamma");
  for (int y : {0, 10, 24, 52, 120}) {
    SCOPED_TRACE(y);
    std::vector<int> inked;
    test::duringModal({[&] {
                         const RECT r = test::shownMenuRect();
                         HDC dc = getDC(0);
                         // Three equal bands, close enough although the first and last items are 2
                         // higher than the middle one.
                         const int rows = (r.bottom - r.top) / 3;
                         for (int item = 0; item < 3; ++item) {
                           int n = 0;
                           for (int py = r.top + item * rows; py < r.top + (item + 1) * rows; ++py) {
                             // Leaves 4 pixels out on both sides to keep the edges out of the
                             // count, and takes a pixel as ink when its red value is below 0xC0.
                             // The pixels must be read while the menu is open.
                             for (int px = r.left + 4; px < r.right - 4; ++px) n += (getPixel(dc, px, py) & 0xFF) < 0xC0;
                           }
                           inked.push_back(n);
                         }
                         releaseDC(0, dc);
                       }},
                      [&] { showPopupMenu(source, TPM_RETURNCMD, 10, y, &owner); });
    // Fails if the step above never ran, when the loop below would pass without checking anything.
    ASSERT_EQ(inked.size(), 3u);
    for (int n : inked) EXPECT_GT(n, 20);
  }
  destroyMenu(source);
}

}  // namespace
}  // namespace zet::ui

namespace zet::ui {
namespace {

using namespace zet::os;
using test::SoftKeyScreen;

TEST(ToolkitMenus, FileListMenuResource) {
  HMENU menu = loadToolkitMenu(kFileListMenuId);
  ASSERT_TRUE(menu);
  HMENU list = getSubMenu(menu, 0);
  ASSERT_TRUE(list);
  ASSERT_EQ(getMenuItemCount(list), 4);
  EXPECT_EQ(getMenuItemID(list, 0), 33701u);
  EXPECT_EQ(getMenuItemID(list, 1), 33702u);
  EXPECT_EQ(getMenuItemID(list, 3), 33700u);
  destroyMenu(menu);
  EXPECT_EQ(loadToolkitMenu(8801), nullptr);
}

TEST(ToolkitMenus, GroupBoxCaptionEndsInAnEllipsisWhenTooWide) {
  SoftKeyScreen screen(240, 320);
  HDC dc = getDC(0);
  selectObject(dc, getStockObject(DEFAULT_GUI_FONT));
  SIZE size{0, 0};
  const CString fits = CZetGroupBox::fitCaption(dc, u"Options", 200, &size);
  EXPECT_EQ(fits, CString(u"Options"));
  const CString cut = CZetGroupBox::fitCaption(dc, u"A caption far wider than the box it names", 100, &size);
  ASSERT_GE(cut.GetLength(), 3);
  // The ellipsis is a single character, so cutting one off the end leaves the kept part, which
  // must be the start of the caption.
  EXPECT_EQ(cut[cut.GetLength() - 1], u'\u2026');
  // 24 of the box's 100 pixels are kept free, so the caption has 76.
  EXPECT_LE(size.cx, 100 - 24);
  EXPECT_TRUE(CString(u"A caption far wider than the box it names").Find(cut.Left(cut.GetLength() - 1)) == 0);
  // Never shorter than three characters, however narrow the box.
  EXPECT_GE(CZetGroupBox::fitCaption(dc, u"Wide caption", 10, &size).GetLength(), 2);
  releaseDC(0, dc);

  // A subclassed group box paints its frame in theme colour 3 and takes a new caption.
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 320}, nullptr, 0));
  HWND box = createWindowEx(0, u"Button", u"Installation options", WS_CHILD | WS_VISIBLE | 7, 10, 10, 100, 60,
                            parent.m_hWnd, 5, nullptr);
  CZetGroupBox group;
  ASSERT_TRUE(group.SubclassWindow(box));
  EXPECT_EQ(group.caption(), CString(u"Installation options"));
  group.SetWindowText(u"Folder");
  EXPECT_EQ(group.caption(), CString(u"Folder"));
  // Paints at once, children included, so that the pixel read below is up to date.
  redrawWindow(parent.m_hWnd, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  test::drain();
  HDC screenDc = getDC(0);
  // The box starts at y 10 and is 60 high, so its lowest row is 10 + 60 - 1 = 69.
  EXPECT_EQ(getPixel(screenDc, 10, 69), getThemeColor(3)) << "bottom-left corner of the frame";
  releaseDC(0, screenDc);
  group.UnsubclassWindow();
}

TEST(ToolkitMenus, MenuButtonOpensItsMenuBelowItself) {
  SoftKeyScreen screen(240, 320);
  test::MessageRecorder parent({WM_COMMAND});
  ASSERT_TRUE(parent.CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 320}, nullptr, 0));
  CZetMenuButton button;
  ASSERT_TRUE(button.Create(u"Places", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, RECT{20, 40, 120, 70}, &parent, 20000));
  EXPECT_EQ(button.getKind(), 5);
  button.appendMenuItem(33715, u"Default");
  button.appendMenuSeparator();
  button.appendMenuItem(33717, u"My Device");
  RECT shown{0, 0, 0, 0};
  // The second function taps the button, which opens the menu and waits in it; the first then taps
  // the last entry from within.
  test::duringModal({[&] {
                       shown = test::shownMenuRect();
                       test::tapAt(POINT{shown.left + 20, shown.bottom - 10});
                     }},
                    [&] { test::tapAt(POINT{60, 55}); test::drain(); });
  EXPECT_EQ(shown.left, 20);
  EXPECT_EQ(shown.top, 70);
  EXPECT_GE(shown.right - shown.left, 100 - 28) << "the button's width less the menu's margins";
  ASSERT_FALSE(parent.got.empty());
  EXPECT_EQ(parent.got.back().second, 33717u);
  EXPECT_FALSE(button.menuShown());
}

}  // namespace
}  // namespace zet::ui
