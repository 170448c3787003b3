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

// The product log goes nowhere: a fuzz run would write it for every input.
inline void silenceLog() {
  static const bool silenced = [] {
    core::setLogSink([](unsigned, const CString&) {});
    return true;
  }();
  (void)silenced;
}

inline const std::string& fuzzDeviceRoot() {
  static char folder[] = "/tmp/zet-fuzz-device-XXXXXX";
  static const std::string root = [] {
    if (!mkdtemp(folder)) std::abort();
    os::setDeviceRoot(folder);
    silenceLog();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
    return std::string(folder);
  }();
  return root;
}

}  // namespace zet::fuzz
