// The wizard's small dialogs and its page dialog base, opened in process on
// a headless screen and driven step by step between idle spells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/text_traits.h"
#include "engine/installer.h"
#include "os/ui/controls/controls.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/screen.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/dialog/resource_module.h"
#include "os/ui/classlib/wnd.h"
#include "os/ui/present/headless.h"
#include "os/ui/present/input.h"
#include "platform/ce_platform_services.h"
#include "tests/support/temp_device.h"
#include "tfUiUtils/dialog_stack.h"
#include "tfUiUtils/message_box.h"
#include "tfUiUtils/message_box_dlg.h"
#include "tfUiUtils/soft_key_bar.h"
#include "tfUiUtils/ui_thread.h"
#include "wizard/common_dialogs.h"
#include "wizard/wizard_page_dlg.h"

namespace zet::wizard {
namespace {

// A 240x320 screen with the wizard's resources; what was left open goes.
class WizardScreen : public ::testing::Test {
 protected:
  // The control classes are registered first because the window created at the end is a Static.
  // The default resource module changes only if the wizard's is found.
  void SetUp() override {
    os::registerStandardControls();
    os::setScreenResolution(96);
    os::setScreenSize(240, 320);
    if (os::HINSTANCE wizard = os::findResourceModule("wizard")) os::setDefaultResourceModule(wizard);
    ui::rememberUiThread();
    os::installPreTranslateChain();
    ui::clearDialogStack();
    ui::clearAnswers();
    // A window of the program on the screen: the dialogs show themselves
    // rather than take scripted answers.
    screenWindow_ = os::createWindowEx(0, u"Static", u"", os::WS_POPUP | os::WS_VISIBLE, 0, 0, 240, 320, 0, 0,
                                       nullptr);
  }
  // The idle hook goes first, since it refers to locals of whileOpen. Windows are destroyed before
  // the queue is drained, so that messages posted during their destruction are removed too and do
  // not reach the next test.
  void TearDown() override {
    os::setIdleHook({});
    for (os::HWND h : os::topLevelWindows()) os::destroyWindow(h);
    os::MSG msg;
    // The body is empty because PM_REMOVE already takes each message off the queue; none is
    // dispatched.
    while (os::peekMessage(&msg, 0, 0, 0, os::PM_REMOVE)) {
    }
    os::CWnd::DeleteTempMap();
    ui::clearDialogStack();
    ui::setMainWindowHandle(0);
  }

  // Runs `open` (which shows a modal dialog) and calls each step at an idle
  // spell of its loop; the dialog is expected to end by itself.
  void whileOpen(const std::function<void()>& open, std::vector<std::function<void()>> steps) {
    // The hook captures both counters and the steps by reference. That holds because open()
    // returns only when the modal dialog has ended, and the hook is removed before this function
    // returns.
    std::size_t next = 0;
    int idleAfterLastStep = 0;
    os::setIdleHook([&](long) {
      if (next < steps.size()) {
        // The index moves on before the step runs, so an idle call arriving while a step is still
        // running would take the next step and not repeat this one. One step per idle call also
        // lets messages posted by a step be handled before the next step looks at the result.
        steps[next++]();
        return true;
      }
      // A dialog the steps did not end must not hang the test.
      if (++idleAfterLastStep > 100) {
        // After 100 further idle calls the dialog is ended with -1. That is none of the results
        // the callers expect, so their own check of the return value fails as well.
        ADD_FAILURE() << "the dialog stayed open";
        os::endDialog(os::getActiveWindow(), -1);
        return false;
      }
      return true;
    });
    open();
    os::setIdleHook({});
    // Expectations inside a step that never ran cannot fail, so a dialog that closes too early has
    // to be caught by counting the steps.
    EXPECT_EQ(steps.size(), next) << "the dialog ended before its last step";
  }

  os::HWND screenWindow_ = 0;
};

// Reads from the active window, so it is meant for use inside a step, while the dialog under test
// is active. Text beyond 511 characters is cut off.
std::string itemText(int id) {
  const os::HWND dialog = os::getActiveWindow();
  char16_t buffer[512] = {};
  os::getWindowText(os::getDlgItem(dialog, id), buffer, 512);
  return core::toUtf8(buffer);
}

bool itemVisible(int id) { return os::isWindowVisible(os::getDlgItem(os::getActiveWindow(), id)); }

// Posted, not sent: the step returns first and the dialog's loop handles the command afterwards. A
// notification code of 0 in the high word is a button click, so the bare control id is enough.
void click(int id) { os::postMessage(os::getActiveWindow(), os::WM_COMMAND, id, 0); }

// An empty build text drops the whole bracket and does not show a build of 0 or an empty pair of
// brackets.
TEST(AboutDialog, VersionTexts) {
  struct Case {
    const char16_t* version;
    const char16_t* build;
    const char* expected;
  } cases[] = {
      {u"1.2", u"5", "Version 1.2 (build 5)"},
      {u"1.2", u"", "Version 1.2"},
      {u"7.0", u"2003150912", "Version 7.0 (build 2003150912)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, core::toUtf8(aboutVersionText(c.version, core::Version::fromText(c.build)).c_str()));
  }
}

// Whatever cannot be formatted comes back unchanged: locale 0, February 29 in 2021 (not a leap
// year, unlike 2024), month 13, another field order, or a valid date with one character after it.
// An empty date stays empty.
TEST(AboutDialog, DatesAreLongOnlyWhenValid) {
  struct Case {
    uint32_t locale;
    const char16_t* date;
    const char* expected;
  } cases[] = {
      {1033, u"2020-03-15", "Sunday, March 15, 2020"},
      {1033, u"2024-02-29", "Thursday, February 29, 2024"},
      {0, u"2020-03-15", "2020-03-15"},
      {1033, u"2021-02-29", "2021-02-29"},
      {1033, u"2020-13-01", "2020-13-01"},
      {1033, u"15.03.2020", "15.03.2020"},
      {1033, u"2020-03-15x", "2020-03-15x"},
      {1033, u"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, core::toUtf8(longDateText(c.locale, c.date).c_str())) << c.expected;
}

TEST_F(WizardScreen, AboutShowsTheProgramAndATapShowsTheInstallersVersion) {
  AboutInfo info;
  info.locale = 1033;
  info.caption = u"About Field Notes Installer";
  info.programName = u"Field Notes";
  info.versionText = u"1.2";
  info.build = core::Version::fromText(u"3");
  info.date = u"2020-03-15";
  info.notice = u"7.0 (build 2003150912)";
  // The 1 expected here is IDOK, which the second step clicks.
  whileOpen([&] { EXPECT_EQ(1, showAboutDialog(info, nullptr)); },
            {[] {
               EXPECT_EQ("Field Notes", itemText(kAboutProgramName));
               EXPECT_EQ("Version 1.2 (build 3)", itemText(kAboutProgramVersion));
               EXPECT_EQ("Sunday, March 15, 2020", itemText(kAboutProgramDate));
               EXPECT_EQ("7.0 (build 2003150912)", itemText(kAboutNotice));
               EXPECT_FALSE(itemVisible(kAboutInstallerVersion));
               // The tap lands 4 pixels inside the lower left corner of the area, because a
               // rectangle's right and bottom edges lie just outside it. What the tap reveals is
               // checked in the next step, after the dialog has had time to handle the stylus
               // messages.
               os::RECT area{};
               os::getWindowRect(os::getDlgItem(os::getActiveWindow(), kAboutTapArea), &area);
               const os::POINT point{area.left + 4, area.bottom - 4};
               os::stylusDown(point);
               os::stylusUp(point);
             },
             [] {
               EXPECT_TRUE(itemVisible(kAboutInstallerVersion));
               EXPECT_TRUE(itemVisible(kAboutInstallerDate));
               EXPECT_EQ("Version 7.0 (build 2003150912)", itemText(kAboutInstallerVersion));
               EXPECT_EQ("Sunday, March 15, 2020", itemText(kAboutInstallerDate));
               click(os::IDOK);
             }});
}

TEST_F(WizardScreen, LockedFilesListsEachApplicationWithItsProcessId) {
  const std::vector<engine::LockingApplication> applications{{12, u"Field Notes"}, {4077, u"Maps"}};
  whileOpen([&] { EXPECT_EQ(kLockedFilesRetryButton, showLockedFilesDialog(applications)); },
            {[] {
               const os::HWND list = os::getDlgItem(os::getActiveWindow(), 1116);
               // A failed ASSERT leaves only this step, before its click is posted; the idle limit
               // in whileOpen then closes the dialog, so the test still ends.
               ASSERT_EQ(2, os::sendMessage(list, os::LB_GETCOUNT, 0, 0));
               char16_t line[64] = {};
               // LB_GETTEXT copies without knowing the buffer's size, so the buffer must hold the
               // longest entry and its terminator. Index 1 is the second application.
               os::sendMessage(list, os::LB_GETTEXT, 1, reinterpret_cast<os::LPARAM>(line));
               EXPECT_EQ("Maps (PID: 4077)", core::toUtf8(line));
               // Without Exit offered, the cancel key retries.
               EXPECT_FALSE(itemVisible(kLockedFilesExitButton));
               click(os::IDCANCEL);
             }});
}

// An empty list hides the list box (1116) and shows an explanation (1117) instead. The second
// argument offers Exit, and that changes what the cancel key returns: Exit here, Retry in the test
// above.
TEST_F(WizardScreen, LockedFilesWithoutApplicationsExplainsAndExitEndsWhenOffered) {
  whileOpen([&] { EXPECT_EQ(kLockedFilesExitButton, showLockedFilesDialog({}, true)); },
            {[] {
               EXPECT_FALSE(itemVisible(1116));
               EXPECT_NE(std::string::npos, itemText(1117).find("Some files that should be updated are locked."));
               click(os::IDCANCEL);
             }});
}

TEST_F(WizardScreen, FileExistsGivesTheButtonAndApplyToAll) {
  bool applyToAll = false;
  whileOpen([&] { EXPECT_EQ(kFileExistsSkipButton, showFileExistsDialog(u"\\Windows\\notes.ini", applyToAll)); },
            {[] {
               EXPECT_EQ("The file \\Windows\\notes.ini already exists.\n\nWhat do you want to do with it?",
                         itemText(1124));
               // The box is ticked directly, before the click is posted, so the dialog finds it
               // ticked when the button closes it.
               os::checkDlgButton(os::getActiveWindow(), 1123, os::BST_CHECKED);
               click(kFileExistsSkipButton);
             }});
  EXPECT_TRUE(applyToAll);
}

// Enter presses the button the ring is on: Overwrite, not the dialog's OK,
// which reads as Rename.
TEST_F(WizardScreen, FileExistsTakesEnterOnTheFocusedButton) {
  for (const int button : {kFileExistsOverwriteButton, kFileExistsSkipButton}) {
    // Starts as true so that the final check proves the dialog writes the unticked state back; a
    // dialog that only ever set the flag would leave it true.
    bool applyToAll = true;
    whileOpen([&] { EXPECT_EQ(button, showFileExistsDialog(u"\\Windows\\notes.ini", applyToAll)); },
              {[button] {
                 const os::HWND dialog = os::getActiveWindow();
                 // With a nonzero last argument, WM_NEXTDLGCTL takes the handle of the control to
                 // focus. It is sent, so the focus has moved before the next step presses Enter.
                 os::sendMessage(dialog, os::WM_NEXTDLGCTL, os::getDlgItem(dialog, button), 1);
               },
               [] {
                 os::keyDown(os::VK_RETURN);
                 os::keyUp(os::VK_RETURN);
               }});
    EXPECT_FALSE(applyToAll);
  }
}

// A page of a test: its buttons' visibility is chosen, and what it posts to
// the wizard window is counted by a plain window standing in for it.
class TestPage : public CWizardPageDlg {
 public:
  TestPage(engine::Installer& installer, os::CWnd* wizard)
      : CWizardPageDlg(ui::makeDialogIdRecord(30001, 30002, 30003, 30004), installer, nullptr, wizard) {}
  // The test flips the flag behind this at run time; since it is a plain field, refreshButtons
  // must be called afterwards for the buttons to follow.
  bool isNextVisible() override { return nextVisible; }
  int nextCalls = 0;
  bool onNext() override {
    ++nextCalls;
    return true;
  }
  bool nextVisible = true;
};

class StandInWizard : public os::CWnd {
 public:
  int nexts = 0;
  int backs = 0;
  // Counts the page's two messages and still passes every message on, so the window otherwise
  // behaves as a normal one.
  os::LRESULT WindowProc(os::UINT message, os::WPARAM wParam, os::LPARAM lParam) override {
    if (message == kMsgWizardNext) ++nexts;
    if (message == kMsgWizardBack) ++backs;
    return os::CWnd::WindowProc(message, wParam, lParam);
  }
};

// The wizard window is created before the page that is given a pointer to it, and destroyed after
// it. Nothing here runs a modal loop, so messages move only when settle() is called.
TEST_F(WizardScreen, PageKeysAndHiddenNext) {
  test::TempDevice device;
  auto services = std::make_shared<platform::CePlatformServices>();
  engine::Installer installer(engine::InstallerOptions(), services, services);
  StandInWizard wizard;
  ASSERT_TRUE(
      wizard.CreateEx(0, u"Static", u"wizard", os::WS_POPUP | os::WS_VISIBLE, os::RECT{0, 0, 240, 320}, nullptr, 0));
  TestPage page(installer, &wizard);
  ASSERT_TRUE(page.createPage());
  page.ShowWindow(os::SW_SHOW);
  page.initPage();
  auto settle = [] {
    os::MSG msg;
    // Each message is offered to the pre-translate chain first and dispatched only if nobody
    // consumed it, as a real message loop would do. The limit of 500 keeps windows that go on
    // posting messages from hanging the test.
    for (int i = 0; i < 500 && os::peekMessage(&msg, 0, 0, 0, os::PM_REMOVE); ++i) {
      if (!os::CWnd::WalkPreTranslateTree(&msg)) os::dispatchMessage(&msg);
    }
  };
  settle();
  EXPECT_EQ("Next", core::toUtf8(page.getItemText(kPageNextId).c_str()));
  EXPECT_EQ("Back", core::toUtf8(page.getItemText(kPageBackId).c_str()));

  // Backspace with Alt held is not Back; without it, it is.
  os::MSG alt{page.m_hWnd, os::WM_SYSKEYDOWN, os::VK_BACK, 1 << 29};
  page.PreTranslateMessage(&alt);
  settle();
  EXPECT_EQ(0, wizard.backs);
  os::MSG plain{page.m_hWnd, os::WM_KEYDOWN, os::VK_BACK, 0};
  EXPECT_TRUE(page.PreTranslateMessage(&plain));
  settle();
  EXPECT_EQ(1, wizard.backs);

  // With Next hidden, Enter is consumed but nothing moves, and a click
  // posted by code is ignored.
  page.nextVisible = false;
  page.refreshButtons();
  // OnEnterKey returns 1 with Next hidden and with Next shown, so only the counters tell whether
  // the page moved.
  EXPECT_EQ(1, page.OnEnterKey());
  // Hiding a button does not stop a WM_COMMAND carrying its id, so the page itself has to check
  // that Next is visible.
  page.PostMessage(os::WM_COMMAND, kPageNextId, 0);
  settle();
  EXPECT_EQ(0, page.nextCalls);
  EXPECT_EQ(0, wizard.nexts);

  // The same key with Next shown must count once in both places; this proves that the zeros above
  // came from the hidden button and not from a path that never works.
  page.nextVisible = true;
  page.refreshButtons();
  EXPECT_EQ(1, page.OnEnterKey());
  settle();
  EXPECT_EQ(1, page.nextCalls);
  EXPECT_EQ(1, wizard.nexts);
  page.DestroyWindow();
  wizard.DestroyWindow();
}

}  // namespace
}  // namespace zet::wizard

namespace zet::wizard {
namespace {

// The common dialogs and the message box cover the screen with one template
// for screens of different densities and sizes: on each screen their controls
// start below the soft-key bar, stay on the screen, and leave even margins
// left and right.
void useScreen(int width, int height, int dpi) {
  // Screen size and resolution are set for the whole process. The soft-key bar's metrics are
  // refreshed last so that they follow the new values; the layout checks compare against its
  // height.
  os::registerStandardControls();
  os::setScreenResolution(dpi);
  os::setScreenSize(width, height);
  ui::CSoftKeyBar::refreshMetrics();
}

void expectBelowTheBarWithEvenMargins(os::HWND dialog, const std::string& where) {
  os::RECT screen{};
  os::getClientRect(dialog, &screen);
  // Both start at the opposite edge, so the first control measured replaces them.
  int left = screen.right, right = 0;
  for (os::HWND child : os::childWindows(dialog)) {
    const int id = os::getDlgCtrlID(child);
    if (!os::isWindowVisible(child) || id == os::IDOK || id == os::IDCANCEL) continue;
    os::RECT r{};
    // This gives screen coordinates, while the limits come from the dialog's client area; the two
    // agree because these dialogs cover the screen from its origin.
    os::getWindowRect(child, &r);
    EXPECT_GE(r.top, ui::softKeyBarHeight()) << where << ", control " << id;
    EXPECT_LE(r.bottom, screen.bottom) << where << ", control " << id;
    left = std::min(left, static_cast<int>(r.left));
    right = std::max(right, static_cast<int>(r.right));
  }
  // On a screen 240 wide with controls from 8 to 230, the margins are 8 and 10 and differ by 2.
  // The tolerance is 12 pixels at every density.
  EXPECT_LE(std::abs((screen.right - right) - left), 12) << where;
}

// The templates live in two resource modules, so the default module is switched before each dialog
// is created and stays switched afterwards. Returns 0 when the dialog could not be created.
os::HWND openDialog(const std::string& name) {
  if (name != "message box") {
    os::setDefaultResourceModule(os::findResourceModule("wizard"));
    return openPreviewDialog(name);
  }
  os::setDefaultResourceModule(os::findResourceModule("toolkit"));
  auto* box = new ui::CMessageBoxDlg(0, u"Do you want to completely remove the selected application?",
                                     u"Notes Installer", 0x24, 0, false, false, true);
  // Once created, the box is reached only through its window handle, which the caller destroys; it
  // is deleted here only when creation fails.
  if (box->createModeless()) return box->m_hWnd;
  delete box;
  return 0;
}

TEST(CommonDialogLayout, ControlsLieBelowTheBarWithEvenMargins) {
  // The 480x640 and 640x480 screens at 192 dpi are the first two doubled in size and density;
  // 800x480 adds a wider shape.
  const struct {
    int width, height, dpi;
  } screens[] = {{240, 320, 96}, {320, 240, 96}, {480, 640, 192}, {640, 480, 192}, {800, 480, 192}};
  for (const auto& screen : screens) {
    useScreen(screen.width, screen.height, screen.dpi);
    for (const std::string name : {"about", "locked-files", "file-exists", "release-notes", "details", "message box"}) {
      const os::HWND dialog = openDialog(name);
      const std::string where = name + " at " + std::to_string(screen.width) + "x" + std::to_string(screen.height);
      ASSERT_TRUE(dialog) << where;
      expectBelowTheBarWithEvenMargins(dialog, where);
      os::destroyWindow(dialog);
    }
  }
  // The tests share one process, so the usual screen is put back for whatever runs next.
  useScreen(240, 320, 96);
}

TEST(CommonDialogLayout, ARotatedDialogKeepsTheRule) {
  useScreen(240, 320, 96);
  const os::HWND dialog = openDialog("file-exists");
  ASSERT_TRUE(dialog);
  useScreen(320, 240, 96);
  // Changing the screen values does not move a dialog that is already open; this message tells it.
  // It is sent, not posted, so the dialog has handled it before the positions are read.
  os::sendMessage(dialog, os::WM_SETTINGCHANGE, ui::kSettingChangeScreen, 0);
  expectBelowTheBarWithEvenMargins(dialog, "turned to 320x240");
  // Turning back catches a layout that is computed from the previous positions and drifts with
  // each rotation.
  useScreen(240, 320, 96);
  os::sendMessage(dialog, os::WM_SETTINGCHANGE, ui::kSettingChangeScreen, 0);
  expectBelowTheBarWithEvenMargins(dialog, "turned back to 240x320");
  os::destroyWindow(dialog);
}

}  // namespace
}  // namespace zet::wizard
