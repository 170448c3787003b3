// Two installers of one product on one device at once: a copy of the
// installer under another name, started while the first one removes the
// program, waits a moment, then refuses with one line and changes nothing;
// the first one finishes as if it had been alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <set>
#include <string>

#include "tests/support/test_support.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/setup_process.h"

namespace zet::test {
namespace {

namespace fs = std::filesystem;

constexpr char kInstaller[] = "fieldnotes.exe";
constexpr char kCopy[] = "fieldnotes-copy.exe";

TEST(ProductLockProcess, ASecondInstallerOfTheProductRefusesWhileTheFirstChangesTheDevice) {
  TempDevice device;
  makeStandardFolders(device);
  makeHoldingProgram(device);
  ASSERT_TRUE(makeEditedSample(device.host(kInstaller), {customActionEdit("INSTALL-EXIT", holdingScript())}));
  fs::copy_file(device.host(kInstaller), device.host(kCopy));
  writeHostFile(device.host("signals/go"), "");
  ASSERT_EQ(0, runSetup(device, kInstaller, {"silent_mode"}).status);
  fs::remove(device.host("signals/go"));
  fs::remove(device.host("signals/running"));

  auto removal = std::async(std::launch::async,
                            [&] { return runSetup(device, kInstaller, {"silent_mode", "uninstall_mode"}); });
  ASSERT_TRUE(waitForFile(device.host("signals/running")));
  const SetupRun second = runSetup(device, kCopy, {"uninstall_feature", "Help"});
  writeHostFile(device.host("signals/go"), "");
  const SetupRun first = removal.get();

  EXPECT_EQ(1, second.status);
  EXPECT_EQ("Error - Another installer of Field Notes is changing the device: run this one when it has finished\n"
            "An error occurred during installation process.\n",
            second.output);
  EXPECT_EQ(0, first.status) << first.output << first.log;
  // The program is gone as a removal leaves it: only the installers stay,
  // beside what the data folder keeps.
  std::set<std::string> left;
  for (const std::string& file : deviceFiles(device)) {
    if (file.rfind("Windows/_KestraSuperInstaller/", 0) != 0 && file.rfind("signals/", 0) != 0) left.insert(file);
  }
  EXPECT_EQ((std::set<std::string>{kInstaller, kCopy}), left);
  EXPECT_EQ("", findInstalledLog(device));

  // Alone, the copy runs.
  ASSERT_EQ(0, runSetup(device, kCopy, {"silent_mode"}).status);
}

}  // namespace
}  // namespace zet::test
