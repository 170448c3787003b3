// The soft-key bar: slot letters, metrics per screen type, where keys land,
// the layout of both groups around the title, key windows, key menus and
// the owner's full-screen set-up.
#include <gtest/gtest.h>

#include "os/ui/controls/control_messages.h"
#include "os/ui/gdi/gdi.h"
#include "os/ui/classlib/wnd.h"
#include "tests/support/test_support.h"
#include "tests/tfUiUtils/softkey_test_support.h"
#include "tfUiUtils/popup_menu.h"
#include "tfUiUtils/screen_type.h"
#include "tfUiUtils/soft_key_bar.h"
#include "tfUiUtils/text_fit.h"
#include "tfUiUtils/dialog_font.h"
#include "tfUiUtils/theme.h"

namespace zet::ui {
namespace {

using namespace zet::os;
using test::SoftKeyScreen;

// A top-level owner the size of the screen.
struct Owner {
  CWnd wnd;
  explicit Owner(int width = 240, int height = 320) {
    wnd.CreateEx(0, nullptr, u"Owner title", WS_POPUP | WS_VISIBLE | WS_CAPTION, RECT{0, 0, width, height}, nullptr,
                 0);
  }
};

TEST(SoftKeySlots, LettersAndIndexes) {
  struct Case {
    char letter;
    int index;
  };
  const Case cases[] = {{'A', 0}, {'E', 4}, {'I', 8}, {'R', 9}, {'Y', 16}, {'Z', 17},
                        {'J', -1}, {'Q', -1}, {'a', -1}, {0, -1}, {'[', -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(softKeySlotIndex(c.letter), c.index) << c.letter;
    if (c.index >= 0) EXPECT_EQ(softKeySlotLetter(c.index), c.letter);
  }
  EXPECT_EQ(softKeySlotLetter(-1), 0);
  EXPECT_EQ(softKeySlotLetter(18), 0);
}

TEST(SoftKeyMetrics, PerScreenType) {
  struct Case {
    uint32_t type;
    int width, height, gap;
  };
  const Case cases[] = {{kScreenPpc, 72, 52, 4}, {kScreenQvga, 32, 25, 2}, {kScreenIc, 72, 52, 4},
                        {kScreenPpcWide, 72, 52, 4}};
  for (const Case& c : cases) {
    const SoftKeyMetrics m = softKeyMetricsFor(c.type);
    EXPECT_EQ(m.keyWidth, c.width) << c.type;
    EXPECT_EQ(m.keyHeight, c.height) << c.type;
    EXPECT_EQ(m.innerHeight, c.height - 2) << c.type;
    EXPECT_EQ(m.gap, c.gap) << c.type;
  }
  SoftKeyScreen qvga(320, 240);
  EXPECT_EQ(softKeyBarHeight(), 25);
  SoftKeyScreen ppc(480, 640);
  EXPECT_EQ(softKeyBarHeight(), 52);
}

TEST(SoftKeyMetrics, BackgroundIdBySchemeAndType) {
  struct Case {
    int scheme;
    uint32_t type;
    int id;
  };
  const Case cases[] = {{0, kScreenQvga, 13020}, {4, kScreenQvga, 13024}, {2, kScreenPpc, 13042},
                        {3, kScreenPpcWide, 13043}, {1, kScreenIc, 13031}, {5, kScreenPpc, 13040},
                        {-1, kScreenIc, 13030}};
  for (const Case& c : cases) EXPECT_EQ(softKeyBackgroundId(c.scheme, c.type), c.id) << c.scheme << "/" << c.type;
}

TEST(SoftKeyBar, KeysLandOnTheRightmostFreeSlot) {
  SoftKeyScreen screen(240, 320);
  CSoftKeyBar bar;
  EXPECT_EQ(bar.addKeyWithBitmapId('Z', u"", 1, 0, 0, nullptr), 'Z');
  EXPECT_EQ(bar.addKeyWithBitmapId('Z', u"", 2, 0, 0, nullptr), 'Y') << "Z taken: the next one left";
  EXPECT_EQ(bar.addKeyWithBitmapId('A', u"", 3, 0, 0, nullptr), 'A');
  EXPECT_EQ(bar.addKeyWithBitmapId(0, u"", 4, 0, 0, nullptr), 'X');
  EXPECT_EQ(bar.addKeyWithBitmapId('M', u"", 5, 0, 0, nullptr), 'W') << "a letter without slot";
  EXPECT_EQ(bar.lastFreeSlot(), 'V');
  // Fill the rest: the right group down to 'R', then the left group from 'I' down.
  const char expected[] = {'V', 'U', 'T', 'S', 'R', 'I', 'H', 'G', 'F', 'E', 'D', 'C', 'B'};
  for (char letter : expected) EXPECT_EQ(bar.addKeyWithBitmapId('Z', u"", 9, 0, 0, nullptr), letter);
  EXPECT_EQ(bar.lastFreeSlot(), 0);
  EXPECT_EQ(bar.addKeyWithBitmapId(0, u"", 10, 0, 0, nullptr), 0) << "no free slot";
  EXPECT_EQ(bar.addKeyWithMenu(0, u"", 11, 0, nullptr, 0, nullptr), 0);
  EXPECT_TRUE(bar.hasKey('R'));
  EXPECT_FALSE(bar.hasKey('Q'));
  EXPECT_TRUE(bar.isKeyCommand(3));
  EXPECT_FALSE(bar.isKeyCommand(10));
  bar.removeAllKeys();
  EXPECT_FALSE(bar.hasKey('Z'));
  EXPECT_EQ(bar.lastFreeSlot(), 'Z');
}

TEST(SoftKeyBar, LayoutAroundTheTitleOnEachScreenType) {
  struct Case {
    int width, height;
    int keyWidth, keyHeight, gap;
  };
  // (At 240 pixels three keys narrow: below.)
  const Case cases[] = {{320, 240, 32, 25, 2}, {480, 640, 72, 52, 4}, {800, 480, 72, 52, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    SoftKeyScreen screen(c.width, c.height);
    Owner owner(c.width, c.height);
    CSoftKeyBar bar;
    bar.addKeyWithBitmapId('A', u"", 36069, 0, 0, nullptr);
    bar.setTitleSlot('B', u"Title");
    bar.addKeyWithBitmapId('Z', u"", IDOK, 0, 0, nullptr);
    bar.addKeyWithBitmapId('Y', u"", IDCANCEL, 0, 0, nullptr);
    ASSERT_TRUE(bar.attach(&owner.wnd, nullptr, 0));
    EXPECT_EQ(bar.barRect().right, c.width);
    EXPECT_EQ(bar.barRect().bottom, c.keyHeight);

    const RECT a = bar.slotRect('A');
    const RECT z = bar.slotRect('Z');
    const RECT y = bar.slotRect('Y');
    const RECT title = bar.slotRect('B');
    EXPECT_EQ(a.left, 0);
    EXPECT_EQ(a.right, c.keyWidth);
    EXPECT_EQ(z.right, c.width);
    EXPECT_EQ(z.left, c.width - c.keyWidth);
    EXPECT_EQ(y.right, z.left - c.gap);
    EXPECT_EQ(y.left, y.right - c.keyWidth);
    // The title spans exactly from after the left key and its gap to the right group's gap.
    EXPECT_EQ(title.left, a.right + c.gap);
    EXPECT_EQ(title.right, y.left - c.gap);
    EXPECT_EQ(title.top, 0);
    EXPECT_EQ(title.bottom, c.keyHeight);
    EXPECT_EQ(bar.firstTitleSlot(), 'B');

    // Key windows: owner-drawn buttons with the command as id, inner height.
    const HWND ok = getDlgItem(owner.wnd.m_hWnd, IDOK);
    ASSERT_TRUE(ok);
    EXPECT_EQ(static_cast<DWORD>(getWindowLong(ok, GWL_STYLE)) & 0xFFFF00FF, 0x5001000Bu & 0xFFFF00FF);
    EXPECT_EQ(windowClassName(ok), u"Button");
    RECT r;
    getWindowRect(ok, &r);
    EXPECT_EQ(r.right - r.left, c.keyWidth);
    EXPECT_EQ(r.bottom - r.top, c.keyHeight - 2);
  }
}

// On a 240-pixel bar keys of 72 leave a title no room beside three keys and
// do not fit four at all: they narrow evenly, and only as far as needed.
TEST(SoftKeyBar, KeysNarrowOnASmallBarToKeepEveryKeyAndTheTitle) {
  SoftKeyScreen screen(240, 320);
  struct Case {
    const char* keys;  // letters of the keys
    bool title;
    bool narrowed;
  } cases[] = {{"AZY", true, true}, {"ABZY", false, true}, {"AZ", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Owner owner;
    CSoftKeyBar bar;
    int command = 100;
    for (const char* letter = c.keys; *letter; ++letter) bar.addKeyWithBitmapId(*letter, u"", command++, 0, 0, nullptr);
    if (c.title) bar.setTitleSlot('C', u"Title");
    ASSERT_TRUE(bar.attach(&owner.wnd, nullptr, 0));
    int right = -1;
    for (char letter : {'A', 'B', 'C', 'Y', 'Z'}) {
      if (!bar.hasKey(letter) && !(c.title && letter == 'C')) continue;
      const RECT r = bar.slotRect(letter);
      EXPECT_GE(r.left, right + 1) << letter << ": overlaps what is left of it";
      EXPECT_LE(r.right, 240) << letter;
      if (letter != 'C') EXPECT_EQ(r.right - r.left, c.narrowed ? bar.keyWidth('A') : 72) << letter;
      right = r.right;
    }
    if (c.narrowed) EXPECT_LT(bar.keyWidth('A'), 72);
    if (c.title) EXPECT_GE(bar.slotRect('C').right - bar.slotRect('C').left, 60);
  }
}

// A caption too wide for the title slot: the page position in its trailing
// parentheses always stays whole; the name gives way, onto a second line
// where the bar is tall enough, else cut with "…" before the position.
TEST(SoftKeyBar, CaptionKeepsItsPositionWhenCut) {
  SoftKeyScreen screen(240, 320);
  HDC dc = createCompatibleDC(nullptr);
  selectObject(dc, getNormalFont());
  auto width = [&](const CString& text) {
    SIZE size{0, 0};
    getTextExtentPoint32(dc, text.c_str(), text.GetLength(), size);
    return static_cast<int>(size.cx);
  };
  const CString caption = u"Notes Installer (3/7)";
  const int full = width(caption);
  const int name = width(u"Notes Installer");
  struct Case {
    CString text;
    int width, maxLines;
    std::vector<CString> lines;
  };
  const Case cases[] = {
      {caption, full, 2, {caption}},
      {caption, full, 1, {caption}},
      {caption, name + 2, 2, {u"Notes Installer", u"(3/7)"}},
      {caption, width(u"Note\u2026 (3/7)"), 1, {u"Note\u2026 (3/7)"}},
      // Without a position: broken at the last space that fits, else cut.
      {u"Notes Installer setup", name, 2, {u"Notes Installer", u"setup"}},
      {u"Notes Installer setup", width(u"Notes Installer\u2026"), 1, {u"Notes Installer\u2026"}},
      {u"Survey Data Collection Installer", width(u"Survey Data"), 2,
       {u"Survey Data", fitTextWithEllipsis(dc, u"Collection Installer", width(u"Survey Data"))}},
      {u"Fieldnotes Installer", width(u"Field"), 2, {fitTextWithEllipsis(dc, u"Fieldnotes Installer", width(u"Field"))}},
      // Not even one letter fits beside the position: the end is cut as usual.
      {caption, width(u"(3/7)"), 1, {fitTextWithEllipsis(dc, caption, width(u"(3/7)"))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.str().size() + c.width * 10 + c.maxLines);
    const std::vector<CString> lines = fitCaptionLines(dc, c.text, c.width, c.maxLines);
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i], c.lines[i]) << i;
      EXPECT_LE(width(lines[i]), c.width) << i;
    }
  }
  // A long name on two lines: cut on the first, the position on the second.
  const std::vector<CString> lines =
      fitCaptionLines(dc, u"Survey Data Collection Suite Installer (12)", name, 2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Right(1), u"\u2026");
  EXPECT_LE(width(lines[0]), name);
  EXPECT_EQ(lines[1], u"(12)");
  deleteDC(dc);
}

TEST(SoftKeyBar, TextKeyWidths) {
  SoftKeyScreen screen(480, 640);
  Owner owner(480, 640);
  CSoftKeyBar bar;
  bar.addKeyWithBitmapId('A', u"Go", 100, 0, 0, nullptr);
  bar.addKeyWithBitmapId('B', u"A considerably longer key text", 101, 0, 0, nullptr);
  ASSERT_TRUE(bar.attach(&owner.wnd, nullptr, 0));
  EXPECT_EQ(bar.keyWidth('A'), 72) << "narrow text still gets the metrics width";
  EXPECT_GT(bar.keyWidth('B'), 72);
  EXPECT_EQ(bar.slotRect('B').left, 72 + 4);
  EXPECT_EQ(windowText(getDlgItem(owner.wnd.m_hWnd, 101)), u"A considerably longer key text");
  bar.setKeyText('B', u"Ok");
  EXPECT_EQ(bar.keyWidth('B'), 72);
  EXPECT_EQ(windowText(getDlgItem(owner.wnd.m_hWnd, 101)), u"Ok");
}

TEST(SoftKeyBar, BitmapKeysAreStaticsAndShowThePressedImage) {
  SoftKeyScreen screen(240, 320);
  Owner owner;
  CSoftKeyBar bar;
  auto bitmap = [] { return createCompatibleBitmap(nullptr, 20, 10); };
  HBITMAP normal = bitmap();
  HBITMAP pressed = bitmap();
  EXPECT_EQ(bar.addKey('Z', u"", 7, normal, pressed, 0, 0, nullptr), 'Z');
  bar.setBitmapSlot('A', bitmap());
  bar.setBitmapSlot('B', nullptr);  // unreadable: the slot holds no bitmap
  ASSERT_TRUE(bar.attach(&owner.wnd, nullptr, 0));
  const HWND key = getDlgItem(owner.wnd.m_hWnd, 7);
  ASSERT_TRUE(key);
  EXPECT_EQ(windowClassName(key), u"Static");
  EXPECT_EQ(static_cast<DWORD>(getWindowLong(key, GWL_STYLE)) & 0x1F, SS_BITMAP);
  EXPECT_EQ(reinterpret_cast<HBITMAP>(sendMessage(key, STM_GETIMAGE, IMAGE_BITMAP, 0)), normal);
  bar.setKeyShownState('Z', 0);
  EXPECT_EQ(reinterpret_cast<HBITMAP>(sendMessage(key, STM_GETIMAGE, IMAGE_BITMAP, 0)), pressed);
  bar.setKeyShownState('Z', 1);
  EXPECT_EQ(reinterpret_cast<HBITMAP>(sendMessage(key, STM_GETIMAGE, IMAGE_BITMAP, 0)), normal);
  EXPECT_EQ(bar.slotRect('A').right - bar.slotRect('A').left, 20) << "a bitmap slot is as wide as its bitmap";
  EXPECT_EQ(bar.slotRect('B').right, bar.slotRect('B').left);

  // Hidden slots hide their key window and take no room.
  bar.showSlot('Z', false);
  EXPECT_FALSE(isWindowVisible(key));
  bar.removeAllKeys();
  EXPECT_FALSE(isWindow(key));
}

TEST(SoftKeyBar, PaintsTheBackgroundAndTitle) {
  SoftKeyScreen screen(240, 320);
  Owner owner;
  CSoftKeyBar bar;
  bar.setTitleSlot(0, u"");
  ASSERT_TRUE(bar.attach(&owner.wnd, nullptr, 0));
  const bool branded = getBrandFlag();
  HDC dc = createCompatibleDC(nullptr);
  HBITMAP surface = createCompatibleBitmap(nullptr, 240, 60);
  selectObject(dc, surface);

  // Unbranded: the bar is theme colour 9 with the owner's title in colour 10
  // from x = 10 on.
  setBrandFlag(false);
  bar.paint(dc);
  EXPECT_EQ(getPixel(dc, 2, 2), getThemeColor(9));
  EXPECT_EQ(getPixel(dc, 239, 51), getThemeColor(9));
  bool titleDrawn = false;
  for (int x = 10; x < 120 && !titleDrawn; ++x) {
    for (int y = 10; y < 42 && !titleDrawn; ++y) titleDrawn = getPixel(dc, x, y) == getThemeColor(10);
  }
  EXPECT_TRUE(titleDrawn);
  for (int y = 0; y < 52; ++y) ASSERT_NE(getPixel(dc, 5, y), getThemeColor(10)) << "left margin kept";

  // Branded: the background bitmap of the scheme, 1:1.
  setBrandFlag(true);
  CSoftKeyBar::refreshMetrics();
  HBITMAP background = loadBitmap(findResourceModule("toolkit"), softKeyBackgroundId(getColourScheme(), kScreenPpc));
  ASSERT_TRUE(background);
  HDC source = createCompatibleDC(nullptr);
  selectObject(source, background);
  bar.paint(dc);
  EXPECT_EQ(getPixel(dc, 2, 2), getPixel(source, 2, 2));
  EXPECT_EQ(getPixel(dc, 239, 51), getPixel(source, 239, 51));
  deleteDC(source);
  deleteObject(background);

  setBrandFlag(branded);
  deleteDC(dc);
  deleteObject(surface);
}

TEST(SoftKeyBarMenu, SeparatorsAndItems) {
  SoftKeyScreen screen(240, 320);
  CSoftKeyBar bar;
  ASSERT_EQ(bar.addKeyWithMenu('A', u"", 36069, 0, nullptr, 0, nullptr), 'A');
  EXPECT_FALSE(bar.insertMenuSeparator('A', -1)) << "nothing is added to an empty menu";
  EXPECT_FALSE(bar.insertMenuSeparator('B', -1)) << "no key";
  ASSERT_TRUE(bar.insertMenuItem('A', u"First", 10, -1, 0));
  ASSERT_TRUE(bar.insertMenuItem('A', u"Second", 11, -1, 0));
  EXPECT_TRUE(bar.insertMenuSeparator('A', 0)) << "no item before the first position";
  EXPECT_FALSE(bar.insertMenuSeparator('A', 1)) << "right after a separator";
  EXPECT_TRUE(bar.insertMenuSeparator('A', 2));
  EXPECT_FALSE(bar.insertMenuSeparator('A', 3)) << "right after a separator";
  EXPECT_TRUE(bar.insertMenuSeparator('A', -1));
  EXPECT_FALSE(bar.insertMenuSeparator('A', -1));
  ASSERT_TRUE(bar.insertMenuItem('A', u"Help", 50000, -1, 0));
  const HMENU menu = bar.keyMenu('A');
  ASSERT_EQ(getMenuItemCount(menu), 6);  // | First | Second | Help
  EXPECT_EQ(bar.findMenuItem('A', 11), 3);
  EXPECT_EQ(bar.findMenuItem('A', 50000), 5);
  EXPECT_EQ(bar.findMenuItem('A', 99), -1);
  EXPECT_TRUE(bar.checkMenuItem('A', 10, true));
  EXPECT_FALSE(bar.checkMenuItem('A', 99, true));

  // Removing First leaves separators on top: they go too.
  EXPECT_TRUE(bar.removeMenuItem('A', 10, true));
  ASSERT_EQ(getMenuItemCount(menu), 3);
  EXPECT_EQ(getMenuItemID(menu, 0), 11u);
  // Removing Help leaves one at the bottom.
  EXPECT_TRUE(bar.removeMenuItem('A', 2, false));
  EXPECT_EQ(getMenuItemCount(menu), 1);

  bar.insertMenuItem('A', u"b", 12, -1, 0);
  bar.insertMenuItem('A', u"c", 13, -1, 0);
  bar.insertMenuItem('A', u"d", 14, -1, 0);
  bar.removeKeyMenuItemsFrom('A', 1, 1);  // keeps the first and the last
  ASSERT_EQ(getMenuItemCount(menu), 2);
  EXPECT_EQ(getMenuItemID(menu, 0), 11u);
  EXPECT_EQ(getMenuItemID(menu, 1), 14u);

  // A key without a menu has none of this.
  bar.addKeyWithBitmapId('Z', u"", 1, 0, 0, nullptr);
  EXPECT_FALSE(bar.insertMenuSeparator('Z', -1));
  EXPECT_EQ(bar.findMenuItem('Z', 1), -1);
  EXPECT_EQ(bar.showKeyMenu('Z', 0, true), 0);
}

TEST(SoftKeyBarMenu, ShowKeyMenuTracksBelowTheKey) {
  SoftKeyScreen screen(240, 320);
  Owner owner;
  CSoftKeyBar bar;
  bar.addKeyWithMenu('A', u"Menu", 36069, 0, nullptr, 0, nullptr);
  bar.insertMenuItem('A', u"Open", 201, -1, 0);
  bar.insertMenuItem('A', u"Close", 202, -1, 0);
  EXPECT_EQ(bar.showKeyMenu('A', 0, true), 0) << "not attached";
  ASSERT_TRUE(bar.attach(&owner.wnd, nullptr, 0));
  test::drain();

  RECT shown{0, 0, 0, 0};
  int chosen = -1;
  test::duringModal({[&] {
                       shown = test::shownMenuRect();
                       // The second item: below the middle of the menu.
                       test::tapAt(POINT{shown.left + 20, shown.bottom - 8});
                     }},
                    [&] { chosen = bar.showKeyMenu('A', 0, true); });
  EXPECT_EQ(chosen, 202);
  // The key spans y 1..51 of the 52-pixel bar; the menu opens at its bottom
  // left corner (the menu window keeps a pixel of its own frame outside).
  EXPECT_NEAR(shown.left, 0, 1);
  EXPECT_NEAR(shown.top, 51, 1) << "anchored at the key's bottom";
  auto messages = test::takeMessages(owner.wnd.m_hWnd);
  bool closed = false, nullPosted = false, command = false;
  for (const MSG& m : messages) {
    closed |= m.message == kMenuClosedMessage;
    nullPosted |= m.message == WM_NULL;
    command |= m.message == WM_COMMAND;
  }
  EXPECT_TRUE(closed);
  EXPECT_TRUE(nullPosted);
  EXPECT_FALSE(command) << "the command was returned, not sent";

  // Mode 1 right-aligns at the key's right edge; without return the command is posted.
  test::duringModal({[&] {
                       shown = test::shownMenuRect();
                       test::tapAt(POINT{shown.left + 10, shown.top + 8});
                     }},
                    [&] { chosen = bar.showKeyMenu('A', 1, false); });
  EXPECT_EQ(chosen, 201);
  EXPECT_NEAR(shown.right, bar.slotRect('A').left + bar.keyWidth('A'), 1);
  messages = test::takeMessages(owner.wnd.m_hWnd);
  command = false;
  for (const MSG& m : messages) command |= m.message == WM_COMMAND && m.wParam == 201;
  EXPECT_TRUE(command);
}

TEST(SoftKeyBar, ShowOwnerTakesTheWholeScreen) {
  SoftKeyScreen screen(240, 320);
  Owner owner(200, 200);
  setWindowLong(owner.wnd.m_hWnd, GWL_EXSTYLE, 0x301);
  CSoftKeyBar bar;
  bar.ShowOwner(&owner.wnd, false);
  EXPECT_EQ(shellFullScreenState(owner.wnd.m_hWnd).calls, 0) << "show false does nothing";
  sipShowIM(SIPF_ON);
  bar.ShowOwner(&owner.wnd, true);
  const ShellFullScreenState state = shellFullScreenState(owner.wnd.m_hWnd);
  EXPECT_TRUE(state.taskBarHidden);
  EXPECT_TRUE(state.sipButtonHidden);
  EXPECT_EQ(state.lastFlags, 10u);
  EXPECT_EQ(shellDoneButtonState(owner.wnd.m_hWnd), SHDB_HIDE);
  SIPINFO sip;
  ASSERT_TRUE(sipGetInfo(&sip));
  EXPECT_FALSE(sip.fdwFlags & SIPF_ON) << "the input panel is forced down";
  EXPECT_EQ(owner.wnd.GetStyle() & 0xC80000, 0u);
  EXPECT_EQ(owner.wnd.GetExStyle() & 0x301, 0u);
  RECT r;
  owner.wnd.GetWindowRect(&r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 240);
  EXPECT_EQ(r.bottom, 320);
  EXPECT_EQ(getForegroundWindow(), owner.wnd.m_hWnd);
}

TEST(SoftKeyBar, AttachModes) {
  SoftKeyScreen screen(240, 320);
  Owner owner;
  CSoftKeyBar bar;
  EXPECT_FALSE(bar.attach(&owner.wnd, nullptr, 1));
  EXPECT_FALSE(bar.attach(&owner.wnd, nullptr, 4));
  EXPECT_FALSE(bar.isAttached());
  EXPECT_FALSE(bar.attach(nullptr, nullptr, 0));
  EXPECT_TRUE(bar.attach(&owner.wnd, nullptr, 2));
  EXPECT_TRUE(bar.isAttached());
  EXPECT_EQ(bar.barRect().right, 240);
}

}  // namespace
}  // namespace zet::ui

namespace zet::ui {
namespace {

// The uishot demos: the bar with its keys, and the same page with the menu
// key's popup open, on the small landscape and the VGA portrait screens.
TEST(SoftKeyDemos, BarAndOpenKeyMenuOnTwoScreens) {
  struct Case {
    const char* screen;
    int keyWidth, keyHeight, screenWidth;
  };
  const Case cases[] = {{"320x240", 32, 25, 320}, {"480x640", 72, 52, 480}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    zet::test::TempDir dir;
    const std::string tree = dir.path() + "/menu.txt";
    int status = -1;
    zet::test::runCommand(std::string(ZET_BIN_DIR) + "/uishot --screen " + c.screen +
                              " --demo softkey_menu --png " + zet::test::shellQuote(dir.path() + "/menu.png") +
                              " --tree " + zet::test::shellQuote(tree) + " 2>/dev/null",
                          &status);
    ASSERT_EQ(status, 0);
    const std::string dump = zet::test::readHostFile(tree);
    // The menu is the front window, opened at the menu key's bottom left.
    ASSERT_EQ(dump.rfind("#32768 ", 0), 0u) << dump;
    const int keyBottom = 1 + c.keyHeight - 2;
    EXPECT_NE(dump.find("rect=0," + std::to_string(keyBottom) + ","), std::string::npos) << dump;
    // Menu key on the left, Cancel and OK on the right, all of the metrics' size.
    const std::string menuKey = "Static id=36069 text=\"\" rect=0,1," + std::to_string(c.keyWidth) + "," +
                                std::to_string(keyBottom);
    EXPECT_NE(dump.find(menuKey), std::string::npos) << dump;
    const std::string ok = "Button id=1 text=\"\" rect=" + std::to_string(c.screenWidth - c.keyWidth) + ",1," +
                           std::to_string(c.screenWidth) + "," + std::to_string(keyBottom);
    EXPECT_NE(dump.find(ok), std::string::npos) << dump;
  }
}

}  // namespace
}  // namespace zet::ui
