// The device's time: tick count, sleep and system time. Tests put in a
// clock of their own so that waits of minutes take no real time.
#pragma once

#include <atomic>
#include <cstdint>

#include "os/device/device_types.h"

namespace zet::os {

// The device's broken-down time (UTC from getSystemTime).
struct SystemTime {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t dayOfWeek = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;
};

// Where the time of the device calls comes from.
class DeviceClock {
 public:
  virtual ~DeviceClock() = default;
  // Milliseconds since an arbitrary start, wrapping at 2^32.
  virtual uint32_t tickCount() = 0;
  virtual void sleep(uint32_t milliseconds) = 0;
  // Now, in the device's file-time steps (UTC).
  virtual uint64_t now() = 0;
};

// A clock that moves only when told to or when someone sleeps on it: a sleep
// returns at once and moves the clock on by its duration.
class ManualClock : public DeviceClock {
 public:
  explicit ManualClock(uint64_t start = 0, uint32_t ticks = 0) : now_(start), ticks_(ticks) {}
  uint32_t tickCount() override { return ticks_.load(); }
  void sleep(uint32_t milliseconds) override { advance(milliseconds); }
  uint64_t now() override { return now_.load(); }
  void advance(uint32_t milliseconds) {
    ticks_ += milliseconds;
    now_ += uint64_t{milliseconds} * 10000;
  }

 private:
  std::atomic<uint64_t> now_;
  std::atomic<uint32_t> ticks_;
};

// Makes `clock` the source of every time call (null: the host's clocks
// again). The caller keeps it alive while it is set.
void setDeviceClock(DeviceClock* clock);

// Milliseconds since the device started, wrapping at 2^32.
uint32_t getTickCount();
// Waits for the given milliseconds.
void sleep(uint32_t milliseconds);
// Now as UTC broken-down time.
void getSystemTime(SystemTime* time);
// Now as UTC file time.
void getSystemTimeAsFileTime(FileTime* time);
// Conversions between file time and broken-down time; false when out of range.
bool fileTimeToSystemTime(const FileTime* fileTime, SystemTime* time);
bool systemTimeToFileTime(const SystemTime* time, FileTime* fileTime);

// Seconds between 1601-01-01 and 1970-01-01, the origins of the device's
// and the host's times.
constexpr uint64_t kUnixEpochInFileTimeSeconds = 11644473600ULL;
// File time of a host time (seconds and nanoseconds since 1970).
uint64_t fileTimeOfUnix(int64_t seconds, int64_t nanoseconds);

}  // namespace zet::os
