#include "engine/remaining_time_estimator.h"

#include "engine/admin_log.h"

namespace zet::engine {

void RemainingTimeEstimator::calibrate(int32_t smallCount, uint32_t smallMilliseconds, int32_t bigCount,
                                       uint32_t /*bigFileSize*/, const std::vector<uint32_t>& bigTicks) {
  const uint32_t bigMilliseconds = bigTicks.size() < 2 ? 0 : bigTicks.back() - bigTicks.front();
  adminLog(CString::Formatted(u"RTE initialized with %d small files in %dms and %d big files in %dms", smallCount,
                              smallMilliseconds, bigCount, bigMilliseconds));
}

}  // namespace zet::engine
