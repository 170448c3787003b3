// Runs of the installer that fail, as the device runs them: the wizard's
// end page says why in one line.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zet::test
