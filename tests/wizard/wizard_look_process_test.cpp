// What the installer's wizard looks like, read from the pixels of its
// screen on the headless presenter: the colour scheme a definition's
// background theme chooses, and the frame's own soft-key bar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_device.h"
#include "tests/support/test_support.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/scripted_wizard.h"
#include "tests/wizard/setup_process.h"

namespace zet::test {
namespace {

constexpr char kInstaller[] = "fieldnotes-setup.exe";

// "RRGGBB" of a pixel of a shot, read by ImageMagick.
std::string pixel(const std::string& shot, int x, int y) {
  return runCommand("convert " + shellQuote(shot) + " -format '%[hex:u.p{" + std::to_string(x) + "," +
                    std::to_string(y) + "}]' info:");
}

// The sample with its BkGndTheme variable set to `theme` (left out when
// empty), installed on a fresh device with a screen of that size.
class WizardLookTest : public ::testing::Test {
 protected:
  void make(const std::string& theme, const std::string& screen) {
    makeStandardFolders(device_);
    std::string data = readHostFile(testDataPath("../../samples/fieldapp/data.xml"));
    const std::string sampleTheme = "  <Variable Type=\"BkGndTheme\" Value=\"Gray\"/>\n";
    const std::size_t at = data.find(sampleTheme);
    ASSERT_NE(std::string::npos, at);
    data.replace(at, sampleTheme.size(),
                 theme.empty() ? std::string() : "  <Variable Type=\"BkGndTheme\" Value=\"" + theme + "\"/>\n");
    writeHostFile(work_.file("data.xml"), data);
    ASSERT_TRUE(makeSampleInstaller(device_.host(kInstaller), std::string(), {"--data", work_.file("data.xml")}));
    useScreen(device_, screen);
  }

  TempDevice device_;
  TempDir work_;
  ScriptedWizard wizard_;
};

// The page's background is the scheme's colour 0 (there is no skin file);
// the second brand's theme has the unbranded look; no theme leaves the
// toolkit's first scheme, and a theme without a colour scheme of the
// toolkit too. A definition without the variable has the Dark theme.
TEST_F(WizardLookTest, TheDefinitionsBackgroundThemeColoursTheWizard) {
  struct Case {
    const char* theme;
    const char* background;
  };
  const Case cases[] = {
      {"", "000000"},        {"Gray", "EFEFEF"}, {"Blue", "CEE7FF"},
      {"Green", "94BA73"},   {"Harlen", "CCCCCC"}, {"NoTheme", "EFEFEF"},
      {"Meridan Gx 2nd Skin", "EFEFEF"},
  };
  std::vector<std::string> bars;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theme);
    make(c.theme, "240x320");
    const std::string name = std::string("theme-") + (*c.theme ? c.theme : "none");
    const SetupRun run =
        wizard_.run(device_, kInstaller, name, "key RETURN; shot SHOTS/welcome.png; key ESCAPE; key SPACE");
    const std::string shot = wizardShotFolder(name) + "/welcome.png";
    ASSERT_NE(std::string::npos, wizard_.tree("welcome.png").find("Welcome to Field Notes wizard")) << run.output;
    // Below the page's text, above its buttons.
    EXPECT_EQ(c.background, pixel(shot, 4, 260));
    bars.push_back(pixel(shot, 120, 30));
  }
  // The soft-key bar follows the scheme as well: Dark, Gray, Blue, Green
  // and the unbranded bar differ.
  for (size_t i = 0; i < 5; ++i) {
    for (size_t j = i + 1; j < 5; ++j) EXPECT_NE(bars[i], bars[j]) << cases[i].theme << " " << cases[j].theme;
  }
}

// The selection is the theme's colour as well, also with the scheme the
// toolkit starts with (Gray): the feature tree's selected row.
TEST_F(WizardLookTest, TheSelectionHasTheThemesColour) {
  make("Gray", "240x320");
  const SetupRun run = wizard_.run(device_, kInstaller, "theme-selection",
                                   "key RETURN; key RETURN; key RETURN; shot SHOTS/features.png; key ESCAPE; key SPACE");
  ASSERT_NE(std::string::npos, wizard_.tree("features.png").find("Select Features")) << run.output;
  // The right end of the first row's highlight, past its text: Gray's
  // orange, deep enough to show as the progress bar's fill on white.
  EXPECT_EQ("C07E09", pixel(wizardShotFolder("theme-selection") + "/features.png", 105, 103));
}

// The frame's bar carries a sheen over its upper half and a shadow along
// its bottom edge: lighter at the top and darker at the bottom than the
// bar of the box asked over it, whose bar is the scheme's alone.
TEST_F(WizardLookTest, TheFramesBarIsLitAboveAndShadedBelow) {
  for (const char* screen : {"240x320", "480x640"}) {
    SCOPED_TRACE(screen);
    make("Dark", screen);
    const std::string name = std::string("frame-bar-") + screen;
    wizard_.run(device_, kInstaller, name,
                "key RETURN; shot SHOTS/welcome.png; key ESCAPE; shot SHOTS/asked.png; key RETURN");
    const std::string folder = wizardShotFolder(name) + "/";
    ASSERT_NE(std::string::npos, wizard_.tree("asked.png").find("Are you sure you want to exit"));
    // The bar is 52 pixels high on both; the middle of its title.
    const int x = std::stoi(screen) / 2;
    const auto blue = [&](const std::string& shot, int y) {
      return std::stoi(pixel(folder + shot, x, y), nullptr, 16) & 0xFF;
    };
    EXPECT_GT(blue("welcome.png", 1), blue("asked.png", 1));
    EXPECT_LT(blue("welcome.png", 50), blue("asked.png", 50));
  }
}

}  // namespace
}  // namespace zet::test
