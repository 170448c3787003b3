// How the wizard's pages look where a person would hesitate: the glyphs of
// check boxes, radio buttons and the feature tree on a 192-dpi screen, and
// the required feature, which cannot be unticked. The shots of the real
// setup on a headless screen are read back and sampled.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/temp_device.h"
#include "tests/support/test_support.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/scripted_wizard.h"

namespace zet::test {
namespace {

constexpr char kInstaller[] = "fieldnotes-setup.exe";
constexpr int kTreeId = 1017;
constexpr int kChangeRadioId = 1066;
constexpr int kRemoveDataCheckId = 1069;

struct Shot {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
  int luminance(int x, int y) const { return (at(x, y)[0] * 3 + at(x, y)[1] * 6 + at(x, y)[2]) / 10; }
  // Dark grey, as the glyphs' ink is (the selection's dark blue is not).
  bool isInk(int x, int y) const { return luminance(x, y) < 100 && std::abs(at(x, y)[0] - at(x, y)[2]) < 30; }
};

Shot readShot(const std::string& path) {
  Shot shot;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return shot;
  image.format = PNG_FORMAT_RGB;
  shot.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, shot.rgb.data(), 0, nullptr)) return Shot{};
  shot.width = static_cast<int>(image.width);
  shot.height = static_cast<int>(image.height);
  return shot;
}

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The control's rectangle on the screen, from its line of the dump.
Box controlRect(const ScriptedWizard& wizard, const std::string& shot, int id) {
  Box box;
  const std::string line = wizard.control(shot, id);
  const std::size_t at = line.find("rect=");
  if (at != std::string::npos) {
    std::sscanf(line.c_str() + at, "rect=%d,%d,%d,%d", &box.left, &box.top, &box.right, &box.bottom);
  }
  return box;
}

// The height of what stands out from the background in the area: rows with
// a pixel far from the row's background, sampled in the column `background`.
int inkHeight(const Shot& shot, const Box& area, int background) {
  int first = -1, last = -1;
  for (int y = std::max(area.top, 0); y < std::min(area.bottom, shot.height); ++y) {
    const int paper = shot.luminance(background, y);
    for (int x = std::max(area.left, 0); x < std::min(area.right, shot.width); ++x) {
      if (std::abs(shot.luminance(x, y) - paper) > 60) {
        if (first < 0) first = y;
        last = y;
        break;
      }
    }
  }
  return first < 0 ? 0 : last - first + 1;
}

// The longest vertical run of ink in a column of the area: the left edge of
// a box.
int longestDarkRun(const Shot& shot, const Box& area) {
  int longest = 0;
  for (int x = std::max(area.left, 0); x < std::min(area.right, shot.width); ++x) {
    int run = 0;
    for (int y = std::max(area.top, 0); y < std::min(area.bottom, shot.height); ++y) {
      run = shot.isInk(x, y) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  return longest;
}

// The tree's boxes stand in its left part, inside its one-pixel frame.
Box treeBoxColumns(const Box& tree) { return Box{tree.left + 3, tree.top + 3, tree.left + 60, tree.bottom - 3}; }

TEST(WizardLook, GlyphsAtTwiceTheDpiAreAtLeast20PixelsTall) {
  TempDevice device;
  makeStandardFolders(device);
  useScreen(device, "480x640");
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller)));
  ScriptedWizard wizard;
  SetupRun run = wizard.run(device, kInstaller, "look-480",
                            "key RETURN; key RETURN; key RETURN; shot SHOTS/features.png; key RETURN; ended;"
                            "key RETURN; closed");
  ASSERT_EQ(0, run.status) << run.output;
  const Shot features = readShot(wizard.folder() + "features.png");
  ASSERT_GT(features.width, 0);
  EXPECT_GE(longestDarkRun(features, treeBoxColumns(controlRect(wizard, "features.png", kTreeId))), 20);

  // The installed program: the maintenance page, with its radio buttons.
  run = wizard.run(device, kInstaller, "look-480", "key RETURN; shot SHOTS/maintenance.png; key ESCAPE; key SPACE");
  const Shot maintenance = readShot(wizard.folder() + "maintenance.png");
  ASSERT_GT(maintenance.width, 0) << run.output;
  for (int id : {kChangeRadioId, kRemoveDataCheckId}) {
    SCOPED_TRACE(id);
    const Box control = controlRect(wizard, "maintenance.png", id);
    const int side = control.bottom - control.top;
    ASSERT_GT(side, 0);
    // The glyph stands at the control's left; the text begins beyond a square of its height.
    EXPECT_GE(inkHeight(maintenance, Box{control.left, control.top - 4, control.left + side, control.bottom + 4},
                        control.left - 2),
              20);
  }
}

TEST(WizardLook, RequiredFeatureShowsAGreyedTickAndSaysWhy) {
  TempDevice device;
  makeStandardFolders(device);
  useScreen(device, "480x640");
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller)));
  ScriptedWizard wizard;
  // The tree takes the focus after Next; Space on the required feature
  // (the first item, selected) changes nothing.
  const SetupRun run = wizard.run(device, kInstaller, "look-required",
                                  "key RETURN; key RETURN; key RETURN; key TAB; key SPACE; shot SHOTS/features.png;"
                                  "key ESCAPE; key SPACE");
  EXPECT_NE(std::string::npos, wizard.control("features.png", 1094).find("text=\"Required: always installed\""))
      << run.output;
  EXPECT_NE(std::string::npos, wizard.control("features.png", 1094).find("visible=1"));
  const Shot features = readShot(wizard.folder() + "features.png");
  ASSERT_GT(features.width, 0);
  // Rows of the tree: the required feature's box is grey, the optional
  // ones' are drawn in ink; all three are ticked (not blank).
  const Box control = controlRect(wizard, "features.png", kTreeId);
  const Box tree = treeBoxColumns(control);
  const int row = (tree.bottom - tree.top) / 8;  // about a row: the tree shows eight
  const Box first{tree.left, tree.top, tree.right, tree.top + row};
  const Box second{tree.left, tree.top + row, tree.right, tree.top + 2 * row};
  EXPECT_LT(longestDarkRun(features, first), 10);
  EXPECT_GE(inkHeight(features, first, control.right - 5), 20);
  EXPECT_GE(longestDarkRun(features, second), 20);
}

}  // namespace
}  // namespace zet::test
