// The feature selection page as a user drives it with keys: the tree of
// the sample's features, the questions a dependent feature asks, the space
// line, and what the device holds after a first and a modifying run.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "tests/wizard/select_pages_run.h"

namespace zet::test {
namespace {

TEST(FeatureSelectionDlg, DebugWalk) {
  TempDevice device;
  prepareScreen(device, "240x320");
  ASSERT_TRUE(makeScriptedInstaller(device));
  const ScriptedRun run = runScripted(device, "features-debug", "key RETURN; key RETURN; shot SHOTS/d.png; key RETURN; shot SHOTS/f.png; key RETURN; shot SHOTS/e.png; key RETURN");
  EXPECT_EQ(0, run.status) << run.output; ADD_FAILURE() << run.output; runCommand("rm -rf /tmp/ps/dev; cp -a " + device.root() + " /tmp/ps/dev");
}

}  // namespace
}  // namespace zet::test
