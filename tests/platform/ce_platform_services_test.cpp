// The device's platform services and file handles over a temporary device
// root: files, storages, folders, processes (real scripts), registry and
// power requests.
#include "platform/ce_platform_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "os/device/faults.h"
#include "os/device/files.h"
#include "os/device/power.h"
#include "os/device/registry.h"
#include "os/device/system.h"
#include "os/last_error.h"
#include "platform/device_detection.h"
#include "platform/file_handle.h"
#include "platform/file_operations.h"
#include "platform/program_data_path.h"
#include "platform/storages.h"
#include "tests/platform/platform_test_support.h"
#include "tests/support/temp_device.h"

namespace zet::platform {
namespace {

using test::readHostFile;
using test::TempDevice;
using test::writeHostFile;

// The ASSERT needs a function that returns void, and it leaves only this helper: a failure is
// recorded, but the calling test goes on. The path is relative to the device root as the host sees
// it, and the script needs the execute bit to be started.
void writeScript(const TempDevice& device, const std::string& relative, const std::string& body) {
  ASSERT_TRUE(makeFolders(u"\\Windows"));
  writeHostFile(device.host(relative), "#!/bin/sh\n" + body);
  chmod(device.host(relative).c_str(), 0755);
}

TEST(CePlatformServices, DeletingWhatIsAlreadyGoneSucceeds) {
  TempDevice device;
  CePlatformServices services;
  // A missing parent folder counts as already gone, just like a missing file.
  EXPECT_TRUE(services.deleteFile(u"/missing/folder/file.txt"));
  EXPECT_TRUE(services.deleteFile(u"/missing.txt"));
  ASSERT_TRUE(writeDeviceFile(u"/ro.txt", "x"));
  // A file that exists and cannot be deleted is still a failure, and the reason stays available
  // through getLastError.
  ASSERT_TRUE(os::setFileAttributes(u"/ro.txt", os::FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(services.deleteFile(u"/ro.txt"));
  EXPECT_EQ(os::ERROR_ACCESS_DENIED, services.getLastError());
}

TEST(CePlatformServices, FileFactsAndTimes) {
  TempDevice device;
  CePlatformServices services;
  ASSERT_TRUE(writeDeviceFile(u"/a.txt", "hello"));
  uint64_t size = 0;
  // The file was written as "/a.txt", so this also checks that names are matched without regard to
  // case. The size is the five bytes of "hello".
  EXPECT_TRUE(services.getFileSize(u"/A.TXT", size));
  EXPECT_EQ(5u, size);
  EXPECT_FALSE(services.getFileSize(u"/none.txt", size));
  EXPECT_FALSE(services.getFileSize(u"", size));

  // Null pointers leave out the times that are not wanted. The value has to come back exactly,
  // without rounding to whole seconds or coarser steps.
  os::FileTime written = os::FileTime::of(132000000000000000ull);
  ASSERT_TRUE(services.setFileTimes(u"/a.txt", nullptr, nullptr, &written));
  os::FileTime read;
  ASSERT_TRUE(services.getFileTimes(u"/a.txt", nullptr, nullptr, &read));
  EXPECT_EQ(written.value(), read.value());
  EXPECT_FALSE(services.setFileTimes(u"/none.txt", nullptr, nullptr, &written));

  // The flag starts with the wrong answer each time, so a call that leaves it untouched is
  // noticed. For a missing path it must be set to false as well.
  bool folder = true;
  EXPECT_TRUE(services.pathExists(u"/a.txt", &folder));
  EXPECT_FALSE(folder);
  EXPECT_TRUE(services.pathExists(u"/", &folder));
  EXPECT_TRUE(folder);
  EXPECT_FALSE(services.pathExists(u"/none", &folder));
  EXPECT_FALSE(folder);

  std::unique_ptr<FileFinderEntry> finder;
  ASSERT_TRUE(makeFolders(u"/sub"));
  // A new finder already stands on its first entry, which is why the loop reads before it calls
  // next. With next first, "file 5" would be skipped.
  ASSERT_TRUE(services.createFileFinder(u"/", finder));
  std::vector<std::string> seen;
  do {
    seen.push_back(std::string(finder->isFolder() ? "folder " : "file ") + std::to_string(finder->size()));
  } while (finder->next());
  // A folder reports size 0, and no entries for "." or ".." appear.
  EXPECT_EQ((std::vector<std::string>{"file 5", "folder 0"}), seen);
  ASSERT_TRUE(makeFolders(u"/empty"));
  // With nothing to stand on, the call fails and also clears the finder left from the root folder,
  // so the caller cannot go on with the old one.
  EXPECT_FALSE(services.createFileFinder(u"/empty", finder));
  EXPECT_EQ(nullptr, finder);
}

TEST(CePlatformServices, FileHandlesThroughTheServices) {
  TempDevice device;
  auto services = std::make_shared<CePlatformServices>();
  FileHandle file;
  // After a failed open the handle can still be used: reading gives 0 bytes and seeking fails. A
  // null services pointer makes the open fail too.
  EXPECT_FALSE(file.openForRead(services, u"/missing.bin"));
  uint8_t byte = 0;
  EXPECT_EQ(0u, file.read(&byte, 1));
  EXPECT_FALSE(file.seekToEnd());
  EXPECT_FALSE(file.openForRead(nullptr, u"/missing.bin"));

  ASSERT_TRUE(file.openForWrite(services, u"/data.bin"));
  EXPECT_EQ(6u, file.write("abcdef", 6));
  uint64_t position = 0;
  // Six bytes were written, so the position was 6; the seek moves it to 2 from the start. "XYZ"
  // then replaces "cde", which gives "abXYZf" and leaves the size at 6.
  ASSERT_TRUE(file.seek(0, 2, &position));
  EXPECT_EQ(2u, position);
  EXPECT_EQ(3u, file.write("XYZ", 3));
  EXPECT_EQ(6u, file.getSize());
  EXPECT_TRUE(file.close());
  // Closing a handle that is already closed succeeds.
  EXPECT_TRUE(file.close());
  EXPECT_EQ("abXYZf", readHostFile(device.host("data.bin")));

  // A file of 5 000 000 000 bytes reports the low 32 bits of its size.
  ASSERT_EQ(0, truncate(device.host("data.bin").c_str(), 5000000000ll));
  ASSERT_TRUE(file.openForRead(services, u"/data.bin"));
  // 5000000000 - 4294967296 = 705032704. The position from seekToEnd below has the full 64 bits,
  // so that is the way to learn the real size of such a file.
  EXPECT_EQ(705032704u, file.getSize());
  ASSERT_TRUE(file.seekToEnd(&position));
  EXPECT_EQ(5000000000ull, position);
  // The move hands over the open file and leaves the source closed, so the two objects do not both
  // own it.
  FileHandle moved(std::move(file));
  EXPECT_FALSE(file.isOpen());
  EXPECT_TRUE(moved.isOpen());
}

TEST(CePlatformServices, StoragesByDeviceType) {
  TempDevice device;
  // "Network" is set up as a card and its folder exists, yet no row expects it. "Plain Folder"
  // exists without being a card and must not be listed either.
  device.writeProfile("[Storage]\nCards=Storage Card;Network\n");
  ASSERT_TRUE(makeFolders(u"/Storage Card"));
  ASSERT_TRUE(makeFolders(u"/Network"));
  ASSERT_TRUE(makeFolders(u"/Plain Folder"));
  // Only the kDeviceWm6 row has the root itself as a storage. The kDeviceTsKq40i row gets
  // "/FlashVol" although the test never makes that folder.
  struct {
    int32_t type;
    std::vector<CString> storages;
  } rows[] = {
      {kDeviceRq13, {u"Storage Card"}},
      {kDeviceBq70, {u"Storage Card"}},
      {kDeviceWm6, {u"/", u"Storage Card"}},
      {kDeviceTsKq40i, {u"/FlashVol"}},
  };
  for (const auto& row : rows) {
    FixedTypeServices services(row.type);
    // The old element must be gone afterwards: the list is replaced, not added to, and the
    // returned count equals its new size.
    std::vector<CString> storages{u"stale"};
    EXPECT_EQ(static_cast<int>(row.storages.size()), services.enumerateStorages(storages)) << row.type;
    EXPECT_EQ(row.storages, storages) << row.type;
  }

  FixedTypeServices services(kDeviceWm6);
  // The card is matched without regard to case or the kind of slash, and the answer has the card's
  // own spelling with a leading backslash.
  EXPECT_EQ(CString(u"\\Storage Card"), storageRootOfPath(services, u"/storage card/Data/x.job", false));
  EXPECT_EQ(CString(u"\\Storage Card"), storageRootOfPath(services, u"\\Storage Card", false));
  // "Storage Card2" begins with the card's name but is a different folder, so a match has to end
  // at a separator or at the end of the path. The root is the answer left over.
  EXPECT_EQ(CString(u"\\"), storageRootOfPath(services, u"\\Storage Card2\\x", false));
  EXPECT_EQ(CString(u"\\"), storageRootOfPath(services, u"/My Documents/x", true));
  // This type does not list the root as a storage, so a path outside the card gives an empty
  // string.
  FixedTypeServices noRoot(kDeviceRq13);
  EXPECT_EQ(CString(), storageRootOfPath(noRoot, u"/My Documents/x", false));

  // Asking whether the folder can be written to must leave no "testInstaller" behind in it.
  EXPECT_TRUE(isFolderWritable(services, u"/Storage Card"));
  EXPECT_FALSE(services.pathExists(u"/Storage Card/testInstaller", nullptr));
  os::denyAccess(u"\\Storage Card");
  EXPECT_FALSE(isTestInstaller(services, u"/Storage Card"));
}

TEST(CePlatformServices, FoldersOfTheDeviceTypes) {
  TempDevice device;
  // The four objects share one device root and differ only in the type they report, so differences
  // between the folders come from the type.
  FixedTypeServices wm6(kDeviceWm6), bq70(kDeviceBq70), rq13(kDeviceRq13), station(kDeviceTsTstolvex);
  CString path;
  EXPECT_EQ(CString(u"/HardDisk/Installer/_KestraSuperInstaller"), bq70.getInstallerFolder(path));
  EXPECT_EQ(CString(u"/SystemFS/Installer/_KestraSuperInstaller"), rq13.getInstallerFolder(path));
  // The result is both returned and stored in the parameter; the next line checks the stored copy.
  EXPECT_EQ(CString(u"\\Windows\\_KestraSuperInstaller"), wm6.getInstallerFolder(path));
  EXPECT_EQ(CString(u"\\Windows\\_KestraSuperInstaller"), path);

  EXPECT_EQ(CString(u"/FlashVol/Program"), station.getProgramFolder(path, u"/FlashVol"));
  EXPECT_EQ(CString(u"\\Program Files"), wm6.getDefaultProgramFolder(path));
  // The parent comes back as it was given, without a leading slash, and the parts are joined with
  // a forward slash.
  EXPECT_EQ(CString(u"Storage Card/Program Files"), wm6.getProgramFolder(path, u"Storage Card"));
  // Entry 38 is the program files folder. Just its name, "Programme", is taken over, without its
  // backslashes, and put below the given parent.
  device.writeProfile("[Folders]\n38=\\Programme\\\n");
  EXPECT_EQ(CString(u"/SD/Programme"), wm6.getProgramFolder(path, u"/SD"));
  // A folder name as short as "\P" is not used, and the standard name "Program Files" takes its
  // place.
  device.writeProfile("[Folders]\n38=\\P\n");
  EXPECT_EQ(CString(u"/SD/Program Files"), wm6.getProgramFolder(path, u"/SD"));

  EXPECT_TRUE(wm6.getSpecialFolder(os::CSIDL_STARTUP, path));
  EXPECT_EQ(CString(u"\\Windows\\StartUp\\"), path);
  // An unknown folder number makes the call fail.
  EXPECT_FALSE(wm6.getSpecialFolder(0x3F, path));
  EXPECT_TRUE(wm6.getTempPath(path));
  EXPECT_EQ(CString(u"\\Temp\\"), path);
  // The installer folder keeps its backslashes while the added parts use forward slashes, so code
  // that compares such paths has to expect both.
  EXPECT_EQ(CString(u"\\Windows\\_KestraSuperInstaller/merge projects/Prog"),
            buildProgramDataPath(wm6, true, u"Prog"));
}

// Counts the detections behind getDeviceType.
class CountingServices : public CePlatformServices {
 public:
  // The code is set even when the status reports a failure. A caller that then sees 0 therefore
  // got it from getDeviceType and not from here.
  int32_t detectDeviceType(int32_t& code, bool) override {
    ++detections;
    code = kDeviceRq14;
    return status;
  }
  int detections = 0;
  int32_t status = kDetectionOk;
};

TEST(CePlatformServices, DeviceTypeIsDetectedOnce) {
  TempDevice device;
  CountingServices services;
  int32_t code = 0;
  EXPECT_EQ(kDetectionOk, services.getDeviceType(code, false));
  EXPECT_EQ(kDeviceRq14, code);
  // The second call is answered from the remembered result, so the count stays at 1.
  services.getDeviceType(code, false);
  EXPECT_EQ(1, services.detections);
  // Passing true forces a new detection, which now fails. The failure is returned and the code
  // cleared to 0, although the detection had set kDeviceRq14 and the first one had succeeded.
  services.status = kDetectionAccessDenied;
  EXPECT_EQ(kDetectionAccessDenied, services.getDeviceType(code, true));
  EXPECT_EQ(0, code);
  EXPECT_EQ(2, services.detections);

  // The device's own detection answers with the process-wide detector.
  CePlatformServices real;
  // The two answers are compared with each other and not with a fixed type, so the test does not
  // depend on which type is detected.
  EXPECT_EQ(kDetectionOk, real.getDeviceType(code, false));
  EXPECT_EQ(detectDevicePlatform(), code);
}

TEST(CePlatformServices, ProcessesRunAndTimeOut) {
  TempDevice device;
  CePlatformServices services;
  // The script records its arguments in a file under the device root and ends with 5, a value that
  // cannot be confused with a plain success.
  writeScript(device, "Windows/tool.exe", "echo \"$@\" > \"$DEVICE_ROOT/args.txt\"\nexit 5\n");
  // With exec the sleep replaces the shell, so the process being waited for is the sleep itself
  // and not a parent of it.
  writeScript(device, "Windows/slow.exe", "exec sleep 30\n");
  uint32_t code = 0;
  ASSERT_TRUE(services.waitForProcessExit(u"\\Windows\\tool.exe", u"a b", 0, code));
  EXPECT_EQ(5u, code);
  EXPECT_EQ("a b\n", readHostFile(device.host("args.txt")));
  // Without an application ("none" or empty) the command line names it.
  for (const char16_t* none : {u"none", u""}) {
    // The first word is looked up as the program without a folder being given, and it is not
    // passed on as an argument: the script sees "c" alone.
    ASSERT_TRUE(services.runProcessAndWait(none, u"tool.exe c", 0, 10000, code));
    EXPECT_EQ(5u, code);
    EXPECT_EQ("c\n", readHostFile(device.host("args.txt")));
  }
  // Running out of time is not a failure of the call. It returns true with 259, the Windows code
  // for a process that is still active, so a caller must look at the code to tell the two apart.
  ASSERT_TRUE(services.runProcessAndWait(u"\\Windows\\slow.exe", u"", 0, 20, code));
  EXPECT_EQ(259u, code);
  // False means that the program could not be started at all.
  EXPECT_FALSE(services.runProcessAndWait(u"\\Windows\\missing.exe", u"", 0, 20, code));
}

TEST(CePlatformServices, RegistryThroughTheHelpers) {
  TempDevice device;
  CePlatformServices services;
  const RegistryKey root = os::HKEY_LOCAL_MACHINE;
  ASSERT_TRUE(services.writeRegistryString(root, u"Software/App", 0, u"Name", u"text", false));
  // The last argument marks the text as expandable. Reading it back below gives "%TEMP%" itself,
  // so the helper does not expand it.
  ASSERT_TRUE(services.writeRegistryString(root, u"Software\\App", 0, u"Path", u"%TEMP%", true));
  ASSERT_TRUE(services.writeRegistryDword(root, u"Software/App/Sub", 0, u"Count", 42));
  // The compiler adds one more null to the two written at the end, and sizeof counts it: 10
  // characters. The reader must stop at the empty string and return two texts, not a third empty
  // one.
  const char16_t list[] = u"one\0two\0\0";
  ASSERT_TRUE(services.writeRegistryValue(root, u"Software/App", 0, u"List", os::REG_MULTI_SZ, list, sizeof list));

  CString text;
  uint32_t value = 7, type = 0;
  // Key and value names are found without regard to case, and keys are found with either kind of
  // slash.
  EXPECT_TRUE(services.readRegistryString(root, u"software/app", 0, u"name", text));
  EXPECT_EQ(CString(u"text"), text);
  EXPECT_TRUE(services.readRegistryString(root, u"Software/App", 0, u"Path", text));
  EXPECT_EQ(CString(u"%TEMP%"), text);
  // The value exists but is a number, so reading it as text fails; nothing is converted.
  EXPECT_FALSE(services.readRegistryString(root, u"Software/App/Sub", 0, u"Count", text));
  EXPECT_TRUE(services.readRegistryDword(root, u"Software/App/Sub", 0, u"Count", value));
  EXPECT_EQ(42u, value);
  // A text read as a number fails too, and the result is set to 0 instead of keeping the 42 from
  // the read before. Callers cannot leave a default in the variable.
  EXPECT_FALSE(services.readRegistryDword(root, u"Software/App", 0, u"Name", value));
  EXPECT_EQ(0u, value);
  std::vector<CString> texts;
  EXPECT_TRUE(services.readRegistryMultiString(root, u"Software/App", 0, u"List", texts));
  EXPECT_EQ((std::vector<CString>{u"one", u"two"}), texts);
  EXPECT_FALSE(services.readRegistryMultiString(root, u"Software/App", 0, u"Name", texts));

  RegistryKey key = 0;
  ASSERT_TRUE(services.regOpenKey(root, u"Software/App", 0, 1, key));
  // A name of 300 characters shows that listing returns long names whole. It has to be deleted
  // through the same open key further down.
  const CString longName(u'v', 300);
  ASSERT_TRUE(services.regSetValue(key, longName, os::REG_DWORD, &value, sizeof value));
  CString name, className;
  std::vector<CString> names;
  // The loop ends at the first index without a value. Values come back in the order they were
  // written, with the name spelled as it was stored.
  for (uint32_t index = 0; services.regEnumValue(key, index, name, type); ++index) names.push_back(name);
  EXPECT_EQ((std::vector<CString>{u"Name", u"Path", u"List", longName}), names);
  EXPECT_TRUE(services.regEnumKey(key, 0, name, className));
  EXPECT_EQ(CString(u"Sub"), name);
  EXPECT_FALSE(services.regEnumKey(key, 1, name, className));
  EXPECT_TRUE(services.regDeleteValue(key, longName));
  EXPECT_TRUE(services.regCloseKey(key));

  // The flag starts as true, so the false below must have been written by the call. The key holds
  // both values and a subkey at this point.
  bool empty = true;
  EXPECT_TRUE(services.regKeyIsEmpty(root, u"Software/App", 0, empty));
  EXPECT_FALSE(empty);
  ASSERT_TRUE(services.regCreateKey(root, u"Software/Empty", 0, key));
  services.regCloseKey(key);
  EXPECT_TRUE(services.regKeyIsEmpty(root, u"Software/Empty", 0, empty));
  EXPECT_TRUE(empty);
  // A key that does not exist is an error, not an empty key.
  EXPECT_FALSE(services.regKeyIsEmpty(root, u"Software/None", 0, empty));

  // The key still holds values and the subkey "Sub", so this checks that the whole tree goes and
  // not just an empty key.
  EXPECT_TRUE(deleteRegistryTree(services, root, u"Software/App", 0));
  EXPECT_FALSE(services.regOpenKey(root, u"Software/App", 0, 0, key));
}

TEST(CePlatformServices, RebootIsRecordedNotPerformed) {
  TempDevice device;
  CePlatformServices services;
  // Both requests return normally and the process carries on, so code that calls reboot must not
  // count on stopping there.
  EXPECT_TRUE(services.reboot());
  EXPECT_TRUE(services.reboot());
  std::string log = readHostFile(os::powerLogPath());
  // Two lines for two calls: the log is added to, not overwritten.
  EXPECT_EQ(2, std::count(log.begin(), log.end(), '\n'));
  EXPECT_NE(std::string::npos, log.find("SetSystemPowerState state=0x00800000"));
}

TEST(CePlatformServices, LibraryExports) {
  TempDevice device;
  // The exports come from the profile section named after the library. The file itself holds just
  // two bytes, so nothing could be read from it.
  device.writeProfile("[Library Extra.dll]\nPresent=1\n");
  ASSERT_TRUE(writeDeviceFile(u"\\Windows\\Extra.dll", "MZ"));
  CePlatformServices services;
  EXPECT_TRUE(services.isApiFunPresent(u"Extra.dll", u"Present"));
  // The library is given with its full path here, and the name asked for is not in its section.
  EXPECT_FALSE(services.isApiFunPresent(u"\\Windows\\Extra.dll", u"Absent"));
  EXPECT_FALSE(services.isApiFunPresent(u"Missing.dll", u"Present"));
}

}  // namespace
}  // namespace zet::platform
