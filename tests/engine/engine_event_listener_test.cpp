/*
 * Checks how the engine's event listener waits for a page's downloads and when it has them tried
 * again. QueueNotifier passes the listener's requests to a real download queue that fetches from a
 * local HTTP test server, and turns the queue's callbacks into wake, failed and finished calls on
 * the registered listeners. A single download that succeeds leads on to a batch if rounds were
 * given, and otherwise ends the sequence. The tests choose the addresses so that attempts fail or
 * succeed in a set order, then compare the listener's result with the attempts counted and the
 * requests the server saw.
 */
#include "engine/engine_event_listener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/text_traits.h"
#include "packages/download_queue.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"

namespace zet::engine {
namespace {

// A page's downloads over the real download queue: the single download
// (one address per attempt, the last one repeated) and, after it, a batch
// (one list of addresses per round, the last one repeated).
class QueueNotifier : public DownloadNotifier, private packages::DownloadListener {
 public:
  QueueNotifier(const test::HttpTestServer& server, std::vector<std::string> singleAttempts,
                std::vector<std::vector<std::string>> batchRounds = {})
      : server_(server), singleAttempts_(std::move(singleAttempts)), batchRounds_(std::move(batchRounds)) {}
  // The mutex, the set and the maps are declared after queue_ and so are destroyed before it; the
  // queue is stopped here while its callbacks can still use them.
  ~QueueNotifier() { queue_.stop(); }

  // Holds back only startLiveUpdateDownload; a direct call to enqueueSingleDownload still
  // enqueues.
  void stop() { stopped_ = true; }

  void addListener(DownloadNotifierListener* listener) override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    listeners_.insert(listener);
  }
  void removeListener(DownloadNotifierListener* listener) override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    listeners_.erase(listener);
  }
  void startLiveUpdateDownload() override {
    if (!stopped_) enqueueSingleDownload();
  }
  void enqueueSingleDownload() override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The count goes up past the end of the list while the index stays at the last entry: with two
    // addresses, three calls take entries 0, 1 and 1. The list must not be empty, since size() - 1
    // would wrap round.
    const std::string& path = singleAttempts_[std::min(singleCount_++, singleAttempts_.size() - 1)];
    enqueue(path, false);
  }
  void enqueueDownloadBatch() override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto& round = batchRounds_[std::min(batchCount_++, batchRounds_.size() - 1)];
    // The whole round is counted before its first job is enqueued, so an early result cannot bring
    // the count to zero too soon.
    batchLeft_ = round.size();
    batchFailed_ = false;
    batchHadData_ = false;
    for (const std::string& path : round) enqueue(path, true);
  }

  std::size_t singleCount() const { return singleCount_; }
  std::size_t batchCount() const { return batchCount_; }

 private:
  // Call with mutex_ held: the callbacks take the same mutex, so one on another thread cannot look
  // the job up before inBatch_ has its entry.
  void enqueue(const std::string& path, bool batch) {
    std::shared_ptr<packages::DownloadQueue::Job> job;
    queue_.Enqueue(core::fromUtf8(server_.url(path)), CString(), 5000, this, job);
    inBatch_[job.get()] = batch;
    // Keeping the job alive also keeps its address from being reused by a later job, which would
    // confuse the entries of inBatch_.
    jobs_.push_back(job);
  }
  template <class Call>
  void tell(Call call) {
    // Runs under mutex_, which is recursive so that a listener may enqueue again from within the
    // call. It must not remove itself there, as that would invalidate this loop's iterator.
    for (DownloadNotifierListener* listener : listeners_) call(*listener);
  }

  void onSize(packages::DownloadQueue::Job&, uint64_t) override {}
  void onStart(packages::DownloadQueue::Job&) override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    tell([](DownloadNotifierListener& l) { l.wake(); });
  }
  bool onData(packages::DownloadQueue::Job& job, uint64_t, const uint8_t*) override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (inBatch_[&job]) batchHadData_ = true;
    tell([](DownloadNotifierListener& l) { l.wake(); });
    return true;
  }
  void onResult(packages::DownloadQueue::Job& job, uint32_t status, bool&) override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // A failed single download is reported as having had no data, whatever arrived before the
    // failure.
    if (!inBatch_[&job]) {
      if (status != packages::kDownloadOk) {
        tell([](DownloadNotifierListener& l) { l.failed(false); });
      } else if (batchRounds_.empty()) {
        tell([](DownloadNotifierListener& l) { l.finished(0); });
      } else {
        enqueueDownloadBatch();
      }
      return;
    }
    // A failure is remembered until the last job of the round has ended: with two jobs the count
    // goes from 2 to 1 and returns, then to 0 and reports once.
    batchFailed_ = batchFailed_ || status != packages::kDownloadOk;
    if (--batchLeft_ != 0) return;
    // Copied because a listener that enqueues the next round from failed() resets batchHadData_
    // while others may still have to be told.
    const bool hadData = batchHadData_;
    if (batchFailed_) {
      tell([hadData](DownloadNotifierListener& l) { l.failed(hadData); });
    } else {
      tell([](DownloadNotifierListener& l) { l.finished(0); });
    }
  }

  const test::HttpTestServer& server_;
  const std::vector<std::string> singleAttempts_;
  const std::vector<std::vector<std::string>> batchRounds_;
  packages::DownloadQueue queue_;
  std::recursive_mutex mutex_;
  std::set<DownloadNotifierListener*> listeners_;
  std::map<const packages::DownloadQueue::Job*, bool> inBatch_;
  std::vector<std::shared_ptr<packages::DownloadQueue::Job>> jobs_;
  std::size_t singleCount_ = 0;
  std::size_t batchCount_ = 0;
  std::size_t batchLeft_ = 0;
  bool batchFailed_ = false;
  bool batchHadData_ = false;
  bool stopped_ = false;
};

class EngineEventListenerTest : public ::testing::Test {
 protected:
  EngineEventListenerTest() {
    test::writeHostFile(served_.file("bulletin.xml"), "<UpdateBulletin/>");
    test::writeHostFile(served_.file("lang.lng"), std::string(4000, 'x'));
    server_ = std::make_unique<test::HttpTestServer>(served_.path());
  }
  std::size_t requestsFor(const std::string& path) const {
    const auto requests = server_->requests();
    return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(), [&path](const std::string& line) {
      // The space after the path makes it match whole, not as the beginning of a longer one.
      return line.rfind("GET " + path + " ", 0) == 0;
    }));
  }

  // Declared before server_, so the folder is removed only after the server that was given its
  // path is gone.
  test::TempDir served_;
  std::unique_ptr<test::HttpTestServer> server_;
};

TEST_F(EngineEventListenerTest, DownloadsThatNeverReportEndTheWaitWithoutAResult) {
  QueueNotifier notifier(*server_, {"/files/bulletin.xml"});
  notifier.stop();
  EngineEventListener listener(notifier, 300);
  EXPECT_FALSE(listener.wait());
  EXPECT_EQ(kEngineEventNoResult, listener.result());
  EXPECT_FALSE(listener.isFailed());
  EXPECT_EQ(0u, notifier.singleCount());
}

TEST_F(EngineEventListenerTest, ASingleDownloadThatFailedWithoutDataIsEnqueuedOnceMore) {
  QueueNotifier notifier(*server_, {"/status/503", "/files/bulletin.xml"});
  EngineEventListener listener(notifier);
  EXPECT_TRUE(listener.wait());
  EXPECT_EQ(0u, listener.result());
  // The failure stays on record although the second attempt succeeded and the wait ended with
  // result 0.
  EXPECT_TRUE(listener.isFailed());
  EXPECT_EQ(2u, notifier.singleCount());
  EXPECT_EQ(1u, requestsFor("/status/503"));
  EXPECT_EQ(1u, requestsFor("/files/bulletin.xml"));
}

TEST_F(EngineEventListenerTest, ABatchThatFailedAfterDataRunsAgainWhole) {
  // In the first round the short file fails after data has arrived, so failed(true) is reported
  // and the second round fetches both files again, without repeating the single download.
  QueueNotifier notifier(*server_, {"/files/bulletin.xml"},
                         {{"/files/bulletin.xml", "/short/lang.lng/1000"}, {"/files/bulletin.xml", "/files/lang.lng"}});
  EngineEventListener listener(notifier);
  EXPECT_TRUE(listener.wait());
  EXPECT_FALSE(listener.isFailed());
  EXPECT_EQ(1u, notifier.singleCount());
  EXPECT_EQ(2u, notifier.batchCount());
  EXPECT_EQ(1u, requestsFor("/short/lang.lng/1000"));
  EXPECT_EQ(1u, requestsFor("/files/lang.lng"));
}

// A server that fails every request would otherwise keep the caller waiting for ever.
TEST_F(EngineEventListenerTest, ADownloadThatKeepsFailingIsGivenUp) {
  QueueNotifier notifier(*server_, {"/status/500"});
  EngineEventListener listener(notifier);
  EXPECT_FALSE(listener.wait());
  EXPECT_TRUE(listener.isFailed());
  EXPECT_EQ(kEngineEventNoResult, listener.result());
  // The first attempt and three repeats, all to the one address in the list.
  EXPECT_EQ(4u, requestsFor("/status/500"));
}

}  // namespace
}  // namespace zet::engine
