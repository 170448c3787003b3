// Every standard control on one screen, at two screen sizes, written as PNG
// for a person to look at (into $ZET_UI_SHOTS when set).
#include <cstdlib>

#include "tests/os_ui/control_test_support.h"
#include "tests/support/test_support.h"

namespace zet::os::test {
namespace {

using ControlLook = ControlTest;

// Lays the controls out in 240x320 units and repeats the whole layout at scale 1 and 2. The pixel
// checks only prove that two details were drawn; the rest is left to whoever opens the PNGs.
TEST_F(ControlLook, EveryControlDrawsOnBothScreenSizes) {
  for (int scale : {1, 2}) {
    setScreenSize(240 * scale, 320 * scale);
    moveWindow(parent, 0, 0, 240 * scale, 320 * scale, true);
    // Takes left, top, width and height but returns scaled edges: r(132, 290, 100, 24) at scale 2
    // gives 264, 580, 464, 628.
    auto r = [&](int l, int t, int w, int h) { return RECT{l * scale, t * scale, (l + w) * scale, (t + h) * scale}; };
    std::vector<HWND> made;
    made.push_back(make(u"Static", u"Install to:", SS_LEFT, r(8, 6, 100, 14), 1));
    made.push_back(make(u"Button", u"Options", BS_GROUPBOX, r(4, 22, 232, 74), 2));
    HWND check = make(u"Button", u"Create shortcut", BS_AUTOCHECKBOX | WS_TABSTOP, r(12, 38, 200, 16), 3);
    // WS_GROUP starts the radio group; "Storage card" leaves it out and so belongs to the same
    // group.
    HWND radio = make(u"Button", u"Main memory", BS_AUTORADIOBUTTON | WS_GROUP, r(12, 56, 200, 16), 4);
    made.push_back(make(u"Button", u"Storage card", BS_AUTORADIOBUTTON, r(12, 74, 200, 16), 5));
    HWND edit = make(u"Edit", u"\\Program Files\\Field", WS_BORDER | ES_AUTOHSCROLL, r(8, 102, 224, 20), 6);
    // The height of a drop-down combo includes its open list, so this rectangle may run from 128
    // to 208 across the list box at 156.
    HWND combo = make(u"ComboBox", u"", CBS_DROPDOWNLIST, r(8, 128, 224, 80), 7);
    for (const char16_t* t : {u"English", u"Deutsch", u"Fran\u00E7ais"}) sendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    sendMessage(combo, CB_SETCURSEL, 0, 0);
    HWND list = make(u"ListBox", u"", WS_BORDER | WS_VSCROLL, r(8, 156, 224, 60), 8);
    for (int i = 0; i < 8; ++i) sendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>((u"Component " + std::u16string(1, char16_t(u'1' + i))).c_str()));
    sendMessage(list, LB_SETCURSEL, 1, 0);
    // This local hides the fixture's notification vector of the same name for the rest of the loop
    // body.
    HWND notes = make(u"Edit", u"Read me: this box is read-only and scrolls when the text is longer than the box.\r\nSecond paragraph.",
                      WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY, r(8, 222, 224, 42), 9);
    HWND progress = make(u"msctls_progress32", u"", 0, r(8, 270, 224, 12), 10);
    sendMessage(progress, PBM_SETPOS, 60, 0);
    made.push_back(make(u"Button", u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, r(8, 290, 100, 24), 11));
    HWND ok = make(u"Button", u"Next", BS_DEFPUSHBUTTON | WS_TABSTOP, r(132, 290, 100, 24), 12);
    sendMessage(check, BM_SETCHECK, BST_CHECKED, 0);
    sendMessage(radio, BM_SETCHECK, BST_CHECKED, 0);
    setFocus(edit);
    sendMessage(edit, EM_SETSEL, 0, 3);
    pumpAll();
    // The default button's frame and the progress bar's fill show.
    EXPECT_NE(pixel(132 * scale, 300 * scale), pixel(140 * scale, 300 * scale));
    // Position 60 of the default range 0 to 100 fills about 134 of the 224 units, to roughly x =
    // 142, so x = 12 lies in the fill and x = 228 beyond it.
    EXPECT_NE(pixel(12 * scale, 276 * scale), pixel(228 * scale, 276 * scale));
    zet::test::TempDir dir;
    const char* shots = std::getenv("ZET_UI_SHOTS");
    const std::string folder = shots ? shots : dir.path();
    const std::string name = folder + "/controls-" + std::to_string(240 * scale) + "x" + std::to_string(320 * scale) + ".png";
    EXPECT_TRUE(writeScreenPng(name));
    if (scale == 1) {
      sendMessage(combo, CB_SHOWDROPDOWN, 1, 0);
      // The opened list has to be painted before the screen is written.
      pumpAll();
      EXPECT_TRUE(writeScreenPng(folder + "/controls-open-combo.png"));
      sendMessage(combo, CB_SHOWDROPDOWN, 0, 0);
    }
    // The parent is reused by the next pass, so controls left alive here would still sit beneath
    // the larger set.
    for (HWND h : {check, radio, edit, combo, list, notes, progress, ok}) destroyWindow(h);
    for (HWND h : made) destroyWindow(h);
  }
  setScreenSize(240, 320);
}

}  // namespace
}  // namespace zet::os::test
