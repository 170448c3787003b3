// Running the installer executable as a device program: a copy of it (with
// a resource package appended when one is given) in a temporary device root.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/temp_device.h"

namespace zet::test {

struct SetupRun {
  int status = -1;
  std::string output;
  // The newest application log of the device.
  std::string log;
};

// Copies build/bin/setup to the device path "/<name>", followed by the
// package bytes.
void installSetup(const TempDevice& device, const std::string& name, const std::string& package = std::string());

// Runs "/<name>" with the arguments (each passed to the program as it is).
// With a limit, the program can write no file beyond that many bytes: such
// a write fails as on a full disk.
SetupRun runSetup(const TempDevice& device, const std::string& name, const std::vector<std::string>& arguments,
                  std::size_t fileSizeLimit = 0);

// Starts "/<name>" as runSetup runs it, its output dropped, without
// waiting for it; the process id.
int startSetup(const TempDevice& device, const std::string& name, const std::vector<std::string>& arguments);

// The lines of a log without their time prefixes.
std::vector<std::string> logLines(const std::string& log);

}  // namespace zet::test
