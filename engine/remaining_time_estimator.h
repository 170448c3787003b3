// The remaining time of an installation, learnt from a calibration at the
// start and from every file copied. The estimate itself is not made yet:
// the engine feeds the estimator at every point where it learns something,
// and the estimator reports nothing, which the installation page shows as
// no estimate.
#pragma once

#include <cstdint>
#include <vector>

#include "model/feature_node.h"

namespace zet::engine {

class RemainingTimeListener;

class RemainingTimeEstimator {
 public:
  explicit RemainingTimeEstimator(RemainingTimeListener& listener) : listener_(listener) {}

  // The features installed from packages at hand and those downloaded first.
  void setWork(const std::vector<std::shared_ptr<model::FeatureNode>>& /*local*/,
               const std::vector<std::shared_ptr<model::FeatureNode>>& /*downloaded*/) {}
  // The copy-speed calibration: small files written and their time, big
  // files written, the size of each, and the ticks around each big file.
  void calibrate(int32_t smallCount, uint32_t smallMilliseconds, int32_t bigCount, uint32_t bigFileSize,
                 const std::vector<uint32_t>& bigTicks);
  void beginCopy() {}
  void endCopy() {}
  void fileCopied(uint64_t /*size*/, uint32_t /*milliseconds*/) {}
  void downloadStarted(const std::shared_ptr<model::FeatureNode>& /*feature*/) {}
  void downloadProgress(uint64_t /*bytesPerSecond*/, uint64_t /*bytesDue*/) {}
  void downloadFinished() {}

 private:
  RemainingTimeListener& listener_;
};

}  // namespace zet::engine
