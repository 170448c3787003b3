// Link files and launcher entries per device type, on a fresh device made
// through the device's platform services.
#include "platform/device_shortcuts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "os/device/faults.h"
#include "platform/device_detection.h"
#include "tests/platform/platform_test_support.h"
#include "tests/support/temp_device.h"

namespace zet::platform {
namespace {

using test::readHostFile;
using test::runCommand;
using test::shellQuote;
using test::TempDevice;

// The two positions a ShortcutPlacement is given here. The device type decides which folders a
// position leads to, and on some types both lead to the same one.
constexpr int32_t kDesktop = 0;
constexpr int32_t kProgramsMenu = 1;
// "\Program Files\Relevé\tf.exe": 28 characters, one byte each in the default code page.
const char16_t kTarget[] = u"\\Program Files\\Relev\u00e9\\tf.exe";
// The number before # counts the quoted target in bytes: 28 for the path and 2 for the quotes make
// 30. The accented letter is the single byte E9 here; in UTF-8 it would take two and the count
// would no longer fit.
const std::string kLinkText = "30#\"\\Program Files\\Relev\xE9\\tf.exe\"";

// Every file below the device root (host paths relative to it).
std::set<std::string> deviceFiles(const TempDevice& device) {
  // The .device folder is left out, so its files do not count as files a shortcut call has made.
  std::string listing =
      runCommand("cd " + shellQuote(device.root()) + " && find . -type f ! -path './.device/*' | sort");
  std::set<std::string> files;
  std::size_t start = 0;
  // find ends each line with a newline and starts it with "./". Skipping two characters turns
  // "./a.lnk", 7 characters long, into the 5 of "a.lnk". An empty listing never enters the loop
  // and gives an empty set.
  for (std::size_t end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1)
    files.insert(listing.substr(start + 2, end - start - 2));
  return files;
}

// The folders every device has; the copy folders are left to the code.
void makeLiveFolders() {
  for (const char16_t* folder : {u"/Windows/Desktop", u"/Windows/Start Menu/Programs", u"/FlashVol2/INI"})
    ASSERT_TRUE(makeFolders(folder));
}

// Each row makes a shortcut, compares all files on the device with the expected set, and removes
// the shortcut again. Comparing whole sets means that a link in one place too many fails just as a
// missing one does.
TEST(DeviceShortcuts, LinkFilesPerDeviceType) {
  struct {
    int32_t type;
    int32_t position;
    // All places the link must appear in. kDeviceRq13 and kDeviceBq70 get a second copy outside
    // the live \Windows folders; the other types in the table get one link.
    std::set<std::string> files;
  } rows[] = {
      {kDeviceRq13, kDesktop,
       {"Windows/Desktop/Field Tools.lnk", "SystemFS/QQStartup/ColdBootCopy/Windows/Desktop/Field Tools.lnk"}},
      {kDeviceRq13, kProgramsMenu,
       {"Windows/Start Menu/Field Tools.lnk", "SystemFS/QQStartup/ColdBootCopy/Windows/Programs/Field Tools.lnk"}},
      {kDeviceBq70, kDesktop, {"Windows/Desktop/Field Tools.lnk", "HARDDISK/Windows/BOOT/DESKTOP/Field Tools.lnk"}},
      {kDeviceBq70, kProgramsMenu,
       {"Windows/Start Menu/Field Tools.lnk", "HARDDISK/Windows/BOOT/Programs/Tarven/Field Tools.lnk"}},
      {kDeviceLqv1, kDesktop, {"Windows/Start Menu/Field Tools.lnk"}},
      {kDeviceLqv1, kProgramsMenu, {"Windows/Start Menu/Field Tools.lnk"}},
      {kDeviceWm6, kDesktop, {"Windows/Start Menu/Programs/Field Tools.lnk"}},
      {kDeviceRq11, kProgramsMenu, {"Windows/Start Menu/Programs/Field Tools.lnk"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "type " << row.type << " position " << row.position);
    TempDevice device;
    makeLiveFolders();
    // The services are told their device type, so no marker files are needed and none get into the
    // file sets.
    FixedTypeServices services(row.type);
    // In these rows the third text shows up in one path only: as the folder Tarven in the programs
    // copy of kDeviceBq70.
    ShortcutPlacement shortcut(row.position, u"Field Tools", u"Tarven");
    EXPECT_TRUE(services.createShortcuts(shortcut, true, kTarget));
    EXPECT_EQ(row.files, deviceFiles(device));
    for (const std::string& file : row.files) EXPECT_EQ(kLinkText, readHostFile(device.host(file))) << file;

    // Removal gets the same placement and has to find each file that creation wrote, copies
    // included. Folders made on the way may stay, since deviceFiles lists files only.
    bool removed = services.removeShortcuts(shortcut);
    // The start-menu link of type 9 goes, but the answer is the programs menu's.
    EXPECT_EQ(row.type != kDeviceLqv1, removed);
    EXPECT_TRUE(deviceFiles(device).empty());
  }
}

// These types get an .ini entry for their launcher instead of a .lnk file. The blank in the name
// becomes an underscore in the file name, Field_Tools.ini, but stays in view_name.
TEST(DeviceShortcuts, LauncherEntriesOnTotalStationControllers) {
  struct {
    int32_t type;
    // The expected end_notification, the one line of the entry that depends on the type.
    const char* notification;
  } rows[] = {{kDeviceTotalStationOld, "OFF"}, {kDeviceTsKq40i, "OFF"}, {kDeviceTsTstolvex, "ON"}};
  // The entries are copied to a host folder of their own, because each TempDevice ends with its
  // row while Python reads all three after the loop.
  test::TempDir written;
  std::string expectedParse;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type);
    TempDevice device;
    makeLiveFolders();
    FixedTypeServices services(row.type);
    ShortcutPlacement shortcut(kDesktop, u"Field Tools", u"Tarven");
    EXPECT_TRUE(services.createShortcuts(shortcut, false, u"\\FlashVol\\Program\\tf.exe"));
    EXPECT_EQ(std::set<std::string>{"FlashVol2/INI/Field_Tools.ini"}, deviceFiles(device));
    std::string entry = readHostFile(device.host("FlashVol2/INI/Field_Tools.ini"));
    // The entry is compared byte for byte, including the blanks around the equals sign that only
    // display_order has.
    EXPECT_EQ(std::string("[Launcher]\r\nview_name=Field Tools\r\nexe_path=\\FlashVol\\Program\\tf.exe\r\n"
                          "end_notification=") +
                  row.notification + "\r\ndisplay_order = 2\r\nfull_screen=ON\r\n",
              entry);
    // The copies are named after the numeric device types. The command below asks for 15.ini,
    // 16.ini and 17.ini in that order, so a changed type number or another row needs a change
    // there too, and the rows must keep the order of expectedParse.
    test::writeHostFile(written.file(std::to_string(row.type) + ".ini"), entry);
    expectedParse += std::string("Field Tools|\\FlashVol\\Program\\tf.exe|") + row.notification + "|2|ON\n";

    EXPECT_TRUE(services.removeShortcuts(shortcut));
    EXPECT_TRUE(deviceFiles(device).empty());
    // Nothing is left to remove the second time, and that is answered with false.
    EXPECT_FALSE(services.removeShortcuts(shortcut));
  }
  // A standard INI reader (Python's configparser) takes every entry apart as the launcher does.
  int status = -1;
  // Turning interpolation off keeps a percent sign in a value from being treated specially. The
  // parser strips blanks around the equals sign, so "display_order = 2" is printed as plain 2.
  std::string parsed = runCommand(
      "python3 -c 'import configparser, sys\n"
      "for path in sys.argv[1:]:\n"
      "    c = configparser.ConfigParser(interpolation=None)\n"
      "    c.read(path)\n"
      "    s = c[\"Launcher\"]\n"
      "    print(\"|\".join([s[\"view_name\"], s[\"exe_path\"], s[\"end_notification\"], s[\"display_order\"], "
      "s[\"full_screen\"]]))' " +
          shellQuote(written.file("15.ini")) + " " + shellQuote(written.file("16.ini")) + " " +
          shellQuote(written.file("17.ini")),
      &status);
  // The exit status tells a Python that failed to run from an entry that was read differently.
  EXPECT_EQ(0, status);
  EXPECT_EQ(expectedParse, parsed);
}

TEST(DeviceShortcuts, RemovalAnswers) {
  TempDevice device;
  makeLiveFolders();
  FixedTypeServices rq13(kDeviceRq13);
  ShortcutPlacement desktop(kDesktop, u"Field Tools", u"");
  ASSERT_TRUE(rq13.createShortcuts(desktop, false, kTarget));
  // Creation wrote two files for this type. With the copy deleted by hand, removal finds only one
  // of them and has to report that.
  ASSERT_TRUE(rq13.deleteFile(u"\\SystemFS\\QQStartup\\ColdBootCopy\\Windows\\Desktop\\Field Tools.lnk"));
  // The live link goes although the copy was already gone.
  EXPECT_FALSE(rq13.removeShortcuts(desktop));
  EXPECT_TRUE(deviceFiles(device).empty());

  // Nameless shortcuts are neither made nor removed.
  ShortcutPlacement nameless(kDesktop, u"", u"");
  EXPECT_FALSE(rq13.createShortcuts(nameless, false, kTarget));
  // An empty name plus the extension would be exactly this file, so it shows whether the call
  // below really stops at the missing name.
  ASSERT_TRUE(writeDeviceFile(u"/Windows/Desktop/.lnk", "x"));
  EXPECT_FALSE(rq13.removeShortcuts(nameless));
  EXPECT_TRUE(deviceFiles(device).count("Windows/Desktop/.lnk"));

  // Type 9 answers for the programs menu.
  FixedTypeServices lqv1(kDeviceLqv1);
  ShortcutPlacement menu(kProgramsMenu, u"Field Tools", u"");
  ASSERT_TRUE(lqv1.createShortcuts(menu, false, kTarget));
  // Creation for this type writes to Start Menu, not to Programs. This second link is put there by
  // hand so that the programs menu has something to remove and the answer becomes true.
  ASSERT_TRUE(writeDeviceFile(u"/Windows/Start Menu/Programs/Field Tools.lnk", "old"));
  EXPECT_TRUE(lqv1.removeShortcuts(menu));
  // Both links are gone, and the nameless file from the earlier step is untouched.
  EXPECT_EQ(std::set<std::string>{"Windows/Desktop/.lnk"}, deviceFiles(device));
}

// A failed creation has to return false and take back the file it was writing, for .lnk files and
// launcher entries alike. A broken entry left behind would otherwise look like a real one.
TEST(DeviceShortcuts, FailedWritesLeaveNothingBehind) {
  TempDevice device;
  makeLiveFolders();
  FixedTypeServices wm6(kDeviceWm6);
  ShortcutPlacement shortcut(kDesktop, u"Field Tools", u"Tarven");
  os::injectWriteFailure(1);
  EXPECT_FALSE(wm6.createShortcuts(shortcut, false, kTarget));
  FixedTypeServices kq40i(kDeviceTsKq40i);
  os::injectWriteFailure(4);
  EXPECT_FALSE(kq40i.createShortcuts(shortcut, false, kTarget));
  EXPECT_TRUE(deviceFiles(device).empty());

  // One of two places failing fails the whole, the other is still written.
  FixedTypeServices bq70(kDeviceBq70);
  // This blocks only the copy of kDeviceBq70; its live desktop link lies under \Windows. The
  // result must be false, yet the live link has to be written in full.
  os::denyAccess(u"\\HARDDISK");
  EXPECT_FALSE(bq70.createShortcuts(shortcut, false, kTarget));
  EXPECT_EQ(std::set<std::string>{"Windows/Desktop/Field Tools.lnk"}, deviceFiles(device));
}

// Names and group names become parts of a path, so one that climbs out with ".." is refused. Both
// kinds of slash are tried, since the device accepts either.
TEST(DeviceShortcuts, NamesStayInTheirFolders) {
  TempDevice device;
  makeLiveFolders();
  FixedTypeServices wm6(kDeviceWm6);
  EXPECT_FALSE(wm6.createShortcuts(ShortcutPlacement(kDesktop, u"..\\..\\evil", u""), false, kTarget));
  FixedTypeServices kq40i(kDeviceTsKq40i);
  EXPECT_FALSE(kq40i.createShortcuts(ShortcutPlacement(kDesktop, u"../evil", u""), false, kTarget));
  FixedTypeServices bq70(kDeviceBq70);
  // The name is harmless here and the group is not. The group is used only for the copy, so the
  // live link is made before or despite the refusal, and the call as a whole still fails.
  EXPECT_FALSE(bq70.createShortcuts(ShortcutPlacement(kProgramsMenu, u"Tools", u"..\\..\\..\\x"), false, kTarget));
  // Only the live start-menu link of the last one was made.
  EXPECT_EQ(std::set<std::string>{"Windows/Start Menu/Tools.lnk"}, deviceFiles(device));
}

}  // namespace
}  // namespace zet::platform
