#include "os/module.h"

#include <limits.h>
#include <stdlib.h>

#include "os/device/device_root.h"

namespace zet::os {

CString getModuleFileName() {
  char buffer[PATH_MAX];
  if (!realpath("/proc/self/exe", buffer)) return CString();
  return devicePathOfHost(buffer);
}

}  // namespace zet::os
