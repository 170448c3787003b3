/*
 * Checks the conversions between platform ids, bit masks, names and device models. A single
 * platform is one bit of a mask and -1 stands for all of them, while the group ids Windows and
 * Controllers have no bit. The device mapping also depends on a process-wide switch, which the
 * last test turns on and has to turn off again.
 */
#include <gtest/gtest.h>

#include "model/platform_id.h"

namespace zet::model {
namespace {

TEST(PlatformId, MasksAndTheirTests) {
  EXPECT_EQ(platformMask(kPlatformWm6), 1);
  // The highest of the nine platform bits, 1 << 8; the next id, 9, already gives 0.
  EXPECT_EQ(platformMask(kPlatformQWC), 256);
  EXPECT_EQ(platformMask(kPlatformAll), -1);
  EXPECT_EQ(platformMask(kPlatformWindows), 0);
  EXPECT_EQ(platformMask(kPlatformControllers), 0);
  EXPECT_EQ(platformMask(-1), 0);
  EXPECT_EQ(platformMask(9), 0);

  // Asking for all platforms succeeds even against an empty mask.
  EXPECT_TRUE(platformInMask(0, kPlatformAll));
  EXPECT_TRUE(platformInMask(-1, kPlatformQWB));
  // 17 is 16 + 1, so it contains Win32 and Wm6 but not Win64.
  EXPECT_TRUE(platformInMask(17, kPlatformWin32));
  EXPECT_FALSE(platformInMask(17, kPlatformWin64));
  EXPECT_FALSE(platformInMask(17, kPlatformUnknown));

  int32_t id = 0;
  // 48 is 16 + 32, Win32 and Win64. With false the lowest set bit is chosen; with true the mask
  // must name exactly one platform, and a failure stores kPlatformUnknown in id.
  EXPECT_TRUE(platformFromMask(48, false, id));
  EXPECT_EQ(id, kPlatformWin32);
  EXPECT_FALSE(platformFromMask(48, true, id));
  EXPECT_EQ(id, kPlatformUnknown);
  EXPECT_TRUE(platformFromMask(32, true, id));
  EXPECT_EQ(id, kPlatformWin64);
  EXPECT_FALSE(platformFromMask(-1, true, id));
  EXPECT_TRUE(platformFromMask(-1, false, id));
  EXPECT_EQ(id, kPlatformWm6);
  EXPECT_FALSE(platformFromMask(0, false, id));

  // With false the two desktop Windows platforms count as one; with true they count separately.
  EXPECT_FALSE(isMultiPlatformMask(48, false));
  EXPECT_TRUE(isMultiPlatformMask(48, true));
  EXPECT_TRUE(isMultiPlatformMask(17, false));
  EXPECT_TRUE(isMultiPlatformMask(17, true));
  EXPECT_FALSE(isMultiPlatformMask(4, true));
  EXPECT_TRUE(isMultiPlatformMask(-1, false));
  EXPECT_TRUE(isWindowsPlatform(kPlatformWin64));
  EXPECT_FALSE(isWindowsPlatform(kPlatformWindows));
}

TEST(PlatformId, MaskTexts) {
  const struct {
    const char16_t* text;
    int32_t mask;
  } parsed[] = {
      {u"Wm6,Win32", 17}, {u"Wm6, Win32", 1}, {u"all", -1},  {u"", 0},
      {u"Windows", 0},    {u"Controllers", 0}, {u"qwc,bogus", 256}, {u"Kq40i,All", -1},
  };
  // Names are not trimmed, so " Win32" is unknown and adds nothing, like "bogus" and the group
  // names. "All" turns the whole result into -1, whatever stands before it.
  for (const auto& c : parsed) EXPECT_EQ(parsePlatformMask(c.text), c.mask) << CString(c.text);

  EXPECT_EQ(platformMaskText(511), u"Wm6,Qr4Tz4,Kq40i,7QWinCE,Win32,Win64,QWB,BQ70,QWC");
  EXPECT_EQ(platformMaskText(-1), u"All");
  EXPECT_EQ(platformMaskText(0), u"");
  EXPECT_EQ(platformMaskText(48), u"Win32,Win64");
  // 0x155 sets bits 0, 2, 4, 6 and 8, so a name written for the wrong bit would not survive the
  // round trip.
  EXPECT_EQ(parsePlatformMask(platformMaskText(0x155)), 0x155);
}

TEST(PlatformId, NamesAndTheirIds) {
  EXPECT_EQ(parsePlatform(u"7qwince"), kPlatform7QWinCE);
  EXPECT_EQ(parsePlatform(u"CONTROLLERS"), kPlatformControllers);
  EXPECT_EQ(parsePlatform(u"Unknown"), kPlatformUnknown);
  EXPECT_EQ(parsePlatform(u" Wm6"), kPlatformUnknown);
  EXPECT_EQ(platformName(kPlatformBQ70, true), u"BQ70");
  // The flag suppresses the name "All", which is written only when it is false.
  EXPECT_EQ(platformName(kPlatformAll, true), u"");
  EXPECT_EQ(platformName(kPlatformAll, false), u"All");
  EXPECT_EQ(platformName(kPlatformUnknown, false), u"Unknown");
  EXPECT_EQ(platformName(42, false), u"");

  EXPECT_EQ(parseInstallerPlatform(u"controller"), kInstallerPlatformController);
  EXPECT_EQ(parseInstallerPlatform(u"Phone"), kInstallerPlatformNone);
  EXPECT_EQ(installerPlatformName(kInstallerPlatformAll), u"All");
  EXPECT_EQ(installerPlatformName(kInstallerPlatformNone), u"");
  EXPECT_EQ(parseInstallerKind(u"web"), kInstallerWeb);
  EXPECT_EQ(parseInstallerKind(u""), kInstallerFull);
  // An unknown kind reads and prints as Full, whereas an unknown installer platform becomes None.
  EXPECT_EQ(installerKindName(7), u"Full");
  EXPECT_EQ(installerKindName(kInstallerBoth), u"Both");
}

// The only test that turns the process-wide switch on.
TEST(PlatformId, DeviceModelsMapToPlatforms) {
  const struct {
    int32_t deviceType;
    int32_t platform;
  } cases[] = {
      {0, kPlatformUnknown}, {2, kPlatformUnknown}, {3, kPlatformWm6},     {14, kPlatformWm6},
      {26, kPlatformWm6},    {5, kPlatform7QWinCE}, {15, kPlatformQr4Tz4}, {17, kPlatformKq40i},
      {19, kPlatformQWB},    {20, kPlatformBQ70},   {21, kPlatformWin32},  {25, kPlatformWin32},
      {23, kPlatformWin64},  {24, kPlatformQWC},    {27, kPlatformUnknown},
  };
  for (const auto& c : cases) EXPECT_EQ(platformFromDeviceModel(c.deviceType), c.platform) << c.deviceType;
  EXPECT_TRUE(isDesktopWindowsModel(22));
  // Model 25 maps to Win32 but is not a desktop Windows model, so the two functions are not
  // interchangeable.
  EXPECT_FALSE(isDesktopWindowsModel(25));

  setTreatBq70AsKq40i();
  EXPECT_EQ(platformFromDeviceModel(20), kPlatformKq40i);
  EXPECT_EQ(platformFromDeviceModel(19), kPlatformQWB);
  // The checks above use EXPECT, so even a failing one reaches this reset and the switch does not
  // stay on for later tests.
  resetTreatBq70AsKq40i();
  EXPECT_EQ(platformFromDeviceModel(20), kPlatformBQ70);
}

}  // namespace
}  // namespace zet::model
