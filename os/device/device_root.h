// The device root: the host folder that stands for the device's file
// system. Device paths ("\Windows\x.dll", "/Storage Card/a") name entries
// below it; lookup ignores case and new entries keep the case they are given,
// as on the device. No device path leads out of the root: ".." above it,
// the root's own host path and symbolic links pointing outside are refused
// with ERROR_ACCESS_DENIED.
//
// The root is the folder named by the environment variable DEVICE_ROOT, or
// the folder "device" beside the executable; it is created when missing.
// Its hidden folder ".device" holds the simulator's own files (registry,
// profile) and cannot be reached through device paths.
//
// An executable outside the root sees its own folder at the device folder
// "\.module": device paths below it map to the executable's host folder
// under the same rules, so that files beside the executable ("setup.tires")
// and the executable itself are reached through the device calls.
#pragma once

#include <cstdint>
#include <string>

#include "os/cstring.h"

namespace zet::os {

// Name of the device folder that shows the executable's host folder.
constexpr char16_t kModuleMount[] = u".module";

// Absolute host path of the device root (no trailing '/').
std::string deviceRootFolder();
// Makes another host folder the device root (created when missing); the
// registry and profile caches follow it. Tests use it for a fresh device.
void setDeviceRoot(const std::string& hostFolder);
// A number that changes whenever the root changes, for the caches built on it.
uint64_t deviceRootGeneration();
// Host folder of the running executable (what "\.module" shows).
std::string moduleHostFolder();
// While one lives on a thread, the device paths resolved on that thread do
// not reach "\.module" (refused as the simulator's own folder is): for the
// requests of a script, which sees the device and not the host folder the
// installer runs from.
class ModuleFolderHidden {
 public:
  ModuleFolderHidden();
  ~ModuleFolderHidden();
  ModuleFolderHidden(const ModuleFolderHidden&) = delete;
  ModuleFolderHidden& operator=(const ModuleFolderHidden&) = delete;
};
// Lifts a ModuleFolderHidden of the thread while it lives (the installer's
// own work in the middle of a script's request).
class ModuleFolderShown {
 public:
  ModuleFolderShown();
  ~ModuleFolderShown();
  ModuleFolderShown(const ModuleFolderShown&) = delete;
  ModuleFolderShown& operator=(const ModuleFolderShown&) = delete;

 private:
  int hidden_;
};
// Host path of the root's ".device" folder, created when missing.
std::string deviceStateFolder();

// The host path a device path stands for, for code that works on host paths
// (Boost.Filesystem); folders missing on the way keep the case given, so
// that they can be created. Empty, with the last error set, when the path
// is refused.
std::string hostPathOf(const char16_t* devicePath);
// The device path of a host path inside the root or the executable's folder
// (backslashes, leading "\"); empty for any other host path.
CString devicePathOfHost(const std::string& hostPath);

}  // namespace zet::os
