/*
 * Keeps transfer and estimate records in memory and writes them out as two semicolon-separated
 * files. The free functions forward to one process-wide TimingStatistics, guarded by processLock,
 * after a cheap look at processEnabled. Records made before enableTimingStatistics are dropped, so
 * it has to run first. Writing does not clear the records.
 */
#include "engine/timing_statistics.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "core/app_paths.h"
#include "core/fs/platform_file.h"
#include "platform/path_functions.h"

namespace zet::engine {
namespace {

constexpr uint32_t kSecondsPerMinute = 60;
constexpr uint32_t kSecondsStep = 5;

// The device writes these in text mode, so each line ends in CR LF.
void appendLine(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendLine(std::string& out, const char* format, ...) {
  char line[160];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (length <= 0) return;
  // vsnprintf returns the length the full text needed, which may exceed the buffer. A longer line
  // is cut to 159 characters and still gets its line end.
  out.append(line, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof line - 1));
  out += "\r\n";
}

void writeFile(const CString& path, const std::string& text) {
  core::PlatformFile file;
  if (!file.openWithFlags(path, core::kModeWriteNew)) return;
  file.write(text.data(), static_cast<uint32_t>(text.size()));
}

std::mutex processLock;
// Read without the lock so that a run without statistics pays nothing per copied file.
std::atomic<bool> processEnabled{false};
// Built on the first call; callers hold processLock while they use it.
TimingStatistics& processStatistics() {
  static TimingStatistics statistics;
  return statistics;
}

}  // namespace

// For example, 12 gives 15, 57 gives 60 and 61 gives 120.
uint32_t roundRemainingTime(uint32_t seconds) {
  if (seconds == kUnknownRemainingTime) return seconds;
  if (seconds == 0) return kSecondsStep;
  const uint32_t step = seconds < kSecondsPerMinute ? kSecondsStep : kSecondsPerMinute;
  // The sum is made in 64 bits because adding 59 to a value near the top would wrap in 32.
  const uint64_t rounded = (uint64_t{seconds} + step - 1) / step * step;
  // Rounding up near the top must not turn a known time into unknown.
  return rounded >= kUnknownRemainingTime ? kUnknownRemainingTime - 1 : static_cast<uint32_t>(rounded);
}

void TimingStatistics::recordTransferTime(uint32_t start, uint32_t end, uint64_t size) {
  if (enabled_) transfers_.push_back({start, end, size});
}

void TimingStatistics::recordEstimate(uint32_t tick, uint32_t estimate) {
  if (enabled_) estimates_.push_back({tick, estimate});
}

void TimingStatistics::write(const CString& folder) const {
  if (!enabled_) return;
  std::string times;
  for (const Transfer& t : transfers_) {
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    const uint32_t origin = transfers_.front().start;
    appendLine(times, "%u;%u;%" PRIu64, t.start - origin, t.end - origin, t.size);
  }
  writeFile(platform::combinePath(folder, u"times.csv"), times);

  std::string etr;
  for (const Estimate& e : estimates_) {
    const double elapsed = (e.tick - estimates_.front().tick) * 0.001;
    // The last estimate stands for the end of the run: with ticks 1000, 3000 and 6000, the middle
    // row has 2 seconds elapsed and 3 remaining.
    const double remained = (estimates_.back().tick - e.tick) * 0.001;
    // The cast to signed makes an unknown estimate appear as -1, in the rounded column too.
    appendLine(etr, "%f;%d;%d;%f", elapsed, static_cast<int32_t>(e.seconds),
               static_cast<int32_t>(roundRemainingTime(e.seconds)), remained);
  }
  writeFile(platform::combinePath(folder, u"etr.csv"), etr);
}

void enableTimingStatistics() {
  std::lock_guard<std::mutex> lock(processLock);
  // The records are enabled before the flag is raised, so whoever sees the flag finds them ready.
  processStatistics().enable();
  processEnabled = true;
}

bool isTimingStatisticsEnabled() {
  return processEnabled;
}

void recordTransferTime(uint32_t start, uint32_t end, uint64_t size) {
  if (!processEnabled) return;
  std::lock_guard<std::mutex> lock(processLock);
  processStatistics().recordTransferTime(start, end, size);
}

void recordEstimate(uint32_t tick, uint32_t estimate) {
  if (!processEnabled) return;
  std::lock_guard<std::mutex> lock(processLock);
  processStatistics().recordEstimate(tick, estimate);
}

// The lock is held while both files are written, so a thread that records meanwhile waits.
void writeTimingStatistics() {
  if (!processEnabled) return;
  std::lock_guard<std::mutex> lock(processLock);
  processStatistics().write(core::getUserDataFolder());
}

}  // namespace zet::engine
