// Runs the sample installer (or a variant of its definition) on a
// headless screen with a script of input steps, on a device that stays
// for a second run, and reads back the window trees the script's shots
// wrote.
#pragma once

#include <string>
#include <vector>

#include "tests/support/temp_device.h"

namespace zet::test {

struct ScriptedRun {
  int status = -1;
  std::string output;  // standard output and error of the installer
  std::string shots;   // the folder the shots went to
};

// A device with the standard folders and a screen of the size ("240x320").
void prepareScreen(const TempDevice& device, const std::string& screen);
// Makes the installer "/setup.exe" of the sample; `data`, when given, is
// the definition used instead of the sample's. False when it was not made.
bool makeScriptedInstaller(const TempDevice& device, const std::string& data = std::string());
// Runs the installer with the script; "SHOTS/" in it names the shot folder
// (below the build folder, kept for people to look at).
ScriptedRun runScripted(const TempDevice& device, const std::string& shotFolder, const std::string& script);

// The dump of a shot, and the line of the control with the id in it.
std::string shotTree(const std::string& shot);
std::string controlLine(const std::string& shot, int id);
// The sample's definition with Jobs needing Help ("Feature/Help").
std::string dependentDefinition();

}  // namespace zet::test
