// The device's own folders as the platform services report them, and the
// tree deletions that must leave them whole however their paths are spelt.
#include "platform/device_folders.h"

#include <gtest/gtest.h>

#include "os/device/files.h"
#include "platform/device_detection.h"
#include "platform/file_operations.h"
#include "tests/platform/platform_test_support.h"
#include "tests/support/temp_device.h"

namespace zet::platform {
namespace {

using test::TempDevice;

TEST(DeviceFolders, ProtectsTheDevicesFoldersHoweverSpelt) {
  TempDevice device;
  ASSERT_TRUE(makeFolders(u"\\Storage Card\\Maps"));
  CePlatformServices services;
  DeviceFolders folders(services);
  folders.add(u"\\Windows\\_KestraSuperInstaller\\3d9a");
  struct {
    const char16_t* folder;
    bool kept;
  } cases[] = {
      {u"\\", true},
      {u"", true},
      {u"/./", true},
      {u"\\..", true},
      {u"C:\\", true},
      {u"\\Windows", true},
      {u"\\Windows\\.", true},
      {u"\\My Documents\\..\\Windows", true},
      {u"\\Program Files\\Field Notes\\..", true},
      {u"\\Program Files\\Field Notes\\..\\..", true},
      {u"/my documents//", true},
      {u"\\My Documents\\.", true},
      {u"\\Storage Card\\..\\Storage Card", true},
      {u"Storage Card", true},
      {u"\\Temp", true},
      {u"\\Windows\\_KestraSuperInstaller", true},
      {u"\\Windows\\_KestraSuperInstaller\\3d9a\\.", true},
      // What lies below them is a program's.
      {u"\\Program Files\\Field Notes", false},
      {u"\\Program Files\\.\\Field Notes\\", false},
      {u"\\Storage Card\\Maps", false},
      {u"\\Windows\\_KestraSuperInstaller\\3d9a\\lng", false},
      {u"\\Temp\\TARVENInstaller12", false},
      {u"\\Field Notes Data", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(folders.protects(c.folder), c.kept) << ::testing::PrintToString(CString(c.folder));
  }

  // A controller of a total station keeps its storage elsewhere.
  FixedTypeServices station(kDeviceTsKq40i);
  EXPECT_TRUE(DeviceFolders(station).protects(u"\\FlashVol\\."));
}

// Whoever names the folder (a script, a document), its tree goes only when
// it is not one of the device's.
TEST(DeviceFolders, TreeDeletionsLeaveThemWhole) {
  TempDevice device;
  ASSERT_TRUE(writeDeviceFile(u"\\Windows\\Fonts\\tahoma.ttf", "font"));
  ASSERT_TRUE(writeDeviceFile(u"\\My Documents\\thesis.txt", "thesis"));
  ASSERT_TRUE(writeDeviceFile(u"\\Program Files\\Other App\\other.exe", "other"));
  ASSERT_TRUE(writeDeviceFile(u"\\Program Files\\App\\app.exe", "app"));
  CePlatformServices services;
  for (const char16_t* folder : {u"\\Program Files\\App\\..", u"\\My Documents\\.", u"\\Windows\\Fonts\\..", u"\\"}) {
    SCOPED_TRACE(::testing::PrintToString(CString(folder)));
    EXPECT_FALSE(deleteFolderTree(services, folder, nullptr));
    EXPECT_FALSE(cleanFolders(services, {u"\\Program Files\\App", folder}, {}, nullptr));
    for (const char16_t* file : {u"\\Windows\\Fonts\\tahoma.ttf", u"\\My Documents\\thesis.txt",
                                 u"\\Program Files\\Other App\\other.exe", u"\\Program Files\\App\\app.exe"}) {
      EXPECT_NE(os::getFileAttributes(file), os::INVALID_FILE_ATTRIBUTES) << ::testing::PrintToString(CString(file));
    }
  }
  EXPECT_TRUE(deleteFolderTree(services, u"\\Program Files\\.\\App", nullptr));
  EXPECT_EQ(os::getFileAttributes(u"\\Program Files\\App\\app.exe"), os::INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace zet::platform
