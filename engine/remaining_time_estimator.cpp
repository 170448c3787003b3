/*
 * Estimates the seconds an installation still needs and reports them to a listener. Timings from
 * the calibration and from copied files feed running weighted sums, from which a straight line
 * gives a cost per file and a transfer rate. These are applied to the work left, with downloads
 * overlapping the installation of what is already at hand. Work is set before progress arrives,
 * and one lock guards the sums, counters and download entries.
 */
#include "engine/remaining_time_estimator.h"

#include <algorithm>
#include <cmath>

#include "engine/admin_log.h"
#include "engine/timing_statistics.h"
#include "os/device/clock.h"

namespace zet::engine {
namespace {

// Files from this size on count with their own size and weigh ten times
// as much in the fit: their time is mostly writing.
constexpr double kBigFileSize = 20000.0;
constexpr double kBigFileWeight = 10.0;
constexpr double kEmptySampleWeight = 0.1;
constexpr double kSmallFileOverhead = 100.0;
// Makes the divisor in effectiveFileSize reach 1 at 20000 bytes, (20000 - 100) / 19900, so the
// result meets the plain size there without a jump.
constexpr double kSmallFileScale = 5.0251256281407036e-5;  // 1 / 19900
// 16 MiB per second, used when the fitted time per KiB is not positive.
constexpr double kDefaultBytesPerSecond = 16777216.0;
constexpr uint32_t kQuietStartMs = 10000;
constexpr uint32_t kRiseDelayMs = 15000;

uint32_t toSeconds(double seconds) {
  // The negated test catches NaN as well as negative values.
  if (!(seconds >= 0)) return 0;
  // Capped one below kUnknownRemainingTime, so a very long but known time is not read as unknown.
  return seconds >= kUnknownRemainingTime - 1.0 ? kUnknownRemainingTime - 1 : static_cast<uint32_t>(seconds);
}

}  // namespace

double effectiveFileSize(uint64_t bytes) {
  const double x = static_cast<double>(bytes);
  if (x >= kBigFileSize) return x;
  if (x <= kSmallFileOverhead) return 0;
  const double q = (x - kSmallFileOverhead) * kSmallFileScale;
  return q <= 0.0001 ? 0 : x / q;
}

bool isEstimateReportDue(uint32_t rounded, uint32_t lastReported, uint32_t sinceStartMs, uint32_t sinceLastReportMs) {
  // Nothing is reported in the first ten seconds, while the estimate rests on few samples.
  if (rounded == lastReported || sinceStartMs < kQuietStartMs) return false;
  // A fall is shown at once, a rise only 15 seconds after the last report, which keeps the display
  // from jumping up and down. After a report of 60, a 50 passes immediately, but a 70 has to wait.
  return rounded < lastReported || sinceLastReportMs >= kRiseDelayMs;
}

void RemainingTimeEstimator::setWork(const std::vector<std::shared_ptr<model::FeatureNode>>& local,
                                     const std::vector<std::shared_ptr<model::FeatureNode>>& downloaded) {
  std::lock_guard<std::mutex> guard(lock_);
  filesLeft_ = 0;
  bytesLeft_ = 0;
  for (const auto& feature : local) {
    filesLeft_ += feature->totalFiles();
    bytesLeft_ += static_cast<double>(feature->equivalentRequiredSpace());
  }
  // The available counters cover what can be installed now. They start with the local features and
  // grow as downloads finish, while filesLeft_ and bytesLeft_ include the downloads from the
  // start.
  availableFilesLeft_ = filesLeft_;
  availableBytesLeft_ = bytesLeft_;
  downloads_.clear();
  // current_ points into downloads_, so it must not outlive the entries just cleared.
  current_ = nullptr;
  for (const auto& feature : downloaded) {
    filesLeft_ += feature->totalFiles();
    bytesLeft_ += static_cast<double>(feature->equivalentRequiredSpace());
    // A download counts from the plan on: until its rate is known the
    // estimate is unknown.
    DownloadEntry entry;
    entry.feature = feature;
    entry.active = true;
    entry.bytesDue = static_cast<uint64_t>(std::max<int64_t>(0, feature->compressedSize()));
    downloads_.push_back(entry);
  }
  downloadsPending_ = !downloads_.empty();
}

void RemainingTimeEstimator::calibrate(int32_t smallCount, uint32_t smallMilliseconds, int32_t bigCount,
                                       uint32_t bigFileSize, const std::vector<uint32_t>& bigTicks) {
  std::lock_guard<std::mutex> guard(lock_);
  sumW_ += smallCount * kEmptySampleWeight;
  sumWT_ += smallMilliseconds * 0.001;
  const double size = effectiveFileSize(bigFileSize);
  // Each tick marks the end of a file, so the gaps between neighbours are the samples: five ticks
  // give four. Unsigned subtraction stays right when the tick counter wraps.
  for (std::size_t i = 1; i < bigTicks.size(); ++i) addSample(bigTicks[i] - bigTicks[i - 1], size);
  const uint32_t bigMilliseconds = bigTicks.size() < 2 ? 0 : bigTicks.back() - bigTicks.front();
  adminLog(CString::Formatted(u"RTE initialized with %d small files in %dms and %d big files in %dms", smallCount,
                              smallMilliseconds, bigCount, bigMilliseconds));
  // The quiet start is counted from the end of the calibration.
  startTime_ = os::getTickCount();
}

void RemainingTimeEstimator::beginCopy() {
  std::lock_guard<std::mutex> guard(lock_);
  // Only the outermost call restarts the sample clock. Restarting it in a nested one would lose
  // time already spent on the file under way.
  if (copyNesting_++ == 0) lastSampleTime_ = os::getTickCount();
}

void RemainingTimeEstimator::endCopy() {
  std::lock_guard<std::mutex> guard(lock_);
  if (copyNesting_ > 0) --copyNesting_;
}

// Adds one point to the sums, with time in seconds and size in KiB. An effective size of 0 tells
// only about the cost per file, so the size sums stay untouched. Callers hold lock_.
void RemainingTimeEstimator::addSample(uint32_t milliseconds, double effectiveSize) {
  const double t = milliseconds * 0.001;
  if (effectiveSize == 0) {
    sumW_ += kEmptySampleWeight;
    sumWT_ += kEmptySampleWeight * t;
    return;
  }
  const double s = effectiveSize / 1024;
  const double w = effectiveSize >= kBigFileSize ? kBigFileWeight : 1.0;
  sumW_ += w;
  sumWS_ += w * s;
  sumWSS_ += w * s * s;
  sumWT_ += w * t;
  sumWST_ += w * s * t;
}

// The time since the previous sample is charged to this file, so calls have to follow the order of
// copying. The counters stop at zero should more be copied than was planned.
void RemainingTimeEstimator::fileCopied(uint64_t size) {
  std::lock_guard<std::mutex> guard(lock_);
  const uint32_t now = os::getTickCount();
  const double e = effectiveFileSize(size);
  recordTransferTime(lastSampleTime_, now, size);
  addSample(now - lastSampleTime_, e);
  lastSampleTime_ = now;
  if (filesLeft_ > 0) --filesLeft_;
  if (availableFilesLeft_ > 0) --availableFilesLeft_;
  bytesLeft_ = std::max(0.0, bytesLeft_ - e);
  availableBytesLeft_ = std::max(0.0, availableBytesLeft_ - e);
  reportLocked();
}

void RemainingTimeEstimator::downloadStarted(const std::shared_ptr<model::FeatureNode>& feature) {
  std::lock_guard<std::mutex> guard(lock_);
  // When no entry matches, current_ stays null: later progress changes no amount due, and
  // finishing moves nothing to the available counters.
  current_ = nullptr;
  for (DownloadEntry& entry : downloads_) {
    if (entry.feature != feature) continue;
    entry.active = true;
    current_ = &entry;
    return;
  }
}

void RemainingTimeEstimator::downloadProgress(uint64_t bytesPerSecond, uint64_t bytesDue) {
  std::lock_guard<std::mutex> guard(lock_);
  if (current_) current_->bytesDue = bytesDue;
  for (DownloadEntry& entry : downloads_) {
    if (!entry.active) continue;
    // The current rate is applied to waiting downloads too, as they have none of their own yet. A
    // rate of 0 makes the times unknown again and avoids the division.
    entry.timeKnown = bytesPerSecond > 0;
    if (!entry.timeKnown) continue;
    // 128 bits keep the multiplication by 1000 from overflowing; the result is capped when stored.
    const unsigned __int128 ms =
        (static_cast<unsigned __int128>(entry.bytesDue) + bytesPerSecond - 1) * 1000 / bytesPerSecond;
    entry.remainingMs = ms > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(ms);
  }
  reportLocked();
}

void RemainingTimeEstimator::downloadFinished() {
  std::lock_guard<std::mutex> guard(lock_);
  if (current_) {
    current_->active = false;
    // The feature's files become available but remain in filesLeft_, since they still have to be
    // installed.
    availableFilesLeft_ += current_->feature->totalFiles();
    availableBytesLeft_ += static_cast<double>(current_->feature->equivalentRequiredSpace());
  }
  downloadsPending_ = std::any_of(downloads_.begin(), downloads_.end(), [](const DownloadEntry& e) { return e.active; });
  current_ = nullptr;
}

// Weighted least squares for time = a + b * size, solved from the running sums without keeping
// samples. False while the samples cannot separate the two costs.
bool RemainingTimeEstimator::fit(Fit& result) const {
  // The determinant is 0 when all sizes are equal: two samples of weight 1 and 20 KiB give 2 * 800
  // - 40 * 40 = 0.
  const double det = sumW_ * sumWSS_ - sumWS_ * sumWS_;
  if (sumWS_ == 0 || std::fabs(det) <= 1e-12) return false;
  double a = (sumWSS_ * sumWT_ - sumWS_ * sumWST_) / det;
  double b = (sumW_ * sumWST_ - sumWS_ * sumWT_) / det;
  // A negative cost per file makes no sense, so it is fixed at 0 and the slope comes from the sum
  // of both normal equations.
  if (a < 0) {
    a = 0;
    b = (sumWT_ + sumWST_) / (sumWS_ + sumWSS_);
  }
  result.perFile = a;
  // b is in seconds per KiB: 0.0001 gives 10240000 bytes per second.
  result.bytesPerSecond = b > 0 ? 1024 / b : kDefaultBytesPerSecond;
  return true;
}

uint32_t RemainingTimeEstimator::estimate() const {
  std::lock_guard<std::mutex> guard(lock_);
  return estimateLocked();
}

// Needs lock_ held; reportLocked calls it from methods that already own the lock, where estimate()
// would deadlock.
uint32_t RemainingTimeEstimator::estimateLocked() const {
  Fit f;
  if (!fit(f) || !(f.bytesPerSecond > 0)) return kUnknownRemainingTime;
  if (!downloadsPending_) return toSeconds(static_cast<double>(filesLeft_) * f.perFile + bytesLeft_ / f.bytesPerSecond);
  auto toMs = [](double seconds) { return static_cast<uint64_t>(std::max(0.0, seconds * 1000)); };
  uint64_t total = toMs(static_cast<double>(availableFilesLeft_) * f.perFile + availableBytesLeft_ / f.bytesPerSecond);
  uint64_t downloadTotal = 0;
  for (const DownloadEntry& entry : downloads_) {
    if (!entry.active) continue;
    if (!entry.timeKnown) return kUnknownRemainingTime;
    downloadTotal += entry.remainingMs;
    const double installSeconds = static_cast<double>(entry.feature->equivalentRequiredSpace()) / f.bytesPerSecond +
                                  entry.feature->totalFiles() * f.perFile;
    // A download is installed once it has arrived and the earlier work is done. With 10 s of
    // available work and two downloads of 4 s, each taking 3 s to install, the total goes from
    // max(4, 10) + 3 = 13 to max(8, 13) + 3 = 16.
    total = std::max(downloadTotal, total) + toMs(installSeconds);
  }
  // Rounds up to whole seconds, so 12001 ms counts as 13.
  return toSeconds(static_cast<double>((total + 999) / 1000));
}

void RemainingTimeEstimator::reportLocked() {
  const uint32_t value = estimateLocked();
  const uint32_t rounded = roundRemainingTime(value);
  const uint32_t now = os::getTickCount();
  if (!isEstimateReportDue(rounded, lastReported_, now - startTime_, now - lastReportTime_)) return;
  recordEstimate(now, value);
  lastReported_ = rounded;
  lastReportTime_ = now;
  // The listener runs with lock_ held and must not call back into the estimator.
  listener_.onRemainingTime(rounded);
}

}  // namespace zet::engine
