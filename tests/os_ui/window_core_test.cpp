/*
 * Tests the core of the window system: handle lifetime, queue limits and filters, timers, sends
 * between threads, modal loops, stacking, focus and painting. Each test first makes a VirtualTime,
 * which clears the message log, holds the clock still and destroys leftover windows at the end. A
 * test then either takes messages itself with peekMessage or getMessage, or has a loop dispatch
 * them and reads what the windows recorded. Tests with threads are written to hold whichever
 * thread gets ahead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "os/last_error.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/paint.h"
#include "os/ui/core/screen.h"
#include "os/ui/core/window_tree.h"
#include "os/window.h"
#include "tests/os_ui/ui_test_support.h"

namespace zet::os {
namespace {

using test::makeWindow;
using test::pump;
using test::received;

constexpr UINT kPing = WM_USER + 1;
constexpr UINT kPong = WM_USER + 2;

// Keeps the order of the log, so a whole sequence can be compared. Messages still waiting in the
// queue do not appear, because a window records them only on delivery.
std::vector<UINT> messagesOf(HWND hwnd) {
  std::vector<UINT> out;
  for (const auto& r : received()) {
    if (r.hwnd == hwnd) out.push_back(r.message);
  }
  return out;
}

TEST(WindowCore, DestroyedHandleStaysInvalidWhileNewWindowsAreMade) {
  test::VirtualTime time;
  HWND first = makeWindow();
  ASSERT_NE(first, 0u);
  ASSERT_TRUE(destroyWindow(first));
  std::vector<HWND> later;
  // Fifty rounds of making and destroying give the system plenty of chances to hand out the old
  // handle again, which it must not do.
  for (int i = 0; i < 50; ++i) {
    later.push_back(makeWindow());
    EXPECT_NE(later.back(), first);
    destroyWindow(later.back());
  }
  EXPECT_FALSE(isWindow(first));
  EXPECT_FALSE(postMessage(first, kPing, 0, 0));
  EXPECT_EQ(getLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(sendMessage(first, WM_GETTEXTLENGTH, 0, 0), 0);
  EXPECT_FALSE(showWindow(first, SW_SHOW));
}

TEST(WindowCore, FullQueueFailsPostWithNotEnoughQuota) {
  test::VirtualTime time;
  HWND hwnd = makeWindow();
  // The new window still needs painting, yet all kMessageQueueLimit posts fit, so a pending paint
  // takes no place in the queue.
  for (size_t i = 0; i < kMessageQueueLimit; ++i) ASSERT_TRUE(postMessage(hwnd, kPing, i, 0)) << i;
  setLastError(0);
  EXPECT_FALSE(postMessage(hwnd, kPing, 0, 0));
  EXPECT_EQ(getLastError(), ERROR_NOT_ENOUGH_QUOTA);
  // Thread messages share the same queue and meet the same limit.
  EXPECT_FALSE(postThreadMessage(currentThreadId(), kPing, 0, 0));
  EXPECT_EQ(getLastError(), ERROR_NOT_ENOUGH_QUOTA);
  MSG msg;
  ASSERT_TRUE(peekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 0u);
  // Taking one message has made room for exactly this one.
  EXPECT_TRUE(postMessage(hwnd, kPing, 0, 0));
}

TEST(WindowCore, FiltersTakeOnlyTheirMessagesAndQuitAlwaysComes) {
  test::VirtualTime time;
  HWND a = makeWindow();
  HWND b = makeWindow();
  pump();
  postMessage(a, kPing, 1, 0);
  postMessage(b, kPing, 2, 0);
  postMessage(a, 0x8001, 3, 0);
  postThreadMessage(currentThreadId(), kPong, 4, 0);
  MSG msg;
  // Below 0x8000 only, as a filtered message box loop takes them.
  std::vector<WPARAM> order;
  while (peekMessage(&msg, 0, 0, 0x7FFF, PM_REMOVE)) order.push_back(msg.wParam);
  // Message 3 is 0x8001, above the range, and stays queued. Message 4 has no window but still
  // passes, because the window filter is 0.
  EXPECT_EQ(order, (std::vector<WPARAM>{1, 2, 4}));
  ASSERT_TRUE(peekMessage(&msg, b, 0, 0, PM_NOREMOVE) == false);
  ASSERT_TRUE(peekMessage(&msg, a, 0x8000, 0xFFFF, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 3u);
  postQuitMessage(7);
  // Neither the window b nor the range of kPing matches a quit, yet it is delivered: a filtered
  // loop must still be able to end.
  ASSERT_TRUE(peekMessage(&msg, b, kPing, kPing, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_EQ(getMessage(&msg, 0, 0, 0), 1);  // the 0x8001 left behind
  EXPECT_FALSE(peekMessage(&msg, 0, 0, 0, PM_REMOVE));
  // A handle that names no window gives -1, so a message loop has to test for a result above 0 and
  // not merely for non-zero.
  EXPECT_EQ(getMessage(&msg, static_cast<HWND>(12345), 0, 0), -1);
}

// All three messages are due before the pump starts. They come out by kind and not by the order in
// which they arose: the timer ran out first here but is delivered last.
TEST(WindowCore, PostedThenPaintThenTimer) {
  test::VirtualTime time;
  HWND hwnd = makeWindow();
  pump();
  setTimer(hwnd, 3, 50, nullptr);
  time.advance(50);
  invalidateRect(hwnd, nullptr, true);
  postMessage(hwnd, kPing, 0, 0);
  // Drops the paint recorded by the first pump, so that only the second one is compared.
  test::clearReceived();
  pump();
  EXPECT_EQ(messagesOf(hwnd), (std::vector<UINT>{kPing, WM_PAINT, WM_TIMER}));
}

TEST(WindowCore, TimersFollowTheDeviceClock) {
  test::VirtualTime time;
  HWND hwnd = makeWindow();
  pump();
  ASSERT_EQ(setTimer(hwnd, 9, 100, nullptr), 9u);
  MSG msg;
  EXPECT_FALSE(peekMessage(&msg, 0, 0, 0, PM_REMOVE));
  time.advance(99);
  EXPECT_FALSE(peekMessage(&msg, 0, 0, 0, PM_REMOVE));
  time.advance(1);
  // Looking with PM_NOREMOVE must not use up the timer, so the next call finds the same message
  // again.
  ASSERT_TRUE(peekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_TIMER);
  ASSERT_TRUE(peekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 9u);
  EXPECT_FALSE(peekMessage(&msg, 0, 0, 0, PM_REMOVE)) << "the next one is 100 ms away";
  // Two full periods of 100 ms fit into 250, but a single message stands for both.
  time.advance(250);
  ASSERT_TRUE(peekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_FALSE(peekMessage(&msg, 0, 0, 0, PM_REMOVE)) << "missed periods do not pile up";
  EXPECT_TRUE(killTimer(hwnd, 9));
  time.advance(1000);
  EXPECT_FALSE(peekMessage(&msg, 0, 0, 0, PM_REMOVE));
  // The timer is already gone, so killing it a second time reports false.
  EXPECT_FALSE(killTimer(hwnd, 9));
}

// A timer with period 0 is due again as soon as it has been taken, even with the clock standing
// still. Calling pump() while it runs would therefore never return, so the test takes three
// messages by hand and then kills it.
TEST(WindowCore, PeriodZeroTimerFiresWheneverTheQueueIsEmpty) {
  test::VirtualTime time;
  HWND hwnd = makeWindow();
  pump();
  int fired = 0;
  setTimer(hwnd, 7777777, 0, nullptr);
  postMessage(hwnd, kPing, 0, 0);
  MSG msg;
  ASSERT_TRUE(peekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, kPing);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(peekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    ++fired;
  }
  killTimer(hwnd, 7777777);
  EXPECT_FALSE(peekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(fired, 3);
}

// Kept at file scope because the timer procedure is a plain function and cannot capture anything;
// the test resets it before use.
std::atomic<int> timerProcCalls{0};
void countingTimerProc(HWND, UINT, uintptr_t, DWORD) { ++timerProcCalls; }

TEST(WindowCore, ThreadTimerCallsItsProcedureOnDispatch) {
  test::VirtualTime time;
  timerProcCalls = 0;
  // With no window the system chooses the id, so the returned value must be kept for killTimer.
  const uintptr_t id = setTimer(0, 0, 10, countingTimerProc);
  ASSERT_NE(id, 0u);
  time.advance(10);
  pump();
  EXPECT_EQ(timerProcCalls, 1);
  killTimer(0, id);
}

TEST(WindowCore, GetMessageWakesForTimerWhenTheClockMoves) {
  test::VirtualTime time;
  HWND hwnd = makeWindow();
  pump();
  setTimer(hwnd, 1, 500, nullptr);
  // The clock may move before or during the wait. If moving it did not wake the waiting thread,
  // getMessage would hang here.
  std::thread mover([&] { time.advance(500); });
  MSG msg;
  ASSERT_EQ(getMessage(&msg, 0, 0, 0), 1);
  EXPECT_EQ(msg.message, WM_TIMER);
  mover.join();
}

// The worker owns a window and serves it; the UI thread sends to it, and the
// worker, while handling that send, sends back to the UI thread's window,
// which the UI thread serves while itself blocked in its send.
TEST(WindowCore, SendAcrossThreadsServesSendsToTheBlockedSender) {
  test::VirtualTime time;
  // The handles are atomic because one thread writes them while another one polls or reads them.
  std::atomic<HWND> uiWindow{0};
  uiWindow = makeWindow([](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
    return message == kPong ? static_cast<LRESULT>(wParam * 10) : 0;
  });
  std::atomic<HWND> workerWindow{0};
  std::atomic<bool> posted{false};
  std::thread worker([&] {
    // Made on the worker thread so that the worker owns the window and has to serve what is sent
    // to it.
    workerWindow = makeWindow([&](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
      if (message != kPing) return 0;
      EXPECT_TRUE(inSendMessage());
      // While the UI thread is blocked in its send it serves only sent messages, so this post has
      // to wait in its queue until the send is over.
      postMessage(uiWindow, kPing, 1, 0);
      return sendMessage(uiWindow, kPong, wParam, 0) + 1;
    });
    MSG msg;
    while (getMessage(&msg, 0, 0, 0) > 0) dispatchMessage(&msg);
    destroyWindow(workerWindow);
  });
  while (!workerWindow) std::this_thread::yield();
  // The worker passes the 4 back in kPong, the UI window answers 4 * 10 = 40, and the worker adds
  // 1.
  EXPECT_EQ(sendMessage(workerWindow, kPing, 4, 0), 41);
  MSG msg;
  ASSERT_TRUE(peekMessage(&msg, uiWindow, kPing, kPing, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 1u);
  // Many posts from a thread arrive in order.
  std::thread poster([&] {
    for (WPARAM i = 0; i < 500; ++i) ASSERT_TRUE(postMessage(uiWindow, kPing, i, 0));
  });
  for (WPARAM i = 0; i < 500; ++i) {
    ASSERT_EQ(getMessage(&msg, uiWindow, kPing, kPing), 1);
    EXPECT_EQ(msg.wParam, i);
  }
  poster.join();
  const DWORD workerThread = getWindowThreadProcessId(workerWindow, nullptr);
  EXPECT_NE(workerThread, currentThreadId());
  // WM_QUIT makes the worker's getMessage return 0. The worker then leaves its loop and destroys
  // its own window, so the handle is dead after the join.
  ASSERT_TRUE(postThreadMessage(workerThread, WM_QUIT, 0, 0));
  worker.join();
  EXPECT_FALSE(isWindow(workerWindow));
  EXPECT_EQ(sendMessage(workerWindow, kPing, 0, 0), 0);
}

TEST(WindowCore, WindowsOfAnEndedThreadAreGoneAndSendsToThemReturn) {
  test::VirtualTime time;
  std::atomic<HWND> hwnd{0};
  std::atomic<bool> release{false};
  std::thread worker([&] {
    // This thread never takes messages, so a send to its window cannot be answered and must return
    // when the thread ends.
    hwnd = makeWindow();
    while (!release) std::this_thread::yield();
  });
  while (!hwnd) std::this_thread::yield();
  // The send may begin before or after the window is gone; either way it has to return 0 and not
  // hang.
  std::thread sender([&] { EXPECT_EQ(sendMessage(hwnd, kPing, 0, 0), 0); });
  release = true;
  worker.join();
  sender.join();
  EXPECT_FALSE(isWindow(hwnd));
}

TEST(WindowCore, ModalLoopsNestAndQuitReachesTheOuterLoop) {
  test::VirtualTime time;
  HWND inner = 0;
  // A kPing runs a second modal loop inside the handler. With wParam 1 the inner window ends its
  // own loop with 5; with any other value it posts a quit, and the inner loop returns -1.
  HWND outer = makeWindow([&](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
    if (message != kPing) return 0;
    inner = makeWindow([](HWND self, UINT m, WPARAM w, LPARAM) -> LRESULT {
      if (m == kPong) endModalLoop(self, static_cast<int>(w));
      if (m == kPing) postQuitMessage(3);
      return 0;
    });
    // Posted before the loop starts; the message waits in the queue until runModalLoop takes it.
    postMessage(inner, wParam == 1 ? kPong : kPing, 5, 0);
    const int result = runModalLoop(inner);
    EXPECT_EQ(result, wParam == 1 ? 5 : -1);
    destroyWindow(inner);
    return 0;
  });
  // An inner loop ended by its window leaves the outer one running.
  postMessage(outer, kPing, 1, 0);
  postMessage(outer, kPong, 0, 0);
  // Neither post ends the outer loop, so the idle hook does it with 9. Finding kPong in the log
  // below shows that the queue was served first.
  setIdleHook([&](long) {
    endModalLoop(outer, 9);
    return false;
  });
  EXPECT_EQ(runModalLoop(outer), 9);
  const auto outerMessages = messagesOf(outer);
  EXPECT_NE(std::find(outerMessages.begin(), outerMessages.end(), kPong), outerMessages.end());
  setIdleHook({});
  // WM_QUIT inside the inner loop ends both and stays for the outermost.
  postMessage(outer, kPing, 2, 0);
  EXPECT_EQ(runModalLoop(outer), -1);
  MSG msg;
  // Both loops returned -1 without using up the quit, so it is still here to be taken, with its
  // exit code 3.
  EXPECT_EQ(getMessage(&msg, 0, 0, 0), 0);
  EXPECT_EQ(msg.wParam, 3u);
  // An end that comes before the loop starts ends it at once.
  endModalLoop(outer, 4);
  EXPECT_EQ(runModalLoop(outer), 4);
}

TEST(WindowCore, EndModalLoopFromAnotherThreadWakesTheLoop) {
  test::VirtualTime time;
  HWND hwnd = makeWindow();
  // The end may arrive before the loop starts or while it waits, and the result must be 12 in both
  // cases.
  std::thread ender([&] { endModalLoop(hwnd, 12); });
  EXPECT_EQ(runModalLoop(hwnd), 12);
  ender.join();
}

TEST(WindowCore, TreeOrderFocusAndLookup) {
  test::VirtualTime time;
  HWND dialog = makeWindow({}, WS_POPUP | WS_VISIBLE, 0, 0, RECT{0, 0, 200, 200});
  setWindowText(dialog, u"Setup");
  HWND first = makeWindow({}, WS_CHILD | WS_VISIBLE, dialog, 1, RECT{10, 10, 50, 30});
  HWND second = makeWindow({}, WS_CHILD | WS_VISIBLE | WS_DISABLED, dialog, 2, RECT{10, 40, 50, 60});
  EXPECT_EQ(getWindow(dialog, GW_CHILD), first);
  EXPECT_EQ(getWindow(first, GW_HWNDNEXT), second);
  EXPECT_EQ(getDlgItem(dialog, 2), second);
  EXPECT_EQ(getDlgCtrlID(second), 2);
  EXPECT_EQ(getParent(second), dialog);
  // The class was registered as TestWindow, so the lookup must ignore case.
  EXPECT_EQ(findWindow(u"testwindow", u"Setup"), dialog) << "found by code below the user interface";
  EXPECT_EQ(windowText(dialog), u"Setup");
  // The point lies inside the second child, from (10, 40) to (50, 60). Being disabled does not
  // take a window out of this lookup.
  EXPECT_EQ(windowFromPoint(POINT{20, 45}), second);
  EXPECT_EQ(windowFromPoint(POINT{150, 150}), dialog);
  EXPECT_FALSE(isWindowEnabled(second));
  EXPECT_EQ(getActiveWindow(), dialog);
  setFocus(first);
  EXPECT_EQ(getFocus(), first);
  enableWindow(first, false);
  EXPECT_EQ(getFocus(), 0u) << "a disabled window loses the focus";
  showWindow(dialog, SW_HIDE);
  // The child itself was not hidden, but a window counts as visible only if its parents are too.
  EXPECT_FALSE(isWindowVisible(first));
  EXPECT_EQ(windowFromPoint(POINT{20, 45}), 0u);
  destroyWindow(dialog);
  EXPECT_FALSE(isWindow(first));
  EXPECT_EQ(getActiveWindow(), 0u);
}

// The front-to-back order of the windows among the top-level ones.
std::vector<HWND> stacking(std::initializer_list<HWND> windows) {
  std::vector<HWND> order;
  for (HWND h : topLevelWindows()) {
    if (std::find(windows.begin(), windows.end(), h) != windows.end()) order.push_back(h);
  }
  return order;
}

// A window stays in front of the window that owns it, whichever is made
// top-most, activated or sent to the bottom; a top-most window without an
// owner stays above the rest.
TEST(WindowCore, AnOwnedWindowStaysInFrontOfItsOwner) {
  test::VirtualTime time;
  HWND frame = makeWindow();
  HWND indicator = makeWindow();
  // The indicator becomes top-most before the frame does, so the frame ends up in front of it.
  setWindowPos(indicator, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  setWindowPos(frame, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  HWND other = makeWindow();
  HWND box = makeWindow({}, WS_POPUP | WS_VISIBLE, frame);
  // The box was never made top-most itself; it stands above the indicator because its owner is in
  // that band. The other window is newer than the indicator but stays below the band.
  EXPECT_EQ(stacking({frame, indicator, other, box}), (std::vector<HWND>{box, frame, indicator, other}));
  EXPECT_EQ(getActiveWindow(), box);
  HWND question = makeWindow({}, WS_POPUP | WS_VISIBLE, box);
  // The question is owned by the box and the box by the frame, so raising the frame must lift the
  // whole chain.
  setActiveWindow(frame);
  EXPECT_EQ(stacking({frame, box, question}), (std::vector<HWND>{question, box, frame}));
  setWindowPos(box, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(stacking({frame, box, question}), (std::vector<HWND>{question, box, frame}));
  // Out of the top-most band, the frame takes what it owns along.
  setWindowPos(frame, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Only the indicator is still top-most and now leads. The chain keeps its inner order and lands
  // in front of the other window.
  EXPECT_EQ(stacking({frame, indicator, other, box, question}),
            (std::vector<HWND>{indicator, question, box, frame, other}));
  // All five windows cover the same default area, so the lookup must give the front one.
  EXPECT_EQ(windowFromPoint(POINT{50, 50}), indicator);
  // Owned windows are destroyed before their owners, so each handle is still alive when its turn
  // comes.
  for (HWND h : {question, box, frame, indicator, other}) destroyWindow(h);
}

// A window disabled under a box takes neither the activation nor the keys,
// even when a message that arrives late from its own thread asks for them.
TEST(WindowCore, AWindowWaitingOnABoxKeepsItBehind) {
  test::VirtualTime time;
  HWND frame = makeWindow();
  HWND page = makeWindow({}, WS_CHILD | WS_VISIBLE, frame, 1, RECT{0, 0, 50, 50});
  HWND box = makeWindow({}, WS_POPUP | WS_VISIBLE, frame);
  HWND button = makeWindow({}, WS_CHILD | WS_VISIBLE, box, 1, RECT{0, 0, 20, 20});
  // Disables the page as well in effect, since a child of a disabled window cannot take the focus.
  enableWindow(frame, false);
  setFocus(button);
  // Success would return the previous window, the box here and the button below, so 0 shows that
  // the call was refused.
  EXPECT_EQ(setActiveWindow(frame), 0u);
  EXPECT_EQ(setFocus(page), 0u);
  EXPECT_EQ(getActiveWindow(), box);
  EXPECT_EQ(getFocus(), button);
  // The frame is enabled before the box goes, because a disabled window could not take the
  // activation back.
  enableWindow(frame, true);
  destroyWindow(box);
  EXPECT_EQ(getActiveWindow(), frame) << "the owner takes the activation back";
  setFocus(page);
  EXPECT_EQ(getFocus(), page);
  destroyWindow(frame);
}

TEST(WindowCore, PaintComesToShownWindowsUntilValidated) {
  test::VirtualTime time;
  HWND hidden = makeWindow({}, WS_POPUP);
  HWND shown = makeWindow();
  test::clearReceived();
  pump();
  EXPECT_EQ(messagesOf(shown), (std::vector<UINT>{WM_PAINT}));
  EXPECT_TRUE(messagesOf(hidden).empty());
  RECT update;
  invalidateRect(shown, nullptr, false);
  EXPECT_TRUE(getUpdateRect(shown, &update, false));
  EXPECT_EQ(update.right, 100);
  // Validating takes back the pending paint, so the next pump has nothing to deliver to this
  // window.
  validateRect(shown, nullptr);
  test::clearReceived();
  pump();
  EXPECT_TRUE(messagesOf(shown).empty());
  // Covering part of a window and taking the cover away repaints what was under it.
  HWND cover = makeWindow({}, WS_POPUP | WS_VISIBLE, 0, 0, RECT{50, 50, 80, 80});
  pump();
  test::clearReceived();
  destroyWindow(cover);
  ASSERT_TRUE(getUpdateRect(shown, &update, false));
  // Only the area of the cover, from (50, 50) to (80, 80), needs painting again, not the whole
  // window.
  EXPECT_EQ(update.left, 50);
  EXPECT_EQ(update.bottom, 80);
}

TEST(WindowCore, RotationSwapsTheScreenAndTellsTopLevelWindows) {
  test::VirtualTime time;
  setScreenSize(240, 320);
  HWND hwnd = makeWindow();
  pump();
  test::clearReceived();
  rotateScreen();
  EXPECT_EQ(getSystemMetrics(SM_CXSCREEN), 320);
  EXPECT_EQ(getSystemMetrics(SM_CYSCREEN), 240);
  EXPECT_EQ(screenSurface().width, 320);
  // The notice may still be waiting in the queue, so it is pumped before the log is searched.
  pump();
  bool told = false;
  for (const auto& r : received()) told = told || (r.hwnd == hwnd && r.message == WM_SETTINGCHANGE && r.wParam == SETTINGCHANGE_RESET);
  EXPECT_TRUE(told);
  // VirtualTime does not restore the screen size, so the test does it for those that follow.
  setScreenSize(240, 320);
}

}  // namespace
}  // namespace zet::os
