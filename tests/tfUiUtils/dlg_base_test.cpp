/*
 * Exercises the common dialog base through its whole life: choice of soft keys, creation, nesting,
 * closing, rotation, timers and faults in handlers. A test dialog records the commands, timer
 * ticks and hook calls it receives, then passes them on to the base, so the cases can compare what
 * arrived with what the base did. Flags have to be set before the window is made, because the soft
 * keys are laid out from them. Modal cases run their steps from inside the dialog's own loop,
 * while modeless ones settle the headless screen by hand. Dialog depth and soft key metrics
 * outlive a single dialog, so cases that change them put them back.
 */
#include "tfUiUtils/dlg_base.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/tic_timer.h"
#include "os/ui/controls/control_messages.h"
#include "os/ui/controls/listview.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/window_tree.h"
#include "tests/support/temp_device.h"
#include "tests/tfUiUtils/toolkit_test_support.h"
#include "tfUiUtils/crash_guard.h"
#include "tfUiUtils/dialog_font.h"
#include "tfUiUtils/dialog_stack.h"
#include "tfUiUtils/soft_key_bar.h"

namespace zet::ui {
namespace {

const DialogIdRecord kDemo = makeDialogIdRecord(29800, 29801, 29802, 29803);
constexpr os::UINT kThrowMessage = os::WM_USER + 77;

// The raw parameters of one WM_COMMAND: id and notification code in wParam, the sending control's
// window or 0 in lParam.
struct Command {
  os::WPARAM wParam;
  os::LPARAM lParam;
};

// A dialog base of the demo template, made modeless on the test's screen;
// the flags are set by the test before it is made.
class TestDialog : public CDlgBase {
 public:
  explicit TestDialog(os::CWnd* parent = nullptr) : CDlgBase(kDemo, parent) {}
  // Creates the template that suits the present screen and shows it. A failed creation returns
  // false and shows nothing.
  bool make(os::CWnd* parent = nullptr) {
    if (!Create(currentDialogId(), parent)) return false;
    ShowWindow(os::SW_SHOW);
    return true;
  }
  // The command of the soft key on a letter, 0 when there is none.
  int keyCommand(char letter) {
    // A key's control id is the command it sends, so reading the id reveals the command without
    // pressing the key.
    os::HWND key = softKeyBar().getKeyWindow(letter);
    return key ? os::getDlgCtrlID(key) : 0;
  }
  int deferredInits = 0;
  int screenChanges = 0;
  std::vector<Command> commands;
  // WM_TIMER ids, and whether each came on the thread that made the dialog.
  std::vector<uintptr_t> timers;
  // Starts true and is only ever narrowed, so one tick on a wrong thread stays visible to the end.
  bool timersOnOwnThread = true;

 protected:
  void OnDeferredInit() override { ++deferredInits; }
  void OnScreenChanged() override {
    // Counts before the base reacts, so a call is recorded whether or not it leads to a new
    // layout.
    ++screenChanges;
    CDlgBase::OnScreenChanged();
  }
  bool OnCommand(os::WPARAM wParam, os::LPARAM lParam) override {
    // Recorded before the base acts, because the base may close the dialog in answer to this very
    // command.
    commands.push_back(Command{wParam, lParam});
    return CDlgBase::OnCommand(wParam, lParam);
  }
  os::LRESULT WindowProc(os::UINT message, os::WPARAM wParam, os::LPARAM lParam) override {
    // The base's own deferred initialisation also arrives as WM_TIMER; leaving it out keeps the
    // list to the timers a test added.
    if (message == os::WM_TIMER && wParam != kDeferredInitTimer) {
      timers.push_back(wParam);
      timersOnOwnThread = timersOnOwnThread && os::getWindowThreadProcessId(m_hWnd, nullptr) == os::currentThreadId();
    }
    return CDlgBase::WindowProc(message, wParam, lParam);
  }
};

TEST(DlgBase, SoftKeysFollowTheFlags) {
  test::HeadlessScreen screen(240, 320);
  struct Case {
    const char* name;
    std::function<void(TestDialog&)> flags;
    int right;  // command on 'Z'
    int left;   // command on 'Y', 0 for none
  };
  // The second and third rows set the same flags in opposite order and expect the same keys, so
  // the result must not depend on the order of the calls. With OK alone, OK takes the right key;
  // as soon as Cancel claims that place, OK moves to the left.
  const Case cases[] = {
      {"no flags changed", [](TestDialog&) {}, os::IDCANCEL, 0},
      {"cancel on the right and OK", [](TestDialog& d) { d.setCancelOnRightKey(); d.setOkSoftKey(); }, os::IDCANCEL,
       os::IDOK},
      {"OK then cancel on the right", [](TestDialog& d) { d.setOkSoftKey(); d.setCancelOnRightKey(); }, os::IDCANCEL,
       os::IDOK},
      {"OK alone", [](TestDialog& d) { d.setOkSoftKey(); }, os::IDOK, 0},
      // Next keeps the left key for Cancel's place, even where Cancel does not show.
      {"Next", [](TestDialog& d) { d.setNextSoftKey(true); }, 0, static_cast<int>(kCmdNext)},
      {"Next without Cancel", [](TestDialog& d) { d.setNextSoftKey(true); d.disableCancelSoftKey(); },
       static_cast<int>(kCmdNext), 0},
      {"a place in a sequence", [](TestDialog& d) { d.setPosition(0); }, static_cast<int>(kCmdBack), os::IDCANCEL},
      {"Back forced", [](TestDialog& d) { d.setBackForced(true); }, static_cast<int>(kCmdBack), 0},
      {"no cancel, no back", [](TestDialog& d) { d.disableCancelSoftKey(); d.disableBackSoftKey(); }, os::IDCANCEL, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDialog dialog;
    // With the menu key off, only the keys chosen by the flags can show up.
    dialog.disableMenuSoftKey();
    // Has to come before make, since the keys are chosen while the window is created.
    c.flags(dialog);
    ASSERT_TRUE(dialog.make());
    EXPECT_EQ(dialog.keyCommand('Z'), c.right);
    EXPECT_EQ(dialog.keyCommand('Y'), c.left);
    EXPECT_EQ(dialog.keyCommand('X'), 0) << "no other key";
    dialog.DestroyWindow();
  }
}

// From the third nesting level on, Cancel shows beside Next.
TEST(DlgBase, CancelJoinsAtTheThirdLevel) {
  test::HeadlessScreen screen(240, 320);
  // The depth is raised to 2 by hand in place of two real dialogs, and lowered to this value again
  // at the end so that later cases start from the same level.
  const int before = dialogDepth();
  while (dialogDepth() < 2) changeDialogDepth(true);
  TestDialog dialog;
  dialog.disableMenuSoftKey();
  dialog.setNextSoftKey(true);
  ASSERT_TRUE(dialog.make());
  // Two simulated levels plus this dialog make 3.
  EXPECT_EQ(dialog.nestingDepth(), 3);
  // At a lower level the same flags leave this key empty, as the "Next" row of the table above
  // shows.
  EXPECT_EQ(dialog.keyCommand('Z'), os::IDCANCEL);
  EXPECT_EQ(dialog.keyCommand('Y'), static_cast<int>(kCmdNext));
  dialog.DestroyWindow();
  while (dialogDepth() > before) changeDialogDepth(false);
}

TEST(DlgBase, EmbeddedPageGetsBackWithTheCancelArt) {
  test::HeadlessScreen screen(240, 320);
  TestDialog frame;
  frame.disableMenuSoftKey();
  ASSERT_TRUE(frame.make());
  // Declared after its owner, so it is destroyed first and can still reach the frame as it goes.
  TestDialog page(&frame);
  page.disableMenuSoftKey();
  page.setPosition(1);
  ASSERT_TRUE(page.make(&frame));
  EXPECT_TRUE(page.isEmbeddedDialog()) << "the owner answers 41863 with its dialog id";
  EXPECT_EQ(page.keyCommand('Z'), static_cast<int>(kCmdBack));
  EXPECT_EQ(page.keyCommand('Y'), os::IDCANCEL);
}

TEST(DlgBase, OkWithAChildOpenClosesWhenTheChildGoes) {
  test::HeadlessScreen screen(240, 320);
  TestDialog parent;
  parent.disableMenuSoftKey();
  // Lives outside the step function because the child made in step 0 must still be open in the
  // later steps.
  std::unique_ptr<TestDialog> child;
  const intptr_t result = test::runModalSteps(parent, [&](os::CDialog&, int step) {
    switch (step) {
      case 0:
        // Construction alone registers the child with its parent; making the window does not add a
        // second registration, hence the count of 1.
        child = std::make_unique<TestDialog>(&parent);
        child->disableMenuSoftKey();
        EXPECT_TRUE(child->make(&parent));
        EXPECT_EQ(parent.openChildCount(), 1);
        return true;
      case 1:
        // SendMessage returns only after the handler has run, so the pending state can be checked
        // at once. The second press must neither end the dialog nor queue another close.
        parent.SendMessage(os::WM_COMMAND, os::IDOK, 0);
        parent.SendMessage(os::WM_COMMAND, os::IDOK, 0);
        EXPECT_EQ(parent.pendingClose(), kPendingOk) << "two presses, one pending close";
        EXPECT_EQ(parent.openChildCount(), 1);
        EXPECT_FALSE(parent.IsWindowVisible()) << "OK hides the dialog while a child is open";
        EXPECT_EQ(parent.closeReason(), kCloseAccepted);
        return true;
      case 2:
        EXPECT_TRUE(os::isWindow(parent.m_hWnd)) << "still running";
        // Destroying the child lowers the count to 0, which lets the pending OK go through and end
        // the modal loop.
        child->DestroyWindow();
        return true;
      default:
        // Reached only if the loop is still running one step after the child has gone.
        ADD_FAILURE() << "the dialog did not end when its child unregistered";
        return false;
    }
  });
  // The result is that of the OK held back in step 1, and the pending mark is cleared once it has
  // been carried out.
  EXPECT_EQ(result, os::IDOK);
  EXPECT_EQ(parent.pendingClose(), kPendingNone);
  EXPECT_EQ(parent.openChildCount(), 0);
}

TEST(DlgBase, TappingTheOkKeyEndsTheDialog) {
  test::HeadlessScreen screen(240, 320);
  TestDialog dialog;
  dialog.disableMenuSoftKey();
  dialog.setCancelOnRightKey();
  // With both flags set, Cancel holds the right key and OK the left one.
  dialog.setOkSoftKey();
  // OK is the left of the two keys at the right end of the 52-pixel bar.
  EXPECT_EQ(test::runModal(dialog, "tap 128 26"), os::IDOK);
  EXPECT_EQ(dialog.closeReason(), kCloseAccepted);
  TestDialog cancelled;
  cancelled.disableMenuSoftKey();
  // No flags are set here, so Cancel alone is on the right key, and the tap lands there.
  EXPECT_EQ(test::runModal(cancelled, "tap 204 26"), os::IDCANCEL);
  EXPECT_EQ(cancelled.closeReason(), kCloseCancelled);
}

TEST(DlgBase, BackAndNextTellTheOwner) {
  test::HeadlessScreen screen(240, 320);
  TestDialog frame;
  frame.disableMenuSoftKey();
  ASSERT_TRUE(frame.make());
  // Builds a new page for every run, since a page that has closed once already carries a close
  // reason. The frame's record is cleared first, so it holds only what this run produces.
  auto run = [&](os::UINT command) {
    TestDialog page(&frame);
    page.disableMenuSoftKey();
    page.setPosition(1);
    frame.commands.clear();
    const intptr_t result = test::runModalSteps(page, [&](os::CDialog& d, int step) {
      // Only the first step sends the command; the return value then says that no further steps
      // follow.
      if (step == 0) d.SendMessage(os::WM_COMMAND, command, 0);
      return step == 0;
    });
    EXPECT_EQ(page.closeReason(), kCloseAccepted);
    // Gives messages still queued for the frame a chance to arrive before its record is read.
    screen.settle();
    // The page object is still alive at this point, so it unregistered when its window closed and
    // not in its destructor.
    EXPECT_EQ(frame.openChildCount(), 0);
    return result;
  };
  // The frame's commands of that number (its own controls send theirs too).
  auto told = [&](os::UINT command) {
    std::vector<Command> found;
    for (const Command& c : frame.commands)
      if (c.wParam == command) found.push_back(c);
    return found;
  };
  // Back returns IDCANCEL to the caller although the page's close reason is kCloseAccepted; a
  // caller must not take this result for a cancelled page.
  EXPECT_EQ(run(kCmdBack), os::IDCANCEL);
  ASSERT_EQ(told(kCmdBack).size(), 1u);
  // The handle passed along is the frame's own and not that of the page that closed.
  EXPECT_EQ(told(kCmdBack)[0].lParam, static_cast<os::LPARAM>(frame.m_hWnd));
  EXPECT_EQ(run(kCmdNext), os::IDOK);
  ASSERT_EQ(told(kCmdNext).size(), 1u);
  EXPECT_TRUE(told(kCmdBack).empty()) << "Next does not tell the owner to go back";
}

TEST(DlgBase, CancelWithAChildOpenIsPendingToo) {
  test::HeadlessScreen screen(240, 320);
  TestDialog parent;
  parent.disableMenuSoftKey();
  ASSERT_TRUE(parent.make());
  {
    TestDialog child(&parent);  // never made: unregisters in its destructor
    EXPECT_EQ(parent.openChildCount(), 1);
    // The parent keeps running because the child counts as open although it has no window.
    parent.SendMessage(os::WM_COMMAND, os::IDCANCEL, 0);
    EXPECT_EQ(parent.pendingClose(), kPendingCancel);
    EXPECT_TRUE(parent.IsWindowVisible()) << "only OK hides";
  }
  // Leaving the block ran the child's destructor, which took the count to 0 and released the
  // pending Cancel.
  EXPECT_EQ(parent.openChildCount(), 0);
  EXPECT_EQ(parent.pendingClose(), kPendingNone);
  EXPECT_FALSE(parent.IsWindowVisible()) << "the pending Cancel ended the dialog";
  // A registration for another window is not this dialog's.
  parent.SendMessage(kMsgRegisterChild, 12345, 1);
  EXPECT_EQ(parent.openChildCount(), 0);
}

TEST(DlgBase, EnterPostsTheFirstCommandThatHasAControl) {
  test::HeadlessScreen screen(240, 320);
  // The first command Enter sends with the focus on a control.
  auto enter = [&](TestDialog& dialog, int focusId = 1003) {
    dialog.disableMenuSoftKey();
    EXPECT_TRUE(dialog.make());
    screen.settle();
    // Moving the focus can itself send notifications, so the record is cleared after it and before
    // the key is played.
    os::setFocus(os::getDlgItem(dialog.m_hWnd, focusId));
    dialog.commands.clear();
    EXPECT_TRUE(screen.play("key RETURN"));
    // Only the first command matters, as closing the dialog may send more. The fallback of 0 and
    // -1 matches none of the expected values, so a key that sent nothing fails the checks.
    return dialog.commands.empty() ? Command{0, -1} : dialog.commands.front();
  };
  TestDialog cancelOnly;  // no control 1, 41830 or 41829
  const Command first = enter(cancelOnly);
  // With no control to stand for the default, Enter falls back to IDOK with a window handle of 0.
  EXPECT_EQ(first.wParam, static_cast<os::WPARAM>(os::IDOK));
  EXPECT_EQ(first.lParam, 0) << "no window";

  TestDialog withBack;
  withBack.setPosition(0);  // a Back key, no OK
  const Command back = enter(withBack);
  EXPECT_EQ(back.wParam, static_cast<os::WPARAM>(kCmdBack));
  // At position 0 the right key is Back, so the command carries that key's window as a real press
  // would.
  EXPECT_EQ(back.lParam, static_cast<os::LPARAM>(withBack.softKeyBar().getKeyWindow('Z')));

  // A check box with the focus is no button to press: the default action.
  TestDialog onCheckBox;
  onCheckBox.setOkSoftKey();
  const Command checked = enter(onCheckBox, 1004);
  EXPECT_EQ(checked.wParam, static_cast<os::WPARAM>(os::IDOK));
}

// As on the device, Enter presses the push button the focus is on, a soft
// key included, rather than the dialog's default action.
TEST(DlgBase, EnterPressesTheFocusedPushButton) {
  test::HeadlessScreen screen(240, 320);
  TestDialog dialog;
  dialog.setOkSoftKey();
  dialog.setCancelOnRightKey();
  dialog.disableMenuSoftKey();
  ASSERT_TRUE(dialog.make());
  screen.settle();
  const os::HWND details = os::getDlgItem(dialog.m_hWnd, 1009);
  // The right key holds Cancel because of the flag set above, which the ASSERT on its id confirms.
  const os::HWND cancel = dialog.softKeyBar().getKeyWindow('Z');
  ASSERT_TRUE(details && cancel);
  ASSERT_EQ(os::getDlgCtrlID(cancel), os::IDCANCEL);
  // The order matters: Cancel may close the dialog, so the template's own button is pressed first.
  for (const os::HWND button : {details, cancel}) {
    os::setFocus(button);
    dialog.commands.clear();
    EXPECT_TRUE(screen.play("key RETURN"));
    ASSERT_FALSE(dialog.commands.empty());
    // Equality with the bare id also requires a high word of 0, which is BN_CLICKED. The first
    // command must come from the focused button and not from OK, the default action.
    EXPECT_EQ(dialog.commands.front().wParam, static_cast<os::WPARAM>(os::getDlgCtrlID(button)));
    EXPECT_EQ(dialog.commands.front().lParam, static_cast<os::LPARAM>(button));
  }
}

TEST(DlgBase, InitialisationRegistersTranslatesAndDefers) {
  test::HeadlessScreen screen(240, 320);
  TestDialog dialog;
  dialog.disableMenuSoftKey();
  ASSERT_TRUE(dialog.make());
  EXPECT_EQ(topDialog(), dialog.m_hWnd);
  ASSERT_TRUE(dialog.windowHandle());
  EXPECT_EQ(dialog.windowHandle()->GetSafeHwnd(), dialog.m_hWnd);
  // Creation must not run the deferred part itself; it waits for a timer, which fires only after
  // the clock has moved on.
  EXPECT_EQ(dialog.deferredInits, 0);
  screen.settle();
  screen.advance(100);
  EXPECT_EQ(dialog.deferredInits, 1) << "the first tick of timer 7777777, once";
  // The answer is the first id of the dialog's record, the same whichever template is in use.
  EXPECT_EQ(dialog.SendMessage(kMsgDialogIdQuery), 29800);
  EXPECT_EQ(dialog.SendMessage(kMsgPageKindQuery), 2);
  // The controls received the shared dialog font when the dialog was initialised; a control that
  // was left out would answer with another font.
  for (int id : {1000, 1003, 1004, 1009}) {
    EXPECT_EQ(reinterpret_cast<os::HFONT>(dialog.SendDlgItemMessage(id, os::WM_GETFONT)), getDialogFont()) << id;
  }
  // This copy shares ownership, so the handle can still be asked after the window has gone.
  WindowHandlePtr handle = dialog.windowHandle();
  dialog.DestroyWindow();
  EXPECT_EQ(topDialog(), os::HWND{0}) << "off the stack when destroyed";
  EXPECT_FALSE(handle->IsWindow()) << "the handle outlives its window";
  // Posting to a dead window reports failure, so another thread that holds the handle can learn
  // that the dialog has gone.
  EXPECT_FALSE(handle->PostMessage(os::WM_NULL, 0, 0));
}

TEST(DlgBase, ScreenSettingWithoutNewTypeRelaysNothingOut) {
  test::HeadlessScreen screen(240, 320);
  TestDialog dialog;
  dialog.disableMenuSoftKey();
  ASSERT_TRUE(dialog.make());
  // Both notices arrive while the screen type is unchanged, so neither may trigger the hook or a
  // new layout.
  dialog.SendMessage(os::WM_SETTINGCHANGE, kSettingChangeScreen, 0);
  dialog.SendMessage(kMsgScreenCheck);
  EXPECT_EQ(dialog.screenChanges, 0);
  EXPECT_EQ(dialog.relayoutCount(), 0);
  // Twice the size with the same proportions, from 240 x 320 to 480 x 640, still counts as the
  // same type.
  screen.resize(480, 640);  // another size of the same type
  EXPECT_EQ(dialog.screenChanges, 0);
  screen.rotate();
  // One turn may bring several notices, but the hook and the layout must each run exactly once.
  EXPECT_EQ(dialog.screenChanges, 1);
  EXPECT_EQ(dialog.relayoutCount(), 1);
  EXPECT_EQ(dialog.lastScreenType(), kScreenPpcWide);
}

// The rectangles of the template's controls in a dump.
std::vector<std::pair<int, os::RECT>> controlRects(const std::vector<test::TreeNode>& nodes) {
  std::vector<std::pair<int, os::RECT>> rects;
  // Ten ids in a fixed order, so entry i belongs to control 1000 + i. A missing control gets a
  // rectangle of -1 values and does not shift the later entries.
  for (int id = 1000; id <= 1009; ++id) {
    const test::TreeNode* node = test::findNode(nodes, "", id);
    rects.emplace_back(id, node ? node->rect : os::RECT{-1, -1, -1, -1});
  }
  return rects;
}

// A report view's columns keep their widths over turns and back: they
// follow the list's width while turned, without drifting.
TEST(DlgBase, ColumnsKeepTheirWidthsOverTurnsAndBack) {
  // Starts once upright and once wide, so the narrow layout is the turned one in the second round.
  for (const os::SIZE start : {os::SIZE{240, 320}, os::SIZE{320, 240}}) {
    SCOPED_TRACE(start.cx);
    test::HeadlessScreen screen(start.cx, start.cy);
    // The key metrics are shared by all bars, so they are read again for each new screen before a
    // dialog uses them.
    CSoftKeyBar::refreshMetrics();
    TestDialog dialog;
    ASSERT_TRUE(dialog.make());
    const os::HWND list = os::getDlgItem(dialog.m_hWnd, 1007);
    ASSERT_TRUE(list);
    for (int column = 0; column < 3; ++column) {
      os::LVCOLUMN info{};
      info.mask = os::LVCF_WIDTH;
      // Gives widths of 37, 50 and 63. They are uneven, so rounding in the conversion would show
      // up in the comparison.
      info.cx = 37 + 13 * column;
      os::sendMessage(list, os::LVM_INSERTCOLUMNW, static_cast<os::WPARAM>(column), reinterpret_cast<os::LPARAM>(&info));
    }
    screen.settle();
    const auto widths = [&] {
      std::vector<int> all;
      for (int column = 0; column < 3; ++column)
        all.push_back(static_cast<int>(
            os::sendMessage(list, os::LVM_GETCOLUMNWIDTH, static_cast<os::WPARAM>(column), 0)));
      return all;
    };
    const std::vector<int> before = widths();
    std::vector<int> turned;
    // Three full turns and back: an error of a single pixel in one pass would add up or fail at
    // once.
    for (int turn = 0; turn < 3; ++turn) {
      screen.rotate();
      screen.settle();
      // The first turn sets the reference for the turned widths, and later turns must reproduce it
      // exactly.
      if (turn == 0) turned = widths();
      EXPECT_EQ(turned, widths()) << "turn " << turn;
      screen.rotate();
      screen.settle();
      // Compared with the widths from before the first turn and not with the previous round, so
      // slow drift cannot pass.
      EXPECT_EQ(before, widths()) << "turn " << turn;
    }
  }
  // The loop's last screen has gone by now, so the shared metrics are refreshed once more for the
  // cases that follow.
  CSoftKeyBar::refreshMetrics();
}

TEST(DlgBase, RotationMovesEveryControlToTheNewTemplate) {
  // Positions from a dialog made directly on the wide screen serve as the reference. The block
  // below ends before the next screen starts, so the two never exist at the same time.
  std::vector<std::pair<int, os::RECT>> fresh;
  {
    test::HeadlessScreen screen(320, 240);
    TestDialog dialog;
    dialog.setOkSoftKey();
    ASSERT_TRUE(dialog.make());
    screen.settle();
    fresh = controlRects(test::treeDump());
  }
  test::HeadlessScreen screen(240, 320);
  TestDialog dialog;
  dialog.setOkSoftKey();
  ASSERT_TRUE(dialog.make());
  screen.settle();
  const auto before = controlRects(test::treeDump());
  screen.rotate();
  // Read without settling first: the new layout has to be complete when the turn returns.
  const std::vector<test::TreeNode> after = test::treeDump();
  const auto rotated = controlRects(after);
  // Index 9 is control 1009. Without this check the comparison below would also pass if both
  // templates placed the controls alike.
  EXPECT_NE(before[9].second.left, rotated[9].second.left) << "the layout did change";
  for (size_t i = 0; i < fresh.size(); ++i) {
    SCOPED_TRACE(fresh[i].first);
    EXPECT_EQ(rotated[i].second.left, fresh[i].second.left);
    EXPECT_EQ(rotated[i].second.top, fresh[i].second.top);
    EXPECT_EQ(rotated[i].second.right, fresh[i].second.right);
    EXPECT_EQ(rotated[i].second.bottom, fresh[i].second.bottom);
  }
  // The dialog fills the turned screen and the keys take the small size.
  const test::TreeNode* self = test::findNode(after, "Dialog", 0);
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->rect.right, 320);
  EXPECT_EQ(self->rect.bottom, 240);
  const test::TreeNode* ok = test::findNode(after, "Button", os::IDOK);
  ASSERT_NE(ok, nullptr);
  // After the turn the OK key is 32 pixels wide and ends within the first 25 rows.
  EXPECT_EQ(ok->rect.right - ok->rect.left, 32);
  EXPECT_LE(ok->rect.bottom, 25);
}

// The timer service's ticks reach a dialog as WM_TIMER on the dialog's own
// thread, through its shared window handle; a dialog that is busy gets one
// tick, not a pile; a destroyed dialog's timers go by themselves.
TEST(DlgBase, TimerServiceTicksArriveAsWmTimer) {
  test::HeadlessScreen screen(240, 320);
  TestDialog dialog;
  dialog.disableMenuSoftKey();
  ASSERT_TRUE(dialog.make());
  screen.settle();

  // Raised on the service's thread and read on the test's, so it has to be atomic. It is declared
  // before the service and therefore outlives it.
  std::atomic<int> beats{0};
  auto heartbeat = std::make_shared<core::CallbackTimerTarget>([&](uint32_t) { ++beats; });
  core::TicTimer service;
  ASSERT_TRUE(service.launch());
  // An interval of 0 fires on every tick, which makes the heartbeat a sign that a tick has been
  // dispatched.
  ASSERT_TRUE(service.addTimer(heartbeat, 0, 0));
  // One tick of the virtual clock, then until the service dispatched it.
  auto advance = [&] {
    const int before = beats.load();
    // The service follows the virtual clock, so moving the clock is not enough: its waiting thread
    // must also be woken to notice.
    screen.clock().advance(core::kTimerTickMs);
    os::wakeAllThreads();
    // Polls in real time for 2000 rounds of at least a millisecond, so a service that has stopped
    // makes the test fail and not hang.
    for (int i = 0; i < 2000 && beats.load() == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return beats.load() > before;
  };
  auto tick = [&](bool pump) {
    EXPECT_TRUE(advance()) << "the tick was dispatched";
    // Without settling, the dialog's queue is left unread, which is how a busy dialog is imitated.
    if (pump) screen.settle();
  };
  // The service's thread may read the clock for its first tick only after
  // the first advance, so the first beat may take a second tick.
  for (int i = 0; i < 3 && beats.load() == 0; ++i) advance();
  ASSERT_GT(beats.load(), 0) << "the service ticks";
  screen.settle();
  // Drops whatever arrived during the warm-up, so that the list below holds only ticks of timer 4.
  dialog.timers.clear();

  ASSERT_TRUE(service.addTimer(dialog.windowHandle(), 4, 250));  // every 3 ticks
  for (int i = 0; i < 6; ++i) tick(true);
  // The heartbeat's slot comes first, so the last tick's post to the dialog
  // may still be on its way when the heartbeat has been seen.
  for (int i = 0; i < 2000 && dialog.timers.size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    screen.settle();
  }
  // Six ticks at one firing in every three give exactly two messages.
  EXPECT_EQ(dialog.timers, (std::vector<uintptr_t>{4, 4}));
  EXPECT_TRUE(dialog.timersOnOwnThread);
  // Timer 4 must stop before the next part, or its ticks would mix with those of timer 5.
  service.removeTimer(dialog.windowHandle(), 4);

  ASSERT_TRUE(service.addTimer(dialog.windowHandle(), 5, 0));  // every tick
  dialog.timers.clear();
  for (int i = 0; i < 5; ++i) tick(false);
  screen.settle();
  // Five ticks passed while the queue went unread, yet a single message was waiting.
  EXPECT_EQ(dialog.timers, (std::vector<uintptr_t>{5})) << "a busy window gets one tick";

  const WindowHandlePtr handle = dialog.windowHandle();
  dialog.DestroyWindow();
  // Timer 5 is still registered here although its window has gone. The tick must pass without
  // trouble, and the heartbeat shows that the service goes on.
  tick(false);
  EXPECT_FALSE(handle->IsWindow());
  EXPECT_FALSE(handle->PostMessage(core::kTimerMessage, 5, 0));
  // Stops the service's thread before the heartbeat and counter it uses go out of scope.
  service.shutdown();
}

TEST(DlgBase, TimerDialogHasNoKeysAndHandsEscapeToItsParent) {
  test::HeadlessScreen screen(240, 320);
  TestDialog frame;
  frame.disableMenuSoftKey();
  ASSERT_TRUE(frame.make());
  CTimerDlg busy(kDemo, &frame);
  ASSERT_TRUE(busy.Create(busy.currentDialogId(), &frame));
  EXPECT_FALSE(busy.IsWindowVisible()) << "hidden until shown by its owner";
  // The base would offer at least a Cancel key by default, so an empty bar is specific to this
  // kind of dialog.
  for (char letter : {'Y', 'Z', 'A'}) EXPECT_FALSE(busy.softKeyBar().hasKey(letter));
  // An ordinary dialog of this base answers 2, which lets the asker tell the two kinds apart.
  EXPECT_EQ(busy.SendMessage(kMsgPageKindQuery), 3);
  busy.ShowWindow(os::SW_SHOW);
  // Creating the dialog hidden is not enough to put it on the stack; activation does that, so it
  // comes before the check on the top dialog.
  os::setActiveWindow(busy.m_hWnd);
  screen.settle();
  EXPECT_EQ(topDialog(), busy.m_hWnd) << "pushed when activated";
  // The key has to start at a control inside the timer dialog, or the frame could receive Escape
  // directly and the hand-over would go untested.
  os::setFocus(os::getDlgItem(busy.m_hWnd, 1003));
  frame.commands.clear();
  ASSERT_TRUE(screen.play("key ESCAPE"));
  ASSERT_FALSE(frame.commands.empty());
  // The low word is 2, which is IDCANCEL, and the high word is 1. A plain press of Cancel has 0
  // there, so a parent comparing the whole value can tell them apart.
  EXPECT_EQ(frame.commands.front().wParam, 0x10002u);
  EXPECT_TRUE(busy.IsWindowVisible()) << "Escape is the parent's to act on";
}

// Lines the crash filter logs, caught for the test.
std::mutex logLock;
// Lines are added under the lock, since logging may come from more than one thread. The test reads
// them only after the sink has been removed.
std::vector<std::string> logLines;
void captureLog(unsigned, const CString& text) {
  std::lock_guard<std::mutex> guard(logLock);
  std::string line;
  // Narrows to ASCII and turns other characters into question marks, which is enough for searching
  // fixed English text.
  for (const char16_t* p = text; *p; ++p) line += static_cast<char>(*p < 0x80 ? *p : '?');
  logLines.push_back(line);
}

class ThrowingDialog : public TestDialog {
 protected:
  // Reached through the message map, so the exception leaves a handler exactly where a faulty
  // dialog's would.
  os::LRESULT OnThrow(os::WPARAM, os::LPARAM) { throw std::runtime_error("broken handler"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ThrowingDialog, TestDialog)
  ON_MESSAGE(kThrowMessage, OnThrow)
END_MESSAGE_MAP()

TEST(DlgBase, AFaultInAHandlerReachesTheCrashHandler) {
  zet::test::TempDevice device;
  test::HeadlessScreen screen(240, 320);
  ThrowingDialog dialog;
  dialog.disableMenuSoftKey();
  ASSERT_TRUE(dialog.make());
  // The sink is in place only around the one faulting message, which keeps unrelated log lines out
  // of the search.
  core::setLogSink(&captureLog);
  const int faults = guardedFaultCount();
  // The exception must not reach the sender: the guard catches it and the message returns 0.
  EXPECT_EQ(dialog.SendMessage(kThrowMessage), 0);
  core::setLogSink(nullptr);
  // The counter is shared by all dialogs, so the check is for one more than before.
  EXPECT_EQ(guardedFaultCount(), faults + 1);
  bool unhandled = false, crash = false;
  for (const std::string& line : logLines) {
    unhandled = unhandled || line.find("Unhandled exception in window procedure: broken handler") != std::string::npos;
    // The thread number changes from run to run, so the text before and after it is matched
    // separately. The first part must open the line, while the second may stand anywhere in it.
    crash = crash || (line.find("APPCRASH (E06D7363 in THR#") == 0 && line.find(") at DlgBase@1318") != std::string::npos);
  }
  EXPECT_TRUE(unhandled);
  EXPECT_TRUE(crash) << "reported at the guard's source and line";
  // The dialog goes on after the fault.
  EXPECT_EQ(dialog.SendMessage(kMsgDialogIdQuery), 29800);
}

}  // namespace
}  // namespace zet::ui
