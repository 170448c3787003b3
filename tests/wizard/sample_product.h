// The sample product of the repository (samples/fieldapp) as tests use it:
// its installer made by the same script as the demo, and what a device
// holds after the installer ran.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_device.h"

namespace zet::test {

// The files the sample puts below its installation folder, with the two
// an installation leaves there for later runs.
extern const std::set<std::string> kSampleProgramFiles;
// The installation folder on a default device, below the device root.
extern const char kSampleFolder[];

// Makes the sample installer at the host path; with `leaveOut`, its
// package lacks that feature's entry. `options` go to the script as they
// are ("--data FILE", "--add NAME=FILE"). False when the script failed.
bool makeSampleInstaller(const std::string& path, const std::string& leaveOut = std::string(),
                         const std::vector<std::string>& options = {});

// Makes the sample installer with its definition edited: each edit
// replaces a text of the definition, once, by another. With a check
// script, the Program feature requires "Scripted", checked by that Lua
// script (written here as UTF-8, packed as UTF-16 as the device's scripts
// are). False when it could not be made.
bool makeEditedSample(const std::string& path, const std::vector<std::pair<std::string, std::string>>& edits,
                      const std::string& checkScript = std::string());

// The definition's edit that binds a Lua script (on one line, without
// double quotes or angle brackets) as the custom action "Hook" to the hook.
std::pair<std::string, std::string> customActionEdit(const std::string& hook, const std::string& script);
// The same for several script actions, each named and bound to its hook.
struct HookAction {
  std::string name;
  std::string hook;
  std::string script;
};
std::pair<std::string, std::string> customActionsEdit(const std::vector<HookAction>& actions);

// The device program "/signals/hold": it makes the file "running" beside
// it, then waits (a minute at most) until the file "go" lies there. The
// custom action's script that runs it holds the run meanwhile.
void makeHoldingProgram(const TempDevice& device);
std::string holdingScript();

// Waits up to a minute for the host file; whether it is there.
bool waitForFile(const std::string& path);

// Damages the file: one byte of the first place that holds the text is
// changed. False when the file does not hold it.
bool damageFileAt(const std::string& path, const std::string& text);

// The folders every device comes with (its start menu), which the device
// root of a test does not hold until made.
void makeStandardFolders(const TempDevice& device);

// Every file below the device root by its path relative to the root, with
// the device's own bookkeeping (".device", the temporary folder) left out.
std::set<std::string> deviceFiles(const TempDevice& device);

// A value of the device's HKEY_LOCAL_MACHINE as text (a DWORD in
// decimal); "(none)" when the key or the value is missing.
std::string machineValue(const std::u16string& key, const std::u16string& name);

// The host path of the sample's installed log, empty when there is none.
std::string findInstalledLog(const TempDevice& device);

// Whether xmllint reads the file as well-formed XML.
bool passesXmllint(const std::string& path);

}  // namespace zet::test
