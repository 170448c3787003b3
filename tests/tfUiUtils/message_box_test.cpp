/*
 * Tests message boxes at three levels: the functions that derive buttons, icon and beep from a
 * style word, boxes running in their own loops on a headless screen, and the notifier that turns a
 * program message into a box or a message to the main window. A modal call blocks until it is
 * answered, so a test arranges its input beforehand, through a thread timer or a step callback
 * that acts from inside the loop. Answers can also be queued, in which case no box is shown. Most
 * expectations build on the control numbers 20005 to 20009 and on the style digits explored in the
 * layout table.
 */
#include "tfUiUtils/message_box.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/message_hooks.h"
#include "core/text_traits.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/present/headless.h"
#include "os/ui/present/input.h"
#include "tests/tfUiUtils/toolkit_test_support.h"
#include "tfUiUtils/dialog_stack.h"
#include "tfUiUtils/message_box_dlg.h"
#include "tfUiUtils/message_hooks_ui.h"

namespace zet::ui {
namespace {

std::string utf8(const CString& text) { return core::toUtf8(text); }

// --- the button layout of every style --------------------------------------

struct LayoutCase {
  uint32_t style;
  bool yesToAll;
  bool noToAll;
  // One entry per control 20005..20009: "caption=result" with a '*' for a
  // default button, "-" for a hidden one.
  std::vector<std::string> buttons;
  int focus;  // index 0..4, -1 for none
};

// Writes a button the way the table spells it: a default Yes with result 6 becomes "Yes=6*". A
// button that is not shown gives "-" whatever caption or result it still holds, so those are not
// compared.
std::string describe(const MessageBoxButton& b) {
  if (b.shown != kButtonShown) return "-";
  return utf8(b.caption) + "=" + std::to_string(b.result) + (b.isDefault ? "*" : "");
}

TEST(MessageBoxLayout, EveryStyleShowsItsButtons) {
  // The lowest hex digit of the style picks the set of buttons and the third digit the default.
  // 0x102 is set 2 with default index 1, so Retry has the star and the focus. An index of 3 has no
  // button of its own in the three-button sets: 0x302 falls back to the first button, but 0x307 to
  // the third. The 0x20 in 0x24 belongs to the icon, yet a Yes/No box sits in the last two
  // controls with or without it.
  const LayoutCase cases[] = {
      {0x0, false, false, {"-", "Close=1*", "-", "-", "-"}, 1},
      {0x1, false, false, {"-", "-", "-", "Ok=1*", "Cancel=2"}, 3},
      {0x101, false, false, {"-", "-", "-", "Ok=1", "Cancel=2*"}, 4},
      {0x2, false, false, {"Abort=3*", "Retry=4", "Ignore=5", "-", "-"}, 0},
      {0x102, false, false, {"Abort=3", "Retry=4*", "Ignore=5", "-", "-"}, 1},
      {0x202, false, false, {"Abort=3", "Retry=4", "Ignore=5*", "-", "-"}, 2},
      {0x302, false, false, {"Abort=3*", "Retry=4", "Ignore=5", "-", "-"}, 0},
      // Without "No to All" the third button is made default as well and takes the focus.
      {0x3, false, false, {"Yes=6*", "No=7", "Cancel=2*", "-", "-"}, 2},
      {0x103, true, true, {"Yes=6", "No=7*", "Cancel=2", "Yes to All=24", "No to All=25"}, 1},
      {0x3, true, false, {"Yes=6*", "No=7", "Cancel=2*", "Yes to All=24", "-"}, 2},
      {0x24, false, false, {"-", "-", "-", "Yes=6*", "No=7"}, 3},
      {0x124, false, false, {"-", "-", "-", "Yes=6", "No=7*"}, 4},
      {0x4, true, false, {"Yes to All=24", "Yes=6*", "No=7", "-", "-"}, 1},
      {0x4, false, true, {"No to All=25", "Yes=6*", "No=7", "-", "-"}, 1},
      {0x104, true, true, {"Yes to All=24", "-", "No to All=25", "Yes=6", "No=7*"}, 4},
      {0x5, false, false, {"-", "-", "-", "Retry=4*", "Cancel=2"}, 3},
      {0x205, false, false, {"-", "-", "-", "Retry=4", "Cancel=2*"}, 4},
      {0x7, false, false, {"Append=26*", "Overwrite=27", "Cancel=2", "-", "-"}, 0},
      {0x107, false, false, {"Append=26", "Overwrite=27*", "Cancel=2", "-", "-"}, 1},
      {0x307, false, false, {"Append=26", "Overwrite=27", "Cancel=2*", "-", "-"}, 2},
      // Type 6 (and anything unknown) has no button at all.
      {0x6, false, false, {"-", "-", "-", "-", "-"}, -1},
      {0xF, true, true, {"-", "-", "-", "-", "-"}, -1},
  };
  for (const LayoutCase& c : cases) {
    const MessageBoxButtonLayout layout = layoutMessageBoxButtons(c.style, c.yesToAll, c.noToAll);
    std::vector<std::string> got;
    for (const MessageBoxButton& b : layout.buttons) got.push_back(describe(b));
    EXPECT_EQ(got, c.buttons) << "style 0x" << std::hex << c.style << " yesToAll " << c.yesToAll << " noToAll "
                              << c.noToAll;
    EXPECT_EQ(layout.focus, c.focus) << "style 0x" << std::hex << c.style;
    // True only for set 4 with both to-all flags, as in 0x104: the first and third buttons then
    // stand over Yes and No and are lined up with them.
    EXPECT_EQ(layout.alignFirstAndThird, (c.style & 0xF) == 4 && c.yesToAll && c.noToAll);
  }
}

TEST(MessageBoxLayout, IconsBeepsAndAmpersands) {
  const struct {
    uint32_t style;
    int icon;
    int beep;
  } cases[] = {{0x0, 0, 0},           {0x10, kMsgBoxIconStop, 0x10},        {0x24, kMsgBoxIconQuestion, 0x20},
               {0x30, kMsgBoxIconExclamation, 0x30}, {0x40041, kMsgBoxIconInformation, 0x40}, {0x50, 0, 0},
               {0xFFFFFFFF, 0, -1}};
  // Only the second hex digit selects the icon: 0x40041 counts as 0x40. A digit without an icon,
  // as in 0x50, gives icon 0 and beep 0, while the all-ones style is a beep of its own, -1, though
  // it has no icon either.
  for (const auto& c : cases) {
    EXPECT_EQ(messageBoxIconControl(c.style), c.icon) << std::hex << c.style;
    EXPECT_EQ(messageBoxBeep(c.style), c.beep) << std::hex << c.style;
  }
  // Every ampersand is doubled on its own, so "&&" becomes "&&&&" and is not taken as already
  // escaped. Escaping a text twice would therefore show extra ampersands.
  EXPECT_EQ(escapeAmpersands(u"Save & Exit && more"), u"Save && Exit &&&& more");
}

// --- running boxes on a headless screen --------------------------------------

// One step of input, without handling the messages it makes: the loop
// under test does that.
void playRaw(const os::InputAction& action) {
  switch (action.kind) {
    case os::InputAction::kDown:
      os::stylusDown(action.point);
      break;
    case os::InputAction::kUp:
      os::stylusUp(action.point);
      break;
    case os::InputAction::kKey:
      os::keyDown(action.key);
      os::keyUp(action.key);
      break;
    // Other kinds of action are skipped without an error, so a script that depends on one would
    // simply run on.
    default:
      break;
  }
}

void pressReturn() {
  os::keyDown(os::VK_RETURN);
  os::keyUp(os::VK_RETURN);
}

// Plays a script while a box waits in its own loop: a timer of the calling
// thread plays one step whenever the queue runs empty. When the steps run
// out the box is closed, so that a failing test never hangs.
struct ScriptedInput {
  // The steps and the position live in static storage because the timer callback is a plain
  // function with no object to reach. Two of these objects must therefore not be alive at once:
  // they would share one script and one position.
  explicit ScriptedInput(const std::string& script) {
    std::string error;
    EXPECT_TRUE(os::parseInputScript(script, &steps(), &error)) << error;
    next() = 0;
    timer = os::setTimer(0, 0, 0, &ScriptedInput::onTimer);
  }
  ~ScriptedInput() { os::killTimer(0, timer); }

  static std::vector<os::InputAction>& steps() {
    static std::vector<os::InputAction> all;
    return all;
  }
  static size_t& next() {
    static size_t index = 0;
    return index;
  }
  static void onTimer(os::HWND, os::UINT, uintptr_t, os::DWORD) {
    // The position keeps counting after the last step. With 2 steps, the idle ticks find it at 2,
    // 3 and so on, and the tick that finds 52 closes the box. The count moves on afterwards, so
    // this happens once.
    if (next() < steps().size()) {
      playRaw(steps()[next()++]);
    } else if (next()++ == steps().size() + 50) {
      // Posted rather than sent, so the box closes from its own loop and its modal call returns
      // normally. If no window is active at that tick, nothing is posted.
      if (os::HWND active = os::getActiveWindow()) os::postMessage(active, os::WM_CLOSE, 0, 0);
    }
  }
  uintptr_t timer = 0;
};

// Once a box with the control is up, keeps the screen's tree and answers
// the box with Enter.
struct LookThenAnswer {
  explicit LookThenAnswer(int control) {
    wanted() = control;
    tree().clear();
    // The unary plus turns the lambda into a plain function pointer. Such a lambda cannot capture,
    // which is why the wanted control and the kept tree are static.
    timer = os::setTimer(0, 0, 0, +[](os::HWND, os::UINT, uintptr_t id, os::DWORD) {
      // Ticks that come before the box is up end here, and the timer tries again at the next one.
      if (!test::findNode(test::treeDump(), "Button", wanted())) return;
      tree() = test::treeDump();
      // Stopped before Enter is pressed, so the tree is kept once and no second Enter reaches
      // whatever is active after the box.
      os::killTimer(0, id);
      pressReturn();
    });
  }
  // Stops the timer also when the box never came up.
  ~LookThenAnswer() { os::killTimer(0, timer); }
  static int& wanted() {
    static int id = 0;
    return id;
  }
  static std::vector<test::TreeNode>& tree() {
    static std::vector<test::TreeNode> nodes;
    return nodes;
  }
  uintptr_t timer = 0;
};

// A shown window of the program, so that the screen counts as up.
os::HWND ownerWindow() {
  const os::HWND owner = os::createWindowEx(0, u"Static", u"Owner", os::WS_POPUP | os::WS_VISIBLE, 0, 0, 240, 320,
                                            0, 0, nullptr);
  // The calls that take no owner look for one on the dialog stack; the worker thread test finds
  // this window as the owner of its box.
  pushDialog(owner);
  return owner;
}

class MessageBoxRun : public ::testing::Test {
 protected:
  // Queued answers are not tied to one test. One left behind would answer the next test's box
  // without ever showing it.
  void SetUp() override { clearAnswers(); }
  void TearDown() override { clearAnswers(); }
  test::HeadlessScreen screen{240, 320};
};

TEST_F(MessageBoxRun, EnterAnswersWithTheButtonTheRingIsOn) {
  const os::HWND owner = ownerWindow();
  // Empties the record, so that the comparison after the first box sees that box's beep alone.
  takeMessageBeeps();
  {
    ScriptedInput input("key RETURN");
    EXPECT_EQ(showMessageBox(owner, u"Proceed?", u"Setup", 0x24), IDYES);
  }
  EXPECT_EQ(takeMessageBeeps(), std::vector<int>{0x20}) << "the question icon's beep";
  {
    // The ring moved to No: the user declined.
    ScriptedInput input("key RIGHT; key RETURN");
    EXPECT_EQ(showMessageBox(owner, u"Do you want to completely remove it?", u"Setup", 0x24), IDNO);
  }
  EXPECT_TRUE(os::isWindowEnabled(owner)) << "the owner is enabled again after the box";
}

// Enter presses the button that has the focus, as Space does; with the
// focus on no button it answers with the default one.
TEST_F(MessageBoxRun, EnterPressesTheFocusedButtonElseTheDefault) {
  const struct {
    uint32_t style;
    int focus;  // the control given the focus first; 0 leaves it where the box put it
    const char* keys;
    int result;
    const char* why;
  } cases[] = {
      {0x24, 0, "key RETURN", IDYES, "the ring on Yes, the default"},
      {0x124, 0, "key RETURN", IDNO, "the ring on No, the default"},
      {0x124, 0, "key LEFT; key RETURN", IDYES, "the ring moved to Yes"},
      {0x24, 0, "key RIGHT; key SPACE", IDNO, "Space on No"},
      {0x24, kMsgBoxFirstButton + 4, "key RETURN", IDNO, "the ring put on No"},
      {0x24, kMsgBoxCheckBox, "key RETURN", IDYES, "the check box: the default answers"},
      {0x124, kMsgBoxCheckBox, "key RETURN", IDNO, "the check box: the default answers"},
      {0x24, os::IDCANCEL, "key RETURN", IDCANCEL, "the ring on the Cancel soft key"},
      {0x3, 0, "key RETURN", IDCANCEL, "Yes/No/Cancel starts with the ring on Cancel"},
      {0x24, 0, "key ESCAPE", IDCANCEL, "Escape"},
  };
  const os::HWND owner = ownerWindow();
  for (const auto& c : cases) {
    // A fresh box for every row, as a box is used up once it is answered. The check box is shown
    // in all of them because two rows put the focus on it.
    CMessageBoxDlg box(owner, u"Proceed?", u"Setup", c.style, 0, false, false);
    box.m_showCheckBox = true;
    std::vector<os::InputAction> keys;
    std::string error;
    ASSERT_TRUE(os::parseInputScript(c.keys, &keys, &error)) << error;
    size_t next = 0;
    const intptr_t result = test::runModalSteps(box, [&](os::CDialog& d, int step) {
      // Step 0 only places the focus, and the keys follow one per step, so the focus change has
      // been handled before the first key. A nonzero last argument makes this message take the
      // window handle in its first argument as the control to focus. Unlike a bare focus change,
      // it lets the dialog update its default button too.
      if (step == 0 && c.focus) d.SendMessage(os::WM_NEXTDLGCTL, reinterpret_cast<os::WPARAM>(d.GetDlgItem(c.focus)->m_hWnd), 1);
      if (step > 0 && next < keys.size()) screen.playAction(keys[next++]);
      // Limits the run to 200 steps, so that a key the box ignores fails the test instead of
      // hanging it.
      return step < 200;
    });
    EXPECT_EQ(result, c.result) << c.why << ", style 0x" << std::hex << c.style;
  }
}

TEST_F(MessageBoxRun, ModalBoxShowsItsPartsAndEndsByTap) {
  const os::HWND owner = ownerWindow();
  // Style 3 with both to-all flags is the case in which all five buttons are visible.
  CMessageBoxDlg box(owner, u"Tom & Jerry", u"Files", 0x3, 0, true, true);
  box.m_showCheckBox = true;
  box.m_extraText = u"More";
  std::vector<test::TreeNode> tree;
  const intptr_t result = test::runModal(box, "", [&](os::CDialog&) {
    // Copied while the box is up, since the checks below run after its windows are gone.
    tree = test::treeDump();
    // Tap "No to All" (20009) at its centre.
    const test::TreeNode* noToAll = test::findNode(tree, "Button", 20009);
    // A failed ASSERT returns from this lambda only; the rest of the test still runs.
    ASSERT_NE(noToAll, nullptr);
    test::HeadlessScreen::current()->play("tap " + std::to_string((noToAll->rect.left + noToAll->rect.right) / 2) +
                                          " " + std::to_string((noToAll->rect.top + noToAll->rect.bottom) / 2));
  });
  // The tapped control and the result are different numbers: 20009 is the control, while the
  // result is the 25 that the layout table gives for "No to All".
  EXPECT_EQ(result, IDNOTOALL);
  const test::TreeNode* dialog = test::findNode(tree, "Dialog", 0);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->text, "Files");
  const test::TreeNode* text = test::findNode(tree, "Static", kMsgBoxText);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, "Tom & Jerry") << "the dialog itself shows the text as given";
  EXPECT_TRUE(text->visible);
  for (int id = kMsgBoxFirstButton; id < kMsgBoxFirstButton + kMsgBoxButtonCount; ++id) {
    const test::TreeNode* button = test::findNode(tree, "Button", id);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->visible) << id;
  }
  const test::TreeNode* check = test::findNode(tree, "Button", kMsgBoxCheckBox);
  const test::TreeNode* extra = test::findNode(tree, "Static", kMsgBoxExtraText);
  ASSERT_TRUE(check && extra);
  EXPECT_TRUE(check->visible);
  EXPECT_TRUE(extra->visible);
  // From top to bottom come the message, the extra text and the check box, without overlap.
  EXPECT_LE(text->rect.bottom, extra->rect.top);
  EXPECT_LE(extra->rect.bottom, check->rect.top);
  // No icon for style 3: the text starts at the dialog's left edge.
  EXPECT_EQ(text->rect.left, dialog->rect.left + 1);
  EXPECT_EQ(text->rect.right, dialog->rect.right - 10);
}

TEST_F(MessageBoxRun, StyleSixEndsOnlyByCancel) {
  const os::HWND owner = ownerWindow();
  // The box takes its templates from the toolkit whatever module the caller has current.
  os::setDefaultResourceModule(nullptr);
  CMessageBoxDlg box(owner, u"Busy", u"Setup", 0x6, 0, false, false);
  // Checked before the box runs, so the constructor itself has to put the module back.
  EXPECT_EQ(os::defaultResourceModule(), nullptr) << "the caller's module comes back";
  // With no button to press and no default, Return has no effect, and the Escape that follows is
  // what ends the box.
  EXPECT_EQ(test::runModal(box, "key RETURN; key ESCAPE"), IDCANCEL);
}

TEST_F(MessageBoxRun, TimeOutEndsTheBoxWithOk) {
  const os::HWND owner = ownerWindow();
  // 5000 at 100 per step takes 50 steps, which is the least the last check accepts.
  CMessageBoxDlg box(owner, u"Closing soon", u"Setup", 0x24, 5000, false, false);
  box.m_lockButtons = true;
  bool lockedAtStart = false;
  int step = 0;
  const intptr_t result = test::runModalSteps(box, [&](os::CDialog& d, int) {
    if (step++ == 0) {
      // In style 0x24 control 20008 is Yes, the default, so an Enter that got through would end
      // the box with IDYES.
      lockedAtStart = !os::isWindowEnabled(d.GetDlgItem(20008)->m_hWnd);
      // Enter does nothing while the buttons are locked.
      test::HeadlessScreen::current()->play("key RETURN");
    }
    // Virtual time, handed to the timer thread in steps of a tick.
    test::HeadlessScreen::current()->advance(100);
    // The pause is in real time. It lets the timer thread run between ticks; without it the 2000
    // steps could be used up before that thread has acted.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return step < 2000;
  });
  EXPECT_TRUE(lockedAtStart);
  // The box shows Yes and No, yet the result is IDOK, so a caller has to expect a value that
  // belongs to neither button.
  EXPECT_EQ(result, IDOK) << "an unanswered box ends with OK's value";
  EXPECT_GE(step, 50) << "not before its time";
}

TEST_F(MessageBoxRun, CaptionAndIconRules) {
  // A queued answer wins over the box; what the box would have been is kept.
  queueAnswer(IDOK);
  queueAnswer(IDOK);
  queueAnswer(IDOK);
  showMessageBox(0, u"a", CString(), 0x0);
  showMessageBox(0, u"b", u"Warning", 0x40);
  showMessageBox(0, u"c", u"Notice", 0x0);
  const std::vector<ShownBox> shown = takeShownBoxes();
  ASSERT_EQ(shown.size(), 3u);
  // An empty caption is replaced by "Warning". The icon bits are then added to those already
  // there: 0x0 becomes 0x30, and the second box, which names the same caption itself, goes from
  // 0x40 to 0x70. Another caption leaves the style alone.
  EXPECT_EQ(shown[0].caption, u"Warning");
  EXPECT_EQ(shown[0].style, 0x30u) << "the default caption brings the exclamation icon";
  EXPECT_EQ(shown[1].style, 0x70u);
  EXPECT_EQ(shown[2].style, 0x0u);
}

TEST_F(MessageBoxRun, CheckBoxStateIsReturned) {
  const os::HWND owner = ownerWindow();
  bool dontShow = false;
  MessageBoxOptions options;
  // The call writes the state through this pointer, so the variable has to outlive the box.
  options.dontShowAgain = &dontShow;
  // Ticks the box once it is up, then answers with Enter.
  const uintptr_t tick = os::setTimer(0, 0, 0, +[](os::HWND, os::UINT, uintptr_t id, os::DWORD) {
    const std::vector<test::TreeNode> tree = test::treeDump();
    const test::TreeNode* check = test::findNode(tree, "Button", kMsgBoxCheckBox);
    if (!check || !check->visible) return;
    // Stopped before the click and the Enter, so a further tick cannot tick the check box back
    // off.
    os::killTimer(0, id);
    // The box's handle is not known here, so the top-level windows are searched for the one that
    // has the check box.
    for (os::HWND w : os::topLevelWindows()) {
      if (os::HWND box = os::getDlgItem(w, kMsgBoxCheckBox)) os::sendMessage(box, os::BM_CLICK, 0, 0);
    }
    pressReturn();
  });
  EXPECT_EQ(showMessageBox(owner, u"Tip", u"Setup", 0x40, options), IDOK);
  os::killTimer(0, tick);
  EXPECT_TRUE(dontShow);
  // The flag is still true from the first box, so finding it false proves that the queued answer
  // wrote to it.
  queueAnswer(IDOK, false);
  showMessageBox(owner, u"Tip", u"Setup", 0x40, options);
  EXPECT_FALSE(dontShow) << "a scripted answer sets the check box too";
}

TEST_F(MessageBoxRun, WithoutAScreenTheDefaultAnswerIsLogged) {
  // No window is shown: a silent run never waits for a box.
  EXPECT_EQ(showMessageBoxToTopDialog(u"Go on?", u"Setup", 0x24), IDYES);
  EXPECT_EQ(showMessageBoxToTopDialog(u"Done", u"Setup", 0x40), IDOK);
  EXPECT_EQ(core::getMessageNotifier()->ask(u"Go on?", 0), core::kAnswerYes);
}

TEST_F(MessageBoxRun, ModelessBoxReturnsAtOnceAndGoesWhenAnswered) {
  const os::HWND owner = ownerWindow();
  MessageBoxOptions options;
  options.modeless = true;
  // This result only says that the call came back; it is not the user's answer, as the box is
  // still open.
  EXPECT_EQ(showMessageBox(owner, u"Later", u"Setup", 0x0, options), IDCANCEL);
  screen.settle();
  const std::vector<test::TreeNode> tree = test::treeDump();
  const test::TreeNode* close = test::findNode(tree, "Button", 20006);
  ASSERT_NE(close, nullptr);
  EXPECT_TRUE(close->visible);
  screen.play("key RETURN");
  screen.settle();
  EXPECT_EQ(test::findNode(test::treeDump(), "Button", 20006), nullptr) << "the box is gone, not just hidden";
}

// --- the filtered loop -----------------------------------------------------------

TEST_F(MessageBoxRun, FilteredLoopKeepsApplicationMessagesQueued) {
  std::vector<os::UINT> seen;
  const os::HWND owner = ownerWindow();
  // The window procedure below is a plain function and cannot capture, so it reaches the list
  // through this static pointer. It must be set before the first message arrives.
  static std::vector<os::UINT>* sink = nullptr;
  sink = &seen;
  os::setWindowLong(owner, os::GWL_WNDPROC,
                    reinterpret_cast<intptr_t>(+[](os::HWND h, os::UINT m, os::WPARAM w, os::LPARAM l) -> os::LRESULT {
                      if (m == 0x8001) sink->push_back(m);
                      return os::defWindowProc(h, m, w, l);
                    }));
  // Posted before the box opens, so the message is already waiting when the box's loop starts. The
  // loop has to step over it to reach the key.
  os::postMessage(owner, 0x8001, 0, 0);
  {
    ScriptedInput input("key RETURN");
    EXPECT_EQ(showMessageBoxFiltered(u"Question?", u"Setup", 0x24), IDYES);
  }
  EXPECT_TRUE(seen.empty()) << "nothing of the application range ran while the box was up";
  screen.settle();
  // The message was held back, not lost: it runs once the ordinary loop is back.
  EXPECT_EQ(seen, std::vector<os::UINT>{0x8001});
}

TEST_F(MessageBoxRun, QuitEndsTheFilteredBoxAndReachesTheOuterLoop) {
  ownerWindow();
  os::setTimer(0, 0, 0, +[](os::HWND, os::UINT, uintptr_t id, os::DWORD) {
    os::killTimer(0, id);
    os::postQuitMessage(3);
  });
  // 0 is the result of none of the buttons, so a caller can tell a box that was cut short from one
  // that was answered.
  EXPECT_EQ(showMessageBoxFiltered(u"Question?", u"Setup", 0x24), 0);
  os::MSG msg;
  // The box's loop has met the quit message to end itself, so finding it here, with its code 3,
  // shows that it was left or put back for the outer loop.
  ASSERT_TRUE(os::peekMessage(&msg, 0, os::WM_QUIT, os::WM_QUIT, os::PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(MessageBoxRun, FullQueueClosesTheFilteredBox) {
  const os::HWND owner = ownerWindow();
  // The application range stays queued while the box is up, so the
  // owner's queue stays full.
  while (os::postMessage(owner, 0x8002, 0, 0)) {
  }
  // The key that would answer is never reached: the box closes first.
  ScriptedInput input("key RETURN");
  EXPECT_EQ(showMessageBoxFiltered(u"Question?", u"Setup", 0x24), 0);
  EXPECT_EQ(test::findNode(test::treeDump(), "Button", 20008), nullptr) << "the box is gone";
}

TEST_F(MessageBoxRun, QuestionFlagsChooseDefaultAndToAllButtons) {
  EXPECT_EQ(questionStyle(0), 0x24u);
  EXPECT_EQ(questionStyle(0x10000), 0x124u);
  EXPECT_EQ(questionStyle(0x20000), 0x224u);
  // The bits from 0x10000 up move down into the default digit: 0x30000 adds 0x300 to 0x24. The
  // lowest bit leaves the style as it is and asks for the to-all buttons instead, as the 0x10001
  // below shows.
  EXPECT_EQ(questionStyle(0x30001), 0x324u);
  ownerWindow();
  std::vector<test::TreeNode> tree;
  {
    LookThenAnswer look(20008);
    // This call blocks. The timer started above keeps the tree once control 20008 exists and then
    // presses Enter, which lands on No, the default chosen by 0x10000.
    EXPECT_EQ(core::getMessageNotifier()->ask(u"Replace the file?", 0x10001), IDNO);
    tree = LookThenAnswer::tree();
  }
  const test::TreeNode* dialog = test::findNode(tree, "Dialog", 0);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->text, "Warning");
  const char* expected[] = {"Yes to All", nullptr, "No to All", "Yes", "No"};
  for (int i = 0; i < kMsgBoxButtonCount; ++i) {
    const test::TreeNode* b = test::findNode(tree, "Button", kMsgBoxFirstButton + i);
    ASSERT_NE(b, nullptr);
    // A hidden button is still in the tree, so it is its visibility and not its absence that is
    // checked; here that is 20006, the null entry.
    EXPECT_EQ(b->visible, expected[i] != nullptr) << i;
    if (expected[i]) EXPECT_EQ(b->text, expected[i]);
  }
  EXPECT_TRUE(test::findNode(tree, "Button", 20009)->focus) << "No is the default and has the focus";
  // The to-All buttons line up with Yes and No below them.
  EXPECT_EQ(test::findNode(tree, "Button", 20005)->rect.left, test::findNode(tree, "Button", 20008)->rect.left);
  EXPECT_EQ(test::findNode(tree, "Button", 20007)->rect.right, test::findNode(tree, "Button", 20009)->rect.right);
}

// --- typed messages ---------------------------------------------------------------

TEST_F(MessageBoxRun, TypedMessagesGoToTheMainWindow) {
  // Static for the window procedure's sake, and cleared because it would keep its entries if the
  // test ran again in the same process.
  static std::vector<std::pair<os::WPARAM, std::string>> got;
  got.clear();
  const os::HWND main = os::createWindowEx(0, u"Static", u"Main", os::WS_POPUP | os::WS_VISIBLE, 0, 0, 240, 320, 0,
                                           0, nullptr);
  os::setWindowLong(main, os::GWL_WNDPROC,
                    reinterpret_cast<intptr_t>(+[](os::HWND h, os::UINT m, os::WPARAM w, os::LPARAM l) -> os::LRESULT {
                      if (m != kMsgTypedMessage) return os::defWindowProc(h, m, w, l);
                      // The type comes in the first argument and the text in the second; keeping
                      // them as a pair checks that they belong together.
                      got.emplace_back(w, utf8(*takeTypedMessageText(l)));
                      return 1;
                    }));
  setMainWindowHandle(main);
  core::getMessageNotifier()->showError(u"disk full");  // on this thread: sent
  // Sent, so the message is handled before the call returns, with no need to settle first.
  EXPECT_EQ(got.size(), 1u);
  std::thread worker([] {
    core::getMessageNotifier()->showInfo(u"from worker");
    core::getMessageNotifier()->showNotice(u"notice");
  });
  // Joined before this thread handles any messages, so the worker's calls must return without
  // waiting for the window. Settling then delivers both messages in the order they were made.
  worker.join();
  screen.settle();
  const std::vector<std::pair<os::WPARAM, std::string>> expected = {
      {3, "disk full"}, {2, "from worker"}, {0, "notice"}};
  EXPECT_EQ(got, expected);
}

TEST_F(MessageBoxRun, TypedMessageWithoutMainWindowShowsABox) {
  ownerWindow();
  std::vector<test::TreeNode> tree;
  {
    // Control 20006 is the single Close button of a box with button set 0, so its presence tells
    // that the box is up.
    LookThenAnswer look(20006);
    EXPECT_EQ(UiMessageNotifier::instance().showTypedMessage(u"Broken", kTypedError), IDOK);
    tree = LookThenAnswer::tree();
  }
  ASSERT_NE(test::findNode(tree, "Dialog", 0), nullptr);
  EXPECT_EQ(test::findNode(tree, "Dialog", 0)->text, "Error");
  EXPECT_TRUE(test::findNode(tree, "Static", kMsgBoxIconStop)->visible);
}

// A language file's parse error: a stop box of its own title, even while a
// main window would take typed messages.
TEST_F(MessageBoxRun, TitledErrorShowsItsOwnCaptionOwnedByNoWindow) {
  setMainWindowHandle(ownerWindow());
  std::vector<test::TreeNode> tree;
  {
    LookThenAnswer look(20006);
    core::getMessageNotifier()->showTitledError(u"TRANSLATION ERROR", u"No matching ']' in lng file.");
    tree = LookThenAnswer::tree();
  }
  // Taken back so that typed messages of later tests do not go to this window.
  setMainWindowHandle(0);
  const test::TreeNode* box = test::findNode(tree, "Dialog", 0);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text, "TRANSLATION ERROR");
  EXPECT_TRUE(test::findNode(tree, "Static", kMsgBoxIconStop)->visible);
}

// --- a box raised from a worker thread --------------------------------------------

TEST_F(MessageBoxRun, WorkerBoxIsOwnedByTheUiThreadsDialog) {
  const os::HWND owner = ownerWindow();
  // Starts at a value that no button returns, so a worker that never got an answer cannot pass for
  // one that did.
  std::atomic<int> answer{-1};
  std::thread worker([&answer] { answer = showMessageBoxToTopDialog(u"Retry the download?", u"Setup", 0x24); });
  // The user-interface thread keeps running while the worker's box is up.
  os::HWND box = 0;
  // Settling handles this thread's messages while the worker builds its box. The loop gives up
  // after 5000 rounds rather than wait forever.
  for (int i = 0; i < 5000 && !box; ++i) {
    screen.settle();
    for (os::HWND w : os::topLevelWindows()) {
      // The class name tells the box from the owner, which is a visible top-level window too, but
      // of class Static.
      if (os::windowClassName(w) == u"Dialog" && os::isWindowVisible(w)) box = w;
    }
    if (!box) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_NE(box, os::HWND{0});
  EXPECT_EQ(os::getWindow(box, os::GW_OWNER), owner);
  EXPECT_NE(os::getWindowThreadProcessId(box, nullptr), os::currentThreadId()) << "the box runs on the worker";
  EXPECT_EQ(os::topLevelWindows().front(), box) << "the box is shown over the dialog";
  EXPECT_FALSE(os::isWindowEnabled(owner)) << "the owner waits for the box";
  screen.play("key RETURN");
  // The answer is read only after the worker has ended, when its box has returned and stored the
  // result.
  worker.join();
  EXPECT_EQ(answer.load(), IDYES);
  screen.settle();
  EXPECT_TRUE(os::isWindowEnabled(owner));
}

}  // namespace
}  // namespace zet::ui
