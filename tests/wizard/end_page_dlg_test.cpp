// The end page on the headless screen after the sample was installed
// through the wizard: the outcome, the launch offer and what Finish does
// with it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <vector>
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

// Installs the sample (with `options` for the sample's script) with Enter
// on every page, looks at the end page and plays `atEnd` there; `check`
// looks at the device afterwards.
EndRun runToEnd(const std::string& name, const std::string& atEnd, const std::vector<std::string>& options = {},
                const std::function<void(const TempDevice&)>& check = nullptr) {
  TempDevice device;
  makeStandardFolders(device);
  useScreen(device, 240, 320);
  EndRun result;
  if (!makeSampleInstaller(device.host(kInstaller), "", options)) {
    ADD_FAILURE() << "the sample installer was not made";
    return result;
  }
  result.shots = wizardShotFolder(name, true);
  std::string script = "key RETURN; key RETURN; key RETURN; key RETURN; ended; shot SHOTS/end.png; " + atEnd;
  for (std::size_t at; (at = script.find("SHOTS")) != std::string::npos;) script.replace(at, 5, result.shots);
  setenv("ZET_WIZARD_SCRIPT", script.c_str(), 1);
  result.run = runSetup(device, kInstaller, {});
  unsetenv("ZET_WIZARD_SCRIPT");
  result.tree = readHostFile(result.shots + "/end.png.txt");
  if (check) check(device);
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

// A post-installation action with a text is offered ticked on the end
// page; Finish runs it (here a script that leaves a file in the program's
// folder) before the wizard ends.
TEST(EndPageDlg, TheTickedPostInstallationActionRunsOnFinish) {
  TempDir work;
  const std::string action =
      "function exec() local f = HalOut.openFile('\\\\Program Files\\\\Field Notes\\\\after.txt', false) "
      "HalOut.writeTextFile(f, 'after the wizard') HalOut.closeFile(f) end";
  const std::string data = std::regex_replace(
      readHostFile(testDataPath("../../samples/fieldapp/data.xml")), std::regex("<CustomActions/>"),
      "<CustomActions>\n  <CustomAction Name=\"Notes\" Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" "
      "Timestamp=\"0\" Version=\"\" ActionType=\"RunScript\" InstallerType=\"Both\" StoreLocation=\"InsideInstaller\" "
      "ExecutionMask=\"15\" Command=\"" + action + "\" Param=\"\" PostInstallMode=\"ShowChecked\" "
      "PostInstallText=\"Start a note\">\n  </CustomAction>\n </CustomActions>\n"
      " <CustomActionsSequence>[POST-EXIT]Notes;</CustomActionsSequence>");
  writeHostFile(work.file("data.xml"), data);
  std::string after;
  const EndRun end = runToEnd("end-post-install", "key RETURN; closed", {"--data", work.file("data.xml")},
                              [&after](const TempDevice& device) {
                                const std::string file = device.host(std::string(kSampleFolder) + "/after.txt");
                                if (fs::exists(file)) after = readHostFile(file);
                              });
  EXPECT_NE(std::string::npos, dumpControlLine(end.tree, 1070).find("text=\"Start a note\"")) << end.tree;
  EXPECT_NE(std::string::npos, dumpControlLine(end.tree, 1070).find("visible=1 enabled=1 checked=1"));
  EXPECT_EQ(0, end.run.status) << end.run.output;
  EXPECT_EQ("after the wizard", after) << end.run.log;
}

}  // namespace zet::test
