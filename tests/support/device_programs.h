// Programs and time of a test device: shell scripts that stand for device
// executables, bounded real-time waits for what they write, and a device
// clock that moves only by sleeps and runs the steps a test schedules, so
// that waits of minutes take no real time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "os/device/clock.h"
#include "tests/support/temp_device.h"

namespace zet::test {

// Writes "#!/bin/sh" and the body as the file below the device root
// ("Windows/unload.exe"), its folders made, with its run bit.
void writeDeviceScript(const TempDevice& device, const std::string& relative, const std::string& body);

// Waits (polling, at most 10 s) until the host file exists. A script that
// writes what the test then reads writes it aside and renames it, so that
// the file appears whole.
bool waitForHostFile(const std::string& path);

class StepClock : public os::DeviceClock {
 public:
  uint32_t tickCount() override { return ticks_; }
  uint64_t now() override { return uint64_t{ticks_} * 10000; }
  // Moves the clock on and runs every step that has fallen due.
  void sleep(uint32_t milliseconds) override;
  // Steps are given in the order of their times.
  void at(uint32_t milliseconds, std::function<void()> step) { steps_.emplace_back(milliseconds, std::move(step)); }

 private:
  uint32_t ticks_ = 0;
  std::vector<std::pair<uint32_t, std::function<void()>>> steps_;
};

}  // namespace zet::test
