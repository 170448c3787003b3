/*
 * Drives a DownloadQueue against a test server and checks the order of the events a job's listener
 * hears, the log lines and the requests that arrive. Jobs are enqueued from the test thread and
 * run one after another on a worker thread; the listeners record under a lock and wake the test,
 * which waits for a limited time. Hooks let a listener act from inside a callback. Listeners are
 * declared before the queue so that they outlive it, since its destructor still reports results.
 */
#include "packages/download_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "core/log.h"
#include "core/text_traits.h"
#include "os/net/internet_error.h"
#include "packages/http_downloader.h"
#include "tests/packages/download_test_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace zet::packages;
using zet::core::fromUtf8;
using zet::test::DownloadServer;
using zet::test::HttpTestServer;
using Job = DownloadQueue::Job;

constexpr auto kPatience = zet::test::kDownloadPatience;

// Records what a job hears, in order; a run of onData calls is one "data" event.
class RecordingListener : public DownloadListener {
 public:
  // Optional actions, run after the event is recorded and with the lock released, so that a hook
  // may call into the queue even if that leads to another report to this listener.
  std::function<void(Job&)> startHook;
  std::function<bool(Job&)> dataHook;
  std::function<void(Job&, uint32_t, bool&)> resultHook;

  void onSize(Job&, uint64_t size) override { record("size " + std::to_string(size)); }
  void onStart(Job& job) override {
    record("start");
    if (startHook) startHook(job);
  }
  bool onData(Job& job, uint64_t count, const uint8_t* bytes) override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      body_.append(reinterpret_cast<const char*>(bytes), count);
      // The number of chunks depends on the network; folding a run of them into one event keeps
      // the expected lists fixed.
      if (events_.empty() || events_.back() != "data") events_.push_back("data");
    }
    changed_.notify_all();
    return dataHook ? dataHook(job) : true;
  }
  // The result is recorded before the hook decides on a retry, so every attempt leaves a result
  // event of its own.
  void onResult(Job& job, uint32_t status, bool& retry) override {
    record("result " + std::to_string(status));
    if (resultHook) resultHook(job, status, retry);
  }

  // Counts the results since the listener was made, so a job retried once needs a count of 2. The
  // predicate runs with the lock held and can read the events directly.
  bool waitForResults(std::size_t count) {
    return waitUntil([&] { return std::count_if(events_.begin(), events_.end(), isResult) >= long(count); });
  }
  bool waitForData() {
    return waitUntil([&] { return !body_.empty(); });
  }
  std::vector<std::string> events() const {
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
  }
  std::string body() const {
    std::lock_guard<std::mutex> guard(lock_);
    return body_;
  }

 private:
  static bool isResult(const std::string& event) { return event.rfind("result", 0) == 0; }
  void record(const std::string& event) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      events_.push_back(event);
    }
    changed_.notify_all();
  }
  template <class Ready>
  bool waitUntil(Ready ready) {
    // The condition is checked before the thread sleeps, so an event that came earlier is not
    // missed; when time runs out, the condition's last value is returned.
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, kPatience, ready);
  }

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  std::string body_;
};

// A one-shot gate between the test and a listener on the worker thread.
class Gate {
 public:
  void open() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      open_ = true;
    }
    changed_.notify_all();
  }
  bool wait() {
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, kPatience, [&] { return open_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
};

class DownloadQueueTest : public ::testing::Test {
 protected:
  CString url(const std::string& path) const { return server_.url(path); }

  // Has to be declared before the two references, which are taken from it during construction.
  DownloadServer server_;
  const std::string& content_ = server_.content();
  const std::string& digest_ = server_.digest();  // lower case, as sha1sum writes it
};

TEST_F(DownloadQueueTest, OutcomesOfOneJobEach) {
  const std::string size = "size " + std::to_string(content_.size());
  // The number in a result event is the status: 0 for a good file, 2 when no usable answer came, 3
  // when the transfer or the digest failed. A wrong digest still goes with a whole body, as the
  // data is handed on before the digest can be checked at the end.
  const struct {
    std::string path;
    std::string digest;
    uint32_t timeout;
    uint32_t status;
    std::vector<std::string> events;
    bool whole;  // the listener saw the whole file
  } cases[] = {
      {"/files/f.bin", zet::test::upper(digest_), 0, kDownloadOk, {size, "start", "data", "result 0"}, true},
      {"/files/f.bin", digest_, 0, kDownloadOk, {size, "start", "data", "result 0"}, true},
      {"/files/f.bin", "", 0, kDownloadOk, {size, "start", "data", "result 0"}, true},
      {"/nolength/f.bin", digest_, 0, kDownloadOk, {"start", "data", "result 0"}, true},
      {"/chunked/f.bin", digest_, 0, kDownloadOk, {"start", "data", "result 0"}, true},
      {"/files/f.bin", std::string(40, 'A'), 0, kDownloadFailed, {size, "start", "data", "result 3"}, true},
      {"/short/f.bin/1000", "", 0, kDownloadFailed, {size, "start", "data", "result 3"}, false},
      {"/stall/f.bin/1000/3000", "", 300, kDownloadFailed, {size, "start", "data", "result 3"}, false},
      {"/slowheaders/3000/f.bin", "", 300, kDownloadCannotSend, {"result 2"}, false},
      // A byte every 100 ms never leaves the connection idle for its time-out:
      // the whole download's time limit ends it.
      {"/trickle/f.bin/100", "", 1000, kDownloadFailed, {size, "start", "data", "result 3"}, false},
      {"/files/missing.bin", "", 0, kDownloadCannotSend, {"result 2"}, false},
      {"/status/500", "", 0, kDownloadCannotSend, {"result 2"}, false},
      {"/status/302", "", 0, kDownloadCannotSend, {"result 2"}, false},
      {"/badstatus", "", 0, kDownloadCannotSend, {"result 2"}, false},
  };
  // Sized once and not grown afterwards, as the queue is given the address of each listener.
  std::vector<RecordingListener> listeners(std::size(cases));
  RecordingListener badUrlListener;
  DownloadQueue queue;
  std::vector<std::shared_ptr<Job>> jobs(std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i)
    queue.Enqueue(url(cases[i].path), fromUtf8(cases[i].digest), cases[i].timeout, &listeners[i], jobs[i]);
  // An ftp address is turned down with status 1.
  std::shared_ptr<Job> badUrl;
  queue.Enqueue(u"ftp://127.0.0.1/f.bin", u"", 0, &badUrlListener, badUrl);

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    ASSERT_TRUE(listeners[i].waitForResults(1)) << c.path;
    EXPECT_EQ(listeners[i].events(), c.events) << c.path << " " << c.digest;
    EXPECT_EQ(listeners[i].body() == content_, c.whole) << c.path;
  }
  ASSERT_TRUE(badUrlListener.waitForResults(1));
  EXPECT_EQ(badUrlListener.events(), std::vector<std::string>{"result 1"});
  EXPECT_EQ(server_.server().requests().front(), "GET /files/f.bin TarvenInstaller/3.0");
}

TEST_F(DownloadQueueTest, AdministrativeLogTellsStartResultAndReason) {
  // The sink is a lambda without captures, so what it writes to has to be static. The list is
  // emptied first because statics outlive a single run of the test.
  static std::mutex linesLock;
  static std::vector<std::string> lines;
  lines.clear();
  zet::core::setLogSink([](unsigned, const CString& text) {
    std::lock_guard<std::mutex> guard(linesLock);
    lines.push_back(zet::core::toUtf8(text.c_str()));
  });
  {
    RecordingListener missing, wrongDigest, trickled, refusing;
    refusing.dataHook = [](Job&) { return false; };
    // Destroyed at the end of this block, before the sink is removed, so log lines from the
    // worker's last steps are still collected.
    DownloadQueue queue;
    std::shared_ptr<Job> first, second, third, fourth;
    queue.Enqueue(url("/status/404"), u"", 0, &missing, first);
    queue.Enqueue(url("/files/f.bin"), u"0123", 0, &wrongDigest, second);
    // This answer announces its size, and the 1000 ms then bound the whole transfer. In
    // ABodyThatKeepsComingOutlastsItsTimeOut the same value limits only silence, as no length is
    // announced there.
    queue.Enqueue(url("/trickle/f.bin/100"), u"", 1000, &trickled, third);
    queue.Enqueue(url("/nolength/f.bin"), u"", 0, &refusing, fourth);
    for (RecordingListener* listener : {&missing, &wrongDigest, &trickled, &refusing}) {
      ASSERT_TRUE(listener->waitForResults(1));
    }
  }
  zet::core::setLogSink(nullptr);
  const std::string missingUrl = server_.server().url("/status/404");
  const std::string fileUrl = server_.server().url("/files/f.bin");
  const std::string trickleUrl = server_.server().url("/trickle/f.bin/100");
  const std::string refusedUrl = server_.server().url("/nolength/f.bin");
  const std::vector<std::string> expected = {
      "<--- Starting downloading file at " + missingUrl,
      "********** Error during parseForHttpResultOk **********",
      "HTTP/1.1 404 Not Found\r\n",  // the headers, as one line
      "********** The server answered HTTP/1.1 404 Not Found **********",
      "<--- Download of file at " + missingUrl + " returned 2",
      "<--- Starting downloading file at " + fileUrl,
      "********** Bad digest **********",
      "<--- Download of file at " + fileUrl + " returned 3",
      "<--- Starting downloading file at " + trickleUrl,
      "********** Error invoking InternetQueryDataAvailable. Error code is 12002 **********",
      "********** Stopped the transfer of " + trickleUrl + ": it did not end within 1000 ms **********",
      "<--- Download of file at " + trickleUrl + " returned 3",
      "<--- Starting downloading file at " + refusedUrl,
      "********** Stopped the transfer of " + refusedUrl + ": its receiver refused the data **********",
      "<--- Download of file at " + refusedUrl + " returned 4",
  };
  std::lock_guard<std::mutex> guard(linesLock);
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Entry 2 is the raw header block. Only its first line is known in advance, so the test
    // compares the beginning and the blank line that ends the headers.
    if (i == 2) {
      EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << lines[i];
      EXPECT_EQ(lines[i].substr(lines[i].size() - 4), "\r\n\r\n");
    } else {
      EXPECT_EQ(lines[i], expected[i]);
    }
  }
}

// The time a whole download may take: its time-out, and for a declared
// size the time that size takes at 2 KiB a second, without overflowing.
TEST(DownloadTimeLimit, GrowsWithTheDeclaredSize) {
  EXPECT_EQ(8000u, downloadTimeLimit(8000, 0));
  // A time-out of zero gives a limit of one minute.
  EXPECT_EQ(60000u, downloadTimeLimit(0, 0));
  // 1 MiB at 2 KiB a second takes 512 seconds, which are added to the 10 of the time-out.
  EXPECT_EQ(10000u + 512000u, downloadTimeLimit(10000, 1u << 20));
  // A sum too large for 32 bits stops at the maximum and does not wrap to a short limit.
  EXPECT_EQ(UINT32_MAX, downloadTimeLimit(10000, UINT64_MAX));
}

// The time-out is for silence: a body without a length that keeps coming,
// if slowly, outlasts it, and is whole; one that goes silent for it ends
// with the time-out as the job's error.
TEST_F(DownloadQueueTest, ABodyThatKeepsComingOutlastsItsTimeOut) {
  // The path gives the chunk size and the pause in milliseconds. With a file of 300000 bytes,
  // 15000 makes 20 chunks 100 ms apart, about two seconds; 150000 makes two chunks 3000 ms apart,
  // three times the time-out of 1000 ms.
  const struct {
    std::string path;
    uint32_t status;
    uint32_t error;
  } cases[] = {
      {"/slow/f.bin/15000/100", kDownloadOk, 0},  // two seconds in all, never quiet for long
      {"/slow/f.bin/150000/3000", kDownloadFailed, zet::os::ERROR_INTERNET_TIMEOUT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    RecordingListener listener;
    DownloadQueue queue;
    std::shared_ptr<Job> job;
    queue.Enqueue(url(c.path), fromUtf8(digest_), 1000, &listener, job);
    ASSERT_TRUE(listener.waitForResults(1));
    EXPECT_EQ(listener.events().back(), "result " + std::to_string(c.status));
    EXPECT_EQ(c.status == kDownloadOk, listener.body() == content_);
    EXPECT_EQ(c.error, job->error());
  }
}

TEST_F(DownloadQueueTest, CancelWhileQueuedReportsOnceAndSendsNothing) {
  Gate cancelled;
  RecordingListener first, second, third;
  DownloadQueue queue;
  // Holds the worker inside the first job, so that the second is still queued when it is
  // cancelled.
  first.startHook = [&](Job&) { cancelled.wait(); };
  std::shared_ptr<Job> running, queued;
  queue.Enqueue(url("/files/f.bin"), u"", 0, &first, running);
  queue.Enqueue(url("/nolength/f.bin"), u"", 0, &second, queued);
  queue.cancel(queued);
  // Nothing is waited for here: with the worker held at the gate, the result has to be reported
  // before cancel returns.
  EXPECT_EQ(second.events(), std::vector<std::string>{"result 5"});
  queue.cancel(queued);
  cancelled.open();
  ASSERT_TRUE(first.waitForResults(1));
  EXPECT_EQ(first.events().back(), "result 0");

  // A job enqueued after the cancelled one runs: the worker went past it.
  std::shared_ptr<Job> later;
  queue.Enqueue(url("/chunked/f.bin"), u"", 0, &third, later);
  ASSERT_TRUE(third.waitForResults(1));
  EXPECT_EQ(second.events(), std::vector<std::string>{"result 5"});
  EXPECT_EQ(server_.requestsFor("/nolength/f.bin"), 0u);
}

TEST_F(DownloadQueueTest, CancelDuringTransferEndsItAtOnce) {
  // The server sends 1000 bytes and then waits 20 s: only a cancel that
  // interrupts the wait lets the next job finish quickly.
  for (bool fromListener : {false, true}) {
    RecordingListener stalled, next;
    DownloadQueue queue;
    std::shared_ptr<Job> job, nextJob;
    if (fromListener) {
      stalled.dataHook = [&](Job&) {
        // Runs on the worker thread in the middle of the transfer, so cancel must not wait for
        // that thread here. Returning true keeps a refusal out of it: the job has to end with 5
        // and not with 4.
        queue.cancel(job);
        return true;
      };
    }
    queue.Enqueue(url("/stall/f.bin/1000/20000"), u"", 0, &stalled, job);
    queue.Enqueue(url("/files/f.bin"), u"", 0, &next, nextJob);
    ASSERT_TRUE(stalled.waitForData());
    if (!fromListener) queue.cancel(job);
    // Jobs run in order, so once the next one has a result, the events of the stalled one are
    // final.
    ASSERT_TRUE(next.waitForResults(1));
    EXPECT_EQ(next.events().back(), "result 0");
    const std::vector<std::string> expected = {"size " + std::to_string(content_.size()), "start", "data",
                                               "result 5"};
    EXPECT_EQ(stalled.events(), expected) << (fromListener ? "cancelled by its listener" : "cancelled by the test");
  }
}

TEST_F(DownloadQueueTest, DestroyingMidTransferEndsEveryJob) {
  RecordingListener listeners[3];
  auto queue = std::make_unique<DownloadQueue>();
  std::shared_ptr<Job> jobs[3];
  queue->Enqueue(url("/stall/f.bin/1000/20000"), u"", 0, &listeners[0], jobs[0]);
  queue->Enqueue(url("/files/f.bin"), u"", 0, &listeners[1], jobs[1]);
  queue->Enqueue(url("/chunked/f.bin"), u"", 0, &listeners[2], jobs[2]);
  ASSERT_TRUE(listeners[0].waitForData());
  queue.reset();
  // Read without waiting: the destructor must have reported for the running job and both queued
  // ones before it returned.
  EXPECT_EQ(listeners[0].events().back(), "result 5");
  EXPECT_EQ(listeners[1].events(), std::vector<std::string>{"result 5"});
  EXPECT_EQ(listeners[2].events(), std::vector<std::string>{"result 5"});
  EXPECT_EQ(server_.requestsFor("/files/f.bin") + server_.requestsFor("/chunked/f.bin"), 0u);
}

TEST_F(DownloadQueueTest, StopFromAListenerEndsTheQueue) {
  RecordingListener stopper, queued;
  DownloadQueue queue;
  stopper.dataHook = [&](Job&) {
    // This call comes from the worker thread itself, so stop has to return without waiting for
    // that thread to end.
    queue.stop();
    return true;
  };
  std::shared_ptr<Job> first, second;
  queue.Enqueue(url("/stall/f.bin/1000/20000"), u"", 0, &stopper, first);
  queue.Enqueue(url("/files/f.bin"), u"", 0, &queued, second);
  // Waiting for the queued job is enough only because the running job's result is reported before
  // it.
  ASSERT_TRUE(queued.waitForResults(1));
  EXPECT_EQ(stopper.events().back(), "result 5");
  EXPECT_EQ(queued.events(), std::vector<std::string>{"result 5"});
}

TEST_F(DownloadQueueTest, RetryRunsTheJobAgain) {
  RecordingListener listener;
  DownloadQueue queue;
  bool refused = false;
  // The exchange returns the old value: false for the first data, which refuses it, and true from
  // then on.
  listener.dataHook = [&](Job&) { return std::exchange(refused, true); };
  listener.resultHook = [&](Job&, uint32_t status, bool& retry) { retry = status == kDownloadRefused; };
  std::shared_ptr<Job> job;
  queue.Enqueue(url("/files/f.bin"), fromUtf8(digest_), 0, &listener, job);
  ASSERT_TRUE(listener.waitForResults(2));
  const std::string size = "size " + std::to_string(content_.size());
  // The retry starts from nothing: size and start are reported again, and the digest matches
  // although the first attempt had already received part of the file.
  const std::vector<std::string> expected = {size, "start", "data", "result 4", size, "start", "data", "result 0"};
  EXPECT_EQ(listener.events(), expected);
  EXPECT_EQ(server_.requestsFor("/files/f.bin"), 2u);
}

TEST_F(DownloadQueueTest, HeadCheckComparesTheRemoteSize) {
  // An expected size of 0 accepts any size but still needs the file to exist. The chunked answer
  // announces no length, so there is nothing to compare and the check fails.
  const struct {
    const char* path;
    uint64_t expected;
    bool present;
  } cases[] = {
      {"/files/f.bin", 300000, true},
      {"/files/f.bin", 0, true},
      {"/files/f.bin", 299999, false},
      {"/files/missing.bin", 0, false},
      {"/chunked/f.bin", 300000, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HttpDownloader::queryRemoteSize(url(c.path), 5000, c.expected), c.present) << c.path << " " << c.expected;
  EXPECT_EQ(server_.server().requests().front(), "HEAD /files/f.bin TarvenInstaller/3.0");
}

TEST_F(DownloadQueueTest, ProxySwitchSendsRequestsThroughTheProxy) {
  HttpTestServer proxy(server_.root(), HttpTestServer::Mode::proxy);
  // Undoes the process-wide settings even when an ASSERT leaves the test early.
  struct Restore {
    ~Restore() {
      setUseProxySettings(false);
      unsetenv("http_proxy");
    }
  } restore;
  setenv("http_proxy", proxy.url("").c_str(), 1);
  // Either variable could exempt the test server's address from the proxy.
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
  // The http_proxy variable stays set in both rounds, so the switch alone decides the route.
  for (bool useProxy : {true, false}) {
    setUseProxySettings(useProxy);
    RecordingListener listener;
    DownloadQueue queue;
    std::shared_ptr<Job> job;
    queue.Enqueue(url("/files/f.bin"), fromUtf8(digest_), 0, &listener, job);
    ASSERT_TRUE(listener.waitForResults(1));
    EXPECT_EQ(listener.events().back(), "result 0") << useProxy;
  }
  // A proxy gets the full address in the request line, where the server itself is sent only the
  // path. The single entry shows that the second round went past the proxy.
  EXPECT_EQ(proxy.requests(),
            std::vector<std::string>{"GET " + server_.server().url("/files/f.bin") + " TarvenInstaller/3.0"});
  EXPECT_EQ(server_.requestsFor("/files/f.bin"), 2u);  // forwarded by the proxy, then direct
}

}  // namespace
