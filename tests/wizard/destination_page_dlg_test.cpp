// The destination page on a headless screen: the storage list, the space
// the worker thread computes, the note and the wipe check box.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/select_pages_run.h"

namespace zet::test {
namespace {

TEST(DestinationDlg, ShowsTheStorageWithItsComputedSpaceAndInstallsThere) {
  TempDevice device;
  prepareScreen(device, "240x320");
  ASSERT_TRUE(makeScriptedInstaller(device));
  const ScriptedRun run = runScripted(device, "destination-sample",
                                      "key RETURN; key RETURN; wait 500; shot SHOTS/destination.png;"
                                      "tap 176 202; wait 300; shot SHOTS/refreshed.png; tap 176 300; key RETURN; key RETURN");
  ASSERT_EQ(0, run.status) << run.output;
  const std::string shot = run.shots + "/destination.png";
  EXPECT_NE(std::string::npos, controlLine(shot, 1006).find("text=\"Destination selection\""));
  EXPECT_NE(std::string::npos, controlLine(shot, 1057).find("text=\"Select folder where Field Notes will install files.\""));
  EXPECT_NE(std::string::npos, controlLine(shot, 1058).find("text=\"Internal Storage\""));
  EXPECT_NE(std::string::npos, controlLine(shot, 1058).find("enabled=1"));
  // Under the storage, the folder the files go to.
  EXPECT_NE(std::string::npos, controlLine(shot, 1130).find("text=\"\\\\Program Files\\\\Field Notes\"")) << controlLine(shot, 1130);
  // The space is a size without "bytes" once the worker is done.
  const std::string space = controlLine(shot, 1065);
  EXPECT_EQ(std::string::npos, space.find("Computing...")) << space;
  EXPECT_NE(std::string::npos, space.find(" GB\"")) << space;
  EXPECT_NE(std::string::npos, controlLine(shot, 1059).find("visible=1"));
  // No note on a writable storage; the wipe is offered, unticked.
  EXPECT_NE(std::string::npos, controlLine(shot, 1061).find("visible=0"));
  EXPECT_NE(std::string::npos, controlLine(shot, 1063).find("text=\"Delete existing user settings\""));
  EXPECT_NE(std::string::npos, controlLine(shot, 1063).find("checked=0"));
  // Refresh fills the list again and keeps the choice; the ring stays on
  // it, so Next is tapped (Return would refresh again).
  EXPECT_NE(std::string::npos, controlLine(run.shots + "/refreshed.png", 1059).find("focus=1"));
  const std::string refreshed = run.shots + "/refreshed.png";
  EXPECT_NE(std::string::npos, controlLine(refreshed, 1058).find("text=\"Internal Storage\""));
  EXPECT_NE(std::string::npos, controlLine(refreshed, 1065).find(" GB\""));
  EXPECT_EQ(1u, deviceFiles(device).count(std::string(kSampleFolder) + "/fieldnotes.exe"));
}

TEST(DestinationDlg, WipeCheckBoxTogglesAndRecomputes) {
  TempDevice device;
  prepareScreen(device, "240x320");
  ASSERT_TRUE(makeScriptedInstaller(device));
  const ScriptedRun run = runScripted(device, "destination-wipe",
                                      "key RETURN; key RETURN; wait 300; tap 20 264; wait 500; shot SHOTS/wiped.png;"
                                      "key ESCAPE; key SPACE");
  const std::string shot = run.shots + "/wiped.png";
  EXPECT_NE(std::string::npos, controlLine(shot, 1063).find("checked=1")) << controlLine(shot, 1063);
  EXPECT_NE(std::string::npos, controlLine(shot, 1065).find(" GB\"")) << controlLine(shot, 1065);
}

}  // namespace
}  // namespace zet::test
