#include "packages/download_batch.h"

#include <algorithm>

#include "core/log.h"

namespace zet::packages {
namespace {

// The suffix of the name a file is received under.
constexpr char16_t kPartialSuffix[] = u".part";

// FileHandle writes at most 4 GiB - 1 at a time.
bool writeAll(platform::FileHandle& file, uint64_t count, const uint8_t* bytes) {
  while (count > 0) {
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(count, 0x40000000));
    if (file.write(bytes, piece) != piece) return false;
    bytes += piece;
    count -= piece;
  }
  return true;
}

}  // namespace

BatchDownloadJob::BatchDownloadJob(DownloadBatch& batch, const std::shared_ptr<platform::PlatformServices>& services,
                                   const CString& path, uint32_t tag, const CString& digest, const CString& url)
    : tag_(tag),
      digest_(digest),
      url_(url),
      path_(path),
      partialPath_(path + kPartialSuffix),
      batch_(batch),
      services_(services) {}

void BatchDownloadJob::onSize(DownloadQueue::Job&, uint64_t) {}

// The file is opened here rather than when the length is announced: a
// server may send none (a chunked body), and the file must exist all the same.
void BatchDownloadJob::onStart(DownloadQueue::Job&) {
  received_ = 0;
  if (!file_.isOpen() && !file_.openForWrite(services_, partialPath_)) {
    core::logWide(u"Cannot create the download file %s", partialPath_);
  }
}

bool BatchDownloadJob::onData(DownloadQueue::Job&, uint64_t count, const uint8_t* bytes) {
  received_ += count;
  return file_.isOpen() && writeAll(file_, count, bytes);
}

void BatchDownloadJob::onResult(DownloadQueue::Job&, uint32_t status, bool& retry) {
  const bool closed = file_.close();
  if (status == kDownloadOk && !(closed && moveToTarget())) {
    core::logWide(u"Cannot store the download of %s as %s", url_, path_);
    status = kDownloadFailed;
  }
  if (status != kDownloadOk) {
    services_->deleteFile(partialPath_);
    services_->deleteFile(path_);
  }
  batch_.onJobFinished(*this, status, retry);
}

bool BatchDownloadJob::moveToTarget() {
  return services_->deleteFile(path_) && services_->moveFile(partialPath_, path_);
}

DownloadBatch::~DownloadBatch() {
  cancelAll();
  waitForJobs();
}

void DownloadBatch::addJob(const CString& path, uint32_t tag, const CString& digest, const CString& url) {
  jobs_.push_back(std::make_unique<BatchDownloadJob>(*this, services_, path, tag, digest, url));
}

void DownloadBatch::clear() {
  cancelAll();
  waitForJobs();
  jobs_.clear();
}

void DownloadBatch::enqueueAll() {
  for (std::size_t i = 0; i < jobs_.size(); ++i) {
    BatchDownloadJob& job = *jobs_[i];
    // Announced before the first job is queued: its result may come at once.
    if (i == 0) listener_.batchBegin(job.tag_, jobs_.size() * kBytesPerFile);
    {
      boost::lock_guard<boost::mutex> guard(lock_);
      ++pending_;
    }
    queue_.Enqueue(job.url_, job.digest_, kTimeout, &job, job.queueJob_);
  }
}

void DownloadBatch::cancelAll() {
  for (const auto& job : jobs_) queue_.cancel(job->queueJob_);
}

uint64_t DownloadBatch::bytesReceived() const {
  uint64_t total = 0;
  for (const auto& job : jobs_) total += job->bytesReceived();
  return total;
}

void DownloadBatch::onJobFinished(BatchDownloadJob& job, uint32_t status, bool& retry) {
  if (status == kDownloadOk) listener_.batchStep(job, kBytesPerFile);
  if (&job == jobs_.back().get()) listener_.batchDone(job, status, retry);
  if (retry) return;
  // Nothing of the job may be touched after this: the batch may go at once.
  boost::lock_guard<boost::mutex> guard(lock_);
  --pending_;
  settled_.notify_all();
}

void DownloadBatch::waitForJobs() {
  boost::unique_lock<boost::mutex> lock(lock_);
  while (pending_ > 0) settled_.wait(lock);
}

}  // namespace zet::packages
