/*
 * Checks how a screen's width picks its type and how that type in turn picks resource ids and
 * sizes. Calls that take the type or size as an argument need no screen; the ones for the current
 * screen read a simulated one, which the test creates first.
 */
#include "tfUiUtils/screen_type.h"

#include <gtest/gtest.h>

#include "tests/tfUiUtils/toolkit_test_support.h"

namespace zet::ui {
namespace {

TEST(ScreenType, WidthRule) {
  // Of the widths tested, only 320, 640 and 800 leave kScreenPpc: 600 and 1024 give it just as 240
  // does. Rotating 800x480 makes the width 480, so the type changes with it.
  const struct {
    int width;
    uint32_t type;
  } cases[] = {{240, kScreenPpc}, {320, kScreenQvga}, {480, kScreenPpc},     {600, kScreenPpc},
               {640, kScreenPpcWide}, {800, kScreenPpcWide}, {1024, kScreenPpc}, {1280, kScreenPpc}};
  for (const auto& c : cases) EXPECT_EQ(screenTypeForWidth(c.width), c.type) << c.width;
  test::HeadlessScreen screen(800, 480);
  EXPECT_EQ(getScreenType(), kScreenPpcWide);
  screen.rotate();
  EXPECT_EQ(getScreenType(), kScreenPpc);
}

TEST(ScreenType, TriplesAndRecordsFollowTheirOrder) {
  // A triple has no entry for the wide type, which shares 13007 with kScreenPpc. Unknown types,
  // here 7 and 9, fall back to the kScreenPpc value too.
  const ResourceTriple triple{11006, 13007, 11007};
  EXPECT_EQ(selectByScreenType(triple, kScreenQvga), 11006u);
  EXPECT_EQ(selectByScreenType(triple, kScreenPpc), 13007u);
  EXPECT_EQ(selectByScreenType(triple, kScreenPpcWide), 13007u);
  EXPECT_EQ(selectByScreenType(triple, kScreenIc), 11007u);
  EXPECT_EQ(selectByScreenType(triple, 7), 13007u);

  // The dialog font's record: types 0, 3, 1, 2.
  const DialogIdRecord record = makeDialogIdRecord(13638, 29004, 13636, 13640);
  EXPECT_EQ(dialogIdForScreen(record, kScreenPpc), 13638u);
  EXPECT_EQ(dialogIdForScreen(record, kScreenPpcWide), 29004u);
  EXPECT_EQ(dialogIdForScreen(record, kScreenQvga), 13636u);
  EXPECT_EQ(dialogIdForScreen(record, kScreenIc), 13640u);
  EXPECT_EQ(dialogIdForScreen(record, 9), 13638u);
}

TEST(ScreenType, SizesAndScalability) {
  // Width alone does not decide: 800x480 is scalable and 800x768 is not.
  EXPECT_FALSE(isScalableDisplay(240, 320));
  EXPECT_FALSE(isScalableDisplay(640, 480));
  EXPECT_FALSE(isScalableDisplay(800, 768));
  EXPECT_TRUE(isScalableDisplay(480, 272));
  EXPECT_TRUE(isScalableDisplay(800, 480));
  EXPECT_TRUE(isLargeKeyScreen(kScreenPpc));
  EXPECT_TRUE(isLargeKeyScreen(kScreenPpcWide));
  EXPECT_FALSE(isLargeKeyScreen(kScreenQvga));
  EXPECT_FALSE(isLargeKeyScreen(kScreenIc));

  test::HeadlessScreen screen(480, 640);
  EXPECT_EQ(getNominalScreenSize(kScreenQvga).cx, 320);
  EXPECT_EQ(getNominalScreenSize(kScreenIc).cy, 800);
  EXPECT_EQ(getCurrentNominalScreenSize().cx, 480);
  EXPECT_EQ(getCurrentNominalScreenSize().cy, 640);
  EXPECT_EQ(getFullScreenRect().bottom, 640);
  EXPECT_STREQ(screenTypeName(kScreenPpcWide), "PPC Wide");
}

}  // namespace
}  // namespace zet::ui
