/*
 * Fetches the packages of planned features, or the new installer in update mode, through the
 * installer's download queue. Jobs are collected first, may be checked for presence, and are then
 * queued by start; the queue calls back into each DownloadJob, which fills its file and hands the
 * outcome on for retry, skip or failure. Once downloads run, lock_ guards the state shared between
 * start, cancel and the reports, while listeners are called outside it. Cleared jobs are kept as
 * retired, because the queue may still report to them, and the destructor waits until each queued
 * job has settled.
 */
#include "packages/feature_downloader.h"

#include <algorithm>

#include "core/log.h"
#include "core/path_text.h"
#include "model/safe_file_name.h"
#include "os/device/clock.h"
#include "packages/admin_log.h"
#include "packages/http_downloader.h"

namespace zet::packages {

// sum_ is kept equal to the bytes of the samples held, so getRate need not walk them. A sample
// exactly kWindow old is dropped. Across the wrap, a front tick of 0xFFFFFF00 and a new one of
// 0x100 still differ by 0x200.
void DownloadRateEstimator::addSample(uint32_t takenTick, uint32_t tick, uint64_t bytes) {
  // Tick differences are taken modulo 2^32, so that the wrap of the tick count does not matter.
  while (!samples_.empty() && tick - samples_.front().tick >= kWindow) {
    sum_ -= samples_.front().bytes;
    samples_.pop_front();
  }
  samples_.push_back({takenTick, tick, bytes});
  sum_ += bytes;
}

bool DownloadRateEstimator::getRate(uint64_t& bytesPerSecond) const {
  if (samples_.empty()) return false;
  const uint32_t span = samples_.back().tick - samples_.front().tick;
  // A single sample spans 0 ticks, so kMinimumSpan must stay above zero to keep the division below
  // from dividing by zero.
  if (span < kMinimumSpan) return false;
  bytesPerSecond = sum_ * 1000 / span;
  // Rounds down for a steadier display: 1234567 becomes 1230000, 5678 becomes 5000, and 900 stays
  // as it is.
  if (bytesPerSecond > 10000) {
    bytesPerSecond -= bytesPerSecond % 10000;
  } else if (bytesPerSecond > 1000) {
    bytesPerSecond -= bytesPerSecond % 1000;
  }
  return true;
}

DownloadJob::DownloadJob(FeatureDownloader& owner, const std::shared_ptr<model::FeatureNode>& feature,
                         const CString& url, const CString& digest, uint64_t size, const CString& path)
    : owner_(owner),
      feature_(feature),
      url_(url),
      digest_(digest),
      size_(size),
      file_(owner.services_, path) {}

// The announced length is not used; onData measures against the planned size instead.
void DownloadJob::onSize(DownloadQueue::Job&, uint64_t) {}

void DownloadJob::onStart(DownloadQueue::Job&) {
  received_ = 0;
  owner_.owner_.onFeatureDownloadStart(feature_);
}

// With a size of 1000 and 900 received, a piece of 100 passes and one of 101 is refused. The min
// keeps the subtraction from wrapping.
bool DownloadJob::onData(DownloadQueue::Job&, uint64_t count, const uint8_t* bytes) {
  // A server that sends more than the package's size is refused at once,
  // whether or not it announced the length.
  if (count > size_ - std::min(received_, size_)) return false;
  // Opened with the first bytes, so a download that fails before any data arrives opens no file.
  if (!file_.isOpen() && !file_.open()) return false;
  if (!file_.write(count, bytes)) return false;
  received_ += count;
  owner_.reportProgress(*this, std::min(received_, size_), count);
  return true;
}

void DownloadJob::onResult(DownloadQueue::Job& job, uint32_t status, bool& retry) {
  error_ = job.error();
  const bool closed = file_.close();
  // The order matters: the file is closed before its size is read, and committed only when that
  // matches. If any step fails, a download the queue called good becomes a failed one and its file
  // is discarded.
  if (status == kDownloadOk && !(closed && owner_.checkDownloadedFile(*this) && file_.commit())) status = kDownloadFailed;
  if (status != kDownloadOk) file_.discard();
  owner_.onJobFinished(*this, status, retry);
}

FeatureDownloader::FeatureDownloader(FeatureDownloadContext& installer, DownloadOwnerListener& owner)
    : owner_(owner),
      installer_(installer),
      services_(installer.getPlatformServices()),
      temporaryFolder_(installer.getWorkingFolder()) {}

FeatureDownloader::~FeatureDownloader() {
  // Queued jobs hold a reference to this object, so it must outlive their reports. It must not be
  // destroyed from a listener call made by onJobFinished: that job settles only afterwards, and
  // the wait would not end.
  boost::unique_lock<boost::mutex> lock(lock_);
  while (pending_ > 0) settled_.wait(lock);
}

void FeatureDownloader::addFeatureJobs() {
  if (installer_.getWizardMode() == kWizardModeUpdate) {
    CString url, digest;
    uint32_t size = 0;
    installer_.getUpdatePackageFields(url, size, digest);
    // The new installer travels as a feature of its own, named after its file.
    auto feature = std::make_shared<model::FeatureNode>();
    // The query goes first, as a slash inside it would be taken for a path separator:
    // "setup.exe?from=a/b" gives "setup.exe".
    const CString name = core::getFileName(url.SpanExcluding(u"?#"));
    feature->setName(model::isSafeFileName(name) && !name.IsEmpty() ? name : CString(u"NewInstaller"));
    addJob(feature, url, size, digest);
    return;
  }
  std::vector<PlannedFeature> plan;
  installer_.getPlannedFeatures(plan);
  for (const PlannedFeature& entry : plan) {
    // Only a feature whose plan is a single download record with a size gets a job.
    if (entry.records.size() != 1) continue;
    const PlanRecord& record = entry.records.front();
    if (record.kind != kPlanRecordDownload || record.size == 0) continue;
    addJob(entry.feature, entry.feature->url(), record.size, entry.feature->digest());
  }
}

void FeatureDownloader::addJob(const std::shared_ptr<model::FeatureNode>& feature, const CString& url, uint64_t size,
                               const CString& digest) {
  if (size == 0 || url.IsEmpty() || digest.IsEmpty()) return;
  if (!model::isSafeFileName(feature->name())) {
    core::logWide(u"No download for the feature \"%s\": its name cannot name a file", feature->name());
    return;
  }
  // The running number keeps files apart even when features share a name: number 3 gives
  // "tmp0003_" and the name.
  const CString name = CString::Formatted(u"tmp%04d_%s", fileNumber_++, feature->name());
  jobs_.push_back(std::make_shared<DownloadJob>(*this, feature, url, digest, size,
                                                core::addTrailingBackslash(temporaryFolder_) + name));
  totalBytes_ += size;
}

bool FeatureDownloader::checkPackagesAvailable() {
  for (const auto& job : jobs_) {
    if (HttpDownloader::queryRemoteSize(job->url_, kTimeout, job->size_)) continue;
    adminLogSection(u"Package at " + job->url_ + u" is not present");
    // Empties the list being walked, so the loop must be left at once. One absent package drops
    // all jobs.
    clear();
    return false;
  }
  return true;
}

void FeatureDownloader::start(DownloadEngineListener& engine) {
  // Must be set before the first job is queued, since the reports go through it.
  engine_ = &engine;
  // A cancel may come from another thread at any time.
  std::vector<std::shared_ptr<DownloadJob>> jobs;
  uint64_t total = 0;
  {
    boost::lock_guard<boost::mutex> guard(lock_);
    // The copy lets the loop go on while a cancel empties jobs_.
    jobs = jobs_;
    total = totalBytes_;
  }
  engine.onDownloadsStart(total);
  if (jobs.empty()) {
    // Nothing will report the end of the downloads; the engine must not wait for it.
    engine.onAllDownloadsOver();
    owner_.onAllDownloadsOver();
    return;
  }
  DownloadQueue& queue = installer_.downloadQueue();
  for (const auto& job : jobs) {
    {
      boost::lock_guard<boost::mutex> guard(lock_);
      if (cancelled_) return;
      // Counted before queueing, because the job may report, and settle, before Enqueue returns.
      ++pending_;
    }
    std::shared_ptr<DownloadQueue::Job> queued;
    queue.Enqueue(job->url_, job->digest_, kTimeout, job.get(), queued, job->size_);
    bool cancelNow = false;
    {
      boost::lock_guard<boost::mutex> guard(lock_);
      // A cancel either finds queueJob_ set and cancels the job itself, or came earlier and left
      // cancelled_ set, in which case the job is cancelled here. Storing and checking under one
      // lock leaves no gap between the two.
      job->queueJob_ = queued;
      cancelNow = cancelled_;
    }
    if (cancelNow) queue.cancel(queued);
  }
}

void FeatureDownloader::stopQueue() { installer_.downloadQueue().stop(); }

void FeatureDownloader::clear() {
  boost::lock_guard<boost::mutex> guard(lock_);
  // Jobs are moved and not destroyed, since the queue was given plain pointers to them. The mark
  // reduces their later reports to settling the count.
  for (const auto& job : jobs_) job->retired_ = true;
  retired_.insert(retired_.end(), jobs_.begin(), jobs_.end());
  jobs_.clear();
  totalBytes_ = 0;
  finishedBytes_ = 0;
  settled_.notify_all();
}

void FeatureDownloader::cancel() {
  std::vector<std::shared_ptr<DownloadQueue::Job>> queued;
  {
    boost::lock_guard<boost::mutex> guard(lock_);
    cancelled_ = true;
    // The queue's handles are gathered before clear empties the list. Clearing comes before
    // cancelling, so that the reports of cancelled jobs find them retired and reach no listener.
    for (const auto& job : jobs_) {
      if (job->queueJob_) queued.push_back(job->queueJob_);
    }
  }
  clear();
  // Outside the lock: a cancelled job reports its result at once, and the
  // report takes the lock.
  for (const auto& job : queued) installer_.downloadQueue().cancel(job);
}

void FeatureDownloader::reportProgress(DownloadJob& job, uint64_t done, uint64_t count) {
  uint64_t finished = 0;
  {
    boost::lock_guard<boost::mutex> guard(lock_);
    if (job.retired_) return;
    finished = finishedBytes_;
  }
  // With 300 bytes from finished jobs and 50 of this one, the engine is told 350. The lock is
  // released by now, so a listener may call cancel without a deadlock.
  engine_->onDownloadProgress(job.feature_->displayName(), finished + done);
  const uint32_t now = os::getTickCount();
  rate_.addSample(now, now, count);
  uint64_t rate = 0;
  const bool known = rate_.getRate(rate);
  // The remainder is that of this job alone, not of all downloads.
  owner_.onDownloadRate(known, rate, job.size_ - done);
}

bool FeatureDownloader::checkDownloadedFile(const DownloadJob& job) const {
  // The new installer is accepted here without comparing its size.
  if (installer_.getWizardMode() == kWizardModeUpdate) return true;
  uint64_t size = 0;
  if (services_->getFileSize(job.file_.path(), size) && size == job.size_) return true;
  core::logWide(u"The package of \"%s\" has %I64d bytes instead of %I64d", job.feature_->name(), size, job.size_);
  return false;
}

void FeatureDownloader::onJobFinished(DownloadJob& job, uint32_t status, bool& retry) {
  bool retired = false;
  {
    boost::lock_guard<boost::mutex> guard(lock_);
    retired = job.retired_;
  }
  if (retired) {
    settle();
    return;
  }
  model::FeatureNode& feature = *job.feature_;
  const bool failed = status != kDownloadOk;
  if (failed && status != kDownloadCancelled) {
    // Asked at the first failure after a retry was chosen for a skippable feature, then not again
    // until another such retry. It precedes the retry question because a yes makes that question
    // needless for skippable features.
    if (skipPermission_) {
      installer_.setSkipSkippableFeatures(engine_->askSkipSkippableFeatures(feature.name()));
      skipPermission_ = false;
    }
    if (!(installer_.isSkippingSkippableFeatures() && feature.isSkippable()) &&
        engine_->askRetryDownload(feature.name(), status)) {
      // Returns without settling: the job will report again, so it stays counted in pending_, and
      // its bytes are not yet added to the finished ones.
      retry = true;
      if (feature.isSkippable()) skipPermission_ = true;
      return;
    }
  }
  bool last = false;
  {
    boost::lock_guard<boost::mutex> guard(lock_);
    finishedBytes_ += std::min(job.received_, job.size_);
    // The end is tied to the job at the back of the list, which relies on the queue finishing jobs
    // in the order they were queued. The list may have been emptied by a cancel since the check
    // above.
    last = !jobs_.empty() && jobs_.back().get() == &job;
  }
  if (!failed) {
    owner_.onFeatureFileReady(job.feature_, job.path());
  } else if (installer_.isSkippingSkippableFeatures() && feature.isSkippable()) {
    owner_.onFeatureSkipped(job.feature_);
  } else {
    // Neither retried nor skipped, so the remaining downloads are stopped before the owner hears
    // of the failure.
    stopQueue();
    owner_.onDownloadFailed(job.feature_, status, job.error_);
  }
  if (last) {
    engine_->onAllDownloadsOver();
    owner_.onAllDownloadsOver();
  }
  settle();
}

// Nothing of the job may be touched after this: the downloader may go at once.
void FeatureDownloader::settle() {
  boost::lock_guard<boost::mutex> guard(lock_);
  --pending_;
  // Notifying under the lock keeps the waiting destructor from going on, and destroying settled_,
  // while it is still in use here.
  settled_.notify_all();
}

}  // namespace zet::packages
