// The text input dialog: the typed text comes back on OK, nothing on
// Cancel; its edit opens the soft keyboard when tapped.
#include <gtest/gtest.h>

#include <string>

#include "os/ui/controls/control_messages.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/present/headless.h"
#include "tests/tfUiUtils/toolkit_test_support.h"
#include "tfUiUtils/shell_utils.h"
#include "tfUiUtils/soft_keyboard.h"
#include "tfUiUtils/soft_keyboard_dlg.h"
#include "tfUiUtils/text_input_dlg.h"

namespace zet::ui {
namespace {

using namespace zet::os;

// Builds the script text for a tap on the middle of a window, in screen coordinates: a window from
// (10, 20) to (50, 40) gives "tap 30 30".
std::string centreTap(HWND window) {
  RECT r{};
  getWindowRect(window, &r);
  return "tap " + std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2);
}

// The END key puts the caret behind the text already there, so "-2" is appended to "points". In
// the second case text has been typed as well, yet ESCAPE must leave the caller's string as it
// was.
TEST(TextInputDialog, OkReturnsTheTypedTextCancelNothing) {
  struct Case {
    const char* script;
    intptr_t result;
    const char16_t* text;
  } cases[] = {
      {"key END; chars \"-2\"; key RETURN", IDOK, u"points-2"},
      {"chars \"other\"; key ESCAPE", IDCANCEL, u"points"},
  };
  for (const Case& c : cases) {
    test::HeadlessScreen screen(240, 320);
    CString text = u"points";
    CTextInputDlg dialog(&text, u"Rename", nullptr);
    EXPECT_EQ(test::runModal(dialog, c.script), c.result) << c.script;
    EXPECT_EQ(text, CString(c.text)) << c.script;
  }
}

TEST(TextInputDialog, TitleAndEditFromTheTemplateOfEachScreen) {
  for (auto [w, h] : {std::pair{240, 320}, std::pair{320, 240}, std::pair{480, 640}, std::pair{640, 480}}) {
    test::HeadlessScreen screen(w, h);
    CString text = u"name";
    CTextInputDlg dialog(&text, u"New folder", nullptr);
    // With an empty script the check runs at the first idle call, while the dialog is open. The
    // next idle call then ends the dialog, so no key is needed to close it.
    test::runModal(dialog, "", [&](CDialog& d) {
      EXPECT_EQ(CString(windowText(d.m_hWnd)), CString(u"New folder"));
      HWND edit = getDlgItem(d.m_hWnd, kTextInputEditId);
      ASSERT_TRUE(edit);
      EXPECT_EQ(CString(windowText(edit)), CString(u"name"));
      RECT r{};
      getWindowRect(edit, &r);
      EXPECT_GT(r.top, 20) << "below the soft-key bar on " << w << "x" << h;
      EXPECT_LE(r.right, w);
      EXPECT_GT(r.right - r.left, w / 2);
    });
  }
}

TEST(TextInputDialog, AskTextInput) {
  struct Case {
    const char* script;
    bool answered;
    const char16_t* text;
  } cases[] = {{"key END; chars \"x\"; key RETURN", true, u"keepx"}, {"chars \"x\"; key ESCAPE", false, u"keep"}};
  for (const Case& c : cases) {
    test::HeadlessScreen screen(480, 640);
    std::vector<InputAction> actions;
    std::string error;
    ASSERT_TRUE(parseInputScript(c.script, &actions, &error)) << error;
    size_t next = 0;
    // askTextInput runs its own modal loop: the steps are played from its idle time.
    setIdleHook([&](long) {
      if (next >= actions.size()) return false;
      screen.playAction(actions[next++]);
      return true;
    });
    CString text = u"keep";
    EXPECT_EQ(askTextInput(text, u"Name"), c.answered) << c.script;
    // The hook refers to next, actions and screen of this round, so it has to be gone before they
    // are.
    setIdleHook({});
    EXPECT_EQ(text, CString(c.text)) << c.script;
  }
}

TEST(TextInputDialog, TappingTheEditOpensTheKeyboard) {
  test::HeadlessScreen screen(480, 640);
  setTapTracking(true);  // set at start-up by the application
  CString text = u"ab";
  CTextInputDlg dialog(&text, u"Name", nullptr);
  bool keyboardSeen = false;
  int step = 0;
  // The keyboard is looked for before the step is counted, so step advances only on idle calls
  // that find no keyboard. Step 0 puts the caret behind "ab" and taps the edit, steps 1 to 3 leave
  // time for the keyboard to open and close, and step 4 presses OK. If the dialog is still open
  // after that, returning false ends it with -1 and the check for IDOK fails.
  const intptr_t result = test::runModalSteps(dialog, [&](CDialog& d, int) {
    for (HWND w : topLevelWindows()) {
      if (auto* keyboard = dynamic_cast<CSoftKeyboardDlg*>(CWnd::FromHandlePermanent(w))) {
        keyboardSeen = true;
        keyboard->tapKey(kKeyA + 2);  // "c"
        keyboard->tapKey(kKeyOk);
        return true;
      }
    }
    switch (step++) {
      case 0:
        sendMessage(getDlgItem(d.m_hWnd, kTextInputEditId), EM_SETSEL, 2, 2);
        test::HeadlessScreen::current()->play(centreTap(getDlgItem(d.m_hWnd, kTextInputEditId)));
        return true;
      case 1:
      case 2:
      case 3:
        return true;
      case 4:
        d.SendMessage(WM_COMMAND, IDOK, 0);
        return true;
      default:
        return false;
    }
  });
  EXPECT_TRUE(keyboardSeen);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(text, CString(u"abc"));
}

}  // namespace
}  // namespace zet::ui
