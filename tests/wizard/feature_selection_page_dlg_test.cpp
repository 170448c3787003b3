#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "tests/wizard/select_pages_run.h"
#include "tests/wizard/sample_product.h"

namespace zet::test {
namespace {

TEST(FeatureSelectionDlg, DebugWalk) {
  TempDevice device;
  prepareScreen(device, "240x320");
  ASSERT_TRUE(makeScriptedInstaller(device));
  runCommand("rm -rf /tmp/ps/dev0; cp -a " + device.root() + " /tmp/ps/dev0");
  ScriptedRun run = runScripted(device, "features-debug", "key RETURN; key RETURN; key RETURN; tap 37 128; shot SHOTS/f.png; key RETURN; key RETURN");
  EXPECT_EQ(0, run.status); std::cout << run.output;
  runCommand("rm -rf /tmp/ps/dev; cp -a " + device.root() + " /tmp/ps/dev");
  for (auto& f : deviceFiles(device)) std::cout << f << "\n";
  run = runScripted(device, "features-debug2", "shot SHOTS/1.png; key RETURN; shot SHOTS/2.png; key RETURN; shot SHOTS/3.png; key RETURN; shot SHOTS/4.png; key RETURN; shot SHOTS/5.png; key RETURN; shot SHOTS/6.png; key RETURN");
  std::cout << run.status << "\n";
}

}  // namespace
}  // namespace zet::test
