// The feature selection page as a user drives it on a headless screen: the
// stylus on the sample's check boxes (Field Notes, Help pages, Sample jobs
// at rows 108, 128 and 148 of a 240x320 screen), the question a dependent
// feature asks, the space line, and what the device holds afterwards.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/support/test_support.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/select_pages_run.h"

namespace zet::test {
namespace {

constexpr char kToFeatures[] = "key RETURN; key RETURN; key RETURN;";
constexpr char kTapHelp[] = "tap 37 128;";
constexpr char kTapJobs[] = "tap 37 148;";
constexpr char kHelpFile[] = "Program Files/Field Notes/help/fieldnotes.htm";
constexpr char kJobsFile[] = "Program Files/Field Notes/jobs/road.csv";

bool has(const TempDevice& device, const std::string& file) { return deviceFiles(device).count(file) > 0; }

bool shows(const std::string& shot, int id, const std::string& text) {
  return controlLine(shot, id).find("text=\"" + text + "\"") != std::string::npos;
}

TEST(FeatureSelectionDlg, UntickedFeatureStaysOutAndModifyRunSwapsFeatures) {
  TempDevice device;
  prepareScreen(device, "240x320");
  ASSERT_TRUE(makeScriptedInstaller(device));
  const ScriptedRun first =
      runScripted(device, "features-first",
                  std::string(kToFeatures) + "shot SHOTS/before.png;" + kTapHelp + "shot SHOTS/after.png; key RETURN; key RETURN");
  ASSERT_EQ(0, first.status) << first.output;
  const std::string before = first.shots + "/before.png";
  const std::string after = first.shots + "/after.png";
  // The space line follows the selection; Next reads "Install" since the
  // installation page comes next.
  EXPECT_NE(std::string::npos, controlLine(before, 1022).find("Space required: 12.00 kB of "));
  EXPECT_NE(std::string::npos, controlLine(after, 1022).find("Space required: 8.00 kB of "));
  EXPECT_TRUE(shows(before, 1009, "Install"));
  EXPECT_TRUE(shows(before, 1006, "Select Features"));
  EXPECT_FALSE(has(device, kHelpFile));
  EXPECT_TRUE(has(device, kJobsFile));

  // A second run modifies: Help ticked, Jobs unticked. Next says what will
  // happen: with Jobs unticked alone nothing is installed, only removed.
  const ScriptedRun modify = runScripted(device, "features-modify",
                                         "key RETURN; key RETURN; shot SHOTS/features.png;" + std::string(kTapJobs) +
                                             "shot SHOTS/removal.png;" + kTapHelp +
                                             "shot SHOTS/changed.png; key RETURN; key RETURN");
  ASSERT_EQ(0, modify.status) << modify.output;
  EXPECT_TRUE(shows(modify.shots + "/features.png", 1009, "Install"));
  EXPECT_TRUE(shows(modify.shots + "/removal.png", 1009, "Uninstall"));
  EXPECT_TRUE(shows(modify.shots + "/changed.png", 1009, "Install"));
  EXPECT_TRUE(has(device, kHelpFile));
  EXPECT_FALSE(has(device, kJobsFile));
  EXPECT_TRUE(has(device, "Program Files/Field Notes/fieldnotes.exe"));
}

TEST(FeatureSelectionDlg, UntickingANeededFeatureAsksNoKeepsYesDropsBoth) {
  const std::string data = dependentDefinition();
  ASSERT_FALSE(data.empty());
  {
    SCOPED_TRACE("No");
    TempDevice device;
    prepareScreen(device, "240x320");
    ASSERT_TRUE(makeScriptedInstaller(device, data));
    // Tab and Space choose No.
    const ScriptedRun run = runScripted(device, "features-dependent-no",
                                        std::string(kToFeatures) + kTapHelp +
                                            "shot SHOTS/asked.png; key TAB; key SPACE; shot SHOTS/kept.png;"
                                            "key RETURN; key RETURN");
    ASSERT_EQ(0, run.status) << run.output;
    const std::string asked = shotTree(run.shots + "/asked.png");
    EXPECT_NE(std::string::npos, asked.find("This feature is needed by the the following features:\\n\\nSample jobs"
                                            "\\n\\nDo you want to continue and deselect also those features?"))
        << asked;
    EXPECT_EQ(std::string::npos, shotTree(run.shots + "/kept.png").find("This feature is needed"));
    EXPECT_NE(std::string::npos, controlLine(run.shots + "/kept.png", 1022).find("Space required: 12.00 kB of "));
    EXPECT_TRUE(has(device, kHelpFile));
    EXPECT_TRUE(has(device, kJobsFile));
  }
  {
    SCOPED_TRACE("Yes");
    TempDevice device;
    prepareScreen(device, "240x320");
    ASSERT_TRUE(makeScriptedInstaller(device, data));
    const ScriptedRun run = runScripted(device, "features-dependent-yes",
                                        std::string(kToFeatures) + kTapHelp +
                                            "key SPACE; shot SHOTS/dropped.png; key RETURN; key RETURN");
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_NE(std::string::npos, controlLine(run.shots + "/dropped.png", 1022).find("Space required: 4.00 kB of "));
    EXPECT_FALSE(has(device, kHelpFile));
    EXPECT_FALSE(has(device, kJobsFile));
    EXPECT_TRUE(has(device, "Program Files/Field Notes/fieldnotes.exe"));
  }
}

TEST(FeatureSelectionDlg, TickingAFeatureThatNeedsAnotherAsksAndSelectsBoth) {
  TempDevice device;
  prepareScreen(device, "240x320");
  ASSERT_TRUE(makeScriptedInstaller(device, dependentDefinition()));
  // Yes drops both; ticking Jobs again asks to bring Help along.
  const ScriptedRun run =
      runScripted(device, "features-dependent-tick",
                  std::string(kToFeatures) + kTapHelp + "key SPACE;" + kTapJobs +
                      "shot SHOTS/asked.png; key SPACE; shot SHOTS/both.png; key RETURN; key RETURN");
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_NE(std::string::npos,
            shotTree(run.shots + "/asked.png")
                .find("In order to install this feature the following dependent features will also be selected:"
                      "\\n\\nHelp pages\\n\\nDo you want to continue?"));
  EXPECT_NE(std::string::npos, controlLine(run.shots + "/both.png", 1022).find("Space required: 12.00 kB of "));
  EXPECT_TRUE(has(device, kHelpFile));
  EXPECT_TRUE(has(device, kJobsFile));
}

// The pages at the screen sizes people use, kept for looking at; Next
// reads "Install" on each.
// The focused feature's description, beyond ASCII and with entities, shows
// decoded on the page and reaches the installed log as the definition had it.
TEST(FeatureSelectionDlg, ADescriptionBeyondAsciiShowsAndIsRecorded) {
  const std::string written = "Stra\u00dfe &amp; Weg \u2014 \u6e2c\u91cf \U0001F5FA &lt;1 km&gt;";
  std::string data = readHostFile(std::string(ZET_TEST_DATA_DIR) + "/../../samples/fieldapp/data.xml");
  const std::string sample = "Desc=\"The field notebook\"";
  ASSERT_NE(std::string::npos, data.find(sample));
  data.replace(data.find(sample), sample.size(), "Desc=\"" + written + "\"");
  TempDevice device;
  prepareScreen(device, "240x320");
  ASSERT_TRUE(makeScriptedInstaller(device, data));
  const ScriptedRun run =
      runScripted(device, "features-description", std::string(kToFeatures) + "shot SHOTS/features.png; key RETURN; key RETURN");
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_TRUE(shows(run.shots + "/features.png", 1093, "Stra\u00dfe & Weg \u2014 \u6e2c\u91cf \U0001F5FA <1 km>"))
      << controlLine(run.shots + "/features.png", 1093);
  EXPECT_NE(std::string::npos, readHostFile(findInstalledLog(device)).find("Desc=\"" + written + "\""));
}

TEST(FeatureSelectionDlg, PagesAtEveryScreenSize) {
  for (const std::string screen : {"240x320", "480x640", "320x240", "640x480"}) {
    SCOPED_TRACE(screen);
    TempDevice device;
    prepareScreen(device, screen);
    ASSERT_TRUE(makeScriptedInstaller(device));
    const ScriptedRun run = runScripted(device, "select-pages-" + screen,
                                        "key RETURN; key RETURN; wait 300; shot SHOTS/destination.png; key RETURN;"
                                        "shot SHOTS/features.png; key RETURN; key RETURN");
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_TRUE(shows(run.shots + "/features.png", 1009, "Install"));
    EXPECT_TRUE(shows(run.shots + "/destination.png", 1006, "Destination selection"));
  }
}

}  // namespace
}  // namespace zet::test
