// The platform services of the device the installer runs on, over the
// device calls of os/device. The application object creates one at start-up
// and shares it for the whole run; it keeps no state of its own beyond the
// device-type cache of its base.
#pragma once

#include "platform/platform_services.h"

namespace zet::platform {

class CePlatformServices : public PlatformServices {
 public:
  bool copyFile(const CString& source, const CString& target, bool failIfExists) override;
  bool moveFile(const CString& source, const CString& target) override;
  // The flags are ignored.
  bool moveFileEx(const CString& source, const CString& target, uint32_t flags) override;
  bool deleteFile(const CString& path) override;
  bool clearReadOnly(const CString& path) override;
  bool isLink(const CString& path) override;
  bool getFileSize(const CString& path, uint64_t& size) override;
  bool getOpenFileSize(FileHandleValue handle, uint64_t& size) override;
  bool getFileVersion(const CString& path, uint32_t& major, uint32_t& minor, uint32_t& build,
                      uint32_t& revision) override;
  bool getFileTimes(const CString& path, os::FileTime* creation, os::FileTime* lastAccess,
                    os::FileTime* lastWrite) override;
  bool setFileTimes(const CString& path, const os::FileTime* creation, const os::FileTime* lastAccess,
                    const os::FileTime* lastWrite) override;
  bool createDirectory(const CString& path) override;
  bool removeDirectory(const CString& path) override;
  FileHandleValue openFile(const CString& path, uint32_t flags, bool* created) override;
  FileHandleValue openFileForRead(const CString& path) override;
  FileHandleValue createFileForWrite(const CString& path) override;
  uint32_t readFile(FileHandleValue handle, void* buffer, uint32_t count) override;
  uint32_t writeFile(FileHandleValue handle, const void* buffer, uint32_t count) override;
  bool closeFile(FileHandleValue handle) override;
  bool seekFile(FileHandleValue handle, int origin, int64_t distance, uint64_t* position) override;
  bool setOpenFileTimes(FileHandleValue handle, const os::FileTime* creation, const os::FileTime* lastAccess,
                        const os::FileTime* lastWrite) override;
  bool setFileForEveryone(const CString& path) override;
  // Link files or launcher entries by device type; allUsers means nothing here.
  bool createShortcuts(const ShortcutPlacement& shortcut, bool allUsers, const CString& target) override;
  bool removeShortcuts(const ShortcutPlacement& shortcut) override;
  // "/FlashVol" alone on the total stations' controllers; otherwise the root
  // (except on two models) and the mounted storages by name.
  int enumerateStorages(std::vector<CString>& storages) override;
  bool isSecondaryStorage(const CString& storage) override;
  // An empty executable is passed as "none": the command line names the program.
  bool createProcess(const CString& executable, const CString& commandLine, uint32_t creationFlags,
                     os::ProcessInformation& information) override;
  bool runProcessAndWait(const CString& executable, const CString& commandLine, uint32_t creationFlags,
                         uint32_t timeout, uint32_t& exitCode) override;
  bool checkProcessActive(const CString& imagePath, bool& active) override;
  bool getDiskFreeSpace(const CString& path, uint64_t& totalBytes, uint64_t& freeBytesForCaller) override;
  // Build and server flag are always 0 on the device.
  bool getOsVersion(uint32_t& major, uint32_t& minor, uint32_t& build, bool& server) override;
  bool is64bitOS() override;
  bool getSpecialFolder(int folder, CString& path) override;
  bool getTempPath(CString& path) override;
  CString getProgramFolder(CString& path, const CString& storageRoot) override;
  CString getDefaultProgramFolder(CString& path) override;
  // "_KestraSuperInstaller" in the Windows folder, or on the models with a
  // system or hard-disk storage in that storage's "Installer" folder.
  CString getInstallerFolder(CString& path) override;
  uint32_t getLastError() override;
  bool createFileFinder(const CString& folder, std::unique_ptr<FileFinderEntry>& holder) override;
  bool pathExists(const CString& path, bool* isFolder) override;
  bool regCreateKey(RegistryKey root, const CString& keyPath, uint32_t viewFlags, RegistryKey& key) override;
  bool regOpenKey(RegistryKey root, const CString& keyPath, uint32_t viewFlags, int mode,
                  RegistryKey& key) override;
  bool regKeyIsEmpty(RegistryKey root, const CString& keyPath, uint32_t viewFlags, bool& empty) override;
  bool regKeepPresentValues(RegistryKey key, std::vector<CString>& names) override;
  bool regDeleteValues(RegistryKey key, const std::vector<CString>& valueNames) override;
  bool regEnumKey(RegistryKey key, uint32_t index, CString& name, CString& className) override;
  bool regEnumValue(RegistryKey key, uint32_t index, CString& name, uint32_t& type) override;
  bool regQueryValue(RegistryKey key, const CString& valueName, uint32_t& type, void* data,
                     uint32_t& size) override;
  bool regSetValue(RegistryKey key, const CString& valueName, uint32_t type, const void* data,
                   uint32_t size) override;
  // The view flags are ignored.
  bool regDeleteKey(RegistryKey root, const CString& keyPath, uint32_t viewFlags) override;
  bool regDeleteValue(RegistryKey key, const CString& valueName) override;
  bool regCloseKey(RegistryKey key) override;
  std::unique_ptr<RegistryHold> holdRegistry() override;
  bool reconnect() override;
  // A power-state reset of the device.
  bool reboot() override;
  bool isApiFunPresent(const CString& library, const CString& function) override;
  // detectDevicePlatform of the process-wide detector; status 0.
  int32_t detectDeviceType(int32_t& code, bool force) override;

  // 76: extra access bits for a registry view; none on the device.
  virtual uint32_t registryViewFlags(uint32_t viewFlags, const CString& keyPath);
};

}  // namespace zet::platform
