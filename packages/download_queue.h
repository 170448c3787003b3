// The installer's HTTP client: a first-in first-out queue of download jobs
// served by one worker thread, which streams each body to the job's
// listener, checks its length against "Content-Length:" and its SHA-1
// digest, and reports a status.
//
// Listener calls are never made while the queue's lock is held, so a
// listener may enqueue, cancel or stop from inside a call. The calls of one
// job never overlap: once a job's result is reported, it hears nothing more.
#pragma once

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/recursive_mutex.hpp>
#include <boost/thread/thread.hpp>
#include <cstdint>
#include <memory>
#include <vector>

#include "os/cstring.h"

namespace zet::packages {

// The statuses a job ends with.
constexpr uint32_t kDownloadOk = 0;
constexpr uint32_t kDownloadCannotOpen = 1;     // the session, connection or request cannot be opened
constexpr uint32_t kDownloadCannotSend = 2;     // not sent, or the server answered other than 2xx
constexpr uint32_t kDownloadFailed = 3;         // reading failed, wrong length or digest
constexpr uint32_t kDownloadRefused = 4;        // the listener refused data
constexpr uint32_t kDownloadCancelled = 5;      // cancelled, or the queue stopped or is going away

class DownloadListener;
class HttpDownloader;

// The longest a whole download may take: its time-out (the connection's
// default when 0), and on top the time the size its caller declares takes
// at the slowest rate a device's link is taken to have. A server that
// keeps sending a byte now and then never trips the time-out alone.
uint32_t downloadTimeLimit(uint32_t timeout, uint64_t declaredSize);

// Why a download ended, for a user's line, from the system error that ended
// it: "the storage is full", "the transfer timed out"; empty for the rest.
CString downloadFailureCause(uint32_t error);

class DownloadQueue {
 public:
  class Job {
   public:
    Job(const CString& url, const CString& digest, uint32_t timeout, DownloadListener* listener,
        uint64_t declaredSize = 0)
        : url_(url),
          digest_(digest),
          timeout_(timeout),
          declaredSize_(declaredSize),
          timeLimit_(downloadTimeLimit(timeout, declaredSize)),
          listener_(listener) {}
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    const CString& url() const { return url_; }
    // 40 hexadecimal digits of the body's SHA-1; empty for none.
    const CString& digest() const { return digest_; }
    // Milliseconds for connecting and for each wait for data; 0 for the defaults.
    uint32_t timeout() const { return timeout_; }
    // The size its caller expects; 0 for none.
    uint64_t declaredSize() const { return declaredSize_; }
    // Milliseconds the whole download may take at first (downloadTimeLimit);
    // a body that keeps arriving is given more.
    uint32_t timeLimit() const { return timeLimit_; }
    DownloadListener* listener() const { return listener_; }
    // The system error that ended its last download (0: none, or none that
    // tells more than the status), set before its result is reported.
    uint32_t error() const { return error_; }

   private:
    friend class DownloadQueue;
    friend class HttpDownloader;

    const CString url_;
    const CString digest_;
    const uint32_t timeout_;
    const uint64_t declaredSize_;
    const uint32_t timeLimit_;
    DownloadListener* const listener_;  // not owned
    uint32_t error_ = 0;  // written by the worker before each result
    uint32_t state_ = DownloadQueue::kQueued;  // guarded by the queue's lock
    // Held around every listener call, so that a cancel's report never
    // meets a call of the worker halfway.
    boost::recursive_mutex calls_;
  };

  DownloadQueue() = default;
  ~DownloadQueue();
  DownloadQueue(const DownloadQueue&) = delete;
  DownloadQueue& operator=(const DownloadQueue&) = delete;

  // Queues a download; job is set before the worker can see it. Starts the
  // worker on first use. The size the caller expects (0: none) lengthens
  // the time the download may take (downloadTimeLimit).
  void Enqueue(const CString& url, const CString& digest, uint32_t timeout, DownloadListener* listener,
               std::shared_ptr<Job>& job, uint64_t declaredSize = 0);
  // Takes a job out of the queue or ends its download; it gets one result, status 5, unless it already had one.
  void cancel(const std::shared_ptr<Job>& job);
  // Ends the running download and every queued job with status 5; for good.
  void stop();

 private:
  friend class HttpDownloader;

  static constexpr uint32_t kQueued = 0;
  static constexpr uint32_t kRunning = 1;
  static constexpr uint32_t kCancelled = 2;
  static constexpr uint32_t kFinished = 3;

  void startWorker();
  void threadMain();
  void WorkerLoop();
  std::shared_ptr<Job> takeNextJob();
  void ProcessJob(const std::shared_ptr<Job>& job);
  // Makes the downloader the one that cancel, stop and destruction interrupt (null: none).
  void setActiveDownload(HttpDownloader* downloader);
  bool isEnding();
  bool isCancelled(const Job& job);
  // Runs a listener call of the job unless the job was cancelled; false when it was.
  template <class Call>
  bool callUnlessCancelled(Job& job, Call call);
  static void reportResult(Job& job, uint32_t status, bool& retry);

  boost::mutex lock_;
  boost::condition_variable wakeUp_;
  boost::thread worker_;
  std::vector<std::shared_ptr<Job>> jobs_;
  bool destroying_ = false;
  bool stopping_ = false;
  Job* runningJob_ = nullptr;
  HttpDownloader* activeDownload_ = nullptr;
};

template <class Call>
bool DownloadQueue::callUnlessCancelled(Job& job, Call call) {
  boost::lock_guard<boost::recursive_mutex> calls(job.calls_);
  if (isCancelled(job)) return false;
  call();
  return true;
}

// What a job reports to, on the worker thread (a cancel's result on the cancelling thread).
class DownloadListener {
 public:
  // The body's length from "Content-Length:", before any data; not called without that header.
  virtual void onSize(DownloadQueue::Job& job, uint64_t size) = 0;
  // The body is about to be read.
  virtual void onStart(DownloadQueue::Job& job) = 0;
  // The next bytes of the body; false aborts the download (status 4).
  virtual bool onData(DownloadQueue::Job& job, uint64_t count, const uint8_t* bytes) = 0;
  // The final status; setting retry runs the same job again.
  virtual void onResult(DownloadQueue::Job& job, uint32_t status, bool& retry) = 0;

 protected:
  ~DownloadListener() = default;
};

}  // namespace zet::packages
