#include "core/thread_setup.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace zet::core;

TEST(ThreadSetup, BoundedJoinOfThreadsThatEnd) {
  boost::thread none;
  EXPECT_TRUE(joinThreadOrExit(none, 0, "not started"));

  std::atomic<bool> ran{false};
  boost::thread worker = startGuardedThread([&ran] { ran = true; });
  EXPECT_TRUE(joinThreadOrExit(worker, 5000, "worker"));
  EXPECT_TRUE(ran);
  EXPECT_FALSE(worker.joinable());

  // Interruption is the thread library's own way to end a thread, not a
  // crash: the guard lets it through.
  boost::thread sleeper = startGuardedThread([] { boost::this_thread::sleep_for(boost::chrono::hours(1)); });
  sleeper.interrupt();
  EXPECT_TRUE(joinThreadOrExit(sleeper, 5000, "sleeper"));
}

}  // namespace
