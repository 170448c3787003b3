/*
 * Stands in for a device's executables and its passing time, with real waits kept apart from the
 * simulated clock.
 */
#include "tests/support/device_programs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

namespace zet::test {

void writeDeviceScript(const TempDevice& device, const std::string& relative, const std::string& body) {
  std::string path = device.host(relative);
  boost::filesystem::create_directories(boost::filesystem::path(path).parent_path());
  writeHostFile(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
}

bool waitForHostFile(const std::string& path) {
  // 2000 polls of 5 ms make the 10 s bound.
  for (int i = 0; i < 2000; ++i) {
    if (access(path.c_str(), F_OK) == 0) return true;
    usleep(5000);
  }
  return false;
}

void StepClock::sleep(uint32_t milliseconds) {
  // A step sees the time after the whole sleep: one due at 30 reads 100 during sleep(100).
  ticks_ += milliseconds;
  while (!steps_.empty() && steps_.front().first <= ticks_) {
    // Taken out of the list before it runs, since a step may itself call at() or sleep().
    auto step = std::move(steps_.front().second);
    steps_.erase(steps_.begin());
    step();
  }
}

}  // namespace zet::test
