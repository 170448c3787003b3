// The device's platform services with a device detection of their own: the
// process-wide detection answers for the first device of the process only,
// and these tests run on several simulated devices in one process.
#pragma once

#include "platform/ce_platform_services.h"
#include "platform/device_detection.h"

namespace zet::test {

class FreshDetectionServices : public platform::CePlatformServices {
 public:
  int32_t detectDeviceType(int32_t& code, bool /*force*/) override {
    platform::DeviceDetector detector;
    code = detector.detectDevicePlatform();
    return platform::kDetectionOk;
  }
};

}  // namespace zet::test
