#include "engine/timing_statistics.h"

#include <atomic>

namespace zet::engine {
namespace {

std::atomic<bool> enabled{false};

}  // namespace

void enableTimingStatistics() { enabled.store(true); }

bool isTimingStatisticsEnabled() { return enabled.load(); }

}  // namespace zet::engine
