// The wait cursor's thread on virtual time: the indicator comes up after the
// idle wait or, with a text, after its short delay; busy sections nest; stop
// ends the thread, or gives up after its limit. The singleton lives for the
// whole process, so each test runs in a process of its own (ctest).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "core/message_hooks.h"
#include "os/ui/core/window_tree.h"
#include "tests/tfUiUtils/toolkit_test_support.h"
#include "tfUiUtils/wait_cursor.h"

namespace zet::ui {
namespace {

// The indicator thread runs on its own: give it real time to react.
bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 300; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

// Nothing happens for a while of real time (the clock stands still).
bool staysFalse(const std::function<bool()>& condition) {
  for (int i = 0; i < 10; ++i) {
    if (condition()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class WaitCursorTest : public ::testing::Test {
 protected:
  test::HeadlessScreen screen_{240, 320};
};

TEST_F(WaitCursorTest, StandingRequestShowsAfterThreeSecondsWithoutSignal) {
  CWaitCursor* cursor = CWaitCursor::instance();
  EXPECT_TRUE(CWaitCursor::isCreated());
  EXPECT_EQ(CWaitCursor::instance(), cursor);
  cursor->resumeThread();
  // Requested from the start, shown only once the idle wait runs out.
  EXPECT_TRUE(staysFalse([&] { return cursor->isIndicatorShown(); }));
  screen_.advance(2900);
  EXPECT_TRUE(staysFalse([&] { return cursor->isIndicatorShown(); }));
  screen_.advance(200);
  ASSERT_TRUE(eventually([&] { return cursor->isIndicatorShown(); }));
  // A top-most full-screen window of its own thread.
  const os::HWND indicator = os::findWindowW(u"ZetWaitCursor", nullptr);
  ASSERT_NE(indicator, os::HWND(0));
  os::RECT rect{};
  os::getWindowRect(indicator, &rect);
  EXPECT_EQ(rect.right, 240);
  EXPECT_EQ(rect.bottom, 320);

  // Withdrawn with a signal: taken down at once.
  cursor->Show(false, true);
  ASSERT_TRUE(eventually([&] { return !cursor->isIndicatorShown(); }));
  // Not requested: no indicator however long the main thread is busy.
  screen_.advance(5000);
  EXPECT_TRUE(staysFalse([&] { return cursor->isIndicatorShown(); }));
  EXPECT_TRUE(cursor->stop());
}

TEST_F(WaitCursorTest, OnlyPaintingOnTheMainThreadKeepsItHidden) {
  CWaitCursor* cursor = CWaitCursor::instance();
  cursor->resumeThread();
  cursor->noteMessage(os::WM_PAINT);
  screen_.advance(3100);
  EXPECT_TRUE(staysFalse([&] { return cursor->isIndicatorShown(); }));
  EXPECT_TRUE(cursor->stop());
}

TEST_F(WaitCursorTest, TextShowsAfterItsDelayAndBusySectionsNest) {
  CWaitCursor* cursor = CWaitCursor::instance();
  cursor->resumeThread();
  cursor->showWithText(u"Copying files");
  cursor->showWithText(u"Copying files");
  EXPECT_EQ(CWaitCursor::busyCount(), 2);
  EXPECT_TRUE(staysFalse([&] { return cursor->isIndicatorShown(); }));
  screen_.advance(500);
  ASSERT_TRUE(eventually([&] { return cursor->isIndicatorShown(); }));
  EXPECT_EQ(cursor->getText(), u"Copying files");
  // The animation runs on the indicator's own timer.
  screen_.advance(300);

  cursor->endBusy();
  screen_.advance(100);
  EXPECT_TRUE(staysFalse([&] { return !cursor->isIndicatorShown(); }));
  // The second request's delay has passed as well: the hide comes through.
  cursor->endBusy();
  ASSERT_TRUE(eventually([&] { return !cursor->isIndicatorShown(); }));
  EXPECT_EQ(cursor->getText(), u"");
  // An end without a start leaves the count at 0.
  cursor->endBusy();
  EXPECT_EQ(CWaitCursor::busyCount(), 0);
  EXPECT_TRUE(cursor->stop());
  EXPECT_FALSE(cursor->IsRunning());
}

TEST_F(WaitCursorTest, CoreCodeReachesItThroughTheHook) {
  CWaitCursor* cursor = CWaitCursor::instance();
  cursor->resumeThread();
  {
    CWaitCursor::HookRegistration registration;
    ASSERT_EQ(core::getUiServiceHook(), &registration);
    core::getUiServiceHook()->showWithText(u"Reading");
    screen_.advance(500);
    EXPECT_TRUE(eventually([&] { return cursor->isIndicatorShown(); }));
  }
  EXPECT_EQ(core::getUiServiceHook(), nullptr);
  EXPECT_TRUE(cursor->stop());
}

TEST_F(WaitCursorTest, StopGivesUpAfterThirtySecondsWhenTheThreadDoesNotEnd) {
  // Never resumed: the thread cannot take the stop.
  CWaitCursor* cursor = CWaitCursor::instance();
  bool stopped = true;
  std::thread caller([&] { stopped = cursor->stop(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  screen_.advance(29000);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  screen_.advance(1000);
  caller.join();
  EXPECT_FALSE(stopped);
}

}  // namespace
}  // namespace zet::ui
