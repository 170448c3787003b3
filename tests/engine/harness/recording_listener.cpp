/*
 * Collects the engine's calls under one mutex and hands out copies, so a test can look at them
 * while the engine still reports from another thread. Nearly every callback ends in note(), which
 * stores the name and optional status, then calls onEvent. The scripted answers are plain fields
 * outside that lock, apart from the retry queue.
 */
#include "tests/engine/harness/recording_listener.h"

#include <algorithm>

namespace zet::engine {


void RecordingListener::note(const std::string& event, int status) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    events_.push_back(event);
    // The default of -1 marks an event without a status. Zero is a real one, used by
    // onInstallPhasePrepare.
    if (status >= 0) statuses_.push_back(status);
  }
  // Called after the lock is released, because the mutex is not recursive and a callback that
  // calls events() or saw() would otherwise deadlock.
  if (onEvent) onEvent(event);
}

std::vector<std::string> RecordingListener::events() const {
  std::lock_guard<std::mutex> lock(lock_);
  return events_;
}

std::vector<int> RecordingListener::statuses() const {
  std::lock_guard<std::mutex> lock(lock_);
  return statuses_;
}

std::vector<uint64_t> RecordingListener::progress() const {
  std::lock_guard<std::mutex> lock(lock_);
  return progress_;
}

bool RecordingListener::saw(const std::string& event) const {
  const auto all = events();
  return std::find(all.begin(), all.end(), event) != all.end();
}

void RecordingListener::onProgress(const CString&, uint64_t bytes) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    progress_.push_back(bytes);
  }
  // The byte count is stored first, so onEvent already finds it in progress().
  note("onProgress");
}

bool RecordingListener::askRetryFeature() {
  bool answer = false;
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (!retryAnswers.empty()) {
      answer = retryAnswers.front();
      retryAnswers.pop_front();
    }
  }
  // The answer is taken before the event is reported, so a callback that changes the queue affects
  // the next question. The other questions read their answer after note(), and a callback can
  // still change it.
  note("askRetryFeature");
  return answer;
}

bool RecordingListener::askSkipSkippableFeatures(const CString&) {
  note("askSkipSkippableFeatures");
  return skipAnswer;
}

bool RecordingListener::askRollback() {
  note("askRollback");
  return rollbackAnswer;
}

bool RecordingListener::askRetryDownload(const CString&) {
  note("askRetryDownload");
  return retryDownloadAnswer;
}

bool RecordingListener::askSkipSkippableDownloads(const CString&) {
  note("askSkipSkippableDownloads");
  return skipAnswer;
}

}  // namespace zet::engine
