// The installation engine's downloader of feature packages: one queued
// download per package into a temporary file, a presence check by HEAD
// requests beforehand, byte progress with a download-rate estimate, and the
// retry-or-skip decision when a download fails.
#pragma once

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "model/feature_node.h"
#include "os/cstring.h"
#include "packages/download_queue.h"
#include "packages/partial_file.h"
#include "platform/platform_services.h"

namespace zet::packages {

// The wizard mode in which the installer updates itself: the one package
// downloaded is the new installer.
constexpr int32_t kWizardModeUpdate = 8;
// The kind of installation-plan record that downloads the feature's package.
constexpr int32_t kPlanRecordDownload = 2;

// A record of the installation plan.
struct PlanRecord {
  int32_t kind = 0;
  uint64_t size = 0;
};

// A feature with the records the installation plan holds for it.
struct PlannedFeature {
  std::shared_ptr<model::FeatureNode> feature;
  std::vector<PlanRecord> records;
};

// What the feature downloader needs of the installer object; the installer implements it.
class FeatureDownloadContext {
 public:
  virtual ~FeatureDownloadContext() = default;
  virtual std::shared_ptr<platform::PlatformServices> getPlatformServices() = 0;
  // The queue the installer keeps for the whole run.
  virtual DownloadQueue& downloadQueue() = 0;
  // The run's own folder, where downloaded packages wait to be installed.
  virtual const CString& getWorkingFolder() const = 0;
  // The run mode of the page sequence, 1 to 11.
  virtual int32_t getWizardMode() const = 0;
  // The installation plan: every feature with its records.
  virtual void getPlannedFeatures(std::vector<PlannedFeature>& features) const = 0;
  // The update package the new-version page found: its url, size and digest.
  virtual void getUpdatePackageFields(CString& url, uint32_t& size, CString& digest) const = 0;
  // Whether features marked skippable are neither downloaded nor installed.
  virtual void setSkipSkippableFeatures(bool skip) = 0;
  virtual bool isSkippingSkippableFeatures() const = 0;
};

// What the downloads report to the engine's progress and questions. Called
// on the queue's worker thread.
class DownloadEngineListener {
 public:
  virtual void onDownloadsStart(uint64_t totalBytes) = 0;
  // Bytes of all packages received so far, while the named feature's arrives.
  virtual void onDownloadProgress(const CString& featureName, uint64_t bytesDone) = 0;
  // After a failure of a skippable feature that was retried: whether to
  // skip every skippable feature from now on.
  virtual bool askSkipSkippableFeatures(const CString& featureName) = 0;
  // Whether to download the failed feature again.
  virtual bool askRetryDownload(const CString& featureName, uint32_t status) = 0;
  virtual void onAllDownloadsOver() = 0;

 protected:
  ~DownloadEngineListener() = default;
};

// What the downloads report to the engine that owns the downloader. Called
// on the queue's worker thread.
class DownloadOwnerListener {
 public:
  virtual void onFeatureDownloadStart(const std::shared_ptr<model::FeatureNode>& feature) = 0;
  // The rate (bytes per second) when one is known yet, and the bytes still
  // due of the package arriving.
  virtual void onDownloadRate(bool known, uint64_t bytesPerSecond, uint64_t bytesDue) = 0;
  virtual void onFeatureSkipped(const std::shared_ptr<model::FeatureNode>& feature) = 0;
  // `error`: the system error that ended the download (DownloadQueue::Job::error).
  virtual void onDownloadFailed(const std::shared_ptr<model::FeatureNode>& feature, uint32_t status,
                                uint32_t error) = 0;
  // The package arrived whole at the path.
  virtual void onFeatureFileReady(const std::shared_ptr<model::FeatureNode>& feature, const CString& path) = 0;
  virtual void onAllDownloadsOver() = 0;

 protected:
  ~DownloadOwnerListener() = default;
};

// The rate over the last 40 s of samples.
class DownloadRateEstimator {
 public:
  static constexpr uint32_t kWindow = 40000;   // milliseconds of samples kept
  static constexpr uint32_t kMinimumSpan = 5000;  // milliseconds of samples before a rate is given

  void addSample(uint32_t takenTick, uint32_t tick, uint64_t bytes);
  // Bytes per second, rounded down to a multiple of 10000 above 10000 and of
  // 1000 above 1000; false while the samples span less than 5 s.
  bool getRate(uint64_t& bytesPerSecond) const;

 private:
  struct Sample {
    uint32_t takenTick;
    uint32_t tick;
    uint64_t bytes;
  };
  std::deque<Sample> samples_;
  uint64_t sum_ = 0;
};

class FeatureDownloader;

// One package download; the queue reports it here.
class DownloadJob : public DownloadListener {
 public:
  DownloadJob(FeatureDownloader& owner, const std::shared_ptr<model::FeatureNode>& feature, const CString& url,
              const CString& digest, uint64_t size, const CString& path);

  const std::shared_ptr<model::FeatureNode>& feature() const { return feature_; }
  const CString& url() const { return url_; }
  uint64_t size() const { return size_; }
  // Where the package is once it arrived.
  const CString& path() const { return file_.target(); }

  void onSize(DownloadQueue::Job& job, uint64_t size) override;
  void onStart(DownloadQueue::Job& job) override;
  bool onData(DownloadQueue::Job& job, uint64_t count, const uint8_t* bytes) override;
  void onResult(DownloadQueue::Job& job, uint32_t status, bool& retry) override;

 private:
  friend class FeatureDownloader;

  FeatureDownloader& owner_;
  const std::shared_ptr<model::FeatureNode> feature_;
  const CString url_;
  const CString digest_;
  const uint64_t size_;
  std::shared_ptr<DownloadQueue::Job> queueJob_;  // guarded by the downloader's lock
  PartialFile file_;
  uint64_t received_ = 0;  // only the worker thread touches it
  uint32_t error_ = 0;     // likewise: the system error that ended the download
  bool retired_ = false;   // dropped by clear; guarded by the downloader's lock
};

class FeatureDownloader {
 public:
  static constexpr uint32_t kTimeout = 10000;  // milliseconds, for the HEAD checks and the downloads

  // The installer must outlive the downloader.
  FeatureDownloader(FeatureDownloadContext& installer, DownloadOwnerListener& owner);
  // Waits, without a time limit, until every enqueued download has ended.
  // Not to be destroyed from inside its own listener calls.
  ~FeatureDownloader();
  FeatureDownloader(const FeatureDownloader&) = delete;
  FeatureDownloader& operator=(const FeatureDownloader&) = delete;

  // The jobs of the installation plan, or in the update mode the one job of
  // the new installer.
  void addFeatureJobs();
  // Ignores a package of size 0 or without url or digest; the package is
  // received as "tmpNNNN_" and the feature's name in the temporary folder.
  void addJob(const std::shared_ptr<model::FeatureNode>& feature, const CString& url, uint64_t size,
              const CString& digest);
  int jobCount() const { return static_cast<int>(jobs_.size()); }
  const DownloadJob& jobAt(int index) const { return *jobs_.at(static_cast<std::size_t>(index)); }
  uint64_t totalBytes() const { return totalBytes_; }
  // A HEAD request per package; at the first one missing (or of another
  // size) every job is dropped and the result is false.
  bool checkPackagesAvailable();
  // Reports the total to the listener, then enqueues every job. With no
  // jobs, all downloads are over at once.
  void start(DownloadEngineListener& engine);
  void stopQueue();
  // Drops every job; downloads under way end on their own and report
  // nothing more.
  void clear();
  // Drops every job and ends its download on the queue, queued or under
  // way; nothing is reported any more, and jobs that start enqueuing later
  // are ended at once. Any thread may call it.
  void cancel();

 private:
  friend class DownloadJob;

  // The completion step of a job; may ask for a retry.
  void onJobFinished(DownloadJob& job, uint32_t status, bool& retry);
  void reportProgress(DownloadJob& job, uint64_t done, uint64_t count);
  // The package's size must be what the plan said.
  bool checkDownloadedFile(const DownloadJob& job) const;
  void settle();

  DownloadOwnerListener& owner_;
  FeatureDownloadContext& installer_;
  const std::shared_ptr<platform::PlatformServices> services_;
  const CString temporaryFolder_;
  DownloadEngineListener* engine_ = nullptr;
  std::vector<std::shared_ptr<DownloadJob>> jobs_;
  // Jobs dropped by clear while the queue may still report to them.
  std::vector<std::shared_ptr<DownloadJob>> retired_;
  uint64_t totalBytes_ = 0;
  int fileNumber_ = 0;
  bool skipPermission_ = false;  // only the worker thread touches it
  DownloadRateEstimator rate_;    // only the worker thread touches it

  boost::mutex lock_;
  boost::condition_variable settled_;
  uint64_t finishedBytes_ = 0;
  int pending_ = 0;  // enqueued jobs whose downloads have not ended
  bool cancelled_ = false;
};

}  // namespace zet::packages
