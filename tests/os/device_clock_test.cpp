/*
 * Checks the replaceable device clock and the conversions between FileTime and SystemTime. The
 * first test installs a manual clock that sleep advances without waiting, then passes null to
 * return to a running clock. The clock is shared by the whole process, so it has to be put back
 * before the test ends.
 */
#include <gtest/gtest.h>

#include "os/device/clock.h"
#include "os/last_error.h"

namespace zet::os {
namespace {

TEST(DeviceClock, ManualClockMovesOnlyWhenToldOrSleptOn) {
  ManualClock clock(fileTimeOfUnix(1700000000, 0), 0xFFFFFF00u);
  setDeviceClock(&clock);
  EXPECT_EQ(0xFFFFFF00u, getTickCount());
  sleep(10 * 60 * 1000);  // ten minutes, at once
  // The unsigned sum wraps to 599744, as 256 ticks are used up in reaching zero.
  EXPECT_EQ(0xFFFFFF00u + 600000u, getTickCount());  // wraps like the device's counter
  SystemTime now;
  getSystemTime(&now);
  EXPECT_EQ(2023, now.year);
  EXPECT_EQ(11, now.month);
  EXPECT_EQ(14, now.day);
  EXPECT_EQ(22, now.hour);
  EXPECT_EQ(23, now.minute);
  EXPECT_EQ(20, now.second);
  EXPECT_EQ(2, now.dayOfWeek);  // a Tuesday
  setDeviceClock(nullptr);
  uint32_t first = getTickCount();
  sleep(5);
  // Unsigned subtraction gives the elapsed time even if the counter wraps between the two
  // readings.
  EXPECT_GE(getTickCount() - first, 5u);
}

TEST(DeviceClock, FileTimeAndSystemTimeConvert) {
  struct Case {
    uint64_t fileTime;
    SystemTime time;
  };
  const Case cases[] = {
      {116444736000000000ULL, {1970, 1, 4, 1, 0, 0, 0, 0}},
      {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
      {fileTimeOfUnix(951825296, 789000000), {2000, 2, 2, 29, 11, 54, 56, 789}},
  };
  for (const auto& c : cases) {
    FileTime fileTime = FileTime::of(c.fileTime);
    SystemTime time;
    ASSERT_TRUE(fileTimeToSystemTime(&fileTime, &time));
    EXPECT_EQ(c.time.year, time.year);
    EXPECT_EQ(c.time.month, time.month);
    EXPECT_EQ(c.time.day, time.day);
    EXPECT_EQ(c.time.dayOfWeek, time.dayOfWeek);
    EXPECT_EQ(c.time.hour, time.hour);
    EXPECT_EQ(c.time.minute, time.minute);
    EXPECT_EQ(c.time.second, time.second);
    EXPECT_EQ(c.time.milliseconds, time.milliseconds);
    FileTime back;
    ASSERT_TRUE(systemTimeToFileTime(&time, &back));
    // SystemTime stops at milliseconds and a FileTime tick is 100 ns, so the last four digits are
    // dropped before comparing.
    EXPECT_EQ(c.fileTime / 10000, back.value() / 10000);
  }
  SystemTime invalid{2023, 2, 0, 30, 0, 0, 0, 0};
  FileTime unused;
  EXPECT_FALSE(systemTimeToFileTime(&invalid, &unused));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, getLastError());
}

}  // namespace
}  // namespace zet::os
