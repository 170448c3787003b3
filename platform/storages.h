// The storages of the device by name and by path, the program folder on a
// storage, and whether a folder can be written.
#pragma once

#include <vector>

#include "os/cstring.h"
#include "platform/platform_services.h"

namespace zet::platform {

// The first of the translated "Internal Storage", "Internal Memory" and
// "Main Storage" that is among the names; "\" when none is.
CString storageDisplayName(const std::vector<CString>& storages);
// The longest storage of enumerateStorages that starts the path (ignoring
// case and the kind of separator), with backslashes; empty when none does.
// With mainStorageName the root "\" is given by its display name.
CString storageRootOfPath(PlatformServices& services, const CString& path, bool mainStorageName);
// The program-files folder on the storage: the device's own when it lies
// there, else its name (or "Program Files") on the storage.
CString resolveProgramFilesFolder(PlatformServices& services, const CString& storage);
// Creates and deletes the file "testInstaller" in the folder.
bool isFolderWritable(PlatformServices& services, const CString& folder);
inline bool isTestInstaller(PlatformServices& services, const CString& folder) {
  return isFolderWritable(services, folder);
}

}  // namespace zet::platform
