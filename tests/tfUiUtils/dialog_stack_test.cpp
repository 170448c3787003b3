/*
 * Checks the shared stack of open dialogs, the choice of an owner for message boxes and the
 * nesting counter. Windows are pushed, destroyed or removed, and the order is read back from a
 * snapshot with the top last. The stack is shared by all threads, so one case pushes from two at
 * once.
 */
#include "tfUiUtils/dialog_stack.h"

#include <gtest/gtest.h>

#include <thread>

#include "os/ui/core/window_tree.h"
#include "tests/tfUiUtils/toolkit_test_support.h"

namespace zet::ui {
namespace {

os::HWND popup() {
  return os::createWindowEx(0, u"Static", u"", os::WS_POPUP, 0, 0, 10, 10, 0, 0, nullptr);
}

TEST(DialogStack, PushMovesToTopAndStaleWindowsArePopped) {
  test::HeadlessScreen screen(240, 320);
  const os::HWND a = popup(), b = popup(), c = popup();
  pushDialog(a);
  pushDialog(b);
  pushDialog(c);
  pushDialog(c);
  pushDialog(a);  // below the top: moved up, not duplicated
  EXPECT_EQ(dialogStackSnapshot(), (std::vector<os::HWND>{b, c, a}));
  EXPECT_EQ(topDialog(), a);

  os::destroyWindow(a);
  // Nobody removed the destroyed window by hand; the query itself no longer reports it.
  EXPECT_EQ(topDialog(), c) << "a destroyed window is dropped";
  EXPECT_EQ(dialogStackSnapshot(), (std::vector<os::HWND>{b, c}));
  removeDialog(b);
  EXPECT_EQ(dialogStackSnapshot(), (std::vector<os::HWND>{c}));
  EXPECT_EQ(messageBoxOwner(), c);
  removeDialog(c);
  EXPECT_EQ(topDialog(), os::HWND{0});

  setMainWindowHandle(b);
  EXPECT_EQ(messageBoxOwner(), b);
  setMainWindowHandle(0);
  // The owner is the top dialog if there is one, then the main window, then the desktop.
  EXPECT_EQ(messageBoxOwner(), os::getDesktopWindow());
}

TEST(DialogStack, TwoThreadsNeverLoseAPush) {
  test::HeadlessScreen screen(240, 320);
  constexpr int kWindows = 200;
  std::vector<os::HWND> first, second;
  // All windows are created before the threads start, so the workers compete only for the stack.
  for (int i = 0; i < kWindows; ++i) first.push_back(popup());
  for (int i = 0; i < kWindows; ++i) second.push_back(popup());
  auto pushAll = [](const std::vector<os::HWND>& windows) {
    for (os::HWND w : windows) {
      pushDialog(w);
      (void)topDialog();
    }
  };
  std::thread one(pushAll, std::cref(first));
  std::thread two(pushAll, std::cref(second));
  one.join();
  two.join();
  std::vector<os::HWND> stack = dialogStackSnapshot();
  ASSERT_EQ(stack.size(), static_cast<size_t>(2 * kWindows));
  // Each thread's pushes keep their order.
  std::vector<os::HWND> ofFirst;
  for (os::HWND w : stack)
    if (std::find(first.begin(), first.end(), w) != first.end()) ofFirst.push_back(w);
  // The two sequences may interleave freely, but the first thread's windows must appear in pushing
  // order.
  EXPECT_EQ(ofFirst, first);
}

TEST(DialogStack, DepthCounter) {
  const int before = dialogDepth();
  EXPECT_EQ(changeDialogDepth(true), before + 1);
  EXPECT_EQ(changeDialogDepth(false), before);
}

}  // namespace
}  // namespace zet::ui
