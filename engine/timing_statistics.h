// Timing statistics of the transfers and of the remaining-time estimate,
// collected for support when the run is asked to take times ("take_times")
// and written at the end of an installation as "times.csv" and "etr.csv".
#pragma once

#include <cstdint>
#include <vector>

#include "os/cstring.h"

namespace zet::engine {

// The estimate's value while it is unknown.
constexpr uint32_t kUnknownRemainingTime = 0xFFFFFFFF;

// The rounding the user sees: unknown stays unknown, 0 becomes 5, below a
// minute up to a multiple of 5 seconds, from a minute on up to whole minutes.
uint32_t roundRemainingTime(uint32_t seconds);

// The records of one process. Recording does nothing while disabled.
class TimingStatistics {
 public:
  void enable() { enabled_ = true; }
  bool isEnabled() const { return enabled_; }
  // Ticks in milliseconds.
  void recordTransferTime(uint32_t start, uint32_t end, uint64_t size);
  void recordEstimate(uint32_t tick, uint32_t estimate);
  // Both files into the folder, replacing earlier ones; a file that cannot
  // be written is skipped. Nothing while disabled.
  void write(const CString& folder) const;

 private:
  struct Transfer {
    uint32_t start;
    uint32_t end;
    uint64_t size;
  };
  struct Estimate {
    uint32_t tick;
    uint32_t seconds;
  };
  bool enabled_ = false;
  std::vector<Transfer> transfers_;
  std::vector<Estimate> estimates_;
};

// The process-wide records: switched on at start-up, appended by the
// engine's thread, written into the user data folder.
void enableTimingStatistics();
bool isTimingStatisticsEnabled();
void recordTransferTime(uint32_t start, uint32_t end, uint64_t size);
void recordEstimate(uint32_t tick, uint32_t estimate);
void writeTimingStatistics();

}  // namespace zet::engine
