// The application's identity and folders on a fresh device.
#include "platform/app_identity.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "os/device/files.h"
#include "tests/platform/platform_test_support.h"
#include "tests/support/temp_device.h"

namespace zet::platform {
namespace {

using test::TempDevice;

// Puts the identity back for the tests that follow in the same process.
class IdentityTest : public ::testing::Test {
 protected:
  // These settings belong to the whole process, not to the fixture. The destructor also runs when
  // an ASSERT ends a test early, and the null resources drop the pointer to a test's local object.
  ~IdentityTest() override {
    setApplicationKind(kKindFieldApplication, nullptr);
    setBrandFlag(true);
    setImagesFolder(CString());
    unsetenv("DEVICE_MODULE_PATH");
  }
};

TEST_F(IdentityTest, NamesAndVersionsByKindAndBrand) {
  // The brand flag changes the result for the field application alone; layout and installer keep
  // theirs either way. A kind outside the known ones, here 5, gets the main brand's field name and
  // version.
  struct {
    int32_t kind;
    bool brand;
    const char16_t* name;
    const char16_t* version;
  } rows[] = {
      {kKindFieldApplication, false, u"Quelvo Field", u"4.0"},
      {kKindFieldApplication, true, u"TARVEN Field", u"7.0"},
      {kKindFieldLayout, false, u"TARVEN Field Layout", u"7.0"},
      {kKindInstaller, false, u"TARVEN Installer", u"7.0"},
      {kKindInstaller, true, u"TARVEN Installer", u"7.0"},
      {5, false, u"TARVEN Field", u"7.0"},
  };
  for (const auto& row : rows) {
    setApplicationKind(row.kind, nullptr);
    setBrandFlag(row.brand);
    EXPECT_EQ(CString(row.name), getApplicationDisplayName()) << row.kind << row.brand;
    EXPECT_EQ(CString(row.version), getVersionNumberText()) << row.kind << row.brand;
  }

  // The getter returns this same address, so the object is not copied and has to live as long as
  // it is in use.
  ApplicationResources resources;
  setApplicationKind(kKindInstaller, &resources);
  EXPECT_EQ(kKindInstaller, getApplicationKind());
  EXPECT_EQ(&resources, getApplicationResources());
  // Both values of the flag must give the same texts here.
  for (bool plain : {true, false}) {
    // Without a dictionary the translated texts are the keys themselves.
    VersionInfo info = getVersionInfo(plain);
    EXPECT_EQ(CString(u"TARVEN Installer"), info.displayName);
    EXPECT_EQ(CString(u"7.0 (build 2003150912)"), info.versionText);
    EXPECT_EQ(CString(u"Mar 15, 2020"), info.buildDate);
    EXPECT_TRUE(info.extra.IsEmpty());
  }
}

TEST_F(IdentityTest, SecondBrandExecutableNames) {
  // The whole file name has to match, without regard to case: "QVF.EXE" belongs to the second
  // brand, while "qvf.exe.bak" merely begins like it and counts as the main brand.
  struct {
    const char* module;
    bool mainBrand;
  } rows[] = {{"\\Program Files\\QVF.EXE", false},
              {"\\Program Files\\quelvo_field.exe", false},
              {"\\Program Files\\qvf.exe.bak", true},
              {"\\Program Files\\tvf.exe", true}};
  for (const auto& row : rows) {
    // The answer must follow the variable on each pass, so the result may not be remembered from
    // the first call.
    setenv("DEVICE_MODULE_PATH", row.module, 1);
    EXPECT_EQ(row.mainBrand, isMainBrandExecutable()) << row.module;
  }
}

TEST_F(IdentityTest, DataFolders) {
  // Only the last eight characters, "/zetdata", are fixed here. The sound and image folders are
  // then compared with whatever folder came back.
  CString data = getDataFolder();
  EXPECT_EQ(CString(u"/zetdata"), data.Right(8));
  EXPECT_EQ(data + u"/sounds", getSoundsFolder());
  EXPECT_EQ(data + u"/images", getImagesFolder());
  setImagesFolder(u"/Themes/Dark");
  EXPECT_EQ(CString(u"/Themes/Dark"), getImagesFolder());
  // An empty name takes the override away again, so the default folder returns.
  setImagesFolder(CString());
  EXPECT_EQ(data + u"/images", getImagesFolder());

  CString className, title;
  statusAlertBrokerNames(className, title);
  EXPECT_EQ(CString(u"StatusAlertBroker"), className);
  EXPECT_EQ(CString(u"StatusAlertBroker"), title);
  // No broker window exists in the test, and the search answers 0 for that.
  EXPECT_EQ(0u, findStatusAlertBrokerWindow());
  EXPECT_EQ(CString(u"3DWindow"), get3DWindowClassName());
}

TEST(LayoutFolder, MadeHiddenOnceAndRetriedWhileUnknown) {
  TempDevice device;
  LayoutFolder layout;
  // An empty parent gives an empty result that is not remembered; otherwise the next call could
  // not succeed.
  EXPECT_TRUE(layout.get(CString()).IsEmpty());
  // The slash at the end of the parent is not doubled, and the folder is created on the device as
  // part of the call.
  CString folder = layout.get(u"/My Documents/");
  EXPECT_EQ(CString(u"/My Documents/tvf_field"), folder);
  uint32_t attributes = os::getFileAttributes(u"\\My Documents\\tvf_field");
  ASSERT_NE(os::INVALID_FILE_ATTRIBUTES, attributes);
  EXPECT_TRUE(attributes & os::FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(attributes & os::FILE_ATTRIBUTE_HIDDEN);
  // Worked out once for the process.
  EXPECT_EQ(folder, layout.get(u"/Other"));

  // A second object has its own memory, so it takes the new parent, and a slash is added where the
  // parent has none.
  LayoutFolder plain;
  EXPECT_EQ(CString(u"/Data/tvf_field"), plain.get(u"/Data"));
}

TEST(MapCacheFolder, OnTheFirstCardOfTheCardModels) {
  TempDevice device;
  device.writeProfile("[Storage]\nCards=SD Card\n");
  // The profile names a card, but its folder does not exist until the next step, so the fallback
  // under the data folder is returned.
  EXPECT_EQ(CString(u"/Data/mapcache"), mapCacheFolderOf(5, u"/Data"));  // no card yet
  ASSERT_TRUE(makeFolders(u"/SD Card"));
  // On the second pass the cache folder is already there from model 5, and that must not count as
  // a failure for model 6.
  for (int32_t model : {5, 6}) {
    CString folder = mapCacheFolderOf(model, u"/Data");
    EXPECT_EQ(CString(u"SD Card/TF_Map_Cache"), folder) << model;
    EXPECT_NE(os::INVALID_FILE_ATTRIBUTES, os::getFileAttributes(u"\\SD Card\\TF_Map_Cache"));
  }
  // Model 7 does not use the card although it is present by now. The check after it shows that the
  // fallback path is only returned, not created.
  EXPECT_EQ(CString(u"/Data/mapcache"), mapCacheFolderOf(7, u"/Data"));
  EXPECT_EQ(os::INVALID_FILE_ATTRIBUTES, os::getFileAttributes(u"\\Data\\mapcache"));
}

}  // namespace
}  // namespace zet::platform
