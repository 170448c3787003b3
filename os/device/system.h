// What the device tells about itself, from the device profile (profile.h).
#pragma once

#include <cstdint>

#include "os/device/device_types.h"
#include "os/device/metrics_provider.h"

namespace zet::os {

constexpr uint32_t VER_PLATFORM_WIN32_CE = 3;

struct OsVersionInfo {
  uint32_t majorVersion = 0;
  uint32_t minorVersion = 0;
  uint32_t buildNumber = 0;
  uint32_t platformId = 0;
  char16_t servicePack[128] = {};
};

struct MemoryStatus {
  uint32_t length = sizeof(MemoryStatus);
  uint32_t memoryLoad = 0;
  uint32_t totalPhysical = 0;
  uint32_t availablePhysical = 0;
  uint32_t totalPageFile = 0;
  uint32_t availablePageFile = 0;
  uint32_t totalVirtual = 0;
  uint32_t availableVirtual = 0;
};

// Actions of systemParametersInfo.
constexpr uint32_t SPI_GETPLATFORMTYPE = 257;
constexpr uint32_t SPI_GETOEMINFO = 260;

// Indexes of getSystemMetrics.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;

// Special folders (CSIDL numbers) the device knows.
constexpr int CSIDL_PROGRAMS = 0x02;
constexpr int CSIDL_PERSONAL = 0x05;
constexpr int CSIDL_STARTUP = 0x07;
constexpr int CSIDL_STARTMENU = 0x0B;
constexpr int CSIDL_APPDATA = 0x1A;
constexpr int CSIDL_WINDOWS = 0x24;
constexpr int CSIDL_PROGRAM_FILES = 0x26;

// The OS version and build of the profile; the platform is always CE.
bool getVersionEx(OsVersionInfo* info);
// The profile's memory figures.
void globalMemoryStatus(MemoryStatus* status);
// Platform type or OEM text into a buffer of `bufferBytes` bytes;
// ERROR_INSUFFICIENT_BUFFER when it does not fit with its terminator.
bool systemParametersInfo(uint32_t action, uint32_t bufferBytes, void* buffer, uint32_t winIni);
// The screen's width or height in pixels; 0 for other indexes. When the
// window system is linked it answers instead (all metrics, the screen as it
// is now, rotations included).
int getSystemMetrics(int index);
// The screen's dots per inch.
int getScreenDpi();
// The user's default locale id, from the profile's UI language; the host's
// locale never counts.
uint32_t getUserDefaultLCID();
// The device path of a special folder into a buffer of MAX_PATH characters,
// optionally creating it; false for a folder the profile does not know.
bool shGetSpecialFolderPath(int folder, char16_t* path, bool create);

}  // namespace zet::os
