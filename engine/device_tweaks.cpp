/*
 * Edits machine-wide registry values of the target device in two independent ways. One pair of
 * functions switches a policy value from 0 to 1 and later writes 0 back; the second belongs only
 * after the first has returned true. The other entry point opens the shell's key, picks its
 * changes by device type and OS version, and closes the key again. A failed write is logged, and
 * the look settings that follow are still tried.
 */
#include "engine/device_tweaks.h"

#include <cstring>

#include "core/log.h"
#include "platform/device_detection.h"

namespace zet::engine {
namespace {

constexpr char16_t kPolicyKey[] = u"\\Security\\Policies\\Policies";
constexpr char16_t kPolicyValue[] = u"0000101A";

constexpr char16_t kGweKey[] = u"System\\GWE";
constexpr uint32_t kMinScrollBarSize = 20;
// The colours are a table of 32-bit entries indexed by system colour
// number; a table shorter than this is not the shell's and is left alone.
constexpr uint32_t kMinSysColorBytes = 116;
constexpr uint32_t kMaxSysColorBytes = 256;

struct ColourSetting {
  uint32_t index;
  uint32_t colour;  // 0x00BBGGRR
};

// Fails on a missing value, another type or a length other than four bytes, so the callers change
// only a value that is already there.
bool readDword(platform::PlatformServices& services, platform::RegistryKey key, const CString& name,
               uint32_t& value) {
  uint32_t type = 0;
  uint32_t size = sizeof value;
  return services.regQueryValue(key, name, type, &value, size) && type == os::REG_DWORD && size == sizeof value;
}

void writeDword(platform::PlatformServices& services, platform::RegistryKey key, const CString& name, uint32_t value) {
  if (!services.regSetValue(key, name, os::REG_DWORD, &value, sizeof value)) {
    core::logWide(u"Cannot write %s of the shell's look", name);
  }
}

// Scroll bars too thin for a finger on the high-resolution devices of
// version 6.1 and 6.5.
bool hasThinScrollBars(platform::PlatformServices& services) {
  uint32_t major = 0, minor = 0, build = 0;
  bool server = false;
  if (!services.getOsVersion(major, minor, build, server) || major != 5 || minor != 2) return false;
  CString versions;
  if (!services.readRegistryString(os::HKEY_LOCAL_MACHINE, u"System\\Versions", 0, u"Aku", versions)) return false;
  // The length check keeps index 1 inside the string: a text such as "21" passes on its second
  // character, while "2" alone gives false.
  return versions.GetLength() >= 2 && (versions[1] == u'1' || versions[1] == u'5');
}

void setColours(platform::PlatformServices& services, platform::RegistryKey key, int32_t deviceType) {
  uint8_t table[kMaxSysColorBytes] = {};
  uint32_t type = 0;
  uint32_t size = sizeof table;
  // After the call, size holds the stored length. The highest index patched below, 17, ends at
  // byte 72, well within the 116 demanded here.
  if (!services.regQueryValue(key, u"SysColor", type, table, size) || type != os::REG_BINARY ||
      size < kMinSysColorBytes || size > sizeof table) {
    return;
  }
  const ColourSetting settings[] = {
      {0, 0x808080},  {15, 0x808080}, {13, 0x0A92DF}, {14, 0xFFFFFF},
      {17, deviceType == platform::kDeviceRq13 ? 0x808080u : 0xC0C0C0u}, {8, 0x515151},
  };
  bool changed = false;
  for (const ColourSetting& setting : settings) {
    // The bytes go in low byte first, red before green and blue: 0x0A92DF becomes DF 92 0A 00,
    // placed at offset 52 for index 13.
    uint8_t bytes[4] = {static_cast<uint8_t>(setting.colour), static_cast<uint8_t>(setting.colour >> 8),
                        static_cast<uint8_t>(setting.colour >> 16), static_cast<uint8_t>(setting.colour >> 24)};
    uint8_t* entry = table + setting.index * 4;
    if (std::memcmp(entry, bytes, sizeof bytes) == 0) continue;
    std::memcpy(entry, bytes, sizeof bytes);
    changed = true;
  }
  // Writes back exactly as many bytes as were read, so the table keeps its length and the entries
  // not listed keep their colours.
  if (changed && !services.regSetValue(key, u"SysColor", os::REG_BINARY, table, size)) {
    core::logWide(u"Cannot write the shell's colours");
  }
}

}  // namespace

bool relaxSecurityPolicy(platform::PlatformServices& services) {
  uint32_t value = 0;
  // A value that cannot be read is treated like one that is not 0: nothing is written, and false
  // tells the caller there is nothing to restore.
  if (!services.readRegistryDword(os::HKEY_LOCAL_MACHINE, kPolicyKey, 0, kPolicyValue, value) || value != 0) {
    return false;
  }
  if (!services.writeRegistryDword(os::HKEY_LOCAL_MACHINE, kPolicyKey, 0, kPolicyValue, 1)) {
    core::logWide(u"Cannot relax the security policy");
    return false;
  }
  return true;
}

// Writes 0 without looking at the present value, so a call without a successful
// relaxSecurityPolicy before it would overwrite the device's own setting.
void restoreSecurityPolicy(platform::PlatformServices& services) {
  if (!services.writeRegistryDword(os::HKEY_LOCAL_MACHINE, kPolicyKey, 0, kPolicyValue, 0)) {
    core::logWide(u"Cannot restore the security policy");
  }
}

void applyDeviceLookValues(platform::PlatformServices& services) {
  int32_t deviceType = 0;
  services.getDeviceType(deviceType, false);
  // The onboard controllers of total stations draw their own shell.
  if (platform::isTotalStationController(deviceType)) return;
  platform::RegistryKey key = 0;
  if (!services.regOpenKey(os::HKEY_LOCAL_MACHINE, kGweKey, 0, 1, key)) return;
  uint32_t value = 0;
  if (deviceType == platform::kDeviceRq13) {
    if (readDword(services, key, u"Animate", value) && value != 0) writeDword(services, key, u"Animate", 0);
  } else if (hasThinScrollBars(services)) {
    for (const char16_t* name : {u"cyHScr", u"cxVScr"}) {
      // A size of 13 is raised to 20, while 20 or 24 stays as it is.
      if (readDword(services, key, name, value) && value < kMinScrollBarSize) writeDword(services, key, name, kMinScrollBarSize);
    }
  }
  setColours(services, key, deviceType);
  services.regCloseKey(key);
}

}  // namespace zet::engine
