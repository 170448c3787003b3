// Finding earlier installations of the product that the platform's CAB
// installer made, and building the task that removes each: an old-style
// installation with a ".unload" file in the Windows folder, or one that the
// application manager recorded in its folder.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "os/cstring.h"
#include "platform/platform_services.h"
#include "platform/removal_task.h"

namespace zet::platform {

// With the skip-same flag, an installation under the installer's own CAB
// names is not an older one. Each finder hands out its task and answers
// true, or answers false and leaves the task pointer alone.
bool removeOldAppsInstallation(PlatformServices& services, RemovalContext& installer, bool skipSame,
                               std::shared_ptr<RemovalTask>& task);
bool removeOldDeviceInstallation(PlatformServices& services, RemovalContext& installer, bool skipSame,
                                 std::shared_ptr<RemovalTask>& task);

// The Windows folder's provider + " " + program + ".unload".
CString unloadFilePath(PlatformServices& services, const CString& provider, const CString& programName);
// The application manager's folder of an installation: the Windows
// folder's "AppMgr" joined with provider + " " + program.
CString applicationManagerFolder(PlatformServices& services, const CString& provider, const CString& programName);

// The paths a ".unload" file lists (UTF-16 text): each entry is "0", a
// line feed and a blank, then the folder ended by a line feed and a blank,
// then the file name ended by a line feed.
std::vector<CString> parseUnloadFileList(const std::vector<uint8_t>& bytes);

}  // namespace zet::platform
