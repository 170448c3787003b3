#include "packages/download_batch.h"

namespace zet::packages {

BatchDownloadJob::BatchDownloadJob(DownloadBatch& batch, const std::shared_ptr<platform::PlatformServices>& services,
                                   const CString& path, uint32_t tag, const CString& digest, const CString& url)
    : tag_(tag), digest_(digest), url_(url), batch_(batch), services_(services), file_(services, path) {}

void BatchDownloadJob::onSize(DownloadQueue::Job&, uint64_t) {}

// The file is opened here rather than when the length is announced: a
// server may send none (a chunked body), and the file must exist all the same.
void BatchDownloadJob::onStart(DownloadQueue::Job&) {
  received_ = 0;
  file_.open();
}

bool BatchDownloadJob::onData(DownloadQueue::Job&, uint64_t count, const uint8_t* bytes) {
  received_ += count;
  return file_.write(count, bytes);
}

void BatchDownloadJob::onResult(DownloadQueue::Job& job, uint32_t status, bool& retry) {
  if (status == kDownloadOk && !file_.commit()) status = kDownloadFailed;
  if (status != kDownloadOk) {
    file_.discard();
    services_->deleteFile(file_.target());
  }
  status_ = status;
  error_ = job.error();
  batch_.onJobFinished(*this, status, retry);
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
