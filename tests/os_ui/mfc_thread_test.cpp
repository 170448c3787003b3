// The class library's thread object: a second user-interface thread with
// its own window and message loop, ended by its main window's destruction
// or by a quit message, with ExitInstance's code.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "os/ui/core/screen.h"
#include "os/ui/classlib/thread.h"
#include "ui_test_support.h"

namespace zet::os::test {
namespace {

// These only have to differ from one another within the private range from WM_USER up.
constexpr UINT kPing = WM_USER + 70;
constexpr UINT kEaten = WM_USER + 71;
constexpr UINT kQuit = WM_USER + 72;

// Waits (generously) for another thread to make `done` true.
template <typename Done>
bool eventually(Done done) {
  // Sleeps about a millisecond a round, so it gives up after 20 seconds or more. The final call
  // decides the answer, which also catches a change during the last sleep.
  for (int i = 0; i < 20000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

class PingWindow : public CWnd {
 public:
  // Atomic, because the window's thread writes these and the test's thread reads them.
  std::atomic<DWORD> pingThread{0};
  std::atomic<int> eatenSeen{0};

 protected:
  LRESULT onPing(WPARAM, LPARAM) {
    pingThread = currentThreadId();
    return 5;
  }
  LRESULT onEaten(WPARAM, LPARAM) {
    ++eatenSeen;
    return 0;
  }
  LRESULT onQuit(WPARAM code, LPARAM) {
    // The quit message goes to the thread that runs this handler, so it ends the second thread's
    // loop and not the test's.
    postQuitMessage(static_cast<int>(code));
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PingWindow, CWnd)
  ON_MESSAGE(kPing, onPing)
  ON_MESSAGE(kEaten, onEaten)
  ON_MESSAGE(kQuit, onQuit)
END_MESSAGE_MAP()

class UiThread : public CWinThread {
 public:
  // The tests keep these objects on the stack and read them after the thread has ended, so the
  // object must not delete itself.
  explicit UiThread(bool initOk = true) : initOk_(initOk) { m_bAutoDelete = false; }
  PingWindow window;
  std::atomic<HWND> hwnd{0};
  std::atomic<int> idleCalls{0};
  std::atomic<int> preTranslated{0};
  std::atomic<bool> exited{false};

  bool InitInstance() override {
    if (!initOk_) return false;
    if (!window.CreateEx(0, nullptr, u"second", WS_POPUP | WS_VISIBLE, RECT{0, 0, 50, 50}, nullptr, 0)) return false;
    m_pMainWnd = &window;
    // Set last, because the tests wait for it as the sign that the window is ready.
    hwnd = window.m_hWnd;
    return true;
  }
  bool PreTranslateMessage(MSG* msg) override {
    ++preTranslated;
    // Returning true keeps the message from being dispatched, so onEaten never runs.
    if (msg->message == kEaten) return true;
    return CWinThread::PreTranslateMessage(msg);
  }
  bool OnIdle(long count) override {
    ++idleCalls;
    return CWinThread::OnIdle(count);
  }
  int ExitInstance() override {
    exited = true;
    // The added 100 shows in the exit code that this override ran: a quit code of 7 comes out as
    // 107.
    return CWinThread::ExitInstance() + 100;
  }

 private:
  bool initOk_;
};

class ClassLibraryThread : public ::testing::Test {
 protected:
  void SetUp() override { setScreenSize(240, 320); }
  VirtualTime time_;
};

TEST_F(ClassLibraryThread, SecondThreadRunsItsWindowAndEndsWithItsMainWindow) {
  UiThread thread;
  ASSERT_TRUE(thread.CreateThread(CREATE_SUSPENDED));
  EXPECT_NE(thread.m_nThreadID, 0u);
  EXPECT_NE(thread.m_nThreadID, currentThreadId());
  EXPECT_FALSE(thread.WaitForExit(50)) << "a suspended thread waits for ResumeThread";
  EXPECT_EQ(thread.hwnd.load(), 0u);
  // Gives the suspend count before the call, which is 1 for a thread created suspended.
  EXPECT_EQ(thread.ResumeThread(), 1u);
  EXPECT_FALSE(thread.CreateThread()) << "one thread per object";

  // The window is served on the second thread, through its loop.
  ASSERT_TRUE(eventually([&] { return thread.hwnd.load() != 0; }));
  const HWND hwnd = thread.hwnd;
  EXPECT_EQ(getWindowThreadProcessId(hwnd, nullptr), thread.m_nThreadID);
  // The call returns only after the other thread has handled the message, so pingThread is set by
  // the next line.
  EXPECT_EQ(sendMessage(hwnd, kPing, 0, 0), 5);
  EXPECT_EQ(thread.window.pingThread.load(), thread.m_nThreadID);

  // Posted messages pass the thread's PreTranslateMessage, which may eat them.
  postMessage(hwnd, kEaten, 0, 0);
  // Posted after kEaten, so that message has passed through the loop before the window closes.
  postMessage(hwnd, WM_CLOSE, 0, 0);
  ASSERT_TRUE(thread.WaitForExit(20000));
  EXPECT_EQ(thread.window.eatenSeen.load(), 0);
  EXPECT_GE(thread.preTranslated.load(), 2);
  EXPECT_GT(thread.idleCalls.load(), 0);
  EXPECT_TRUE(thread.exited.load());
  EXPECT_EQ(thread.GetExitCode(), 100) << "the main window's end quits with 0";
  EXPECT_FALSE(isWindow(hwnd));
  EXPECT_EQ(thread.m_pMainWnd, nullptr);
}

TEST_F(ClassLibraryThread, QuitCodeAndFailedInitReachExitInstance) {
  UiThread quitting;
  ASSERT_TRUE(quitting.CreateThread());
  ASSERT_TRUE(eventually([&] { return quitting.hwnd.load() != 0; }));
  postMessage(quitting.hwnd, kQuit, 7, 0);
  ASSERT_TRUE(quitting.WaitForExit(20000));
  EXPECT_EQ(quitting.GetExitCode(), 107);
  quitting.window.DestroyWindow();

  UiThread failing(false);
  // InitInstance returns false here, yet ExitInstance still runs and the thread ends with 0 + 100.
  ASSERT_TRUE(failing.CreateThread());
  ASSERT_TRUE(failing.WaitForExit(20000));
  EXPECT_TRUE(failing.exited.load());
  EXPECT_EQ(failing.GetExitCode(), 100);
}

// A thread object made with new deletes itself when its thread ends.
class SelfDeleting : public CWinThread {
 public:
  explicit SelfDeleting(std::atomic<bool>* deleted) : deleted_(deleted) {}
  // The flag belongs to the test, since nothing in the object can be read after this.
  ~SelfDeleting() override { *deleted_ = true; }
  bool InitInstance() override {
    // The quit message is waiting before the loop starts, so the thread ends without a window.
    postQuitMessage(3);
    return true;
  }

 private:
  std::atomic<bool>* deleted_;
};

TEST_F(ClassLibraryThread, AutoDeleteFreesTheObjectWhenItsThreadEnds) {
  std::atomic<bool> deleted{false};
  auto* thread = new SelfDeleting(&deleted);
  ASSERT_TRUE(thread->CreateThread());
  // Only the flag is polled. The object may be gone at any moment after CreateThread.
  EXPECT_TRUE(eventually([&] { return deleted.load(); }));
}

}  // namespace
}  // namespace zet::os::test
