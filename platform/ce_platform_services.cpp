/*
 * Carries out the installer's platform services on the device, turning requests about files,
 * folders, storages, processes and the registry into calls of the os and core layers. Failures
 * come back as false, a zero count or an invalid handle, and the platform's last error holds the
 * reason only until another call changes it. Handles and keys opened for a caller stay open until
 * that caller closes them. Registry key paths first pass through one helper that fixes their
 * separators, and the storage and program folder answers depend on the detected device model.
 */
#include "platform/ce_platform_services.h"

#include <vector>

#include "core/fs/file_finder.h"
#include "core/fs/file_operations.h"
#include "core/fs/platform_file.h"
#include "os/device/file_version.h"
#include "os/device/files.h"
#include "os/device/handle.h"
#include "os/device/library.h"
#include "os/device/power.h"
#include "os/device/registry.h"
#include "os/device/system.h"
#include "os/last_error.h"
#include "platform/device_detection.h"
#include "platform/device_shortcuts.h"
#include "platform/path_functions.h"
#include "platform/storages.h"

namespace zet::platform {
namespace {

using core::PlatformFile;

// The platform's buffers for folder paths: MAX_PATH and the terminator.
constexpr int kPathBuffer = 261;
// The child runs at the caller's priority.
constexpr uint32_t kInheritCallerPriority = 0x20000;
constexpr uint32_t kKeyAllAccess = 0x2001F;
// Open existing, read, and allowed to change attributes and times.
constexpr uint32_t kModeChangeTimes = core::kOpenExisting | core::kAccessRead | core::kWriteAttributes;

bool isSeparator(char16_t unit) { return unit == u'/' || unit == u'\\'; }

// The platform takes registry paths with backslashes only.
CString registryPath(const CString& keyPath) {
  // A copy is changed, so the caller's text keeps its slashes: "Software/App" becomes
  // "Software\App".
  CString path = keyPath;
  path.Replace(u'/', u'\\');
  return path;
}

// Adapts the core finder to the entry interface. The name, size and flags mean something only
// after next has returned true, and then describe the same entry. An empty name from the finder
// marks the end.
class CeFileFinderEntry : public FileFinderEntry {
 public:
  explicit CeFileFinderEntry(const CString& folder)
      : finder_(folder, false, core::kReportFiles | core::kReportFolders) {}

  bool next() override {
    name_ = finder_.next();
    if (name_.IsEmpty()) return false;
    finder_.getFindData(&data_);
    return true;
  }
  CString name() const override { return name_; }
  uint64_t size() const override { return core::findDataFileSize(data_); }
  bool isFolder() const override { return core::findDataIsFolder(data_); }
  bool isLink() const override { return core::findDataIsLink(data_); }

 private:
  core::FileFinder finder_;
  CString name_;
  os::FindData data_;
};

}  // namespace

bool CePlatformServices::copyFile(const CString& source, const CString& target, bool failIfExists) {
  return os::copyFile(source, target, failIfExists);
}

bool CePlatformServices::moveFile(const CString& source, const CString& target) {
  return os::moveFile(source, target);
}

// The flags are ignored: a move asked for with any of them runs as moveFile does.
bool CePlatformServices::moveFileEx(const CString& source, const CString& target, uint32_t) {
  return moveFile(source, target);
}

bool CePlatformServices::deleteFile(const CString& path) {
  if (os::deleteFile(path)) return true;
  // Removal steps can be repeated: what is already gone counts as deleted.
  uint32_t error = os::getLastError();
  // PartialFile::commit relies on this, as a first download has no older target to delete. Any
  // other error still counts as a failure.
  return error == os::ERROR_FILE_NOT_FOUND || error == os::ERROR_PATH_NOT_FOUND;
}

// False covers both a failed change and nothing to change: a missing path, a folder, a link or a
// file without the read-only bit. Other bits are kept, so attributes 0x21 (archive and read-only)
// become 0x20.
bool CePlatformServices::clearReadOnly(const CString& path) {
  const uint32_t attributes = os::getFileAttributes(path);
  // A link's attributes are its target's: changing them would change the target.
  if (attributes == os::INVALID_FILE_ATTRIBUTES || (attributes & os::FILE_ATTRIBUTE_DIRECTORY) ||
      (attributes & os::FILE_ATTRIBUTE_REPARSE_POINT) || !(attributes & os::FILE_ATTRIBUTE_READONLY)) {
    return false;
  }
  return os::setFileAttributes(path, attributes & ~os::FILE_ATTRIBUTE_READONLY);
}

bool CePlatformServices::isLink(const CString& path) {
  const uint32_t attributes = os::getFileAttributes(path);
  // The invalid value has all bits set, the link bit among them, so a missing path must be ruled
  // out first.
  return attributes != os::INVALID_FILE_ATTRIBUTES && (attributes & os::FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool CePlatformServices::getFileSize(const CString& path, uint64_t& size) {
  int64_t found = core::getFileSizeByName(path);
  // Only -1 means failure; an empty file succeeds with size 0. On failure size keeps the caller's
  // value.
  if (found == -1) return false;
  size = static_cast<uint64_t>(found);
  return true;
}

bool CePlatformServices::getOpenFileSize(FileHandleValue handle, uint64_t& size) {
  core::FileInfo info;
  if (!core::getFileInfoByHandle(handle, &info)) return false;
  size = info.size;
  return true;
}

bool CePlatformServices::getFileVersion(const CString& path, uint32_t& major, uint32_t& minor, uint32_t& build,
                                        uint32_t& revision) {
  major = minor = build = revision = 0;
  uint32_t unused = 0;
  uint32_t size = os::getFileVersionInfoSize(path, &unused);
  if (size == 0) return false;
  std::vector<uint8_t> block(size);
  const void* value = nullptr;
  uint32_t length = 0;
  if (!os::getFileVersionInfo(path, 0, size, block.data()) ||
      !os::verQueryValue(block.data(), size, u"\\", &value, &length)) {
    return false;
  }
  // The product version is what installations compare; the file version is not used.
  const auto* fixed = static_cast<const os::VsFixedFileInfo*>(value);
  // Each 32-bit half carries two 16-bit parts: 0x00070002 gives major 7 and minor 2. The parts are
  // copied out here because fixed points into block, which ends with the method.
  major = fixed->productVersionMS >> 16;
  minor = fixed->productVersionMS & 0xFFFF;
  build = fixed->productVersionLS >> 16;
  revision = fixed->productVersionLS & 0xFFFF;
  return true;
}

bool CePlatformServices::getFileTimes(const CString& path, os::FileTime* creation, os::FileTime* lastAccess,
                                      os::FileTime* lastWrite) {
  return core::getFileTimes(path, creation, lastAccess, lastWrite);
}

bool CePlatformServices::setFileTimes(const CString& path, const os::FileTime* creation,
                                      const os::FileTime* lastAccess, const os::FileTime* lastWrite) {
  FileHandleValue file = PlatformFile::open(path, kModeChangeTimes);
  if (file == os::INVALID_HANDLE_VALUE) return false;
  bool set = os::setFileTime(file, creation, lastAccess, lastWrite);
  // Closing the handle can overwrite the last error, so the one left by setFileTime is saved and
  // put back for the caller's getLastError.
  uint32_t error = os::getLastError();
  closeFile(file);
  os::setLastError(error);
  return set;
}

bool CePlatformServices::createDirectory(const CString& path) { return os::createDirectory(path); }

bool CePlatformServices::removeDirectory(const CString& path) { return os::removeDirectory(path); }

FileHandleValue CePlatformServices::openFile(const CString& path, uint32_t flags, bool* created) {
  return PlatformFile::open(path, flags, created);
}

FileHandleValue CePlatformServices::openFileForRead(const CString& path) {
  return PlatformFile::open(path, core::kModeRead);
}

FileHandleValue CePlatformServices::createFileForWrite(const CString& path) {
  return PlatformFile::open(path, core::kModeWriteNew);
}

uint32_t CePlatformServices::readFile(FileHandleValue handle, void* buffer, uint32_t count) {
  int32_t read = PlatformFile::read(handle, buffer, count);
  // A negative count becomes 0, so an error and the end of the file look the same to the caller.
  return read < 0 ? 0 : static_cast<uint32_t>(read);
}

uint32_t CePlatformServices::writeFile(FileHandleValue handle, const void* buffer, uint32_t count) {
  int32_t written = PlatformFile::write(handle, buffer, count);
  // A failed write becomes 0, which RecordSpool::writeBytes takes as the sign that the file
  // accepts no more.
  return written < 0 ? 0 : static_cast<uint32_t>(written);
}

bool CePlatformServices::closeFile(FileHandleValue handle) { return PlatformFile::close(handle); }

bool CePlatformServices::seekFile(FileHandleValue handle, int origin, int64_t distance, uint64_t* position) {
  int64_t reached = 0;
  if (!PlatformFile::setPointer(handle, static_cast<uint32_t>(origin), distance, &reached)) return false;
  if (position) *position = static_cast<uint64_t>(reached);
  return true;
}

bool CePlatformServices::setFileForEveryone(const CString&) { return true; }

bool CePlatformServices::setOpenFileTimes(FileHandleValue handle, const os::FileTime* creation,
                                          const os::FileTime* lastAccess, const os::FileTime* lastWrite) {
  return os::setFileTime(handle, creation, lastAccess, lastWrite);
}

bool CePlatformServices::createShortcuts(const ShortcutPlacement& shortcut, bool, const CString& target) {
  return createDeviceShortcuts(*this, shortcut, target);
}

bool CePlatformServices::removeShortcuts(const ShortcutPlacement& shortcut) {
  return removeDeviceShortcuts(*this, shortcut);
}

int CePlatformServices::enumerateStorages(std::vector<CString>& storages) {
  storages.clear();
  int32_t type = 0;
  getDeviceType(type, false);
  // These controllers get one fixed answer, without a look at the root folder.
  if (isTotalStationController(type)) {
    storages.emplace_back(u"/FlashVol");
    return 1;
  }
  // The root itself counts as a storage except on these two models, whose list holds just the
  // mounted folders.
  if (type != kDeviceRq13 && type != kDeviceBq70) storages.emplace_back(u"/");
  // Mounted storages are the top-level folders the platform marks temporary.
  os::FindData data;
  os::Handle search = os::findFirstFile(u"\\*", &data);
  if (search != os::INVALID_HANDLE_VALUE) {
    constexpr uint32_t kMounted = os::FILE_ATTRIBUTE_TEMPORARY | os::FILE_ATTRIBUTE_DIRECTORY;
    do {
      CString name = core::findDataFileName(data);
      // Both bits must be set: testing for either would let ordinary root folders through. The
      // names go in without a leading slash, unlike the fixed entries above.
      if ((data.attributes & kMounted) == kMounted && name != u"Network") storages.push_back(name);
    } while (os::findNextFile(search, &data));
    os::findClose(search);
  }
  return static_cast<int>(storages.size());
}

bool CePlatformServices::isSecondaryStorage(const CString&) { return false; }

bool CePlatformServices::createProcess(const CString& executable, const CString& commandLine,
                                       uint32_t creationFlags, os::ProcessInformation& information) {
  // "none" (what an empty executable becomes) leaves the command line to name the program.
  bool unnamed = executable.IsEmpty() || executable == u"none";
  return os::createProcess(unnamed ? nullptr : executable.c_str(), commandLine, creationFlags, &information);
}

// True says only that the process started; how it ended is in exitCode. After a timeout the
// process is left running and exitCode is STILL_ACTIVE, which the caller has to check for before
// reading it as a result.
bool CePlatformServices::runProcessAndWait(const CString& executable, const CString& commandLine,
                                           uint32_t creationFlags, uint32_t timeout, uint32_t& exitCode) {
  os::ProcessInformation information;
  if (!createProcess(executable, commandLine, creationFlags | kInheritCallerPriority, information)) return false;
  os::UniqueHandle process(information.process), thread(information.thread);
  if (os::waitForSingleObject(process.get(), timeout) == os::WAIT_TIMEOUT) {
    exitCode = os::STILL_ACTIVE;
  } else {
    os::getExitCodeProcess(process.get(), &exitCode);
  }
  return true;
}

// The false result means that there is no answer, not that the process is gone.
bool CePlatformServices::checkProcessActive(const CString&, bool& active) {
  active = false;
  return false;
}

bool CePlatformServices::getDiskFreeSpace(const CString& path, uint64_t& totalBytes, uint64_t& freeBytesForCaller) {
  // The platform call takes the caller's free bytes before the total, the reverse of this method's
  // own order.
  return os::getDiskFreeSpaceEx(path, &freeBytesForCaller, &totalBytes, nullptr);
}

bool CePlatformServices::getOsVersion(uint32_t& major, uint32_t& minor, uint32_t& build, bool& server) {
  major = minor = build = 0;
  server = false;
  os::OsVersionInfo info;
  if (!os::getVersionEx(&info)) return false;
  major = info.majorVersion;
  minor = info.minorVersion;
  return true;
}

bool CePlatformServices::is64bitOS() { return false; }

bool CePlatformServices::getSpecialFolder(int folder, CString& path) {
  char16_t buffer[kPathBuffer] = {};
  if (!os::shGetSpecialFolderPath(folder, buffer, false)) {
    path.Empty();
    return false;
  }
  path = buffer;
  // Callers get the folder with a separator at its end: "\Windows" becomes "\Windows\", while a
  // root "\" stays as it is. An empty answer is left empty, since it has no last character to
  // test.
  if (!path.IsEmpty() && !isSeparator(path[path.GetLength() - 1])) path += u'\\';
  return true;
}

bool CePlatformServices::getTempPath(CString& path) {
  char16_t buffer[kPathBuffer] = {};
  uint32_t length = os::getTempPath(kPathBuffer, buffer);
  // A length that reaches the buffer's size means the path did not fit: with 261 units a 260-unit
  // path passes and a reported 300 fails. On false RecordSpool::spill keeps its list in memory.
  if (length == 0 || length >= kPathBuffer) {
    path.Empty();
    return false;
  }
  path = buffer;
  return true;
}

CString CePlatformServices::getProgramFolder(CString& path, const CString& storageRoot) {
  int32_t type = 0;
  getDeviceType(type, false);
  path = isTotalStationController(type) ? combinePath(storageRoot, u"Program")
                                        : resolveProgramFilesFolder(*this, storageRoot);
  return path;
}

CString CePlatformServices::getDefaultProgramFolder(CString& path) { return getProgramFolder(path, u"/"); }

CString CePlatformServices::getInstallerFolder(CString& path) {
  int32_t type = 0;
  getDeviceType(type, false);
  CString base;
  // The two models have fixed folders, and only other devices are asked for the Windows folder,
  // with "/windows" standing in when that fails.
  if (type == kDeviceRq13) {
    base = u"/SystemFS/Installer";
  } else if (type == kDeviceBq70) {
    base = u"/HardDisk/Installer";
  } else if (!getSpecialFolder(os::CSIDL_WINDOWS, base)) {
    base = u"/windows";
  }
  path = combinePath(base, u"_KestraSuperInstaller");
  return path;
}

// To be asked directly after the failed call; RecordSpool::spill uses it to tell a name already
// taken, which it passes over, from failures that end its search.
uint32_t CePlatformServices::getLastError() { return os::getLastError(); }

bool CePlatformServices::createFileFinder(const CString& folder, std::unique_ptr<FileFinderEntry>& holder) {
  holder = std::make_unique<CeFileFinderEntry>(folder);
  // The finder is already on the first entry when it is handed out, so callers read that entry
  // before calling next again. A folder without entries gives false and an empty holder.
  if (holder->next()) return true;
  holder.reset();
  return false;
}

bool CePlatformServices::pathExists(const CString& path, bool* isFolder) {
  uint32_t attributes = os::getFileAttributes(path);
  bool exists = attributes != os::INVALID_FILE_ATTRIBUTES;
  // A missing path is reported as no folder; without the exists test the invalid value, with all
  // its bits set, would pass as one.
  if (isFolder) *isFolder = exists && (attributes & os::FILE_ATTRIBUTE_DIRECTORY) != 0;
  return exists;
}

bool CePlatformServices::regCreateKey(RegistryKey root, const CString& keyPath, uint32_t viewFlags,
                                      RegistryKey& key) {
  CString path = registryPath(keyPath);
  uint32_t access = os::KEY_WRITE | registryViewFlags(viewFlags, path);
  return os::regCreateKeyEx(root, path, access, &key, nullptr) == os::ERROR_SUCCESS;
}

bool CePlatformServices::regOpenKey(RegistryKey root, const CString& keyPath, uint32_t viewFlags, int mode,
                                    RegistryKey& key) {
  CString path = registryPath(keyPath);
  uint32_t access = (mode == 1 ? kKeyAllAccess : os::KEY_READ) | registryViewFlags(viewFlags, path);
  return os::regOpenKeyEx(root, path, access, &key) == os::ERROR_SUCCESS;
}

bool CePlatformServices::regKeyIsEmpty(RegistryKey root, const CString& keyPath, uint32_t viewFlags, bool& empty) {
  RegistryKey key = 0;
  if (!regOpenKey(root, keyPath, viewFlags, 0, key)) return false;
  bool isEmpty = false;
  const bool queried = os::regKeyIsEmpty(key, &isEmpty) == os::ERROR_SUCCESS;
  regCloseKey(key);
  // The key is closed on either outcome by now; empty is written only after a successful query, so
  // on false the caller's value is unchanged.
  if (queried) empty = isEmpty;
  return queried;
}

// On success names is replaced by the list the os call leaves in present; on failure it stays as
// it was.
bool CePlatformServices::regKeepPresentValues(RegistryKey key, std::vector<CString>& names) {
  std::vector<std::u16string> present;
  for (const CString& name : names) present.push_back(name.str());
  if (os::regKeepPresentValues(key, present) != os::ERROR_SUCCESS) return false;
  names.assign(present.begin(), present.end());
  return true;
}

bool CePlatformServices::regEnumKey(RegistryKey key, uint32_t index, CString& name, CString& className) {
  char16_t nameBuffer[os::MAX_PATH] = {}, classBuffer[os::MAX_PATH] = {};
  // Lengths go in as buffer sizes and come back as the lengths found, without the terminator,
  // which is how the texts below are cut.
  uint32_t nameLength = os::MAX_PATH, classLength = os::MAX_PATH;
  if (os::regEnumKeyEx(key, index, nameBuffer, &nameLength, classBuffer, &classLength) != os::ERROR_SUCCESS) {
    return false;
  }
  name = CString(nameBuffer, static_cast<int>(nameLength));
  className = CString(classBuffer, static_cast<int>(classLength));
  return true;
}

bool CePlatformServices::regEnumValue(RegistryKey key, uint32_t index, CString& name, uint32_t& type) {
  constexpr uint32_t kFirstTry = 256;
  char16_t first[kFirstTry];
  uint32_t length = kFirstTry;
  uint32_t result = os::regEnumValue(key, index, first, &length, &type, nullptr, nullptr);
  if (result == os::ERROR_SUCCESS) {
    name = CString(first, static_cast<int>(length));
    return true;
  }
  if (result != os::ERROR_MORE_DATA) return false;
  // A longer name: the platform told how long, fetch it whole.
  std::vector<char16_t> buffer(length + 1, 0);
  // The size includes a unit for the terminator: a reported length of 300 gets a buffer of 301.
  // length must be set again, since the call reads it as the room available and overwrites it with
  // the name's length.
  length = static_cast<uint32_t>(buffer.size());
  if (os::regEnumValue(key, index, buffer.data(), &length, &type, nullptr, nullptr) != os::ERROR_SUCCESS) return false;
  name = CString(buffer.data(), static_cast<int>(length));
  return true;
}

bool CePlatformServices::regQueryValue(RegistryKey key, const CString& valueName, uint32_t& type, void* data,
                                       uint32_t& size) {
  return os::regQueryValueEx(key, valueName, &type, data, &size) == os::ERROR_SUCCESS;
}

bool CePlatformServices::regSetValue(RegistryKey key, const CString& valueName, uint32_t type, const void* data,
                                     uint32_t size) {
  return os::regSetValueEx(key, valueName, type, data, size) == os::ERROR_SUCCESS;
}

bool CePlatformServices::regDeleteKey(RegistryKey root, const CString& keyPath, uint32_t) {
  return os::regDeleteKey(root, registryPath(keyPath)) == os::ERROR_SUCCESS;
}

bool CePlatformServices::regDeleteValue(RegistryKey key, const CString& valueName) {
  return os::regDeleteValue(key, valueName) == os::ERROR_SUCCESS;
}

bool CePlatformServices::regDeleteValues(RegistryKey key, const std::vector<CString>& valueNames) {
  // Nothing to delete is a success, without a call to the registry.
  if (valueNames.empty()) return true;
  std::vector<std::u16string> names;
  for (const CString& name : valueNames) names.push_back(name.str());
  return os::regDeleteValues(key, names) == os::ERROR_SUCCESS;
}

bool CePlatformServices::regCloseKey(RegistryKey key) { return os::regCloseKey(key) == os::ERROR_SUCCESS; }

std::unique_ptr<RegistryHold> CePlatformServices::holdRegistry() {
  // The hold is a member, so it lasts as long as the returned object: the caller keeps the pointer
  // for the span of its registry work and drops it to let go.
  struct DeviceRegistryHold : RegistryHold {
    os::RegistryHold hold;
  };
  return std::make_unique<DeviceRegistryHold>();
}

bool CePlatformServices::reconnect() { return true; }

bool CePlatformServices::reboot() {
  return os::setSystemPowerState(nullptr, os::POWER_STATE_RESET, 0) == os::ERROR_SUCCESS;
}

bool CePlatformServices::isApiFunPresent(const CString& library, const CString& function) {
  os::Handle module = os::loadLibrary(library);
  if (module == os::INVALID_HANDLE_VALUE) return false;
  // The address is turned into a yes or no before the library is freed, as it may no longer be
  // valid afterwards.
  bool present = os::getProcAddress(module, function) != nullptr;
  os::freeLibrary(module);
  return present;
}

int32_t CePlatformServices::detectDeviceType(int32_t& code, bool) {
  code = detectDevicePlatform();
  return kDetectionOk;
}

// Adds no bits to the access masks of regCreateKey and regOpenKey, whatever view is asked for.
uint32_t CePlatformServices::registryViewFlags(uint32_t, const CString&) { return 0; }

}  // namespace zet::platform
