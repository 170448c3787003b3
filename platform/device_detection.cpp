/*
 * Works out two separate codes for the device from its registry, marker files, OS version and
 * screen. Both member detectors run down a fixed list and return at the first match, so the order
 * of the tests is part of the result. Their yes/no answers go through probe(), which keeps them by
 * name in one map shared by both detectors. The free functions at the end put one static detector
 * behind a mutex, because asking a question can change that map.
 */
#include "platform/device_detection.h"

#include <mutex>
#include <vector>

#include "core/fs/file_operations.h"
#include "core/fs/registry_string.h"
#include "os/cstring.h"
#include "os/device/files.h"
#include "os/device/library.h"
#include "os/device/registry.h"
#include "os/device/system.h"
#include "os/wide_text.h"

namespace zet::platform {
namespace {

// Capacities (characters) of the platform detector's registry reads: a
// longer value does not fit and fails its probe, as on the device.
constexpr uint32_t kPlatformNameCapacity = 64;
constexpr uint32_t kShortValueCapacity = 20;
constexpr uint32_t kLongValueCapacity = 256;
// The next two are in bytes, unlike the capacities above; systemTextIs halves them, so 512 bytes
// hold 256 characters.
constexpr uint32_t kOemInfoBytes = 512;
constexpr uint32_t kPlatformTypeBytes = 256;

constexpr char16_t kPlatformKey[] = u"Platform";
constexpr char16_t kIdentKey[] = u"Ident";
constexpr char16_t kActiveSyncKey[] = u"Software\\Microsoft\\ActiveSync";
constexpr char16_t kBluetoothKey[] = u"Software\\ZET\\Bluetooth\\Driver";
constexpr char16_t kXdapiLibrary[] = u"\\Windows\\XDAPI.dll";
constexpr char16_t kDunqLibrary[] = u"\\Windows\\Dunq_Resources.dll";
constexpr char16_t kJ4Library[] = u"\\Windows\\J4_Resources.dll";
constexpr char16_t kRq12Library[] = u"\\Windows\\RQ12Lib.dll";
constexpr char16_t kPq14Library[] = u"\\Windows\\pq14_auxMenuExt.dll";
constexpr char16_t kPq15Library[] = u"\\Windows\\pq15_auxMenuExt.dll";
constexpr char16_t kThvrqLibrary[] = u"\\Windows\\THVRQ.dll";
constexpr char16_t kHvrqLibrary[] = u"\\Windows\\HVRQLib.dll";

// A value of HKEY_LOCAL_MACHINE read into a buffer of `capacity` characters.
bool readDeviceRegistryText(const char16_t* keyPath, const char16_t* valueName, uint32_t capacity, CString& text) {
  text.Empty();
  os::HKEY key = 0;
  if (os::regOpenKeyEx(os::HKEY_LOCAL_MACHINE, keyPath, os::KEY_READ, &key) != os::ERROR_SUCCESS) return false;
  // Registry text may come back without a terminating zero. The extra element is not offered to
  // the query (for capacity 20: 21 elements, 40 bytes), so it stays zero and ends the string.
  std::vector<char16_t> buffer(capacity + 1, 0);
  uint32_t type = 0, size = capacity * sizeof(char16_t);
  bool read = os::regQueryValueEx(key, valueName, &type, buffer.data(), &size) == os::ERROR_SUCCESS;
  os::regCloseKey(key);
  if (read) text = buffer.data();
  return read;
}

bool deviceRegistryTextIs(const char16_t* keyPath, const char16_t* valueName, uint32_t capacity,
                          const char16_t* expected) {
  CString text;
  return readDeviceRegistryText(keyPath, valueName, capacity, text) && text == expected;
}

// The "Ident" name as the model detector reads it (the core library's
// registry read, no capacity limit).
CString identName() {
  CString name;
  core::readRegistryString(os::HKEY_LOCAL_MACHINE, kIdentKey, u"OrigName", name);
  return name;
}

bool beginsWith(const CString& text, const char16_t* prefix) { return text.Find(prefix) == 0; }

bool keyOpens(const char16_t* keyPath) {
  os::HKEY key = 0;
  if (os::regOpenKeyEx(os::HKEY_LOCAL_MACHINE, keyPath, os::KEY_READ, &key) != os::ERROR_SUCCESS) return false;
  os::regCloseKey(key);
  return true;
}

bool libraryExists(const char16_t* path) {
  uint32_t attributes = os::getFileAttributes(path);
  return attributes != os::INVALID_FILE_ATTRIBUTES && !(attributes & os::FILE_ATTRIBUTE_DIRECTORY);
}

bool folderExists(const char16_t* path) {
  uint32_t attributes = os::getFileAttributes(path);
  return attributes != os::INVALID_FILE_ATTRIBUTES && (attributes & os::FILE_ATTRIBUTE_DIRECTORY);
}

// A failed system call counts as "not this text". The buffer has one character more than the call
// is told of, so the comparison meets a zero even when the text fills it.
bool systemTextIs(uint32_t action, uint32_t bytes, const char16_t* expected, bool ignoreCase) {
  std::vector<char16_t> buffer(bytes / sizeof(char16_t) + 1, 0);
  if (!os::systemParametersInfo(action, bytes, buffer.data(), 0)) return false;
  return ignoreCase ? os::textCompareNoCase(buffer.data(), expected) == 0
                    : os::textCompare(buffer.data(), expected) == 0;
}

// The receiver's register tells the RTK variant: the top three bits of its
// third byte read 010.
bool xdapiRegisterTest() {
  os::Handle library = os::loadLibrary(kXdapiLibrary);
  if (library == os::INVALID_HANDLE_VALUE) return false;
  os::FARPROC readRegister = os::getProcAddress(library, u"XDGetI2CRegister");
  // The third byte starts at 0, so a call that writes nothing there gives the answer no.
  uint8_t buffer[3] = {0x20, 0, 0};
  if (readRegister) readRegister(buffer, sizeof buffer);
  os::freeLibrary(library);
  // 0xE0 keeps the top three bits: 0x5F gives 0x40 and matches, 0x60 stays 0x60 and does not.
  return readRegister && (buffer[2] & 0xE0) == 0x40;
}

}  // namespace

// The name alone is the key: a later call with the same name gets the stored answer even if it
// passes another test. Both detectors ask "bluetoothKey" and "xdapiRegister", so these must mean
// the same test in both.
template <class Test>
bool DeviceDetector::probe(const char* name, Test test) {
  auto found = probes_.find(name);
  if (found != probes_.end()) return found->second;
  bool answer = test();
  probes_.emplace(name, answer);
  return answer;
}

// Version 5.2 becomes 502 and 7.0 becomes 700. Both fields are filled together, so a set
// osVersion_ means osMajor_ is set too.
int DeviceDetector::osVersion() {
  if (!osVersion_) {
    os::OsVersionInfo info;
    os::getVersionEx(&info);
    osMajor_ = static_cast<int>(info.majorVersion);
    osVersion_ = static_cast<int>(info.majorVersion * 100 + info.minorVersion);
  }
  return *osVersion_;
}

int DeviceDetector::osMajor() {
  // Called for its side effect: it fills osMajor_, which could otherwise still be empty when read.
  osVersion();
  return *osMajor_;
}

// Moving a test can change the answer for a device with several markers. The kJ4Library file, for
// example, is asked for twice: with two registry values it means kDeviceRq16, alone near the end
// it means kDeviceWm6.
int32_t DeviceDetector::detectDevicePlatform() {
  auto pq17 = [] { return deviceRegistryTextIs(kPlatformKey, u"Name", kPlatformNameCapacity, u"PQ17 Platform"); };
  if (probe("platform.pq17", pq17)) {
    return probe("bluetoothKey", [] { return keyOpens(kBluetoothKey); }) ? kDeviceRq11 : kDeviceRq17;
  }
  if (osMajor() == 6 && probe("telqLibrary", [] { return libraryExists(u"\\Windows\\TelqCE.dll"); })) {
    return kDeviceRq13;
  }
  if (probe("rq12Library", [] { return libraryExists(kRq12Library); })) return kDeviceRq12;
  if (probe("pq14Library", [] { return libraryExists(kPq14Library); })) return kDeviceRq14;
  if (probe("pq15Library", [] { return libraryExists(kPq15Library); })) return kDeviceRq15;
  auto rq16 = [] {
    return libraryExists(kJ4Library) &&
           deviceRegistryTextIs(u"Drivers\\BuiltIn\\MKXDRV", u"01", kShortValueCapacity, u"RQ16.cab") &&
           deviceRegistryTextIs(kActiveSyncKey, u"DeviceManufacturer", kLongValueCapacity, u"Kestra");
  };
  if (probe("rq16Markers", rq16)) return kDeviceRq16;
  // The 20-character limit applies here: a longer OrigName fails this probe even if it begins with
  // WDK30, while the model detector's unlimited read would accept it.
  auto wdk30 = [] {
    CString name;
    return readDeviceRegistryText(kIdentKey, u"OrigName", kShortValueCapacity, name) && name.Left(5) == u"WDK30";
  };
  if (probe("platform.wdk30Ident", wdk30)) return kDeviceWdk30;
  if (probe("hvrqLibrary", [] { return libraryExists(kThvrqLibrary) || libraryExists(kHvrqLibrary); })) {
    return kDeviceLqv1;
  }
  if (probe("dunqLibrary", [] { return libraryExists(kDunqLibrary); })) {
    // In this detector the receiver's register is consulted after the library is found; it splits
    // one family in two.
    return probe("xdapiRegister", xdapiRegisterTest) ? kDeviceBrenqRtk : kDeviceBrenq;
  }
  auto feldar = [] {
    uint32_t drive = os::getFileAttributes(u"\\C_Drive");
    bool driveFile = drive != os::INVALID_FILE_ATTRIBUTES && !(drive & os::FILE_ATTRIBUTE_DIRECTORY);
    return libraryExists(u"\\Windows\\morqiapi.dll") || driveFile;
  };
  if (probe("feldarMarkers", feldar)) return kDeviceFeldarQx;

  bool flashVol = probe("flashVolFolder", [] { return folderExists(u"\\FlashVol"); });
  int version = osVersion();
  // Covers major version 7 with a minor below 100. With the folder present, a version of 800 or
  // more matches neither this branch nor the older one and goes on to the later probes.
  bool version7 = version >= 700 && version <= 799;
  if (version7 && flashVol) {
    bool wide = probe("screen800", [] { return os::getSystemMetrics(os::SM_CXSCREEN) == 800; });
    return wide ? kDeviceTsTstolvex : kDeviceTsKq40i;
  }
  if (version < 700 && flashVol) return kDeviceTotalStationOld;

  auto qw = [] {
    char16_t windows[os::MAX_PATH + 1] = {};
    if (!os::shGetSpecialFolderPath(os::CSIDL_WINDOWS, windows, false)) return false;
    return folderExists((CString(windows) + u"\\QW").c_str());
  };
  // With the folder found but a major version other than 6 or 7, the search goes on below.
  if (probe("qwFolder", qw)) {
    if (osMajor() == 6) return kDeviceNnruQwb;
    if (osMajor() == 7) return kDeviceNnruQwc;
  }
  auto bq70 = [] { return systemTextIs(os::SPI_GETOEMINFO, kOemInfoBytes, u"Kestra BQ70", true); };
  if (probe("bq70OemInfo", bq70)) return kDeviceBq70;
  auto geoQn = [] {
    return deviceRegistryTextIs(kPlatformKey, u"Name", kLongValueCapacity, u"GeoQN") ||
           deviceRegistryTextIs(kActiveSyncKey, u"DeviceManufacturer", kLongValueCapacity, u"GeoQN");
  };
  if (probe("platform.geoQn", geoQn)) return kDeviceV22;
  if (probe("j4Library", [] { return libraryExists(kJ4Library); })) return kDeviceWm6;
  auto pocketPc = [] { return systemTextIs(os::SPI_GETPLATFORMTYPE, kPlatformTypeBytes, u"PocketPC", false); };
  // 502 is version 5.2; a PocketPC with an older system ends as kDeviceInvalid.
  if (probe("pocketPc", pocketPc) && version >= 502) return kDeviceWm6;
  return kDeviceInvalid;
}

// The order differs from detectDevicePlatform: the receiver's register is tested second, without
// asking for kDunqLibrary first. The codes are not DeviceTypeCode values, and 0 is a real answer,
// so callers must test for kModelUnknown, not for zero.
int32_t DeviceDetector::detectDeviceModel() {
  // This detector tests files with the core library's existence check.
  auto exists = [](const char16_t* path) { return core::pathExists(path); };
  auto jtIdent = [] {
    CString name = identName();
    return beginsWith(name, u"JT32") || beginsWith(name, u"JT41");
  };
  if (probe("model.jtIdent", jtIdent)) return 10;
  if (probe("xdapiRegister", xdapiRegisterTest)) return 9;
  if (probe("model.dunqLibrary", [&] { return exists(kDunqLibrary); })) return 8;
  auto rq16OrWdk30 = [] {
    CString name = identName();
    return beginsWith(name, u"RQ-16") || beginsWith(name, u"WDK30");
  };
  if (probe("model.rq16Ident", rq16OrWdk30)) return 2;
  if (probe("model.kivroIdent", [] { return beginsWith(identName(), u"Kivro2"); })) return 3;
  if (probe("model.hvrqLibrary", [&] { return exists(kThvrqLibrary) || exists(kHvrqLibrary); })) return 7;
  if (probe("model.rq12Library", [&] { return exists(kRq12Library); })) return 0;
  auto pq17 = [] {
    CString name;
    return core::readRegistryString(os::HKEY_LOCAL_MACHINE, kPlatformKey, u"Name", name) && name == u"PQ17 Platform";
  };
  if (probe("model.pq17", pq17)) {
    return probe("bluetoothKey", [] { return keyOpens(kBluetoothKey); }) ? 1 : 4;
  }
  if (probe("model.pq14Library", [&] { return exists(kPq14Library); })) return 5;
  if (probe("model.pq15Library", [&] { return exists(kPq15Library); })) return 6;
  auto screen1024 = [] {
    return os::getSystemMetrics(os::SM_CXSCREEN) == 1024 && os::getSystemMetrics(os::SM_CYSCREEN) == 600;
  };
  if (probe("model.screen1024", screen1024)) return 11;
  auto geoQn = [] {
    CString text;
    if (core::readRegistryString(os::HKEY_LOCAL_MACHINE, kPlatformKey, u"Name", text) && text == u"GeoQN") {
      return true;
    }
    return core::readRegistryString(os::HKEY_LOCAL_MACHINE, kActiveSyncKey, u"DeviceManufacturer", text) &&
           text == u"GeoQN";
  };
  if (probe("model.geoQn", geoQn)) return 15;
  return kModelUnknown;
}

namespace {

// One detector for the process; the engine's worker and the user-interface
// thread may both ask first.
std::mutex processDetectorLock;

// Built on the first call. The caller must hold processDetectorLock, since the detector guards
// nothing itself.
DeviceDetector& processDetector() {
  static DeviceDetector detector;
  return detector;
}

}  // namespace

int32_t detectDevicePlatform() {
  // Held for the whole detection, so a second thread waits and then finds the stored answers. The
  // mutex is not recursive: a probe must not call these free functions.
  std::lock_guard<std::mutex> lock(processDetectorLock);
  return processDetector().detectDevicePlatform();
}

int32_t detectDeviceModel() {
  std::lock_guard<std::mutex> lock(processDetectorLock);
  return processDetector().detectDeviceModel();
}

// Gives the model code, not a DeviceTypeCode value. The language runs the initialiser once even
// with several threads, so later calls do not take the detector's lock.
int32_t getDeviceTypeCached() {
  static const int32_t model = detectDeviceModel();
  return model;
}

}  // namespace zet::platform
