// The end page on the headless screen after the sample was installed
// through the wizard: the outcome, the launch offer and what Finish does
// with it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/temp_device.h"
#include "tests/support/test_support.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/scripted_wizard.h"
#include "tests/wizard/setup_process.h"

namespace zet::test {
namespace {

namespace fs = std::filesystem;

constexpr char kInstaller[] = "fieldnotes-setup.exe";

struct EndRun {
  SetupRun run;
  std::string tree;
  std::string shots;
};

// Installs the sample with Enter on every page, looks at the end page and
// plays `atEnd` there.
EndRun runToEnd(const std::string& name, const std::string& atEnd) {
  TempDevice device;
  makeStandardFolders(device);
  useScreen(device, 240, 320);
  EndRun result;
  if (!makeSampleInstaller(device.host(kInstaller))) {
    ADD_FAILURE() << "the sample installer was not made";
    return result;
  }
  const fs::path shots = fs::path(ZET_BIN_DIR).parent_path() / "wizard-shots" / name;
  fs::remove_all(shots);
  fs::create_directories(shots);
  result.shots = shots.string();
  std::string script = "key RETURN; key RETURN; key RETURN; key RETURN; ended; shot SHOTS/end.png; " + atEnd;
  for (std::size_t at; (at = script.find("SHOTS")) != std::string::npos;) script.replace(at, 5, result.shots);
  setenv("ZET_WIZARD_SCRIPT", script.c_str(), 1);
  result.run = runSetup(device, kInstaller, {});
  unsetenv("ZET_WIZARD_SCRIPT");
  result.tree = readHostFile((shots / "end.png.txt").string());
  return result;
}

}  // namespace

TEST(EndPageDlg, OffersTheLaunchTickedAndFinishStartsTheProgram) {
  const EndRun end = runToEnd("end-launch", "key RETURN");
  EXPECT_NE(std::string::npos, dumpControlLine(end.tree, 1006).find("text=\"Installation completed\""));
  EXPECT_NE(std::string::npos, dumpControlLine(end.tree, 1096).find("text=\"Launch Field Notes\"")) << end.tree;
  EXPECT_NE(std::string::npos, dumpControlLine(end.tree, 1096).find("visible=1 enabled=1 checked=1"));
  // The sample has no post-installation action to offer.
  EXPECT_NE(std::string::npos, dumpControlLine(end.tree, 1070).find("visible=0"));
  EXPECT_EQ(0, end.run.status) << end.run.output;
  // The sample's program says its name when it starts.
  EXPECT_NE(std::string::npos, end.run.output.find("Field Notes 1.2.0")) << end.run.output;
}

TEST(EndPageDlg, UntickedLaunchFinishesWithoutStartingTheProgram) {
  // The offer sits on the first row under the text; a tap on it unticks it.
  const EndRun end = runToEnd("end-no-launch", "tap 20 244; shot SHOTS/unticked.png; key RETURN");
  EXPECT_NE(std::string::npos, dumpControlLine(readHostFile(end.shots + "/unticked.png.txt"), 1096).find("checked=0"));
  EXPECT_EQ(0, end.run.status) << end.run.output;
  EXPECT_NE(std::string::npos, end.run.output.find("Installation done correctly."));
  EXPECT_EQ(std::string::npos, end.run.output.find("Field Notes 1.2.0")) << end.run.output;
}

}  // namespace zet::test
