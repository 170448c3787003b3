/*
 * Gives the platform interface its basic behaviour. Many methods answer with a fixed result,
 * mostly failure with cleared outputs. The others are composed of lower-level calls of the same
 * object: registry reads and writes open a key, do one operation and close it again, and the typed
 * ones go through the two generic ones. The device type is the one piece of state kept between
 * calls here, and a lock guards it.
 */
#include "platform/platform_services.h"

#include <algorithm>

#include "os/last_error.h"
#include "platform/file_operations.h"

namespace zet::platform {

bool PlatformServices::setOpenFileTimes(FileHandleValue, const os::FileTime*, const os::FileTime*,
                                        const os::FileTime*) {
  return false;
}

bool PlatformServices::getFileChecksums(const std::vector<CString>& paths, std::vector<FileChecksum>& checksums) {
  if (paths.empty()) return false;
  // Results line up with the paths by index, so there is an entry even for files that are not
  // reached.
  checksums.resize(paths.size());
  std::size_t index = 0;
  for (; index < paths.size(); ++index) {
    FileHandleValue file = openFileForRead(paths[index]);
    // There is no handle to close at this point, so leaving the loop leaks nothing.
    if (file == os::INVALID_HANDLE_VALUE) break;
    uint64_t size = 0;
    getOpenFileSize(file, size);
    checksums[index].size = static_cast<uint32_t>(size);
    checksums[index].checksum = fileChecksum(*this, file, 0, size);
    closeFile(file);
  }
  // A file that cannot be opened ends the walk: it and every later entry read as zero.
  for (; index < paths.size(); ++index) checksums[index] = FileChecksum();
  // True does not mean that all files were read; callers have to look at the entries themselves.
  return true;
}

bool PlatformServices::getLockingProcesses(const CString&, std::vector<CString>& names) {
  names.clear();
  return false;
}

// Narrows the list to the values that exist under the key. The result has the order and spelling
// of the registry, not those of the caller's list.
bool PlatformServices::regKeepPresentValues(RegistryKey key, std::vector<CString>& names) {
  std::vector<CString> present;
  CString name;
  uint32_t type = 0;
  // The walk ends at the first index that yields no value; a key without values leaves the list
  // empty and still gives true.
  for (uint32_t index = 0; regEnumValue(key, index, name, type); ++index) {
    const auto listed = std::find_if(names.begin(), names.end(),
                                     [&name](const CString& wanted) { return wanted.CompareNoCase(name) == 0; });
    if (listed != names.end()) present.push_back(name);
  }
  // Replaced only after the walk, because the loop keeps searching the wanted names.
  names = std::move(present);
  return true;
}

bool PlatformServices::regDeleteValues(RegistryKey key, const std::vector<CString>& valueNames) {
  bool deleted = true;
  // The delete call stands to the left of the &&, so one failure does not keep the remaining
  // values from being deleted. An empty list gives true.
  for (const CString& name : valueNames) deleted = regDeleteValue(key, name) && deleted;
  return deleted;
}

bool PlatformServices::clearReadOnly(const CString&) { return false; }

bool PlatformServices::isLink(const CString&) { return false; }

bool PlatformServices::getFileAccess(const CString&, uint32_t& accessMask) {
  accessMask = 0;
  return false;
}

bool PlatformServices::beginRestartSession() { return false; }
bool PlatformServices::registerRestartFile(const CString&) { return false; }
bool PlatformServices::restartRegisteredApplications() { return false; }
bool PlatformServices::endRestartSession() { return false; }

bool PlatformServices::getRestartSessionReason(uint32_t& reason) {
  reason = 0;
  return false;
}

bool PlatformServices::createDirectoryRec(const CString& path) {
  // The direct attempt comes first; the whole path is built only when that fails for a reason
  // other than the folder being there already.
  if (createDirectory(path)) return true;
  // The error has to be read before any other call can replace it.
  if (getLastError() == os::ERROR_ALREADY_EXISTS) return true;
  return createFolderPath(*this, path);
}

bool PlatformServices::createSymbolicLink(const CString&, const CString&, bool) { return false; }
// Nothing is stored here, yet the answer is success, unlike most of the fixed answers around it.
bool PlatformServices::storeFinishState(uint32_t) { return true; }
bool PlatformServices::storeRebootState(uint32_t) { return true; }

bool PlatformServices::getComputerName(CString& name) {
  name.Empty();
  return false;
}

int32_t PlatformServices::getDeviceType(int32_t& code, bool force) {
  // Held during detection too, so simultaneous callers wait and then share one result. The mutex
  // is not recursive: detection must not call this method on the same thread.
  std::lock_guard<std::mutex> lock(deviceTypeLock_);
  // A type of 0 means not yet known, so a detection that leaves it at 0 is repeated on the next
  // call. Otherwise the kept type and status are returned together, unless the caller forces a new
  // detection.
  if (force || deviceType == 0) detectionStatus = detectDeviceType(deviceType, force);
  // With these two statuses the caller gets 0, whatever type is stored; the status tells why.
  code = detectionStatus == kDetectionNotFound || detectionStatus == kDetectionAccessDenied ? 0 : deviceType;
  return detectionStatus;
}

bool PlatformServices::isSystemReady() { return true; }
bool PlatformServices::isConnectionLost(uint32_t) { return false; }
bool PlatformServices::hasKbBeenInstalled(const CString&) { return false; }
bool PlatformServices::isApiFunPresent(const CString&, const CString&) { return false; }
bool PlatformServices::installDriver(const CString&, bool) { return false; }
bool PlatformServices::isFirewallAvailable() { return false; }

bool PlatformServices::addFirewallRule(const model::FirewallRule&, uint32_t& result) {
  result = 0;
  return false;
}

bool PlatformServices::removeFirewallRule(const model::FirewallRule&) { return false; }
bool PlatformServices::writeIniKey(const CString&, const CString&, const CString&, const CString&) { return false; }
bool PlatformServices::readIniKey(const CString&, const CString&, const CString&, CString&) { return false; }
bool PlatformServices::deleteIniKey(const CString&, const CString&, const CString&) { return false; }

bool PlatformServices::writeRegistryValue(RegistryKey root, const CString& keyPath, uint32_t viewFlags,
                                          const CString& valueName, uint32_t type, const void* data, uint32_t size) {
  RegistryKey key = 0;
  // The key is created when it does not exist, so writing needs no separate preparation; the read
  // counterpart only opens it.
  if (!regCreateKey(root, keyPath, viewFlags, key)) return false;
  // The outcome is kept in a variable so that the key is closed after a failed write as well.
  bool written = regSetValue(key, valueName, type, data, size);
  regCloseKey(key);
  return written;
}

bool PlatformServices::writeRegistryDword(RegistryKey root, const CString& keyPath, uint32_t viewFlags,
                                          const CString& valueName, uint32_t value) {
  return writeRegistryValue(root, keyPath, viewFlags, valueName, os::REG_DWORD, &value, sizeof value);
}

bool PlatformServices::writeRegistryString(RegistryKey root, const CString& keyPath, uint32_t viewFlags,
                                           const CString& valueName, const CString& text, bool expand) {
  // The registry counts bytes and expects the closing NUL to be included: "abc" is 4 units, so 8
  // bytes.
  uint32_t size = static_cast<uint32_t>(text.GetLength() + 1) * sizeof(char16_t);
  return writeRegistryValue(root, keyPath, viewFlags, valueName, expand ? os::REG_EXPAND_SZ : os::REG_SZ,
                            text.c_str(), size);
}

bool PlatformServices::readRegistryValue(RegistryKey root, const CString& keyPath, uint32_t viewFlags,
                                         const CString& valueName, uint32_t& type, void* data, uint32_t& size) {
  RegistryKey key = 0;
  if (!regOpenKey(root, keyPath, viewFlags, 0, key)) return false;
  bool read = regQueryValue(key, valueName, type, data, size);
  regCloseKey(key);
  return read;
}

// Reads in two passes: the first has no buffer and only asks for type and size, the second fetches
// the data. The text stays empty on every failure, and an expandable string is returned with its
// variables unexpanded.
bool PlatformServices::readRegistryString(RegistryKey root, const CString& keyPath, uint32_t viewFlags,
                                          const CString& valueName, CString& text) {
  text.Empty();
  uint32_t type = 0, size = 0;
  if (!readRegistryValue(root, keyPath, viewFlags, valueName, type, nullptr, size)) return false;
  if (type != os::REG_SZ && type != os::REG_EXPAND_SZ) return false;
  // Registry strings may be stored without a closing NUL. The extra zeroed unit ends such a text;
  // it is not part of the size passed to the second read.
  std::vector<char16_t> buffer(size / sizeof(char16_t) + 1, 0);
  if (!readRegistryValue(root, keyPath, viewFlags, valueName, type, buffer.data(), size)) return false;
  text = CString(buffer.data());
  return true;
}

bool PlatformServices::readRegistryDword(RegistryKey root, const CString& keyPath, uint32_t viewFlags,
                                         const CString& valueName, uint32_t& value) {
  value = 0;
  uint32_t type = 0, size = sizeof value;
  // The size goes in as 4, the room in the variable, so that a longer value cannot be written past
  // it.
  if (readRegistryValue(root, keyPath, viewFlags, valueName, type, &value, size) && type == os::REG_DWORD) {
    return true;
  }
  // Clears bytes that a value of another type may have left, so a failed read always gives 0.
  value = 0;
  return false;
}

bool PlatformServices::readRegistryMultiString(RegistryKey root, const CString& keyPath, uint32_t viewFlags,
                                               const CString& valueName, std::vector<CString>& texts) {
  texts.clear();
  uint32_t type = 0, size = 0;
  if (!readRegistryValue(root, keyPath, viewFlags, valueName, type, nullptr, size)) return false;
  if (type != os::REG_MULTI_SZ) return false;
  std::vector<char16_t> buffer(size / sizeof(char16_t) + 1, 0);
  if (!readRegistryValue(root, keyPath, viewFlags, valueName, type, buffer.data(), size)) return false;
  // The extra unit above ends even a list stored without its closing NUL.
  std::size_t at = 0;
  // Each text is followed by its NUL, and an empty text ends the list. For "ab", NUL, "c", NUL,
  // NUL the position goes from 0 to 3 to 5 and stops there.
  while (at < buffer.size() && buffer[at] != 0) {
    texts.emplace_back(buffer.data() + at);
    at += static_cast<std::size_t>(texts.back().GetLength()) + 1;
  }
  return true;
}

bool PlatformServices::waitForProcessExit(const CString& executable, const CString& commandLine,
                                          uint32_t creationFlags, uint32_t& exitCode) {
  // There is no time limit, so the calling thread is blocked for as long as the process runs.
  return runProcessAndWait(executable, commandLine, creationFlags, kWaitForever, exitCode);
}

}  // namespace zet::platform
