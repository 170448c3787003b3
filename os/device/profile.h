// The device profile: what the simulated device reports about itself, read
// from the root's ".device/device.ini". Absent entries take the values of a
// generic Windows Mobile 6 device. The file is read again when it changes.
//
//   [System]   Version=5.2.1235  PlatformType=PocketPC  OemInfo=...
//              UILanguage=1031  (the user's language id, decimal or 0x hex; also
//              read as Language, LCID or LocaleId)
//   [Screen]   Width=240  Height=320  Dpi=96
//   [Memory]   Load=  TotalPhysical=  AvailablePhysical=  TotalVirtual=  AvailableVirtual=  (bytes)
//   [Storage]  Cards=Storage Card;SD Card  (folders below the root)
//              FreeBytes=  TotalBytes=  (reported for every folder instead of the host's figures)
//   [Folders]  <CSIDL number>=<device path>, e.g. 36=\Windows
//   [Library XDAPI.dll]  <export>=<result> [<hex byte> ...]
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zet::os {

// What a simulated library export does when called: copies its bytes into
// the caller's buffer and returns its result.
struct LibraryExport {
  std::u16string name;
  uint32_t result = 0;
  std::vector<uint8_t> bytes;
};

struct DeviceProfile {
  uint32_t osMajor = 5;
  uint32_t osMinor = 2;
  uint32_t osBuild = 1235;
  std::u16string platformType = u"PocketPC";
  std::u16string oemInfo = u"Generic Windows Mobile 6 device";
  // The user's default locale id; US English on a generic device.
  uint32_t uiLanguage = 1033;
  int32_t screenWidth = 240;
  int32_t screenHeight = 320;
  // A side of the screen as the profile writes it when that is no number of
  // pixels ("-1", "99999999999999999999"), else empty: such a screen is
  // refused where one is shown, while the sides above keep their defaults
  // for what runs without one.
  std::u16string unreadScreenWidth;
  std::u16string unreadScreenHeight;
  int32_t dpi = 96;
  uint32_t memoryLoad = 50;
  uint32_t totalPhysical = 128u << 20;
  uint32_t availablePhysical = 64u << 20;
  uint32_t totalVirtual = 32u << 20;
  uint32_t availableVirtual = 24u << 20;
  std::vector<std::u16string> storageCards{u"Storage Card"};
  bool hasDiskFigures = false;
  uint64_t freeBytes = 0;
  uint64_t totalBytes = 0;
  std::map<int, std::u16string> specialFolders;
  // Keyed by the library's file name in lower case ("xdapi.dll").
  std::map<std::u16string, std::vector<LibraryExport>> libraries;
};

// The profile that the text of a "device.ini" gives.
DeviceProfile parseDeviceProfile(const std::string& text);

// The profile of the current device root.
std::shared_ptr<const DeviceProfile> deviceProfile();

// True when `name` is one of the profile's storage cards (ignoring case).
bool isStorageCardName(std::u16string_view name);

}  // namespace zet::os
