#include "os/module.h"

#include <limits.h>
#include <stdlib.h>

#include <cstdlib>

#include "os/device/device_root.h"
#include "os/device/device_text.h"

namespace zet::os {

CString getModuleFileName() {
  // A program started through the device's createProcess is told the device
  // path it was started as.
  const char* started = std::getenv("DEVICE_MODULE_PATH");
  if (started && *started) return CString(wideFromUtf8(started));
  char buffer[PATH_MAX];
  if (!realpath("/proc/self/exe", buffer)) return CString();
  return devicePathOfHost(buffer);
}

}  // namespace zet::os
