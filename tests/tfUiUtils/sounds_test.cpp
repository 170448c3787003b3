/*
 * Checks which file path belongs to each sound index and which sounds count as played. The tests
 * collect the played paths with takePlayedSounds() and compare them with getSoundPath().
 */
#include "platform/app_identity.h"
#include "tests/tfUiUtils/owner_draw_fixture.h"
#include "tfUiUtils/sounds.h"

namespace zet::ui::test {
namespace {

using SoundsTest = OwnerDrawTest;

TEST_F(SoundsTest, TheTableHoldsTwentyPaths) {
  const CString folder = platform::getSoundsFolder();
  const struct {
    int index;
    CString path;
  } cases[] = {
      {0, folder + u"/alarm.wav"},       {5, folder + u"/popup.wav"},    {11, folder + u"/click.wav"},
      {17, folder + u"/below.wav"},      {18, u"/Windows/empty.wav"},    {19, u"/Windows/iconhand.wav"},
      {20, CString()},                   {-1, CString()},
  };
  for (const auto& c : cases) EXPECT_TRUE(getSoundPath(c.index) == c.path) << c.index;
}

TEST_F(SoundsTest, PlayingIsRecordedUnlessSilentOrNone) {
  playSound(13);
  playSound(kNoSound);
  // Neither kNoSound nor an index past the table may leave an entry, so the three calls record one
  // path.
  playSound(42);
  auto played = takePlayedSounds();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_TRUE(played[0] == getSoundPath(13));

  platform::DebugOptions silent;
  silent.silentMode = true;
  overrideToolkitDebugOptions(&silent);
  playSound(13);
  // The click is switched on here because with its switch off the record would be empty even
  // without silent mode.
  setClickSoundEnabled(true);
  playClickSound();
  EXPECT_TRUE(takePlayedSounds().empty());
}

TEST_F(SoundsTest, TheClickFollowsItsSwitch) {
  playClickSound();
  EXPECT_TRUE(takePlayedSounds().empty());
  setClickSoundEnabled(true);
  playClickSound();
  auto played = takePlayedSounds();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_TRUE(played[0] == getSoundPath(kSoundClick));
}

}  // namespace
}  // namespace zet::ui::test
