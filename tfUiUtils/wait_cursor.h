// The busy indicator: a small animation of eight frames, with an optional
// text under it, in a top-most window of a user-interface thread of its own,
// so that it keeps moving while the main user-interface thread is blocked.
// Callers only ask for busy or not busy. A standing request is shown when
// the main thread has not signalled for 3 seconds, or (after 500 ms) as soon
// as a text is given.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/message_hooks.h"
#include "os/cstring.h"
#include "os/ui/classlib/thread.h"
#include "os/ui/classlib/wnd.h"

namespace zet::ui {

// A manual-reset event whose waits run on the device clock, so that a test
// clock moved by hand ends them as the real one would.
class DeviceClockEvent {
 public:
  void set();
  // Sets the event for good: later resets leave it set.
  void latch();
  void reset();
  bool isSet();
  // True when the event was set within `milliseconds` of the device clock.
  bool wait(uint32_t milliseconds);

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool set_ = false;
  bool latched_ = false;
};

class CWaitCursorWindow;

class CWaitCursor : public os::CWinThread {
 public:
  // The thread message and its commands (wParam).
  static constexpr os::UINT kThreadMessage = 1025;
  enum Command : os::WPARAM { kShow = 0, kHide = 1, kStop = 2, kRearm = 3 };
  static constexpr uint32_t kIdleWaitMs = 3000;
  static constexpr uint32_t kTextDelayMs = 500;
  static constexpr uint32_t kStopWaitMs = 30000;
  static constexpr uintptr_t kAnimationTimer = 10;
  static constexpr uint32_t kAnimationPeriodMs = 100;
  static constexpr int kFrameCount = 8;

  // The one instance, created suspended on first use and never replaced.
  static CWaitCursor* instance();
  static bool isCreated();
  static void stopIfActive();
  // Nested busy sections counted by showWithText and endBusy.
  static int busyCount();

  // Resets the event and lets the thread run (once, at start).
  void resumeThread();
  // Requests the indicator or withdraws the request; `signal` with a
  // withdrawal also takes a shown indicator down.
  void Show(bool show, bool signal);
  void showWithText(const CString& text);
  void hideAndShowWithText(const CString& text);
  void endBusy();
  void beginBusy();
  void hideIndicator();
  // Every dialog's message filter reports its messages here.
  void noteMessage(os::UINT message);
  bool isIndicatorShown();
  void setText(const CString& text);
  CString getText();
  // Ends the thread; false when it did not end within 30 seconds.
  bool stop();

  bool showRequested() const { return showRequested_.load() != 0; }

  // For the toolkit's windows that the indicator must not cover (an open
  // list, the soft keyboard), once the application has created it:
  // withdrawRequest withdraws a standing request (Show(false, true)) and
  // tells whether one stood; restoreRequest gives that request back when
  // the window goes. A request made anew there instead would bring the
  // indicator up over a page that waits for the user.
  static bool withdrawRequest();
  static void restoreRequest(bool withdrawn);

  // While it lives, the core library's busy-indicator hook reaches the
  // instance, so that code below the user interface can show it.
  class HookRegistration : public core::UiServiceHook {
   public:
    HookRegistration();
    ~HookRegistration() override;
    HookRegistration(const HookRegistration&) = delete;
    HookRegistration& operator=(const HookRegistration&) = delete;
    void showWithText(const CString& text) override;
    void beginBusy() override;
    void Show(bool show, bool signal) override;
  };

 protected:
  bool InitInstance() override;
  bool PreTranslateMessage(os::MSG* msg) override;
  bool OnIdle(long count) override;
  int ExitInstance() override;

 private:
  CWaitCursor();
  void post(Command command, os::LPARAM lParam = 0);
  void createIndicator(uint32_t delayMs, uint32_t postedAt);
  void destroyIndicator();

  friend class CWaitCursorWindow;

  DeviceClockEvent event_;
  CWaitCursorWindow* window_ = nullptr;
  std::atomic<int> showRequested_{1};
  std::atomic<int> active_{1};
  std::recursive_mutex lock_;
  CString text_;
  // The thread has its message queue: posts made from now on arrive.
  std::mutex readyLock_;
  std::condition_variable readyChanged_;
  bool ready_ = false;
};

// The indicator's window, on the indicator thread.
class CWaitCursorWindow : public os::CWnd {
 public:
  explicit CWaitCursorWindow(CWaitCursor* owner) : owner_(owner) {}
  ~CWaitCursorWindow() override;
  bool create();
  // Takes a new text; the window draws it at its next painting.
  void setText(const CString& text);
  int frame() const { return frame_; }

 protected:
  void OnPaint();
  int OnEraseBkgnd(os::CDC* dc);
  void OnTimer(uintptr_t id);
  void OnActivate(os::UINT state, os::CWnd* other, bool minimized);
  DECLARE_MESSAGE_MAP()

 private:
  void drawText(os::HDC dc, const os::RECT& client);

  CWaitCursor* owner_;
  int frame_ = 0;
  int frameWidth_ = 0;
  int frameHeight_ = 0;
  os::RECT textRect_{};
  os::HBITMAP savedBackground_ = nullptr;
  CString text_;
  bool textChanged_ = false;
  bool frameOnly_ = false;
};

}  // namespace zet::ui
