// The simulated device's own INI reader over arbitrary text, as the
// profile ("device.ini") it reads: the device's version, screen, memory,
// storage, folders and the answers of its libraries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "os/device/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace zet::os;
  const DeviceProfile profile = parseDeviceProfile(std::string(data, data + size));
  if (profile.hasDiskFigures && profile.totalBytes < profile.freeBytes) std::abort();
  return 0;
}
