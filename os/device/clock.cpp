/*
 * Answers the device's time calls from whichever clock is current and converts between file time,
 * counted in 100-nanosecond steps from 1601, and broken-down dates. Tick, sleep and system-time
 * calls read an atomic pointer that starts at the host's clock and can be swapped at run time.
 * Both conversions go through day counts relative to 1970 and report their outcome through the
 * last error as well as the return value.
 */
#include "os/device/clock.h"

#include <time.h>

#include "os/last_error.h"

namespace zet::os {
namespace {

class HostClock : public DeviceClock {
 public:
  uint32_t tickCount() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Computed in 64 bits first, so the final cast wraps cleanly at 2^32.
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000);
  }
  void sleep(uint32_t milliseconds) override {
    timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000};
    // A signal cuts nanosleep short and leaves the remaining time in ts, so the loop resumes with
    // just that.
    while (nanosleep(&ts, &ts) != 0) {
    }
  }
  uint64_t now() override {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return fileTimeOfUnix(ts.tv_sec, ts.tv_nsec);
  }
};

HostClock hostClock;
std::atomic<DeviceClock*> currentClock{&hostClock};

constexpr uint64_t kStepsPerSecond = 10000000;
constexpr uint64_t kStepsPerDay = kStepsPerSecond * 86400;

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(year - era * 400);
  const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the era is 4, yoe 369, doy 306 and doe 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  // Leap days are taken out before dividing by 365. On an era's last day, doe 146096, the final
  // term keeps the result at 399 instead of 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int64_t>(yoe) + era * 400 + (month <= 2);
}

const int64_t kDaysFrom1601To1970 = 134774;

}  // namespace

uint64_t fileTimeOfUnix(int64_t seconds, int64_t nanoseconds) {
  int64_t total = seconds + static_cast<int64_t>(kUnixEpochInFileTimeSeconds);
  // Times before 1601 clamp to 0, since the unsigned result cannot hold them.
  if (total < 0) return 0;
  return static_cast<uint64_t>(total) * kStepsPerSecond + static_cast<uint64_t>(nanoseconds / 100);
}

void setDeviceClock(DeviceClock* clock) { currentClock = clock ? clock : &hostClock; }

uint32_t getTickCount() { return currentClock.load()->tickCount(); }

void sleep(uint32_t milliseconds) { currentClock.load()->sleep(milliseconds); }

void getSystemTime(SystemTime* time) {
  FileTime now = FileTime::of(currentClock.load()->now());
  fileTimeToSystemTime(&now, time);
}

void getSystemTimeAsFileTime(FileTime* time) {
  if (time) *time = FileTime::of(currentClock.load()->now());
}

bool fileTimeToSystemTime(const FileTime* fileTime, SystemTime* time) {
  if (!fileTime || !time || fileTime->value() >= 0x8000000000000000ULL) {
    setLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  uint64_t value = fileTime->value();
  int64_t days = static_cast<int64_t>(value / kStepsPerDay);
  uint64_t rest = value % kStepsPerDay;
  int64_t year;
  unsigned month, day;
  civilFromDays(days - kDaysFrom1601To1970, year, month, day);
  // Values below 2^63 still reach into year 30828, past the limit systemTimeToFileTime accepts.
  // The output is untouched on failure.
  if (year > 30827) {
    setLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  time->year = static_cast<uint16_t>(year);
  time->month = static_cast<uint16_t>(month);
  time->day = static_cast<uint16_t>(day);
  time->dayOfWeek = static_cast<uint16_t>((days + 1) % 7);  // 1601-01-01 was a Monday
  time->hour = static_cast<uint16_t>(rest / (kStepsPerSecond * 3600));
  time->minute = static_cast<uint16_t>(rest / (kStepsPerSecond * 60) % 60);
  time->second = static_cast<uint16_t>(rest / kStepsPerSecond % 60);
  // Steps below a millisecond are dropped, so a round trip can lose up to 9999 steps.
  time->milliseconds = static_cast<uint16_t>(rest / 10000 % 1000);
  setLastError(ERROR_SUCCESS);
  return true;
}

bool systemTimeToFileTime(const SystemTime* time, FileTime* fileTime) {
  // dayOfWeek is ignored, as the date alone decides the result.
  if (!time || !fileTime || time->year < 1601 || time->year > 30827 || time->month < 1 || time->month > 12 ||
      time->day < 1 || time->day > 31 || time->hour > 23 || time->minute > 59 || time->second > 59 ||
      time->milliseconds > 999) {
    setLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  int64_t days = daysFromCivil(time->year, time->month, time->day) + kDaysFrom1601To1970;
  int64_t year;
  unsigned month, day;
  // Converting back exposes days the month lacks: 2023-02-30 returns as March 2. With day at most
  // 31, any excess lands in the next month, so comparing months suffices.
  civilFromDays(days - kDaysFrom1601To1970, year, month, day);
  if (month != time->month) {  // a day past the end of its month
    setLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  uint64_t value = static_cast<uint64_t>(days) * kStepsPerDay +
                   ((uint64_t{time->hour} * 60 + time->minute) * 60 + time->second) * kStepsPerSecond +
                   uint64_t{time->milliseconds} * 10000;
  *fileTime = FileTime::of(value);
  setLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace zet::os
