/*
 * Turns the notifier's callbacks into one blocking call. wait() starts the downloads and sleeps on
 * a condition variable; the callbacks set flags under the same mutex and wake it, and wait() then
 * ends or enqueues again. Retries are issued from the waiting thread, not from inside a callback.
 */
#include "engine/engine_event_listener.h"

#include <boost/thread/lock_guard.hpp>

#include "core/log.h"

namespace zet::engine {

EngineEventListener::EngineEventListener(DownloadNotifier& notifier, uint32_t sliceMs)
    : notifier_(notifier), sliceMs_(sliceMs) {
  notifier_.addListener(this);
}

EngineEventListener::~EngineEventListener() { notifier_.removeListener(this); }

bool EngineEventListener::wait() {
  {
    // Cleared before the download starts, so that an end reported at once is kept.
    boost::lock_guard<boost::mutex> lock(mutex_);
    done_ = false;
  }
  notifier_.startLiveUpdateDownload();
  int singleRetries = 0;
  int batchRetries = 0;
  boost::unique_lock<boost::mutex> lock(mutex_);
  while (!done_) {
    // Each report is taken once: a download that goes quiet afterwards is
    // waited for, not polled.
    if (!event_.wait_for(lock, boost::chrono::milliseconds(sliceMs_), [this] { return signalled_; })) {
      done_ = true;
      break;
    }
    signalled_ = false;
    if (done_) break;
    if (retrySingle_) {
      retrySingle_ = false;
      // With a limit of 3, three retries are enqueued and the fourth failure ends the loop.
      if (++singleRetries > kMaxRetries) break;
      // The lock is released because the notifier may report back during the call, and the
      // callbacks take this same mutex.
      lock.unlock();
      notifier_.enqueueSingleDownload();
      lock.lock();
    } else if (retryBatch_) {
      retryBatch_ = false;
      if (++batchRetries > kMaxRetries) break;
      lock.unlock();
      notifier_.enqueueDownloadBatch();
      lock.lock();
    }
  }
  if (!done_) core::logNarrow("The downloads kept failing; not enqueued again");
  done_ = true;
  return result_ == 0;
}

bool EngineEventListener::isFailed() const {
  boost::lock_guard<boost::mutex> lock(mutex_);
  return failedWithoutData_;
}

uint32_t EngineEventListener::result() const {
  boost::lock_guard<boost::mutex> lock(mutex_);
  return result_;
}

void EngineEventListener::wake() {
  boost::lock_guard<boost::mutex> lock(mutex_);
  // Sets no outcome, so wait() merely begins another slice.
  signalled_ = true;
  event_.notify_all();
}

void EngineEventListener::finished(uint32_t code) {
  boost::lock_guard<boost::mutex> lock(mutex_);
  done_ = true;
  result_ = code;
  signalled_ = true;
  event_.notify_all();
}

void EngineEventListener::failed(bool hasData) {
  boost::lock_guard<boost::mutex> lock(mutex_);
  if (hasData) {
    retryBatch_ = true;
  } else {
    retrySingle_ = true;
    failedWithoutData_ = true;
  }
  signalled_ = true;
  event_.notify_all();
}

}  // namespace zet::engine
