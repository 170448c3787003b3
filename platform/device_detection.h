// Which device the installer runs on. Two detectors, each a fixed order of
// small probes (a registry value, a marker library or folder, the OS
// version, the screen size) where the first probe that matches decides:
// - detectDevicePlatform: the device-type code that PlatformServices::
//   getDeviceType reports, which decides folders, storages and shortcuts;
// - detectDeviceModel: the model code the user interface uses.
// Each probe is evaluated at most once per detector; the process-wide
// functions use one detector for the life of the process.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace zet::platform {

// Device-type codes (the script constants in brackets).
enum DeviceTypeCode : int32_t {
  kDeviceNone = 0,            // NONE
  kDeviceInvalid = 1,         // INVALID_DEVICE
  kDeviceValid = 2,           // VALID_DEVICE
  kDeviceRq11 = 3,            // RQ_11
  kDeviceRq17 = 4,            // RQ_17
  kDeviceRq13 = 5,            // RQ_13
  kDeviceRq12 = 6,            // RQ_12
  kDeviceRq14 = 7,            // RQ_14
  kDeviceRq15 = 8,            // RQ_15
  kDeviceLqv1 = 9,            // LQV1
  kDeviceBrenq = 10,          // BRENQ
  kDeviceBrenqRtk = 11,       // BRENQ_RTK
  kDeviceRq16 = 12,           // RQ_16
  kDeviceWdk30 = 13,          // WDK_30
  kDeviceFeldarQx = 14,       // FELDAR_QX
  kDeviceTotalStationOld = 15,  // onboard controller of a total station, older OS
  kDeviceTsKq40i = 16,        // TS_KQ40I
  kDeviceTsTstolvex = 17,     // TS_TSTOLVEX
  kDeviceWm6 = 18,            // generic Windows Mobile 6 device
  kDeviceNnruQwb = 19,        // NNRU_QWB
  kDeviceBq70 = 20,           // BQ70
  kDeviceWin32 = 21,          // WIN32
  kDeviceWin64 = 22,          // WIN64
  kDeviceRq18 = 23,           // RQ18
  kDeviceNnruQwc = 24,        // NNRU_QWC
  kDeviceEmulated = 25,       // EMULATED
  kDeviceV22 = 26,            // V22
};

// The onboard controllers of total stations (15, 16, 17): their own storage
// and program folder, and launcher entries instead of links.
inline bool isTotalStationController(int32_t type) {
  return type == kDeviceTotalStationOld || type == kDeviceTsKq40i || type == kDeviceTsTstolvex;
}

// detectDeviceModel's answer when no probe matches.
constexpr int32_t kModelUnknown = -1;

class DeviceDetector {
 public:
  // The device-type code; 1 when no probe matches.
  int32_t detectDevicePlatform();
  // The model code; -1 when no probe matches.
  int32_t detectDeviceModel();

 private:
  // The answer of the named probe: `test` runs on the first call only.
  template <class Test>
  bool probe(const char* name, Test test);
  // OS version as major x 100 + minor, and the major version alone.
  int osVersion();
  int osMajor();

  std::map<std::string, bool> probes_;
  std::optional<int> osVersion_, osMajor_;
};

// The process-wide detector's answers.
int32_t detectDevicePlatform();
int32_t detectDeviceModel();
// detectDeviceModel once per process, its answer afterwards.
int32_t getDeviceTypeCached();

}  // namespace zet::platform
