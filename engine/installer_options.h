// What the command line asks of a run. The application parses it once at
// start-up; the installer object keeps a copy for the whole run and writes a
// part of it back when it starts itself again.
#pragma once

#include <cstdint>
#include <set>

#include "model/platform_id.h"
#include "os/cstring.h"
#include "os/device/device_types.h"

namespace zet::engine {

// updateMode
constexpr int32_t kUpdateModeNone = 0;
constexpr int32_t kUpdateModeNewVersion = 1;
constexpr int32_t kUpdateModeFeatures = 2;

// tetheredChoice
constexpr int32_t kTetheredUndecided = 0;
constexpr int32_t kChoiceUntethered = 1;
constexpr int32_t kChoiceTethered = 2;

// configMode
constexpr int32_t kConfigNone = 0;
constexpr int32_t kConfigUse = 1;
constexpr int32_t kConfigMake = 2;

// Fields in the order the record has always had; flags are 0 or 1.
struct InstallerOptions {
  bool useFullInstaller = false;
  bool takeTimes = false;
  bool liveUpdate = true;
  bool useHalWin = false;
  bool checkForUpdates = false;
  int32_t updateMode = kUpdateModeNone;
  bool uninstallMode = false;
  bool noWelcome = false;
  bool silent = false;
  int32_t tetheredChoice = kTetheredUndecided;
  bool updateSilently = false;
  bool adminStubMode = false;
  bool rebootAsAdmin = false;
  bool forMobile = false;
  bool dontCheckUniqueInstance = false;
  bool emptyInstaller = false;
  bool showMessageForDebug = false;
  bool checkInstallerAlsoDaily = false;
  bool dontRemoveOrigInstaller = false;
  bool finalizeRegistrations = false;
  bool validateRegistrations = false;
  bool purgeSharedData = false;
  bool queryVersionInfo = false;
  int32_t rebootPlatform = model::kPlatformUnknown;
  int32_t configMode = kConfigNone;
  CString configFile;
  CString liveUpdateUrl;
  CString updateReportFolder;
  CString shutdownEventName;
  CString minUninstallVersionQuery;
  CString emptyInstallerPath;
  CString adminLogName;
  // The empty installer's process; 0 for none (device handles are never 0).
  os::Handle emptyInstallerProcess = 0;
  CString uninstallFeature;
  bool createBackup = false;
  CString backupArgument1;
  CString backupArgument2;
  uint32_t adminStubNumber = 0;
  // Lower case, each name once.
  std::set<CString> skippedRedistributables;
  bool skipAllRedist = false;
  bool downloadBeforeInstalling = false;
  bool skipFirewallRules = false;
};

bool operator==(const InstallerOptions& a, const InstallerOptions& b);
inline bool operator!=(const InstallerOptions& a, const InstallerOptions& b) { return !(a == b); }

}  // namespace zet::engine
