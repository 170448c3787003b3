// Target platforms: their ids and texts, the platform masks that say where
// a feature, file, installer or page applies, the mapping from the detected
// device, and the two enumerations that describe an installer build.
#pragma once

#include <cstdint>

#include "os/cstring.h"

namespace zet::model {

enum PlatformId : int32_t {
  kPlatformWm6 = 0,
  kPlatformQr4Tz4 = 1,
  kPlatformKq40i = 2,
  kPlatform7QWinCE = 3,
  kPlatformWin32 = 4,
  kPlatformWin64 = 5,
  kPlatformQWB = 6,
  kPlatformBQ70 = 7,
  kPlatformQWC = 8,
  kPlatformAll = 1000,
  kPlatformWindows = 1100,      // group of 4 and 5, no bits of its own
  kPlatformControllers = 1200,  // group of the device platforms, no bits of its own
  kPlatformUnknown = 1201,
};

// Ids 0..kConcretePlatformCount-1 have a bit of their own.
constexpr int32_t kConcretePlatformCount = 9;
// Every platform: all bits set.
constexpr int32_t kAllPlatformsMask = -1;

int32_t platformMask(int32_t id);
// The first id 0..8 whose mask equals (exact) or meets the mask; id is
// kPlatformUnknown and the result false when there is none. With exact, -1
// fails at once.
bool platformFromMask(int32_t mask, bool exact, int32_t& id);
bool platformInMask(int32_t mask, int32_t id);
bool isWindowsPlatform(int32_t id);
// At least two platforms; unless countDesktopApart, Win32 and Win64
// together count as one.
bool isMultiPlatformMask(int32_t mask, bool countDesktopApart);
// Ignoring case; kPlatformUnknown for any text not in the table.
int32_t parsePlatform(const CString& text);
// With concreteOnly, only ids 0..8 have a text.
CString platformName(int32_t id, bool concreteOnly);
// "All", or platform texts joined by ","; pieces are not trimmed.
int32_t parsePlatformMask(const CString& text);
CString platformMaskText(int32_t mask);

// From the device-type code that device detection reports.
int32_t platformFromDeviceModel(int32_t deviceType);
bool isDesktopWindowsModel(int32_t deviceType);
// Turns the process-wide model alias switch on for the rest of the run:
// device type 20 then counts as Kq40i.
void setTreatBq70AsKq40i();
// Turns the switch off again, for tests that run after one that set it.
void resetTreatBq70AsKq40i();

// The platform an installer build runs on.
enum InstallerPlatform : int32_t {
  kInstallerPlatformPC = 0,
  kInstallerPlatformController = 1,
  kInstallerPlatformNone = 2,
  kInstallerPlatformAll = 3,
};
int32_t parseInstallerPlatform(const CString& text);
CString installerPlatformName(int32_t value);

enum InstallerKind : int32_t { kInstallerFull = 0, kInstallerWeb = 1, kInstallerBoth = 2 };
int32_t parseInstallerKind(const CString& text);
CString installerKindName(int32_t value);

}  // namespace zet::model
