/*
 * Makes a queued download synchronous: run enqueues a job with this object as listener and sleeps
 * until onResult clears running_ and signals ended_. Meanwhile onData passes the bytes to the
 * partial file, which onResult commits or discards. lock_ guards the state shared with cancel.
 */
#include "engine/package_file_download.h"

#include "engine/admin_log.h"

namespace zet::engine {

PackageFileDownload::PackageFileDownload(const std::shared_ptr<platform::PlatformServices>& services,
                                         packages::DownloadQueue& queue, const CString& target, const CString& url,
                                         const CString& digest, uint64_t size)
    : queue_(queue), file_(services, target), url_(url), digest_(digest), size_(size) {}

PackageFileDownload::~PackageFileDownload() {
  cancel();
  boost::unique_lock<boost::mutex> lock(lock_);
  ended_.wait(lock, [this] { return !running_; });
}

uint32_t PackageFileDownload::run() {
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    if (cancelled_) return packages::kDownloadCancelled;
    if (url_.IsEmpty() || digest_.IsEmpty() || size_ == 0) {
      adminLogSection(u"No size or digest for the package at " + url_);
      return packages::kDownloadFailed;
    }
    // Set before Enqueue because onResult may arrive before that call returns; set afterwards, it
    // would undo the end and leave run waiting forever.
    running_ = true;
  }
  std::shared_ptr<packages::DownloadQueue::Job> job;
  queue_.Enqueue(url_, digest_, kTimeoutMs, this, job, size_);
  boost::unique_lock<boost::mutex> lock(lock_);
  if (running_) job_ = job;
  // A cancel that came before the job was known is carried out now.
  if (cancelled_ && running_) {
    // Released because onResult takes lock_ too and could be called while the queue cancels.
    lock.unlock();
    queue_.cancel(job);
    lock.lock();
  }
  ended_.wait(lock, [this] { return !running_; });
  job_.reset();
  return status_;
}

void PackageFileDownload::cancel() {
  std::shared_ptr<packages::DownloadQueue::Job> job;
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    cancelled_ = true;
    job = job_;
  }
  if (job) queue_.cancel(job);
}

void PackageFileDownload::onSize(packages::DownloadQueue::Job& /*job*/, uint64_t /*size*/) {}

void PackageFileDownload::onStart(packages::DownloadQueue::Job& /*job*/) {
  received_ = 0;
  file_.open();
}

bool PackageFileDownload::onData(packages::DownloadQueue::Job& /*job*/, uint64_t count, const uint8_t* bytes) {
  // Subtracting avoids overflow, as received_ stays within size_: with 90 of 100 bytes received, a
  // block of 20 exceeds the remaining 10.
  if (count > size_ - received_) {
    adminLogSection(u"The package at " + url_ + u" is larger than announced");
    return false;
  }
  received_ += count;
  return file_.write(count, bytes);
}

void PackageFileDownload::onResult(packages::DownloadQueue::Job& job, uint32_t status, bool& /*retry*/) {
  if (status == packages::kDownloadOk && received_ != size_) status = packages::kDownloadFailed;
  if (status == packages::kDownloadOk && !file_.commit()) status = packages::kDownloadFailed;
  if (status != packages::kDownloadOk) file_.discard();
  // The file is settled before running_ is cleared, since run may then return and the object be
  // destroyed.
  boost::lock_guard<boost::mutex> lock(lock_);
  status_ = status;
  error_ = job.error();
  running_ = false;
  ended_.notify_all();
}

}  // namespace zet::engine
