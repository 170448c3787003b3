// The timer service on the device's virtual clock: the test moves the clock
// one tick at a time and waits until a heartbeat timer (due on every tick,
// in the first slot) shows that the tick was dispatched; every expiry is
// numbered by the heartbeats before it.
#include "core/tic_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "os/device/clock.h"

namespace zet::core {
namespace {

using Expiries = std::vector<std::pair<int, uint32_t>>;  // tick, timer id
constexpr uint32_t kHeartbeat = 0;

class TicTimerTest : public ::testing::Test {
 protected:
  TicTimerTest() { os::setDeviceClock(&clock_); }
  ~TicTimerTest() override {
    service_.shutdown();
    os::setDeviceClock(nullptr);
  }

  // The heartbeat fires at once when the idle thread takes it, or after the
  // thread's first tick when it comes before the thread went idle.
  void SetUp() override {
    ASSERT_TRUE(service_.launch());
    ASSERT_TRUE(service_.addTimer(heartbeat_, kHeartbeat, 0));
    std::unique_lock<std::mutex> lock(lock_);
    for (int i = 0; i < 400 && beats_ == 0; ++i) {
      if (!beat_.wait_for(lock, std::chrono::milliseconds(50), [&] { return beats_ > 0; })) clock_.advance(kTimerTickMs);
    }
    ASSERT_GT(beats_, 0);
    // A tick the clock's move made due anyway is taken before counting starts.
    beat_.wait_for(lock, std::chrono::milliseconds(100), [&] { return beats_ > 1; });
    base_ = beats_;
  }

  // A target that records its expiries with the tick they came at.
  std::shared_ptr<CallbackTimerTarget> target() {
    return std::make_shared<CallbackTimerTarget>([this](uint32_t id) {
      std::lock_guard<std::mutex> lock(lock_);
      expiries_.emplace_back(beats_ - base_, id);
    });
  }

  // Moves the clock on tick by tick, each time until the tick was dispatched.
  void runTicks(int count) {
    for (int i = 0; i < count; ++i) {
      std::unique_lock<std::mutex> lock(lock_);
      const int before = beats_;
      clock_.advance(kTimerTickMs);
      ASSERT_TRUE(beat_.wait_for(lock, std::chrono::seconds(20), [&] { return beats_ > before; }))
          << "tick " << before - base_ + 1 << " was not dispatched";
    }
  }

  // The expiries of the ticks run so far. The heartbeat comes first in a
  // tick, so the tick's other expiries are certain only once the next tick
  // has begun; what that one brings is left out.
  Expiries expiries() {
    int last = 0;
    {
      std::lock_guard<std::mutex> lock(lock_);
      last = beats_ - base_;
    }
    runTicks(1);
    std::lock_guard<std::mutex> lock(lock_);
    Expiries settled;
    for (const auto& expiry : expiries_) {
      if (expiry.first <= last) settled.push_back(expiry);
    }
    return settled;
  }

  os::ManualClock clock_;
  TicTimer service_;
  std::mutex lock_;
  std::condition_variable beat_;
  int beats_ = 0;
  int base_ = 0;
  Expiries expiries_;
  std::shared_ptr<CallbackTimerTarget> heartbeat_ = std::make_shared<CallbackTimerTarget>([this](uint32_t) {
    std::lock_guard<std::mutex> lock(lock_);
    ++beats_;
    beat_.notify_all();
  });
};

TEST_F(TicTimerTest, IntervalsRoundToWholeTicksAndFireInSlotOrder) {
  auto window = target();
  ASSERT_TRUE(service_.addTimer(window, 250, 250));  // every 3 ticks
  ASSERT_TRUE(service_.addTimer(window, 149, 149));  // every tick
  ASSERT_TRUE(service_.addTimer(window, 150, 150));  // every 2 ticks
  ASSERT_TRUE(service_.addTimer(window, 30, 30));    // every tick
  runTicks(6);
  EXPECT_EQ((Expiries{{1, 149}, {1, 30},
                      {2, 149}, {2, 150}, {2, 30},
                      {3, 250}, {3, 149}, {3, 30},
                      {4, 149}, {4, 150}, {4, 30},
                      {5, 149}, {5, 30},
                      {6, 250}, {6, 149}, {6, 150}, {6, 30}}),
            expiries());
}

TEST_F(TicTimerTest, KilledTimersNeverFireAgain) {
  auto window = target();
  ASSERT_TRUE(service_.addTimer(window, 1, 100));
  ASSERT_TRUE(service_.addTimer(window, 2, 500));
  runTicks(2);
  service_.removeTimer(window, 1);
  service_.removeTimer(window, 2);  // before it ever fired
  service_.removeTimer(window, 3);  // no such timer: no harm
  runTicks(8);
  EXPECT_EQ((Expiries{{1, 1}, {2, 1}}), expiries());
}

TEST_F(TicTimerTest, SettingTheSameIdAgainReplacesTheTimer) {
  auto window = target();
  auto other = target();
  ASSERT_TRUE(service_.addTimer(window, 7, 100));
  ASSERT_TRUE(service_.addTimer(other, 7, 200));  // another window: a timer of its own
  runTicks(1);
  ASSERT_TRUE(service_.addTimer(window, 7, 300));  // one slot, new interval, countdown restarted
  runTicks(4);
  EXPECT_EQ((Expiries{{1, 7}, {2, 7}, {4, 7}, {4, 7}}), expiries());
}

TEST_F(TicTimerTest, ATimerOfAClosedWindowIsDroppedAndItsSlotFreed) {
  // The heartbeat holds one slot; 99 windows take the rest.
  std::vector<std::shared_ptr<CallbackTimerTarget>> windows;
  for (int i = 0; i < kTimerSlotCount - 1; ++i) {
    windows.push_back(target());
    ASSERT_TRUE(service_.addTimer(windows.back(), 1000 + i, 10000));
  }
  // The 101st is queued (the thread is not idle) and refused when applied.
  auto late = target();
  service_.addTimer(late, 1, 100);
  runTicks(2);
  windows[5]->close();
  runTicks(1);  // the closed window's timer goes
  ASSERT_TRUE(service_.addTimer(late, 2, 100));
  runTicks(2);
  // Timer 1 never came; timer 2 took the freed slot.
  EXPECT_EQ((Expiries{{4, 2}, {5, 2}}), expiries());
}

TEST_F(TicTimerTest, AStoppedServiceTakesNoTimers) {
  service_.shutdown();
  EXPECT_FALSE(service_.addTimer(target(), 1, 100));
}

// The process-wide service starts on first use and refuses timers once the
// process has begun to shut down.
TEST(TicTimerProcess, StartsOnFirstUseAndRefusesTimersAfterTheStop) {
  std::mutex lock;
  std::condition_variable fired;
  int count = 0;
  auto window = std::make_shared<CallbackTimerTarget>([&](uint32_t id) {
    std::lock_guard<std::mutex> guard(lock);
    count += id == 9 ? 1 : 0;
    fired.notify_all();
  });
  ASSERT_TRUE(TicTimer::setTimer(window, 9, 0));
  {
    std::unique_lock<std::mutex> guard(lock);
    EXPECT_TRUE(fired.wait_for(guard, std::chrono::seconds(20), [&] { return count > 0; }));
  }
  TicTimer::killTimer(window, 9);
  TicTimer::stop();
  EXPECT_FALSE(TicTimer::setTimer(window, 9, 100));
  EXPECT_FALSE(TicTimer::start());
}

}  // namespace
}  // namespace zet::core
