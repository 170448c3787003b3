// Timing statistics of the downloads and of the remaining-time estimate,
// collected for the developers when the run is asked to take times.
#pragma once

namespace zet::engine {

void enableTimingStatistics();
bool isTimingStatisticsEnabled();

}  // namespace zet::engine
