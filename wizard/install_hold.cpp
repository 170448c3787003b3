/*
 * Keeps one lock-guarded state shared by the thread that reports progress and those that arm,
 * release or query the hold. arm sets a share, atProgress blocks its caller once that share is
 * reached, and release or reset wakes it. runEnded makes awaited false even for a point that was
 * never reached.
 */
#include "wizard/install_hold.h"

#include <condition_variable>
#include <mutex>

namespace zet::wizard::install_hold {
namespace {

struct Hold {
  std::mutex lock;
  std::condition_variable released;
  int32_t armed = -1;  // the percentage; -1 when none
  bool holding = false;
  bool ended = false;
  uint32_t endedRuns = 0;
};

Hold& hold() {
  static Hold instance;
  return instance;
}

}  // namespace

void arm(int32_t percent) {
  Hold& h = hold();
  std::lock_guard<std::mutex> lock(h.lock);
  h.armed = percent < 0 ? 0 : percent;
  h.ended = false;
}

void release() {
  Hold& h = hold();
  {
    std::lock_guard<std::mutex> lock(h.lock);
    h.holding = false;
  }
  h.released.notify_all();
}

void reset() {
  Hold& h = hold();
  {
    std::lock_guard<std::mutex> lock(h.lock);
    h.armed = -1;
    h.holding = false;
    h.ended = false;
    h.endedRuns = 0;
  }
  h.released.notify_all();
}

bool holding() {
  Hold& h = hold();
  std::lock_guard<std::mutex> lock(h.lock);
  return h.holding;
}

bool awaited() {
  Hold& h = hold();
  std::lock_guard<std::mutex> lock(h.lock);
  return h.armed >= 0 && !h.holding && !h.ended;
}

void atProgress(uint64_t done, uint64_t total) {
  Hold& h = hold();
  std::unique_lock<std::mutex> lock(h.lock);
  // 512 of 1024 is 50 percent and reaches a point armed at 50; a zero total never holds.
  if (h.armed < 0 || total == 0 || done * 100 / total < static_cast<uint64_t>(h.armed)) return;
  // Used up before the wait, so a point armed during the hold survives for a later report.
  h.armed = -1;
  h.holding = true;
  h.released.wait(lock, [&h] { return !h.holding; });
}

void runEnded() {
  Hold& h = hold();
  std::lock_guard<std::mutex> lock(h.lock);
  h.ended = true;
  ++h.endedRuns;
}

uint32_t endedRuns() {
  Hold& h = hold();
  std::lock_guard<std::mutex> lock(h.lock);
  return h.endedRuns;
}

}  // namespace zet::wizard::install_hold
