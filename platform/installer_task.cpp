/*
 * Supplies the neutral answers a task gives unless it overrides them, and a search for an
 * executable that takes the first match in list order.
 */
#include "platform/installer_task.h"

#include "platform/path_functions.h"

namespace zet::platform {

int32_t InstallerTask::notify(uint32_t, uint32_t) { return 0; }

CString InstallerTask::getName() const { return CString(); }

int32_t InstallerTask::getProgress() const { return 0; }

CString findExeName(const std::vector<CString>& paths) {
  for (const CString& path : paths)
    if (hasExtension(path, u".exe")) return path;
  return CString();
}

}  // namespace zet::platform
