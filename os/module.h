// Where the running program sees itself on the device.
#pragma once

#include "os/cstring.h"

namespace zet::os {

// The device path of the running executable (the device's module file
// name): the path it was started as through the device's createProcess
// (DEVICE_MODULE_PATH); else its path below the device root when it lies
// inside the root; else "\.module\" and its file name, the device folder
// that shows the executable's host folder (see os/device/device_root.h).
// Either way the files beside it and the executable itself open through
// the device calls.
CString getModuleFileName();

}  // namespace zet::os
