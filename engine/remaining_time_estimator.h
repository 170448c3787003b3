// The remaining time of an installation. The estimator learns how fast the
// device writes files from a short calibration at the start and from every
// file copied, fitting time = a per-file cost + a per-kilobyte cost x size
// by weighted least squares; from the files and bytes still to come and the
// downloads still running it computes the seconds left, and reports them
// rounded, not in the first 10 seconds and not too often.
//
// The copy worker and the download worker call in from different threads;
// one lock guards everything, including the report.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "model/feature_node.h"

namespace zet::engine {

// Receives the remaining-time estimate.
class RemainingTimeListener {
 public:
  virtual ~RemainingTimeListener() = default;
  // Seconds, rounded for display; 0xFFFFFFFF when unknown.
  virtual void onRemainingTime(uint32_t seconds) = 0;
};

// The size a file of `bytes` counts for in the fit: small files cost about
// as much as a 20000-byte one, since their time goes to opening and closing.
double effectiveFileSize(uint64_t bytes);

// Whether a rounded estimate goes out: not when it repeats the last one,
// not in the first 10 s after the calibration, and a rise only 15 s after
// the last report, so that the figure does not jump about.
bool isEstimateReportDue(uint32_t rounded, uint32_t lastReported, uint32_t sinceStartMs, uint32_t sinceLastReportMs);

class RemainingTimeEstimator {
 public:
  explicit RemainingTimeEstimator(RemainingTimeListener& listener) : listener_(listener) {}

  // The features installed from packages at hand and those downloaded first.
  void setWork(const std::vector<std::shared_ptr<model::FeatureNode>>& local,
               const std::vector<std::shared_ptr<model::FeatureNode>>& downloaded);
  // The copy-speed calibration: small files written and their time, big
  // files written, the size of each, and the ticks around each big file.
  void calibrate(int32_t smallCount, uint32_t smallMilliseconds, int32_t bigCount, uint32_t bigFileSize,
                 const std::vector<uint32_t>& bigTicks);
  // A feature's copy begins and ends; the time between copies is no sample.
  void beginCopy();
  void endCopy();
  // A file of that size was written since the last sample.
  void fileCopied(uint64_t size);
  void downloadStarted(const std::shared_ptr<model::FeatureNode>& feature);
  void downloadProgress(uint64_t bytesPerSecond, uint64_t bytesDue);
  void downloadFinished();

  // The raw estimate in seconds (unknown: 0xFFFFFFFF), as it would be reported.
  uint32_t estimate() const;

 private:
  struct DownloadEntry {
    std::shared_ptr<model::FeatureNode> feature;
    bool active = false;
    bool timeKnown = false;
    uint64_t remainingMs = 0;
    uint64_t bytesDue = 0;
  };
  struct Fit {
    double perFile = 0;      // seconds per file
    double bytesPerSecond = 0;
  };

  void addSample(uint32_t milliseconds, double effectiveSize);
  bool fit(Fit& result) const;
  uint32_t estimateLocked() const;
  void reportLocked();

  RemainingTimeListener& listener_;
  mutable std::mutex lock_;
  int32_t copyNesting_ = 0;
  uint32_t lastSampleTime_ = 0;
  int64_t filesLeft_ = 0;
  double bytesLeft_ = 0;
  double sumW_ = 0, sumWS_ = 0, sumWSS_ = 0, sumWT_ = 0, sumWST_ = 0;
  int64_t availableFilesLeft_ = 0;
  double availableBytesLeft_ = 0;
  bool downloadsPending_ = false;
  // In the order of the download list.
  std::vector<DownloadEntry> downloads_;
  DownloadEntry* current_ = nullptr;
  uint32_t lastReported_ = 0xFFFFFFFF;
  uint32_t lastReportTime_ = 0;
  uint32_t startTime_ = 0;
};

}  // namespace zet::engine
