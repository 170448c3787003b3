/*
 * Drives owner-drawn buttons, a label and a static control with window messages and scripted taps,
 * and compares their state, the notes and commands the parent recorded, the log and single pixels
 * with what is expected. The controls are children of the fixture's parent window, so what they
 * send ends up in its lists; a test clears those lists just before the step it looks at. The demo
 * tests at the end work differently: they run the separate uishot program and read the window tree
 * or the image it leaves behind.
 */
#include <cstdio>
#include <memory>

#include "os/ui/controls/controls.h"
#include "os/ui/gdi/gdi.h"
#include "tests/support/test_support.h"
#include "tests/tfUiUtils/owner_draw_fixture.h"
#include "tfUiUtils/dialog_flags.h"
#include "tfUiUtils/sounds.h"
#include "tfUiUtils/zet_button.h"
#include "tfUiUtils/zet_label.h"

namespace zet::ui::test {
namespace {

using namespace zet::os;

class ZetButtonTest : public OwnerDrawTest {
 protected:
  // The kind is set after the window exists. EXPECT_TRUE is used because a fatal ASSERT cannot
  // stand in a function that returns a value; after a failed Create the test goes on.
  CZetButton& make(int kind, const char16_t* text = u"OK", RECT r = RECT{20, 20, 120, 50}, UINT id = 7) {
    buttons.push_back(std::make_unique<CZetButton>());
    CZetButton& b = *buttons.back();
    EXPECT_TRUE(b.Create(text, WS_CHILD | WS_VISIBLE | WS_TABSTOP, r, &parent, id));
    b.setKind(kind);
    return b;
  }
  // Holds pointers so that the references given out by make() survive growth of the vector. They
  // end with clear() or pop_back().
  std::vector<std::unique_ptr<CZetButton>> buttons;
};

// Works on each 8-bit channel by itself, rounding down, so that no carry runs into the next
// channel: 0x10 and 0x21 give 0x18.
COLORREF average(COLORREF a, COLORREF b) {
  return (((a & 0xFF) + (b & 0xFF)) / 2) | (((((a >> 8) & 0xFF) + ((b >> 8) & 0xFF)) / 2) << 8) |
         (((((a >> 16) & 0xFF) + ((b >> 16) & 0xFF)) / 2) << 16);
}

TEST_F(ZetButtonTest, SetKindClearsThenSetsTheKindsFlagsAndIgnoresUnknownKinds) {
  CZetButton& b = make(kButtonPush);
  // Kinds 8, 9 and 13 come checked; every other kind clears the check.
  for (int kind = 0; kind < kButtonKindCount; ++kind) {
    // One button goes through the kinds in turn, so a check left by the kind before must be
    // dropped: kind 10 follows the checked kind 9 and has to come out unchecked.
    b.setKind(kind);
    EXPECT_EQ(b.getKind(), kind);
    EXPECT_EQ(b.isChecked(), kind == 8 || kind == 9 || kind == 13) << kind;
  }
  b.setKind(kButtonRadio);
  // Valid kinds run from 0 to 13, so 14 and -1 are the nearest values outside on either side; both
  // leave the radio kind in place.
  b.setKind(14);
  b.setKind(-1);
  EXPECT_EQ(b.getKind(), kButtonRadio);
}

TEST_F(ZetButtonTest, ConstructionGivesAFlatThemedButtonThatBecomesOwnerDrawn) {
  CZetButton b;
  EXPECT_EQ(b.getKind(), kButtonFlat);
  EXPECT_EQ(b.getImageMode(), kImageTextBeside2);
  EXPECT_EQ(b.getFocusStyle(), 0);
  // A template's default push button keeps its old type in the user data.
  HWND raw = createWindowEx(0, u"Button", u"Go", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 5, 5, 60, 20,
                            parent.m_hWnd, 9, nullptr);
  ASSERT_TRUE(b.SubclassWindow(raw));
  // BS_OWNERDRAW replaces the type bits of the style, so the style can no longer tell a default
  // button from a plain one. wasDefaultPushButton() still can.
  EXPECT_EQ(getWindowLong(raw, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
  EXPECT_EQ(getWindowLong(raw, GWL_USERDATA), static_cast<intptr_t>(BS_DEFPUSHBUTTON));
  EXPECT_TRUE(b.wasDefaultPushButton());
  CZetButton plain;
  HWND pushButton = createWindowEx(0, u"Button", u"No", WS_CHILD | BS_PUSHBUTTON, 5, 30, 60, 20, parent.m_hWnd,
                                   10, nullptr);
  ASSERT_TRUE(plain.SubclassWindow(pushButton));
  EXPECT_FALSE(plain.wasDefaultPushButton());
}

TEST_F(ZetButtonTest, TapsCheckToggleAndNotifyAsTheKindSays) {
  // `before` and `after` are the check state around one tap; `notifies` says whether
  // kMsgToggleState reaches the parent. The radio button here has no group and gains its check
  // without a note; the next test shows the notes that a group brings.
  const struct {
    int kind;
    bool before;
    bool after;
    bool notifies;
  } cases[] = {
      {kButtonPush, false, false, false},      {kButtonSplit, false, false, false},
      {kButtonToggle, false, true, true},      {kButtonToggleFlat, true, false, true},
      {kButtonCheckBox, false, true, true},    {kButtonToggleFilled, true, false, true},
      {kButtonRadio, false, true, false},      {kButtonCheckMark, false, true, false},
      // A radio button already checked stays so and says nothing.
      {kButtonRadio, true, true, false},
  };
  for (const auto& c : cases) {
    CZetButton& b = make(c.kind);
    b.setChecked(c.before);
    // Messages from creating and checking the button are handled before the lists are cleared, so
    // that what is recorded afterwards comes from the tap.
    settle();
    parent.notes.clear();
    parent.commands.clear();
    play("tap 60 35");
    EXPECT_EQ(b.isChecked(), c.after) << c.kind;
    EXPECT_EQ(b.SendMessage(BM_GETCHECK), c.after ? 1 : 0) << c.kind;
    const auto notes = parent.take(kMsgToggleState);
    if (c.notifies) {
      ASSERT_EQ(notes.size(), 1u) << c.kind;
      EXPECT_EQ(notes[0].wParam, 7u);
      EXPECT_EQ(notes[0].lParam, c.after ? 1 : 0);
    } else {
      EXPECT_TRUE(notes.empty()) << c.kind;
    }
    // Every tap is a click for the parent.
    ASSERT_EQ(parent.commands.size(), 1u) << c.kind;
    // The low word is the control's id and the high word the notification code.
    EXPECT_EQ(parent.commands[0], MAKEWPARAM(7, BN_CLICKED));
    // The next case puts a button with the same id in the same place, so this one has to be gone
    // or the tap could reach the wrong window.
    b.DestroyWindow();
    buttons.clear();
  }
}

TEST_F(ZetButtonTest, CheckingARadioOfAGroupUnchecksTheOthers) {
  auto group = std::make_shared<RadioGroup>();
  CZetButton& a = make(kButtonRadio, u"A", RECT{10, 10, 100, 30}, 21);
  CZetButton& b = make(kButtonRadio, u"B", RECT{10, 40, 100, 60}, 22);
  CZetButton& c = make(kButtonRadio, u"C", RECT{10, 70, 100, 90}, 23);
  for (CZetButton* button : {&a, &b, &c}) button->setRadioGroup(group);
  // Gives the group a checked member without a tap; the notes this causes are cleared below. The
  // tap at y = 50 then falls into B, which spans 40 to 60.
  a.SendMessage(BM_SETCHECK, 1);
  settle();
  parent.notes.clear();
  play("tap 50 50");
  EXPECT_FALSE(a.isChecked());
  EXPECT_TRUE(b.isChecked());
  EXPECT_FALSE(c.isChecked());
  // Grouped buttons always report: first the one unchecked, then the new one.
  const auto notes = parent.take(kMsgToggleState);
  // C was unchecked before and stays so, which is why there are two notes and not three.
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].wParam, 21u);
  EXPECT_EQ(notes[0].lParam, 0);
  EXPECT_EQ(notes[1].wParam, 22u);
  EXPECT_EQ(notes[1].lParam, 1);
  // A button that goes leaves its group.
  buttons[2]->DestroyWindow();
  // Deletes the object, so the reference `c` must not be used from here on. The group can still be
  // asked for its size because the test holds a pointer of its own.
  buttons.pop_back();
  EXPECT_EQ(group->size(), 2u);
}

TEST_F(ZetButtonTest, ClicksAreLoggedAndClickedUnlessAKeyboardDialogAsks) {
  CZetButton& b = make(kButtonPush, u"Next \u00e9tape");
  setClickSoundEnabled(true);
  play("tap 60 35");
  auto lines = logLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Button 7 \"Next \u00e9tape\"");
  auto sounds = takePlayedSounds();
  ASSERT_EQ(sounds.size(), 1u);
  // "/click.wav" has ten characters, so Right(10) compares the file name and leaves the folder in
  // front of it out.
  EXPECT_TRUE(sounds[0].Right(10) == CString(u"/click.wav"));

  // The keyboards type with buttons and mark themselves: their keys are
  // not logged. A dialog of another module with one of the keyboards'
  // template ids (the wizard's frame is 105) is.
  setDialogClicksUnlogged(parent.m_hWnd, true);
  // From here on lines are counted instead of read: the same button logs the same text again, so
  // the last line could not tell a new click from the old one.
  const size_t before = logLines().size();
  play("tap 60 35");
  EXPECT_EQ(logLines().size(), before);
  setDialogClicksUnlogged(parent.m_hWnd, false);
  parent.dialogId = 105;
  play("tap 60 35");
  EXPECT_EQ(logLines().size(), before + 1);
  // A release outside the button is no click.
  b.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(10, 10));
  // Mouse messages carry client coordinates, and the button is 100 wide, so x = 300 is well
  // outside it although the press began inside.
  b.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(300, 10));
  EXPECT_EQ(logLines().size(), before + 1);
}

TEST_F(ZetButtonTest, TheSplitPartIsTheRightHandStrip) {
  // The button is 140 - 20 = 120 wide, and 120 - 30 gives the 90 below. The press at 100 therefore
  // hits the strip and the one at 40 the main part.
  CZetButton& b = make(kButtonSplit, u"Save", RECT{20, 20, 140, 50});
  // Split width is 30 on this screen type: the part starts at x = 90.
  b.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(100, 10));
  EXPECT_TRUE(b.splitPartPressed());
  b.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(100, 10));
  // The flag lasts only as long as the press.
  EXPECT_FALSE(b.splitPartPressed());
  b.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(40, 10));
  EXPECT_FALSE(b.splitPartPressed());
  b.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(40, 10));
  b.setKind(kButtonPush);
  // This x would lie in the strip of a split button. A push button has no strip, so the kind
  // counts as well as the position.
  b.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(110, 10));
  EXPECT_FALSE(b.splitPartPressed());
}

TEST_F(ZetButtonTest, FrameAndFillFollowTheDrawingState) {
  // In the normal look the upper and lower halves show the mean of two theme colours each, while
  // pressed and disabled buttons have one colour throughout.
  const COLORREF upper = average(getThemeColor(15), getThemeColor(16));
  const COLORREF lower = average(getThemeColor(17), getThemeColor(18));
  const COLORREF pressed = getThemeColor(23);
  enum Setup { kNormal, kPressed, kFocused, kDisabled, kChecked };
  const struct {
    int kind;
    Setup setup;
    COLORREF outerTopLeft;
    COLORREF top;     // inside, upper half
    COLORREF bottom;  // inside, lower half
  } cases[] = {
      {kButtonPush, kNormal, getThemeColor(26), upper, lower},
      {kButtonPush, kPressed, getThemeColor(29), pressed, pressed},
      {kButtonPush, kFocused, getThemeColor(23), upper, lower},
      {kButtonPush, kDisabled, getThemeColor(29), getThemeColor(31), getThemeColor(31)},
      {kButtonToggle, kChecked, getThemeColor(29), pressed, pressed},
      {kButtonToggle, kNormal, getThemeColor(26), upper, lower},
      {kButtonToggleFilled, kChecked, getThemeColor(29), pressed, pressed},
      // The check-mark toggle shows a mark instead of looking pressed.
      {kButtonCheckMark, kChecked, getThemeColor(26), upper, lower},
      {kButtonFlat, kPressed, getThemeColor(29), pressed, pressed},
      {kButtonMenuDown, kDisabled, getThemeColor(29), getThemeColor(31), getThemeColor(31)},
  };
  for (const auto& c : cases) {
    CZetButton& b = make(c.kind, u"", RECT{20, 20, 120, 60});
    b.setChecked(c.setup == kChecked);
    // BM_SETSTATE gives the pressed look without a mouse press, so no release or click has to
    // follow.
    if (c.setup == kPressed) b.SendMessage(BM_SETSTATE, 1);
    if (c.setup == kFocused) b.SetFocus();
    if (c.setup == kDisabled) b.EnableWindow(false);
    // Asks for a repaint so that the pixels read next show the state just set.
    b.Invalidate();
    // The button spans y = 20 to 60 with its middle at 40, so 25 samples the upper half and 55 the
    // lower; (20, 20) is its outermost corner.
    EXPECT_EQ(pixel(20, 20), c.outerTopLeft) << c.kind << " " << c.setup;
    EXPECT_EQ(pixel(60, 25), c.top) << c.kind << " " << c.setup;
    EXPECT_EQ(pixel(60, 55), c.bottom) << c.kind << " " << c.setup;
    b.DestroyWindow();
    buttons.clear();
  }
}

// The dark corner needs three things together: a default push button in the template, a focus
// style of 2 and a kind that takes the mark, as push and split do here. The last three rows lack
// one of them each (style 1, the flat kind, a plain push button) and show the ordinary focus
// colour.
TEST_F(ZetButtonTest, AFocusedFormerDefaultButtonIsMarkedWithAFocusStyleOfTwo) {
  const struct {
    DWORD templateType;
    int kind;
    int focusStyle;
    COLORREF corner;
  } cases[] = {
      {BS_DEFPUSHBUTTON, kButtonPush, 2, getSysColor(COLOR_3DDKSHADOW)},
      {BS_DEFPUSHBUTTON, kButtonSplit, 2, getSysColor(COLOR_3DDKSHADOW)},
      {BS_DEFPUSHBUTTON, kButtonPush, 1, getThemeColor(23)},
      {BS_DEFPUSHBUTTON, kButtonFlat, 2, getThemeColor(23)},
      {BS_PUSHBUTTON, kButtonPush, 2, getThemeColor(23)},
  };
  for (const auto& c : cases) {
    HWND raw = createWindowEx(0, u"Button", u"", WS_CHILD | WS_VISIBLE | c.templateType, 20, 20, 100, 30,
                              parent.m_hWnd, 9, nullptr);
    CZetButton b;
    // The type is part of the window before the button takes it over, because that is when the
    // former default button is recognised.
    ASSERT_TRUE(b.SubclassWindow(raw));
    b.setKind(c.kind);
    b.setFocusStyle(c.focusStyle);
    b.SetFocus();
    b.Invalidate();
    EXPECT_EQ(pixel(20, 20), c.corner) << c.templateType << " " << c.kind << " " << c.focusStyle;
    b.DestroyWindow();
  }
}

TEST_F(ZetButtonTest, FramelessButtonsOnlyFillWithTheirColour) {
  CZetButton& b = make(kButtonFrameless, u"", RECT{20, 20, 120, 60});
  b.setFillColor(0x00336699);
  EXPECT_EQ(pixel(20, 20), 0x00336699u);
  // Right and bottom edges are exclusive, so (119, 59) is the last pixel of a rectangle ending at
  // 120, 60. With the opposite corner it shows that there is no frame.
  EXPECT_EQ(pixel(119, 59), 0x00336699u);
}

TEST_F(ZetButtonTest, BitmapsLoadByIdAndAFailureIsLogged) {
  CZetButton& b = make(kButtonPush);
  // Setting a bitmap changes the image mode too: to image only when it loads, and back to
  // kImageTextBeside2 when it does not.
  b.setBitmap(15760);
  ASSERT_TRUE(b.hasBitmap());
  EXPECT_EQ(b.getImageMode(), kImageOnly);
  SIZE size{};
  ASSERT_TRUE(b.getBitmapSize(&size));
  EXPECT_EQ(size.cx, 20);  // the 16-pixel eye and 4
  EXPECT_EQ(size.cy, 20);
  // A failed load does not keep the earlier bitmap: the button ends up with none, and
  // getBitmapSize() fails.
  b.setBitmap(99999);
  EXPECT_FALSE(b.hasBitmap());
  EXPECT_EQ(b.getImageMode(), kImageTextBeside2);
  EXPECT_FALSE(b.getBitmapSize(&size));
  EXPECT_EQ(logLines().back(), "CZetButton failed to load bitmap 99999");
}

TEST_F(ZetButtonTest, AutoDeletingButtonsGoWhenTheDialogBaseAsks) {
  // Taken as a base because other buttons may be alive; the checks below look at the difference.
  const int live = CZetButton::liveCount();
  HWND raw = createWindowEx(0, u"Button", u"X", WS_CHILD | WS_VISIBLE, 0, 0, 40, 20, parent.m_hWnd, 3, nullptr);
  // No delete belongs here. Destroying the window leaves the object alive and waiting, and
  // deletePendingButtons() frees it, so the pointer is dead after that call. The second call gives
  // 0 because the button has left the waiting list.
  auto* button = new CZetAutoButton;
  ASSERT_TRUE(button->SubclassWindow(raw));
  EXPECT_EQ(button->getFocusStyle(), 2);
  EXPECT_EQ(CZetButton::liveCount(), live + 1);
  destroyWindow(raw);
  EXPECT_EQ(CZetButton::liveCount(), live + 1);
  EXPECT_EQ(deletePendingButtons(), 1);
  EXPECT_EQ(CZetButton::liveCount(), live);
  EXPECT_EQ(deletePendingButtons(), 0);
}

TEST_F(ZetButtonTest, LabelsTellWhetherTheirTextWasSetAndStaticsOwnTheirImages) {
  CZetLabel label;
  ASSERT_TRUE(label.Create(u"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 50, 20}, &parent, 30));
  // An empty text given at creation does not count as set; a later SetWindowText does.
  EXPECT_EQ(label.SendMessage(kMsgLabelTextSet), 0);
  label.SetWindowText(u"Name");
  EXPECT_EQ(label.SendMessage(kMsgLabelTextSet), 1);

  CZetStatic picture(true);
  ASSERT_TRUE(picture.Create(u"", WS_CHILD | WS_VISIBLE | SS_BITMAP, RECT{0, 30, 40, 70}, &parent, 31));
  HBITMAP first = createCompatibleBitmap(nullptr, 8, 8);
  HBITMAP second = createCompatibleBitmap(nullptr, 8, 8);
  picture.SetBitmap(first);
  picture.SetBitmap(second);
  // The first image was the control's to delete.
  BITMAP info{};
  // getObject gives 0 for a handle that no longer stands for an object, which is how the deletion
  // shows.
  EXPECT_EQ(getObject(first, sizeof info, &info), 0);
  EXPECT_GT(getObject(second, sizeof info, &info), 0);
  EXPECT_EQ(picture.currentImage(), second);
}

}  // namespace
}  // namespace zet::ui::test

namespace zet::ui::test {
namespace {

// The folder comes from the ZET_BIN_DIR macro, so the demo tests need uishot to be built there.
std::string uishot() { return std::string(ZET_BIN_DIR) + "/uishot"; }

TEST(OwnerDrawDemos, TheButtonsDemoShowsEveryKindInEveryState) {
  zet::test::TempDir dir;
  const std::string tree = dir.path() + "/tree.txt";
  // Starts at a failure value, so a status that is never filled in cannot pass for success.
  int status = -1;
  zet::test::runCommand(uishot() + " --screen 240x320 --demo buttons --png " + zet::test::shellQuote(dir.path() + "/b.png") +
                            " --tree " + zet::test::shellQuote(tree) + " 2>/dev/null",
                        &status);
  ASSERT_EQ(status, 0);
  const std::string dump = zet::test::readHostFile(tree);
  // Fourteen kinds in four states, and the six kinds that keep a check state checked.
  size_t buttons = 0;
  // Searching on from one past the last hit makes the loop move forward and count each match once.
  for (size_t at = dump.find("Button id="); at != std::string::npos; at = dump.find("Button id=", at + 1)) ++buttons;
  EXPECT_EQ(buttons, 14u * 4 + 6);
  for (int kind = 0; kind < kButtonKindCount; ++kind) {
    // Ids are 1000 + kind * 10 + state, where state 3 is disabled and 4 is checked: kind 8 has
    // 1083 and 1084. The blank at the end keeps the number from matching the start of a longer
    // one.
    const std::string disabled = "Button id=" + std::to_string(1000 + kind * 10 + 3) + " ";
    const size_t line = dump.find(disabled);
    ASSERT_NE(line, std::string::npos) << kind;
    EXPECT_NE(dump.find("enabled=0", line), std::string::npos);
    const std::string checked = "Button id=" + std::to_string(1000 + kind * 10 + 4) + " ";
    const size_t checkedLine = dump.find(checked);
    // The kinds that keep a check state are the last six, from kButtonToggle on, so lower kinds
    // must have no button with a checked id.
    EXPECT_EQ(checkedLine != std::string::npos, kind >= kButtonToggle) << kind;
    if (checkedLine != std::string::npos) {
      // Nine characters are just the length of "checked=1", so the value is compared together with
      // its name.
      EXPECT_EQ(dump.substr(dump.find("checked=", checkedLine), 9), "checked=1") << kind;
    }
  }
}

TEST(OwnerDrawDemos, TheSkinDemoLeavesItsSkinInTheImagesFolder) {
  // The application's folder is the one of the running program: uishot's.
  const std::string skin = std::string(ZET_BIN_DIR) + "/zetdata/images/bkgnd_Tarven_cs3.bmp";
  // Removes what an earlier run may have left, since an old file would let the test pass without
  // the demo writing one.
  std::remove(skin.c_str());
  zet::test::TempDevice device;
  zet::test::TempDir dir;
  int status = -1;
  // DEVICE_ROOT is set for this one command, which gives the demo a temporary device. The skin
  // still goes to the program's own folder.
  zet::test::runCommand("DEVICE_ROOT=" + zet::test::shellQuote(device.root()) + " " + uishot() +
                            " --screen 320x240 --demo skin --png " + zet::test::shellQuote(dir.path() + "/s.png") +
                            " 2>/dev/null",
                        &status);
  ASSERT_EQ(status, 0);
  // The QVGA skin of colour scheme 3, as a 320x240 bitmap file.
  EXPECT_EQ(zet::test::runCommand("identify -format '%wx%h' " + zet::test::shellQuote(skin)), "320x240");
}

}  // namespace
}  // namespace zet::ui::test
