// The wizard of an installer driven by a script on the headless screen of a
// temporary device, with its shots kept under the build folder, and what
// the window-tree dumps of those shots say.
#pragma once

#include <string>
#include <vector>

#include "tests/support/temp_device.h"
#include "tests/wizard/setup_process.h"

namespace zet::test {

// The folder the shots of the named run go to, kept for people to look
// at: the folder of shots `name` of the running test, made when missing (and
// emptied first with `fresh`). Each test has its own: the tests of a file
// run at once, in processes of their own, and must not take each other's
// shots.
std::string wizardShotFolder(const std::string& name, bool fresh = false);

// Gives the device a screen of that size (high DPI from 480 pixels up);
// `moreProfile` follows the screen section in the device profile.
void useScreen(const TempDevice& device, int width, int height, const std::string& moreProfile = std::string());
// The same for a size written "240x320".
void useScreen(const TempDevice& device, const std::string& screen);

// The line of the control with the id in a window-tree dump; empty without it.
std::string dumpControlLine(const std::string& dump, int id);
// "X Y" of the middle of a window's line in a dump, for a script to tap
// it; empty for a line without a rectangle.
std::string dumpLineCentre(const std::string& line);

class ScriptedWizard {
 public:
  // Runs "/<installer>" on the device with the arguments; "SHOTS/" in the
  // script stands for the run's shot folder.
  SetupRun run(const TempDevice& device, const std::string& installer, const std::string& name,
               const std::string& script, const std::vector<std::string>& arguments = {});

  // The dump of the shot, and its line of the control with the id.
  std::string tree(const std::string& shot) const;
  std::string control(const std::string& shot, int id) const;
  // The run's shot folder, with a trailing slash.
  const std::string& folder() const { return shots_; }

 private:
  std::string shots_;
};

}  // namespace zet::test
