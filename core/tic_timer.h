// The timer service: periodic timer events for the dialogs of the user
// interface that keep coming while the user-interface thread is busy in a
// modal loop, and that go by themselves when their window goes. One thread
// counts time in ticks of 100 ms on the device's clock and, when a timer
// expires, posts the timer message to its target.
//
// The target is reached through TimerTarget, the one interface the device
// screen's window-handle wrapper implements: PostMessage posts the timer
// message (kTimerMessage, the timer id, 0) to the window and never waits
// for it; IsWindow tells whether the window still exists (a false answer
// drops the window's timers at the next tick). Without a window system,
// CallbackTimerTarget delivers each expiry to a function instead.
//
// The process-wide service starts on the first setTimer and stops at the
// process's exit; once stopped it never starts again.
#pragma once

#include <atomic>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zet::core {

// The message a timer's expiry posts: wParam is the timer id, lParam 0.
constexpr uint32_t kTimerMessage = 0x8C1D;
constexpr uint32_t kTimerTickMs = 100;
constexpr int kTimerSlotCount = 100;

// What a timer is delivered to: implemented by the device screen's
// window-handle wrapper. Both operations are called on the timer thread.
class TimerTarget {
 public:
  virtual ~TimerTarget() = default;
  // Posts the message to the window; the platform's result. Must not wait
  // for the window to handle it.
  virtual bool PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
  // True while the window exists.
  virtual bool IsWindow() = 0;
};

// A target without a window: each expiry calls the function with the timer
// id on the timer thread. It counts as a window until closed.
class CallbackTimerTarget : public TimerTarget {
 public:
  explicit CallbackTimerTarget(std::function<void(uint32_t id)> onTimer) : onTimer_(std::move(onTimer)) {}
  bool PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  bool IsWindow() override { return open_.load(); }
  // Its timers stop and are dropped at the next tick.
  void close() { open_.store(false); }

 private:
  std::function<void(uint32_t)> onTimer_;
  std::atomic<bool> open_{true};
};

class TicTimer {
 public:
  // --- the process-wide service ------------------------------------------------
  // Registers the timer (or queues it for the next tick); a second call for
  // the same target and id replaces it. False after the shut-down, for a
  // target that is no window, and when all slots are taken.
  static bool setTimer(const std::shared_ptr<TimerTarget>& target, uint32_t id, uint32_t milliseconds);
  // Removes that timer; nothing after the shut-down.
  static void killTimer(const std::shared_ptr<TimerTarget>& target, uint32_t id);
  // Creates the service and its thread; true when both exist.
  static bool start();
  // Ends the thread and the service for good; at the process's exit.
  static void stop();

  // --- one service ---------------------------------------------------------------
  TicTimer() = default;
  ~TicTimer();
  TicTimer(const TicTimer&) = delete;
  TicTimer& operator=(const TicTimer&) = delete;
  // Starts the tick thread and waits until it runs.
  bool launch();
  // Stops and joins the tick thread.
  void shutdown();
  bool addTimer(const std::shared_ptr<TimerTarget>& target, uint32_t id, uint32_t milliseconds);
  void removeTimer(const std::shared_ptr<TimerTarget>& target, uint32_t id);

 private:
  struct Slot {
    std::shared_ptr<TimerTarget> target;  // none: the slot is free
    uint32_t id = 0;
    uint32_t milliseconds = 0;
    int32_t intervalTicks = 0;
    int32_t countdown = 0;
  };
  struct Request {
    bool remove = false;
    Slot slot;
  };

  void run();
  bool apply(const Request& request);
  bool applyAdd(const Slot& slot);
  void applyRemove(const Slot& slot);
  void freeSlot(int index);
  void dispatch();
  // Until 100 ms after the tick's start by the device's clock, or the stop.
  void waitForNextTick(uint32_t tickStart);
  void waitUntilTickEnds(boost::unique_lock<boost::mutex>& lock, uint32_t tickStart);
  bool submit(const Request& request);
  bool stopping() const { return stop_.load(); }

  // The service lock: the request queue, the idle and running marks.
  boost::mutex serviceLock_;
  boost::condition_variable tickEvent_;
  boost::condition_variable wakeEvent_;
  boost::condition_variable runningEvent_;
  std::vector<Request> requests_;
  bool idle_ = false;
  bool running_ = false;
  std::atomic<bool> stop_{false};

  // The slot lock: the slots, the number of timers and the in-use count.
  std::mutex slotLock_;
  Slot slots_[kTimerSlotCount];
  int timerCount_ = 0;
  int inUse_ = 0;

  boost::thread thread_;
};

}  // namespace zet::core
