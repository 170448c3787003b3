// The simulated device a fuzz target runs on: a temporary device root of
// its own, made on first use and removed when the run ends, with the log
// silenced.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/log.h"
#include "os/device/device_root.h"

namespace zet::fuzz {

inline const std::string& fuzzDeviceRoot() {
  static char folder[] = "/tmp/zet-fuzz-device-XXXXXX";
  static const std::string root = [] {
    if (!mkdtemp(folder)) std::abort();
    os::setDeviceRoot(folder);
    core::setLogSink([](unsigned, const CString&) {});
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
    return std::string(folder);
  }();
  return root;
}

}  // namespace zet::fuzz
