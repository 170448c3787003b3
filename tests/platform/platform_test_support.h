// Helpers of the platform tests: files, folders and registry values made on
// the simulated device, and device services of a chosen device type.
#pragma once

#include <cstdint>
#include <string>

#include "os/cstring.h"
#include "platform/ce_platform_services.h"

namespace zet::platform {

// Creates the device folder with its missing parents.
bool makeFolders(const CString& devicePath);
// Writes the bytes as a device file, creating its folder first.
bool writeDeviceFile(const CString& devicePath, const std::string& bytes);
// Sets a REG_SZ value below HKEY_LOCAL_MACHINE.
void setMachineText(const char16_t* key, const char16_t* name, const char16_t* text);

// The device's services with the device type fixed, so that a test chooses
// the model without building all its markers.
class FixedTypeServices : public CePlatformServices {
 public:
  explicit FixedTypeServices(int32_t type) : type_(type) {}
  int32_t detectDeviceType(int32_t& code, bool) override {
    code = type_;
    return kDetectionOk;
  }

 private:
  int32_t type_;
};

}  // namespace zet::platform
