#include "engine/state_file.h"

#include "core/log.h"
#include "platform/file_handle.h"
#include "platform/file_operations.h"

namespace zet::engine {
namespace {

bool isFile(platform::PlatformServices& services, const CString& path) {
  bool isFolder = false;
  return services.pathExists(path, &isFolder) && !isFolder;
}

}  // namespace

CString stateFileNewName(const CString& path) { return path + u".new~"; }

CString stateFileOldName(const CString& path) { return path + u".old~"; }

bool writeStateFile(platform::PlatformServices& services, const CString& path, const std::vector<uint8_t>& bytes) {
  recoverStateFile(services, path);
  const CString written = stateFileNewName(path);
  if (!platform::writeBufferToFile(services, bytes, written)) {
    core::logWide(u"Cannot write %s (error %u); the file stays as it was", path, services.getLastError());
    services.deleteFile(written);
    return false;
  }
  return replaceStateFile(services, path);
}

bool replaceStateFile(platform::PlatformServices& services, const CString& path) {
  const CString written = stateFileNewName(path);
  const CString old = stateFileOldName(path);
  // A move never replaces a file, so the old one steps aside first; a run
  // that dies between the two moves is finished by recoverStateFile.
  const bool hadOld = isFile(services, path);
  if (hadOld && !services.moveFile(path, old)) {
    core::logWide(u"Cannot replace %s (error %u); the file stays as it was", path, services.getLastError());
    services.deleteFile(written);
    return false;
  }
  if (!services.moveFile(written, path)) {
    core::logWide(u"Cannot put %s in place (error %u); the file stays as it was", path, services.getLastError());
    if (hadOld) services.moveFile(old, path);
    services.deleteFile(written);
    return false;
  }
  if (hadOld) services.deleteFile(old);
  return true;
}

void recoverStateFile(platform::PlatformServices& services, const CString& path) {
  const CString written = stateFileNewName(path);
  const CString old = stateFileOldName(path);
  if (isFile(services, path)) {
    services.deleteFile(written);
    services.deleteFile(old);
    return;
  }
  if (!isFile(services, old)) {
    // Only a file still being written, or nothing.
    services.deleteFile(written);
    return;
  }
  // The old file stepped aside only once the new one was written whole.
  if (isFile(services, written) && services.moveFile(written, path)) {
    services.deleteFile(old);
    return;
  }
  services.moveFile(old, path);
}

}  // namespace zet::engine
