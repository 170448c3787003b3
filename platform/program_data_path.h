// The folder where the installer keeps a program's data on the device.
#pragma once

#include "os/cstring.h"
#include "platform/platform_services.h"

namespace zet::platform {

// The services' installer folder, then "merge projects" for a merge
// project, then the name.
CString buildProgramDataPath(PlatformServices& services, bool merge, const CString& name);

}  // namespace zet::platform
