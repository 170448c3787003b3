// A fresh simulated device for one test: an empty device root in a
// temporary folder, made the process's device root. When it goes, the
// faults and the test clock are switched off again.
#pragma once

#include <string>

#include "tests/support/test_support.h"

namespace zet::test {

class TempDevice {
 public:
  TempDevice();
  ~TempDevice();
  TempDevice(const TempDevice&) = delete;
  TempDevice& operator=(const TempDevice&) = delete;

  // Host folder of the device root.
  const std::string& root() const { return root_; }
  // Host path of a path below the root ("Windows/x.dll").
  std::string host(const std::string& relative) const { return root_ + "/" + relative; }
  // Writes the device profile (.device/device.ini).
  void writeProfile(const std::string& text) const;

 private:
  TempDir dir_;
  std::string root_;
};

}  // namespace zet::test
