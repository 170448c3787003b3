/*
 * Drives the installer's wizard from a script and reads back the text dumps written beside its
 * shots. A run fixes the shot folder, puts it into the script and hands the script over in the
 * environment; tree() and control() then read from that folder, so they need a run first. The dump
 * helpers work on plain text and turn a control's id into a point to tap.
 */
#include "tests/wizard/scripted_wizard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/support/test_support.h"

namespace zet::test {

namespace fs = std::filesystem;

std::string wizardShotFolder(const std::string& name, bool fresh) {
  fs::path folder = fs::path(ZET_BIN_DIR).parent_path() / "wizard-shots";
  // Outside a running test there is no test info, and the folder then lies directly below
  // wizard-shots.
  if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
    folder /= std::string(test->test_suite_name()) + "." + test->name();
  }
  folder /= name;
  if (fresh) fs::remove_all(folder);
  fs::create_directories(folder);
  return folder.string();
}

// The shorter side decides the density, so turning the screen does not change it: 480x640 and
// 640x480 both get 192, 320x240 gets 96.
void useScreen(const TempDevice& device, int width, int height, const std::string& moreProfile) {
  device.writeProfile("[Screen]\nWidth=" + std::to_string(width) + "\nHeight=" + std::to_string(height) +
                      "\nDpi=" + (std::min(width, height) >= 480 ? "192" : "96") + "\n" + moreProfile);
}

void useScreen(const TempDevice& device, const std::string& screen) {
  const std::size_t x = screen.find('x');
  const int width = std::stoi(screen.substr(0, x));
  const int height = std::stoi(screen.substr(x + 1));
  useScreen(device, width, height);
}

// The script goes to the installer through its environment.
SetupRun ScriptedWizard::run(const TempDevice& device, const std::string& installer, const std::string& name,
                             const std::string& script, const std::vector<std::string>& arguments) {
  shots_ = wizardShotFolder(name) + "/";
  std::string expanded = script;
  // Each search starts again from the front, so the shot folder's own path must not contain
  // "SHOTS/", or the loop would not end.
  for (std::size_t at; (at = expanded.find("SHOTS/")) != std::string::npos;) expanded.replace(at, 6, shots_);
  setenv("ZET_WIZARD_SCRIPT", expanded.c_str(), 1);
  SetupRun result = runSetup(device, installer, arguments);
  // The variable belongs to the whole test process; left set, it would reach programs started
  // later.
  unsetenv("ZET_WIZARD_SCRIPT");
  return result;
}

std::string ScriptedWizard::tree(const std::string& shot) const { return readHostFile(shots_ + shot + ".txt"); }

std::string dumpControlLine(const std::string& dump, int id) {
  // The spaces on both sides keep id 10 from matching 100. The result starts at the id, so
  // whatever precedes it on the line is dropped.
  const std::size_t at = dump.find(" id=" + std::to_string(id) + " ");
  if (at == std::string::npos) return std::string();
  return dump.substr(at, dump.find('\n', at) - at);
}

std::string dumpLineCentre(const std::string& line) {
  int left = 0, top = 0, right = 0, bottom = 0;
  const std::size_t at = line.find(" rect=");
  if (at == std::string::npos ||
      std::sscanf(line.c_str() + at, " rect=%d,%d,%d,%d", &left, &top, &right, &bottom) != 4) {
    return std::string();
  }
  // " rect=10,20,50,40" gives "30 30"; the division drops a half pixel.
  return std::to_string((left + right) / 2) + " " + std::to_string((top + bottom) / 2);
}

std::string ScriptedWizard::control(const std::string& shot, int id) const { return dumpControlLine(tree(shot), id); }

}  // namespace zet::test
