#include "core/tic_timer.h"

#include <algorithm>
#include <cstdlib>

#include "core/log.h"
#include "core/thread_setup.h"
#include "os/device/clock.h"

namespace zet::core {
namespace {

constexpr uint32_t kJoinTimeoutMs = 5000;
// How often a wait for the next tick looks at the device's clock again: a
// clock of the tests moves only when told to.
constexpr uint32_t kClockPollMs = 10;

struct ServiceHolder {
  std::mutex lock;
  std::unique_ptr<TicTimer> service;
  bool shutDown = false;
  bool stopRegistered = false;
};

// Never destroyed: the service is stopped by the exit handler, while the
// rest of the process is still whole.
ServiceHolder& holder() {
  static ServiceHolder* instance = new ServiceHolder;
  return *instance;
}

void stopAtExit() { TicTimer::stop(); }

// Under the holder's lock.
bool startLocked(ServiceHolder& h) {
  if (h.shutDown) return false;
  if (h.service) return true;
  auto service = std::make_unique<TicTimer>();
  if (!service->launch()) return false;
  h.service = std::move(service);
  if (!h.stopRegistered) h.stopRegistered = std::atexit(stopAtExit) == 0;
  return true;
}

}  // namespace

bool CallbackTimerTarget::PostMessage(uint32_t message, uintptr_t wParam, intptr_t /*lParam*/) {
  if (!open_.load() || message != kTimerMessage) return false;
  onTimer_(static_cast<uint32_t>(wParam));
  return true;
}

// The process-wide service --------------------------------------------------------

bool TicTimer::setTimer(const std::shared_ptr<TimerTarget>& target, uint32_t id, uint32_t milliseconds) {
  ServiceHolder& h = holder();
  std::lock_guard<std::mutex> guard(h.lock);
  if (!startLocked(h)) return false;
  return h.service->addTimer(target, id, milliseconds);
}

void TicTimer::killTimer(const std::shared_ptr<TimerTarget>& target, uint32_t id) {
  ServiceHolder& h = holder();
  std::lock_guard<std::mutex> guard(h.lock);
  if (h.service) h.service->removeTimer(target, id);
}

bool TicTimer::start() {
  ServiceHolder& h = holder();
  std::lock_guard<std::mutex> guard(h.lock);
  return startLocked(h);
}

void TicTimer::stop() {
  std::unique_ptr<TicTimer> service;
  {
    ServiceHolder& h = holder();
    std::lock_guard<std::mutex> guard(h.lock);
    h.shutDown = true;
    service = std::move(h.service);
  }
  // Outside the lock: a timer's delivery on the tick thread may be setting
  // a timer itself.
  if (service) service->shutdown();
}

// One service ---------------------------------------------------------------------

TicTimer::~TicTimer() { shutdown(); }

bool TicTimer::launch() {
  thread_ = startGuardedThread([this] { run(); });
  // The device raises the thread above normal priority; the host schedules it.
  initThead(thread_.native_handle());
  boost::unique_lock<boost::mutex> lock(serviceLock_);
  runningEvent_.wait(lock, [this] { return running_; });
  return thread_.joinable();
}

void TicTimer::shutdown() {
  {
    boost::lock_guard<boost::mutex> lock(serviceLock_);
    stop_.store(true);
  }
  tickEvent_.notify_all();
  wakeEvent_.notify_all();
  joinThreadOrExit(thread_, kJoinTimeoutMs, "Terminating TicTimer");
}

bool TicTimer::addTimer(const std::shared_ptr<TimerTarget>& target, uint32_t id, uint32_t milliseconds) {
  if (!target) return false;
  Request request;
  request.slot.target = target;
  request.slot.id = id;
  request.slot.milliseconds = milliseconds;
  // To the nearest tick; below 50 ms a timer fires on every tick.
  request.slot.intervalTicks = static_cast<int32_t>((uint64_t{milliseconds} + kTimerTickMs / 2) / kTimerTickMs);
  request.slot.countdown = request.slot.intervalTicks;
  return submit(request);
}

void TicTimer::removeTimer(const std::shared_ptr<TimerTarget>& target, uint32_t id) {
  Request request;
  request.remove = true;
  request.slot.target = target;
  request.slot.id = id;
  submit(request);
}

// While the thread is idle nothing else touches the slots, so the request
// is applied at once; otherwise it waits for the start of the next tick.
bool TicTimer::submit(const Request& request) {
  boost::lock_guard<boost::mutex> lock(serviceLock_);
  if (stopping()) return false;
  if (!idle_) {
    requests_.push_back(request);
    return true;
  }
  const bool applied = apply(request);
  if (applied && !request.remove) wakeEvent_.notify_all();
  return applied;
}

bool TicTimer::apply(const Request& request) {
  if (request.remove) {
    applyRemove(request.slot);
    return true;
  }
  return applyAdd(request.slot);
}

bool TicTimer::applyAdd(const Slot& slot) {
  if (!slot.target->IsWindow()) return false;
  std::lock_guard<std::mutex> guard(slotLock_);
  for (int i = 0; i < inUse_; ++i) {
    if (slots_[i].target == slot.target && slots_[i].id == slot.id) {
      slots_[i] = slot;
      return true;
    }
  }
  int index = 0;
  while (index < inUse_ && slots_[index].target) ++index;
  if (index == kTimerSlotCount) return false;
  if (index == inUse_) ++inUse_;
  slots_[index] = slot;
  ++timerCount_;
  return true;
}

void TicTimer::applyRemove(const Slot& slot) {
  std::lock_guard<std::mutex> guard(slotLock_);
  for (int i = 0; i < inUse_; ++i) {
    if (slots_[i].target && slots_[i].target == slot.target && slots_[i].id == slot.id) {
      freeSlot(i);
      return;
    }
  }
}

// Under the slot lock.
void TicTimer::freeSlot(int index) {
  slots_[index] = Slot();
  --timerCount_;
  while (inUse_ > 0 && !slots_[inUse_ - 1].target) --inUse_;
}

void TicTimer::run() {
  {
    boost::lock_guard<boost::mutex> lock(serviceLock_);
    running_ = true;
  }
  runningEvent_.notify_all();
  waitForNextTick(os::getTickCount());
  while (!stopping()) {
    const uint32_t tickStart = os::getTickCount();
    std::vector<Request> queued;
    {
      boost::lock_guard<boost::mutex> lock(serviceLock_);
      queued.swap(requests_);
    }
    for (const Request& request : queued) apply(request);
    dispatch();
    waitForNextTick(tickStart);
  }
}

void TicTimer::dispatch() {
  struct Expiry {
    std::shared_ptr<TimerTarget> target;
    uint32_t id;
  };
  std::vector<Expiry> expired;
  {
    std::lock_guard<std::mutex> guard(slotLock_);
    for (int i = 0; i < inUse_ && !stopping(); ++i) {
      Slot& slot = slots_[i];
      if (!slot.target) continue;
      if (!slot.target->IsWindow()) {
        freeSlot(i);
        continue;
      }
      if (--slot.countdown < 1) {
        slot.countdown = slot.intervalTicks;
        expired.push_back({slot.target, slot.id});
      }
    }
  }
  // Posted outside the lock and in slot order: a delivery that sets or
  // kills a timer only queues its request.
  for (const Expiry& expiry : expired) {
    if (stopping()) return;
    expiry.target->PostMessage(kTimerMessage, expiry.id, 0);
  }
}

void TicTimer::waitForNextTick(uint32_t tickStart) {
  boost::unique_lock<boost::mutex> lock(serviceLock_);
  auto hasWork = [this] {
    std::lock_guard<std::mutex> guard(slotLock_);
    return timerCount_ > 0 || !requests_.empty();
  };
  if (hasWork()) {
    waitUntilTickEnds(lock, tickStart);
    return;
  }
  // The first timer set while idle starts the ticks at once.
  idle_ = true;
  wakeEvent_.wait(lock, [&] { return stopping() || hasWork(); });
  idle_ = false;
}

void TicTimer::waitUntilTickEnds(boost::unique_lock<boost::mutex>& lock, uint32_t tickStart) {
  while (!stopping()) {
    const auto spent = static_cast<int32_t>(os::getTickCount() - tickStart);
    if (spent < 0 || spent >= static_cast<int32_t>(kTimerTickMs)) return;
    const uint32_t wait = std::min<uint32_t>(kTimerTickMs - static_cast<uint32_t>(spent), kClockPollMs);
    tickEvent_.wait_for(lock, boost::chrono::milliseconds(wait));
  }
}

}  // namespace zet::core
