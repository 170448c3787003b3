// Where the running program sees itself on the device.
#pragma once

#include "os/cstring.h"

namespace zet::os {

// The device path of the running executable (the device's module file name).
CString getModuleFileName();

}  // namespace zet::os
