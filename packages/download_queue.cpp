/*
 * Runs downloads one after another on a single worker thread and hands their results to the jobs'
 * listeners. Enqueue appends a job and starts the worker if there is none; the worker takes the
 * front job, downloads it with an HttpDownloader, reports how it ended and runs it again if the
 * listener asks. A cancel reports on the thread that makes it. The job list, the job states and
 * the pointers to what is running are guarded by lock_. Where a job's calls_ is needed as well, it
 * is taken before lock_; the opposite order could deadlock with the worker.
 */
#include "packages/download_queue.h"

#include <algorithm>

#include "core/thread_setup.h"
#include "os/last_error.h"
#include "os/net/internet.h"
#include "os/net/internet_error.h"
#include "packages/admin_log.h"
#include "packages/http_downloader.h"

namespace zet::packages {
namespace {

// Slower than any data link a device has, so that a declared size never
// cuts a download that is merely slow.
constexpr uint64_t kSlowestBytesPerSecond = 2048;

}  // namespace

uint32_t downloadTimeLimit(uint32_t timeout, uint64_t declaredSize) {
  // Whole 2048-byte units are counted before multiplying, which keeps the product within 64 bits
  // for every size. A timeout of 8000 and 10485760 bytes give 8000 + 5120 * 1000 = 5128000 ms;
  // fewer than 2048 bytes add nothing.
  const uint64_t limit =
      uint64_t(timeout != 0 ? timeout : os::kDefaultReceiveTimeout) + declaredSize / kSlowestBytesPerSecond * 1000;
  return static_cast<uint32_t>(std::min<uint64_t>(limit, UINT32_MAX));
}

CString downloadFailureCause(uint32_t error) {
  switch (error) {
    case os::ERROR_DISK_FULL: return u"the storage is full";
    case os::ERROR_INTERNET_TIMEOUT: return u"the transfer timed out";
    default: return CString();
  }
}

DownloadQueue::~DownloadQueue() {
  {
    boost::lock_guard<boost::mutex> guard(lock_);
    // Set under the lock so that the worker cannot miss it between testing its wait condition and
    // going to sleep.
    destroying_ = true;
    if (activeDownload_) activeDownload_->interrupt();
  }
  wakeUp_.notify_all();
  // lock_ is released by now, since the worker needs it to end the jobs still queued before it
  // leaves.
  if (worker_.joinable()) worker_.join();
  jobs_.clear();
}

void DownloadQueue::Enqueue(const CString& url, const CString& digest, uint32_t timeout, DownloadListener* listener,
                            std::shared_ptr<Job>& job, uint64_t declaredSize) {
  job = std::make_shared<Job>(url, digest, timeout, listener, declaredSize);
  {
    boost::lock_guard<boost::mutex> guard(lock_);
    jobs_.push_back(job);
    if (!worker_.joinable()) startWorker();
  }
  wakeUp_.notify_one();
}

void DownloadQueue::cancel(const std::shared_ptr<Job>& job) {
  if (!job) return;
  bool report = false;
  {
    boost::lock_guard<boost::mutex> guard(lock_);
    jobs_.erase(std::remove(jobs_.begin(), jobs_.end(), job), jobs_.end());
    if (job->state_ != kCancelled && job->state_ != kFinished) {
      job->state_ = kCancelled;
      report = true;
      if (runningJob_ == job.get() && activeDownload_) activeDownload_->interrupt();
    }
  }
  // Reported after lock_ is released: reportResult may have to wait for calls_, whose holder may
  // itself be waiting for lock_.
  if (report) {
    bool ignored = false;
    reportResult(*job, kDownloadCancelled, ignored);
  }
}

void DownloadQueue::stop() {
  {
    boost::lock_guard<boost::mutex> guard(lock_);
    stopping_ = true;
    if (activeDownload_) activeDownload_->interrupt();
  }
  wakeUp_.notify_all();
}

// The worker runs inside the crash guard like every thread of the program.
void DownloadQueue::startWorker() {
  worker_ = core::startGuardedThread([this] { threadMain(); });
}

void DownloadQueue::threadMain() { WorkerLoop(); }

void DownloadQueue::WorkerLoop() {
  while (std::shared_ptr<Job> job = takeNextJob()) ProcessJob(job);
}

std::shared_ptr<DownloadQueue::Job> DownloadQueue::takeNextJob() {
  // A stopping or dying queue ends what is still queued. Those jobs are
  // marked finished under the lock, so that a cancel racing with their
  // result does not report them a second time.
  std::vector<std::shared_ptr<Job>> ended;
  {
    boost::lock_guard<boost::mutex> guard(lock_);
    if (destroying_ || stopping_) {
      ended.swap(jobs_);
      for (const auto& job : ended) job->state_ = kFinished;
    }
  }
  for (const auto& job : ended) {
    bool ignored = false;
    reportResult(*job, kDownloadCancelled, ignored);
  }

  boost::unique_lock<boost::mutex> lock(lock_);
  while (jobs_.empty() && !destroying_) wakeUp_.wait(lock);
  // Only a dying queue gets here without a job. A stopped one keeps its worker waiting, and a job
  // enqueued later is taken and then interrupted in setActiveDownload.
  if (jobs_.empty()) return nullptr;
  std::shared_ptr<Job> job = jobs_.front();
  jobs_.erase(jobs_.begin());
  job->state_ = kRunning;
  runningJob_ = job.get();
  return job;
}

void DownloadQueue::ProcessJob(const std::shared_ptr<Job>& job) {
  for (bool retry = true; retry;) {
    adminLogStartDownload(job->url());
    uint32_t status;
    {
      HttpDownloader downloader(this);
      setActiveDownload(&downloader);
      status = downloader.Download(*job);
      // Cleared before the downloader goes out of scope, so that cancel, stop and the destructor
      // never interrupt a destroyed object.
      setActiveDownload(nullptr);
      job->error_ = downloader.error();
    }
    adminLogDownloadResult(job->url(), status);

    retry = false;
    boost::lock_guard<boost::recursive_mutex> calls(job->calls_);
    {
      boost::lock_guard<boost::mutex> guard(lock_);
      if (job->state_ == kCancelled) break;  // its cancel reported it
      // Marked before the call, so that a cancel made from inside onResult finds a finished job
      // and reports nothing.
      job->state_ = kFinished;
    }
    job->listener_->onResult(*job, status, retry);
    if (retry) {
      boost::lock_guard<boost::mutex> guard(lock_);
      job->state_ = kRunning;
    }
  }
  boost::lock_guard<boost::mutex> guard(lock_);
  runningJob_ = nullptr;
}

void DownloadQueue::setActiveDownload(HttpDownloader* downloader) {
  boost::lock_guard<boost::mutex> guard(lock_);
  activeDownload_ = downloader;
  // What happened before the download could be interrupted still counts.
  if (downloader && (destroying_ || stopping_ || runningJob_->state_ == kCancelled)) downloader->interrupt();
}

bool DownloadQueue::isEnding() {
  boost::lock_guard<boost::mutex> guard(lock_);
  return destroying_ || stopping_;
}

bool DownloadQueue::isCancelled(const Job& job) {
  boost::lock_guard<boost::mutex> guard(lock_);
  return job.state_ == kCancelled;
}

void DownloadQueue::reportResult(Job& job, uint32_t status, bool& retry) {
  boost::lock_guard<boost::recursive_mutex> calls(job.calls_);
  job.listener_->onResult(job, status, retry);
}

}  // namespace zet::packages
