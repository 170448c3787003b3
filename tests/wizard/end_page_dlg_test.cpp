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

// Of the ticked post-installation actions, the end page offers the first
// that applies to the run (the first here is for desktop computers only);
// Finish runs it (here a script that leaves a file in the program's
// folder) before the wizard ends.
TEST(EndPageDlg, TheTickedPostInstallationActionThatAppliesRunsOnFinish) {
  TempDir work;
  const auto actionOf = [](const std::string& name, const std::string& attributes, const std::string& script,
                           const std::string& text) {
    return "  <CustomAction Name=\"" + name + "\" Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" " +
           attributes + " Timestamp=\"0\" Version=\"\" ActionType=\"RunScript\" InstallerType=\"Both\" " +
           "StoreLocation=\"InsideInstaller\" ExecutionMask=\"15\" Command=\"" + script +
           "\" Param=\"\" PostInstallMode=\"ShowChecked\" PostInstallText=\"" + text + "\">\n  </CustomAction>\n";
  };
  const auto writing = [](const std::string& file) {
    return "function exec() local f = HalOut.openFile('\\\\Program Files\\\\Field Notes\\\\" + file +
           "', false) HalOut.writeTextFile(f, 'after the wizard') HalOut.closeFile(f) end";
  };
  const std::string data = std::regex_replace(
      readHostFile(testDataPath("../../samples/fieldapp/data.xml")), std::regex("<CustomActions/>"),
      "<CustomActions>\n" + actionOf("Desk", "Platforms=\"Win32\"", writing("desk.txt"), "Open the desktop viewer") +
          actionOf("Notes", "", writing("after.txt"), "Start a note") +
          " </CustomActions>\n <CustomActionsSequence>[POST-EXIT]Desk,Notes;</CustomActionsSequence>");
  writeHostFile(work.file("data.xml"), data);
  std::string after;
  bool desk = true;
  const EndRun end = runToEnd("end-post-install", "key RETURN; closed", {"--data", work.file("data.xml")},
                              [&after, &desk](const TempDevice& device) {
                                const std::string file = device.host(std::string(kSampleFolder) + "/after.txt");
                                if (fs::exists(file)) after = readHostFile(file);
                                desk = fs::exists(device.host(std::string(kSampleFolder) + "/desk.txt"));
                              });
  EXPECT_NE(std::string::npos, dumpControlLine(end.tree, 1070).find("text=\"Start a note\"")) << end.tree;
  EXPECT_NE(std::string::npos, dumpControlLine(end.tree, 1070).find("visible=1 enabled=1 checked=1"));
  EXPECT_EQ(0, end.run.status) << end.run.output;
  EXPECT_EQ("after the wizard", after) << end.run.log;
  EXPECT_FALSE(desk);
}

}  // namespace zet::test
