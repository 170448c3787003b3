// The one road by which an installation touches the target system: files,
// folders, registry, processes, storages, shortcuts, the OS version and the
// device type. The interface was drawn for several targets, so some of its
// operations only mean something elsewhere; their defaults do nothing.
//
// The operations keep the order of the interface's table (the comments give
// each one's number): callers of other targets, and the script bridge's
// method numbers, count on it. Every operation that answers with a truth
// value answers true on success; no operation throws, and after a failure
// the reason stays available through getLastError.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "os/cstring.h"
#include "os/device/device_types.h"
#include "os/device/process.h"
#include "os/device/registry.h"

namespace zet::model {
class FirewallRule;
}  // namespace zet::model

namespace zet::platform {

class ShortcutPlacement;

using FileHandleValue = os::Handle;  // -1 (os::INVALID_HANDLE_VALUE): no file
using RegistryKey = os::HKEY;

// The folder enumerator createFileFinder hands out: one folder, files and
// sub-folders, never "." or "..".
class FileFinderEntry {
 public:
  virtual ~FileFinderEntry() = default;
  // Moves to the next entry; false when there is none.
  virtual bool next() = 0;
  // The current entry's file name (not a path).
  virtual CString name() const = 0;
  virtual uint64_t size() const = 0;
  virtual bool isFolder() const = 0;
  // The entry is a link: size and folder flag are those of what it points
  // to, but removing it removes the link alone (deleteFile).
  virtual bool isLink() const = 0;
};

// One entry of getFileChecksums: the file's checksum (fileChecksum) and the
// low 32 bits of its size; both 0 for a file that could not be opened.
struct FileChecksum {
  uint32_t checksum = 0;
  uint32_t size = 0;
};

// Results of getDeviceType and detectDeviceType.
constexpr int32_t kDetectionOk = 0;
constexpr int32_t kDetectionNotFound = 1;
constexpr int32_t kDetectionAccessDenied = 2;

// The wait of waitForProcessExit: no time-out.
constexpr uint32_t kWaitForever = 0xFFFFFFFF;

// Kept while a run of registry operations goes on (see holdRegistry).
class RegistryHold {
 public:
  virtual ~RegistryHold() = default;
};

class PlatformServices {
 public:
  // 0
  virtual ~PlatformServices() = default;

  // Files.
  // 1
  virtual bool copyFile(const CString& source, const CString& target, bool failIfExists) = 0;
  // 2
  virtual bool moveFile(const CString& source, const CString& target) = 0;
  // 3
  virtual bool moveFileEx(const CString& source, const CString& target, uint32_t flags) = 0;
  // 4: a file that is already missing (or whose folder is) counts as deleted.
  virtual bool deleteFile(const CString& path) = 0;
  // 5
  virtual bool getFileSize(const CString& path, uint64_t& size) = 0;
  // 6
  virtual bool getOpenFileSize(FileHandleValue handle, uint64_t& size) = 0;
  // 7: the product version of the file's version resource; all 0 on failure.
  virtual bool getFileVersion(const CString& path, uint32_t& major, uint32_t& minor, uint32_t& build,
                              uint32_t& revision) = 0;
  // 8: each time may be null.
  virtual bool getFileTimes(const CString& path, os::FileTime* creation, os::FileTime* lastAccess,
                            os::FileTime* lastWrite) = 0;
  // 9: each time may be null (left as it is).
  virtual bool setFileTimes(const CString& path, const os::FileTime* creation, const os::FileTime* lastAccess,
                            const os::FileTime* lastWrite) = 0;
  // 10: one entry per path; from the first path that cannot be opened on,
  // the entries are zero. False only for an empty path list.
  virtual bool getFileChecksums(const std::vector<CString>& paths, std::vector<FileChecksum>& checksums);

  // 11-17: operations of other targets (locks held on a file, access granted
  // on it, and a restart session); nothing calls them on the device.
  // 11
  virtual bool getLockingProcesses(const CString& path, std::vector<CString>& names);
  // 12
  virtual bool getFileAccess(const CString& path, uint32_t& accessMask);
  // 13
  virtual bool beginRestartSession();
  // 14
  virtual bool registerRestartFile(const CString& path);
  // 15
  virtual bool restartRegisteredApplications();
  // 16
  virtual bool endRestartSession();
  // 17
  virtual bool getRestartSessionReason(uint32_t& reason);

  // Folders.
  // 18: one folder.
  virtual bool createDirectory(const CString& path) = 0;
  // 19: the folder with its missing parents; an existing folder is success.
  virtual bool createDirectoryRec(const CString& path);
  // 20: an empty folder.
  virtual bool removeDirectory(const CString& path) = 0;
  // 21
  virtual bool createSymbolicLink(const CString& link, const CString& target, bool isFolder);

  // File handles, closed by the caller with closeFile (or through FileHandle).
  // 22: the core library's open-mode flags (core/fs/platform_file.h); -1 on failure.
  virtual FileHandleValue openFile(const CString& path, uint32_t flags, bool* created) = 0;
  // 23: an existing file, for reading.
  virtual FileHandleValue openFileForRead(const CString& path) = 0;
  // 24: created or truncated, for writing.
  virtual FileHandleValue createFileForWrite(const CString& path) = 0;
  // 25: bytes read; 0 at the end or on failure.
  virtual uint32_t readFile(FileHandleValue handle, void* buffer, uint32_t count) = 0;
  // 26: bytes written; 0 on failure.
  virtual uint32_t writeFile(FileHandleValue handle, const void* buffer, uint32_t count) = 0;
  // 27
  virtual bool closeFile(FileHandleValue handle) = 0;
  // 28: origin 0 begin, 1 current, 2 end; the new position is stored when asked.
  virtual bool seekFile(FileHandleValue handle, int origin, int64_t distance, uint64_t* position) = 0;
  // 29
  virtual bool setFileForEveryone(const CString& path) = 0;
  // The times of a file open for writing, set before it is closed, so that
  // a writer need not open it again by name; each time may be null. Without
  // a way to do that here, false, and the caller sets them by path.
  virtual bool setOpenFileTimes(FileHandleValue handle, const os::FileTime* creation, const os::FileTime* lastAccess,
                                const os::FileTime* lastWrite);

  // Shortcuts of a feature: the definition's shortcut items are placements.
  // 30
  virtual bool createShortcuts(const ShortcutPlacement& shortcut, bool allUsers, const CString& target) = 0;
  // 31
  virtual bool removeShortcuts(const ShortcutPlacement& shortcut) = 0;
  // 32, 33: operations of other targets that keep a value when the engine finishes.
  virtual bool storeFinishState(uint32_t value);
  virtual bool storeRebootState(uint32_t value);

  // Storages and processes.
  // 34: the storages as texts; the result is their number.
  virtual int enumerateStorages(std::vector<CString>& storages) = 0;
  // 35
  virtual bool isSecondaryStorage(const CString& storage) = 0;
  // 36: the process is not waited for; the caller closes both handles.
  virtual bool createProcess(const CString& executable, const CString& commandLine, uint32_t creationFlags,
                             os::ProcessInformation& information) = 0;
  // 37: exit code 259 when the time-out (ms) passes first.
  virtual bool runProcessAndWait(const CString& executable, const CString& commandLine, uint32_t creationFlags,
                                 uint32_t timeout, uint32_t& exitCode) = 0;
  // 38
  virtual bool checkProcessActive(const CString& imagePath, bool& active) = 0;
  // 39
  virtual bool getDiskFreeSpace(const CString& path, uint64_t& totalBytes, uint64_t& freeBytesForCaller) = 0;
  // 40: an operation of other targets with one text output.
  virtual bool getComputerName(CString& name);

  // System.
  // 41: the device-type code (detected on first use, or when forced, and
  // kept in this object); the result is the detection status.
  virtual int32_t getDeviceType(int32_t& code, bool force);
  // 42
  virtual bool getOsVersion(uint32_t& major, uint32_t& minor, uint32_t& build, bool& server) = 0;
  // 43: an operation of other targets, a readiness test.
  virtual bool isSystemReady();
  // 44
  virtual bool is64bitOS() = 0;
  // 45: CSIDL number; the path ends with a separator.
  virtual bool getSpecialFolder(int folder, CString& path) = 0;
  // 46
  virtual bool getTempPath(CString& path) = 0;
  // 47: the program folder on the storage; returns the path it stores.
  virtual CString getProgramFolder(CString& path, const CString& storageRoot) = 0;
  // 48
  virtual CString getDefaultProgramFolder(CString& path) = 0;
  // 49: the installer's own folder on the device.
  virtual CString getInstallerFolder(CString& path) = 0;
  // 50
  virtual uint32_t getLastError() = 0;
  // 51: a new enumerator over the folder, moved to its first entry, replaces
  // what the holder held; false (holder emptied) when the folder has none.
  virtual bool createFileFinder(const CString& folder, std::unique_ptr<FileFinderEntry>& holder) = 0;
  // 52: isFolder may be null.
  virtual bool pathExists(const CString& path, bool* isFolder) = 0;

  // Registry; keys are closed by the caller with regCloseKey. Every '/' of
  // a key path is turned into '\'.
  // 53
  virtual bool regCreateKey(RegistryKey root, const CString& keyPath, uint32_t viewFlags, RegistryKey& key) = 0;
  // 54: mode 1 opens for all access, anything else for reading.
  virtual bool regOpenKey(RegistryKey root, const CString& keyPath, uint32_t viewFlags, int mode,
                          RegistryKey& key) = 0;
  // 55: empty when it has neither sub-keys nor values.
  virtual bool regKeyIsEmpty(RegistryKey root, const CString& keyPath, uint32_t viewFlags, bool& empty) = 0;
  // 56
  virtual bool regEnumKey(RegistryKey key, uint32_t index, CString& name, CString& className) = 0;
  // 57: false only at the end of the list.
  virtual bool regEnumValue(RegistryKey key, uint32_t index, CString& name, uint32_t& type) = 0;
  // Keeps of the names those of the key's values, in the key's order and
  // as it writes them: without reading every value where the registry can.
  virtual bool regKeepPresentValues(RegistryKey key, std::vector<CString>& names);
  // 58: data may be null to ask for the size; size is the buffer's in, the value's out.
  virtual bool regQueryValue(RegistryKey key, const CString& valueName, uint32_t& type, void* data,
                             uint32_t& size) = 0;
  // 59
  virtual bool regSetValue(RegistryKey key, const CString& valueName, uint32_t type, const void* data,
                           uint32_t size) = 0;
  // 60: the key with everything below it.
  virtual bool regDeleteKey(RegistryKey root, const CString& keyPath, uint32_t viewFlags) = 0;
  // 61
  virtual bool regDeleteValue(RegistryKey key, const CString& valueName) = 0;
  // The values named, in one change where the registry can; false when one
  // of them could not be deleted.
  virtual bool regDeleteValues(RegistryKey key, const std::vector<CString>& valueNames);
  // 62
  virtual bool regCloseKey(RegistryKey key) = 0;
  // While the result lives, the registry operations share one lock of the
  // registry instead of each taking its own: for a run of many of them.
  // Null where the registry needs no such hold. Never kept while waiting
  // for another process.
  virtual std::unique_ptr<RegistryHold> holdRegistry() { return nullptr; }

  // Other.
  // 63
  virtual bool reconnect() = 0;
  // 64: restarts the device.
  virtual bool reboot() = 0;
  // 65
  virtual bool isConnectionLost(uint32_t keyOrTicker);
  // 66
  virtual bool hasKbBeenInstalled(const CString& updateName);
  // 67: the library loads and exports the function.
  virtual bool isApiFunPresent(const CString& library, const CString& function);
  // 68
  virtual bool installDriver(const CString& path, bool flag);
  // 69
  virtual bool isFirewallAvailable();
  // 70
  virtual bool addFirewallRule(const model::FirewallRule& rule, uint32_t& result);
  // 71
  virtual bool removeFirewallRule(const model::FirewallRule& rule);
  // 72
  virtual bool writeIniKey(const CString& file, const CString& section, const CString& key, const CString& value);
  // 73, 74: operations of other targets.
  virtual bool readIniKey(const CString& file, const CString& section, const CString& key, CString& value);
  virtual bool deleteIniKey(const CString& file, const CString& section, const CString& key);
  // 75: the detection behind getDeviceType.
  virtual int32_t detectDeviceType(int32_t& code, bool force) = 0;
  // Clears a file's read-only attribute, which keeps the device from
  // deleting it; false when the file is not read-only or stays so.
  virtual bool clearReadOnly(const CString& path);
  // The path's last component is a link; a walk that removes or saves a
  // tree takes it as an entry of its own. Targets without links: false.
  virtual bool isLink(const CString& path);

  // Registry helpers every registry user calls; they go through the
  // operations above.
  // Creates the key when missing; false when it cannot be created.
  bool writeRegistryValue(RegistryKey root, const CString& keyPath, uint32_t viewFlags, const CString& valueName,
                          uint32_t type, const void* data, uint32_t size);
  bool writeRegistryDword(RegistryKey root, const CString& keyPath, uint32_t viewFlags, const CString& valueName,
                          uint32_t value);
  // REG_EXPAND_SZ with the flag, else REG_SZ; the terminator is stored.
  bool writeRegistryString(RegistryKey root, const CString& keyPath, uint32_t viewFlags,
                           const CString& valueName, const CString& text, bool expand);
  bool readRegistryValue(RegistryKey root, const CString& keyPath, uint32_t viewFlags, const CString& valueName,
                         uint32_t& type, void* data, uint32_t& size);
  // Only REG_SZ and REG_EXPAND_SZ; the text ends at its first NUL.
  bool readRegistryString(RegistryKey root, const CString& keyPath, uint32_t viewFlags, const CString& valueName,
                          CString& text);
  // Only REG_DWORD; the value is 0 on failure.
  bool readRegistryDword(RegistryKey root, const CString& keyPath, uint32_t viewFlags, const CString& valueName,
                         uint32_t& value);
  // Only REG_MULTI_SZ; the texts up to the first empty one.
  bool readRegistryMultiString(RegistryKey root, const CString& keyPath, uint32_t viewFlags,
                               const CString& valueName, std::vector<CString>& texts);
  // runProcessAndWait without a time-out.
  bool waitForProcessExit(const CString& executable, const CString& commandLine, uint32_t creationFlags,
                          uint32_t& exitCode);

 protected:
  // The device-type cache of getDeviceType: the code (0 before detection)
  // and the status of the last detection (1 before the first).
  int32_t deviceType = 0;
  int32_t detectionStatus = kDetectionNotFound;

 private:
  // The engine's worker, the user-interface thread and scripts may all ask
  // first; one of them detects.
  std::mutex deviceTypeLock_;
};

}  // namespace zet::platform
