// Runs of the installer that fail, as the device runs them: the wizard's
// end page says why in one line, and what a killed run left does not stay,
// since the next run removes it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/scripted_wizard.h"
#include "tests/wizard/setup_process.h"

namespace zet::test {
namespace {

namespace fs = std::filesystem;

constexpr char kInstaller[] = "fieldnotes.exe";
constexpr char kFailingCheck[] = "function check(feature) return '0', 'The device needs a storage card' end";

// The working folders of runs in the device's temporary folder.
int workingFolders(const TempDevice& device) {
  int count = 0;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(device.host("Temp"), ignored)) {
    if (entry.path().filename().string().rfind("TARVENInstaller", 0) == 0) ++count;
  }
  return count;
}

// In the wizard the requirement's text comes in a box, and the end page
// says it below its outcome.
TEST(FailedRunProcess, TheEndPageSaysWhyTheInstallationFailed) {
  TempDevice device;
  makeStandardFolders(device);
  useScreen(device, 240, 320);
  ASSERT_TRUE(makeEditedSample(device.host(kInstaller), {}, kFailingCheck));
  ScriptedWizard wizard;
  // Prerequisites, welcome, destination, features: the fourth Enter installs.
  const SetupRun run = wizard.run(device, kInstaller, "failed-requirement",
                                  "key RETURN; key RETURN; key RETURN; key RETURN; shot SHOTS/told.png; key RETURN;"
                                  " shot SHOTS/end.png; key RETURN");
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_NE(std::string::npos, wizard.tree("told.png").find("The device needs a storage card"));
  EXPECT_NE(std::string::npos, wizard.control("end.png", 1006).find("text=\"Installation failed\""));
  EXPECT_NE(std::string::npos,
            wizard.control("end.png", 1016)
                .find("text=\"Installation failed.\\nThe device needs a storage card\\nClick 'Finish' to exit the "
                      "wizard.\""))
      << wizard.control("end.png", 1016);
}

// A run killed after it made the installation folder leaves its working
// folder; one killed within the copy of a file also leaves the partial
// file and the speed test's folder. The next run removes all of it.
TEST(FailedRunProcess, TheNextRunRemovesWhatAKilledRunLeft) {
  TempDevice device;
  makeStandardFolders(device);
  makeHoldingProgram(device);
  ASSERT_TRUE(makeEditedSample(device.host(kInstaller), {customActionEdit("INSTALL-UNINST", holdingScript())}));
  const int killed = startSetup(device, kInstaller, {"silent_mode"});
  ASSERT_TRUE(waitForFile(device.host("signals/running")));
  kill(killed, SIGKILL);
  waitpid(killed, nullptr, 0);
  ASSERT_EQ(1, workingFolders(device));
  // What a copy killed in the middle of a file leaves beside it.
  const std::string folder = device.host(kSampleFolder);
  writeHostFile(folder + "/~zet3.tmp", "the first half");
  fs::create_directories(folder + "/_ti_tm");
  writeHostFile(folder + "/_ti_tm/_ti_tme_0.mte", "");

  writeHostFile(device.host("signals/go"), "");
  const SetupRun next = runSetup(device, kInstaller, {"silent_mode"});
  EXPECT_EQ(0, next.status) << next.output << next.log;
  EXPECT_EQ(0, workingFolders(device));
  EXPECT_FALSE(fs::exists(folder + "/~zet3.tmp"));
  EXPECT_FALSE(fs::exists(folder + "/_ti_tm"));
  EXPECT_TRUE(fs::exists(folder + "/fieldnotes.exe"));
}

// A device profile can give a screen no device has: the wizard refuses to
// start on it, with the reason, rather than failing to allocate a screen of
// that size. An unattended run has no use for the screen and goes on.
TEST(FailedRunProcess, AScreenNoDeviceHasIsRefusedWithTheReason) {
  for (const std::string size : {"100000", "2147483647", "0"}) {
    SCOPED_TRACE(size);
    TempDevice device;
    makeStandardFolders(device);
    device.writeProfile("[Screen]\nWidth=" + size + "\nHeight=" + size + "\n");
    ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller)));
    ScriptedWizard wizard;
    const SetupRun run = wizard.run(device, kInstaller, "screen-" + size, "key ESCAPE; key SPACE");
    EXPECT_EQ(1, run.status) << run.output << run.log;
    const std::string reason =
        "The device reports a screen of " + size + " x " + size + " pixels, which no device has";
    EXPECT_NE(std::string::npos, run.output.find("Error - " + reason)) << run.output;
    EXPECT_NE(std::string::npos, run.log.find("********** " + reason)) << run.log;
    if (size == "0") continue;
    EXPECT_EQ(0, runSetup(device, kInstaller, {"silent_mode"}).status);
  }
}

}  // namespace
}  // namespace zet::test
