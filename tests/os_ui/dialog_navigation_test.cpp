// Keyboard navigation in dialogs and modal runs.
#include <gtest/gtest.h>

#include "dialog_test_controls.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/screen.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/present/input.h"
#include "ui_test_support.h"

namespace zet::os::test {
namespace {

class DialogNavigation : public ::testing::Test {
 protected:
  void SetUp() override {
    setScreenSize(240, 320);
    registerTestControls();
    commands().clear();
    dialog_ = createDialog(findResourceModule("test"), 100, 0, recordingDialogProc);
    ASSERT_TRUE(dialog_);
    showWindow(dialog_, SW_SHOW);
    pump();
  }
  int focusedId() { return getDlgCtrlID(getFocus()); }
  bool isDefault(int id) { return (getWindowLong(getDlgItem(dialog_, id), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON; }
  VirtualTime time_;
  HWND dialog_ = 0;
};

TEST_F(DialogNavigation, TabAndShiftTabFollowTheTabStops) {
  EXPECT_EQ(focusedId(), 10);
  // Disabled (41) and hidden (32) controls and those without WS_TABSTOP are skipped.
  for (int id : {11, 20, 30, 40, 1, 2, 10}) {
    EXPECT_TRUE(pressKey(dialog_, VK_TAB));
    EXPECT_EQ(focusedId(), id);
  }
  keyDown(VK_SHIFT);
  for (int id : {2, 1, 40, 30, 20, 11, 10}) {
    EXPECT_TRUE(pressKey(dialog_, VK_TAB));
    EXPECT_EQ(focusedId(), id);
  }
  keyUp(VK_SHIFT);
  pump();
  // Tabbing into an edit selects its text.
  EXPECT_EQ(getWindowLong(getDlgItem(dialog_, 40), GWL_USERDATA), 1);
}

TEST_F(DialogNavigation, ArrowsStayInsideTheGroupAndCheckRadios) {
  struct Step {
    UINT key;
    int focus;
  };
  sendMessage(dialog_, WM_NEXTDLGCTL, static_cast<WPARAM>(getDlgItem(dialog_, 20)), 1);
  for (const Step& s : {Step{VK_DOWN, 21}, Step{VK_DOWN, 22}, Step{VK_DOWN, 20}, Step{VK_UP, 22}, Step{VK_RIGHT, 20},
                        Step{VK_LEFT, 22}}) {
    EXPECT_TRUE(pressKey(dialog_, s.key));
    EXPECT_EQ(focusedId(), s.focus);
    EXPECT_EQ(isDlgButtonChecked(dialog_, s.focus), BST_CHECKED);
  }
  // The second group: its hidden third radio is passed over.
  sendMessage(dialog_, WM_NEXTDLGCTL, static_cast<WPARAM>(getDlgItem(dialog_, 30)), 1);
  pressKey(dialog_, VK_DOWN);
  EXPECT_EQ(focusedId(), 31);
  pressKey(dialog_, VK_DOWN);
  EXPECT_EQ(focusedId(), 30);
  // Check boxes form a group of two.
  sendMessage(dialog_, WM_NEXTDLGCTL, static_cast<WPARAM>(getDlgItem(dialog_, 11)), 1);
  pressKey(dialog_, VK_DOWN);
  EXPECT_EQ(focusedId(), 10);
  EXPECT_EQ(isDlgButtonChecked(dialog_, 10), 0u);
  EXPECT_EQ(getNextDlgGroupItem(dialog_, getDlgItem(dialog_, 10), true), getDlgItem(dialog_, 11));
  // WM_NEXTDLGCTL without a window moves like Tab.
  sendMessage(dialog_, WM_NEXTDLGCTL, 0, 0);
  EXPECT_EQ(focusedId(), 11);
  sendMessage(dialog_, WM_NEXTDLGCTL, 1, 0);
  EXPECT_EQ(focusedId(), 10);
}

TEST_F(DialogNavigation, EnterPressesTheDefaultButtonAndEscapeCancels) {
  EXPECT_EQ(sendMessage(dialog_, DM_GETDEFID, 0, 0), MAKELPARAM(1, DC_HASDEFID));
  sendMessage(dialog_, WM_NEXTDLGCTL, static_cast<WPARAM>(getDlgItem(dialog_, 40)), 1);
  pressKey(dialog_, VK_RETURN);
  // A focused push button is pressed itself and shows as the default one meanwhile.
  sendMessage(dialog_, WM_NEXTDLGCTL, static_cast<WPARAM>(getDlgItem(dialog_, 2)), 1);
  EXPECT_TRUE(isDefault(2));
  EXPECT_FALSE(isDefault(1));
  pressKey(dialog_, VK_RETURN);
  sendMessage(dialog_, WM_NEXTDLGCTL, static_cast<WPARAM>(getDlgItem(dialog_, 10)), 1);
  EXPECT_TRUE(isDefault(1));
  EXPECT_FALSE(isDefault(2));
  pressKey(dialog_, VK_ESCAPE);
  sendMessage(dialog_, DM_SETDEFID, 2, 0);
  EXPECT_TRUE(isDefault(2));
  pressKey(dialog_, VK_RETURN);
  // A disabled default button is not pressed.
  sendMessage(dialog_, DM_SETDEFID, 41, 0);
  pressKey(dialog_, VK_RETURN);
  sendMessage(dialog_, WM_CLOSE, 0, 0);
  std::vector<std::pair<int, int>> seen;
  for (const Command& c : commands()) seen.emplace_back(c.id, c.code);
  const std::vector<std::pair<int, int>> expected{{1, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}};
  EXPECT_EQ(seen, expected);
  // Messages of other windows are not the dialog's.
  HWND elsewhere = makeWindow();
  MSG msg{elsewhere, WM_KEYDOWN, VK_TAB, 1, 0, {}};
  EXPECT_FALSE(isDialogMessage(dialog_, &msg));
}

// A key that reached the dialog itself, as it came in front and before it
// gave the focus back to its control, goes to that control.
TEST_F(DialogNavigation, AKeyForTheDialogGoesToItsFocusedControl) {
  // The edit takes the arrows itself: the focus does not move on.
  sendMessage(dialog_, WM_NEXTDLGCTL, static_cast<WPARAM>(getDlgItem(dialog_, 40)), 1);
  MSG msg{dialog_, WM_KEYDOWN, VK_DOWN, 1, 0, {}};
  EXPECT_TRUE(isDialogMessage(dialog_, &msg));
  EXPECT_EQ(msg.hwnd, getDlgItem(dialog_, 40));
  EXPECT_EQ(focusedId(), 40);
}

// Ends with the value of a WM_USER + 5 message's wParam; on WM_USER + 6
// runs a nested dialog box first.
intptr_t endingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return 1;
  if (message == WM_USER + 5) {
    endDialog(dialog, static_cast<intptr_t>(wParam));
    return 1;
  }
  if (message == WM_USER + 6) {
    postMessage(dialog, WM_USER + 7, 0, 0);
    const intptr_t inner = dialogBox(findResourceModule("test_other"), 100, dialog, endingProc);
    postMessage(dialog, WM_USER + 5, static_cast<WPARAM>(inner + 1), 0);
    return 1;
  }
  if (message == WM_USER + 7) {
    // Reaches the inner dialog, the active one.
    postMessage(getActiveWindow(), WM_USER + 5, 40, 0);
    return 1;
  }
  return recordingDialogProc(dialog, message, wParam, 0);
}

TEST(DialogModal, DialogBoxReturnsTheEndDialogValueAndDisablesItsOwner) {
  VirtualTime time;
  setScreenSize(240, 320);
  registerTestControls();
  HWND owner = makeWindow();
  bool ownerDisabledInside = false;
  setIdleHook([&](long) {
    ownerDisabledInside = !isWindowEnabled(owner);
    postMessage(getActiveWindow(), WM_USER + 5, 77, 0);
    return false;
  });
  EXPECT_EQ(dialogBox(findResourceModule("test"), 100, owner, endingProc), 77);
  setIdleHook({});
  EXPECT_TRUE(ownerDisabledInside);
  EXPECT_TRUE(isWindowEnabled(owner));
  EXPECT_EQ(getActiveWindow(), owner);
  EXPECT_EQ(findWindowW(u"Dialog", nullptr), 0u);
  // A nested run ends first, and the outer one goes on.
  HWND outer = 0;
  setIdleHook([&](long) {
    if (!outer) {
      outer = getActiveWindow();
      postMessage(outer, WM_USER + 6, 0, 0);
    }
    return false;
  });
  EXPECT_EQ(dialogBox(findResourceModule("test"), 100, owner, endingProc), 41);
  setIdleHook({});
  EXPECT_EQ(dialogBox(findResourceModule("test"), 4242, owner, endingProc), -1);
}

intptr_t endAtOnceProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) endDialog(dialog, 5);
  return message == WM_INITDIALOG;
}

TEST(DialogModal, QuitEndsEveryLoopAndEndingInInitNeverShows) {
  VirtualTime time;
  setScreenSize(240, 320);
  registerTestControls();
  EXPECT_EQ(dialogBox(findResourceModule("test"), 100, 0, endAtOnceProc), 5);
  int depth = 0;
  setIdleHook([&](long) {
    if (++depth == 1) {
      // Inside the outer dialog: a second, nested one quits the thread.
      setIdleHook([](long) {
        postQuitMessage(3);
        return false;
      });
      EXPECT_EQ(dialogBox(findResourceModule("test_other"), 100, getActiveWindow(), recordingDialogProc), -1);
    }
    return false;
  });
  EXPECT_EQ(dialogBox(findResourceModule("test"), 100, 0, recordingDialogProc), -1);
  setIdleHook({});
  MSG msg;
  ASSERT_TRUE(peekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
}

}  // namespace
}  // namespace zet::os::test
