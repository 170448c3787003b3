// Relaunch tasks as the device runs them: an installer that finds another
// program's record where it keeps its own has that program's kept
// installer remove it ("uninstall_mode"), then installs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"
#include "tests/wizard/product_installer.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/setup_process.h"

namespace zet::test {
namespace {

namespace fs = std::filesystem;

// The second product takes over the first one's uuid, version and features, so the two differ only
// in name and in the files of Program. The name also picks the folder below "Program Files".
TEST(RelaunchProcess, AnotherProgramIsRemovedByItsOwnInstaller) {
  TempDevice device;
  makeStandardFolders(device);
  TempDir work;
  writeFiles(work.file("old"), {{"old.txt", "old"}});
  writeFiles(work.file("new"), {{"new.txt", "new"}});
  writeFiles(work.file("extra"), {{"extra.txt", "extra"}});
  Product first;
  first.name = "Field Log";
  first.features = productFeature("Program") + productFeature("Extra", "Default");
  first.entries = {{"Feature/Program", work.file("old")}, {"Feature/Extra", work.file("extra")}};
  // A copy rather than a fresh Product keeps the uuid equal; only the fields assigned below
  // change.
  Product second = first;
  second.name = "Field Log Pro";
  second.entries = {{"Feature/Program", work.file("new")}, {"Feature/Extra", work.file("extra")}};
  std::string message;
  ASSERT_TRUE(makeProductInstaller(first, device.host("first.exe"), message)) << message;
  ASSERT_TRUE(makeProductInstaller(second, device.host("second.exe"), message)) << message;

  SetupRun run = runSetup(device, "first.exe", {"silent_mode"});
  ASSERT_EQ(0, run.status) << run.output << run.log;
  // Without this check the later test for a missing old.txt would also pass if the first run had
  // installed nothing.
  ASSERT_TRUE(fs::exists(device.host("Program Files/Field Log/old.txt")));

  run = runSetup(device, "second.exe", {"silent_mode"});
  EXPECT_EQ(0, run.status) << run.output << run.log;
  // The log has to show both the options handed to the kept installer and its exit code.
  EXPECT_NE(std::string::npos, run.log.find("uninstall_mode dont_check_unique_instance no_welcome")) << run.log;
  EXPECT_NE(std::string::npos, run.log.find("setup.exe ended with exit code 0")) << run.log;
  // The two programs use different folders, so old.txt cannot have vanished by being overwritten.
  EXPECT_FALSE(fs::exists(device.host("Program Files/Field Log/old.txt")));
  EXPECT_TRUE(fs::exists(device.host("Program Files/Field Log Pro/new.txt")));
}

}  // namespace
}  // namespace zet::test
