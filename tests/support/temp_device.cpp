/*
 * Points the process at a device root inside a temporary folder, and resets faults and clock
 * before that folder is removed.
 */
#include "tests/support/temp_device.h"

#include <sys/stat.h>

#include "os/device/clock.h"
#include "os/device/device_root.h"
#include "os/device/faults.h"

namespace zet::test {

TempDevice::TempDevice() : root_(dir_.file("device")) {
  os::setDeviceRoot(root_);
  // Read back so that host() builds on the root as the os layer reports it.
  root_ = os::deviceRootFolder();
}

TempDevice::~TempDevice() {
  os::clearFaults();
  os::setDeviceClock(nullptr);
}

void TempDevice::writeProfile(const std::string& text) const {
  mkdir(host(".device").c_str(), 0777);
  writeHostFile(host(".device/device.ini"), text);
}

}  // namespace zet::test
