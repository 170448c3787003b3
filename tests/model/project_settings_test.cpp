/*
 * Checks the project settings, a store of text values by id in which a missing value is sought in
 * a fallback object, ending at process-wide defaults. Setters validate what they store, lookup
 * returns the stored text, and get and the named readers expand settings macros on top of it.
 * Typed readings turn the text into flags, masks, lists or table indexes. Because the defaults are
 * shared by the whole process, the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include "model/platform_id.h"
#include "model/project_settings.h"

namespace zet::model {
namespace {

class ProjectSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { resetDefaultProjectSettings(); }
  // Resetting afterwards as well keeps a changed default from reaching tests outside this fixture.
  void TearDown() override { resetDefaultProjectSettings(); }
};

TEST_F(ProjectSettingsTest, DefaultsComeFromTheProcessWideObject) {
  ProjectSettings settings;
  EXPECT_FALSE(settings.hasValues());
  EXPECT_EQ(settings.fallback(), &defaultProjectSettings());
  EXPECT_EQ(settings.get(kSettingAllowWipe), u"Yes");
  EXPECT_TRUE(settings.isWipeAllowed());
  EXPECT_TRUE(settings.is32bitsOn64OsAllowed());
  EXPECT_FALSE(settings.isAdminRightsRequired());
  EXPECT_EQ(settings.get(kSettingOldMsiInstallerType), u"LegacyInstall");
  EXPECT_EQ(settings.askForWhichUsers(), kPromptForUsers);
  EXPECT_EQ(settings.lookup(kSettingInstallFolderBaseWindows), u"<USERDEP_PROGRAM_FILES>");

  settings.set(kSettingAllowWipe, u"no");
  // The comparison is exact: "no" is stored but does not switch the flag off, only "No" does.
  EXPECT_TRUE(settings.isWipeAllowed());
  settings.set(kSettingAllowWipe, u"No");
  EXPECT_FALSE(settings.isWipeAllowed());
  // Writing goes to the object itself and does not reach its fallback.
  EXPECT_TRUE(defaultProjectSettings().isWipeAllowed());

  // The defaults object itself has no fallback; a change to it is undone by the reset.
  const ProjectSettings defaults{ProjectSettings::Defaults{}};
  EXPECT_EQ(defaults.fallback(), nullptr);
  EXPECT_EQ(defaults.values().size(), 11u);
  // The defaults are consulted on each read rather than copied at construction, so an existing
  // object sees this change and its reset.
  defaultProjectSettings().set(kSettingAuthor, u"Someone");
  EXPECT_EQ(settings.author(), u"Someone");
  resetDefaultProjectSettings();
  EXPECT_EQ(settings.author(), u"");
  EXPECT_EQ(defaultProjectSettings().values(), defaults.values());
}

TEST_F(ProjectSettingsTest, FallbackChain) {
  ProjectSettings definition;
  definition.setProgramName(u"Field");
  // Reads go from platform to definition and then to the defaults.
  ProjectSettings platform(&definition);
  platform.set(kSettingInstallFolderMobile, u"\\Program Files\\Field");
  EXPECT_EQ(platform.programName(), u"Field");
  EXPECT_EQ(definition.installFolderMobile(), u"");
  // Clears only the object's own values, so what it inherits stays readable.
  platform.clear();
  EXPECT_EQ(platform.installFolderMobile(), u"");
  EXPECT_EQ(definition.programName(), u"Field");
}

TEST_F(ProjectSettingsTest, Validation) {
  const struct {
    int32_t id;
    const char16_t* value;
    bool accepted;
  } cases[] = {
      {kSettingProgramVersion, u"1.2.3", true},       {kSettingProgramVersion, u"1.2.3.4", false},
      {kSettingProgramVersion, u"1.x", false},        {kSettingRevisionNumber, u"7", true},
      {kSettingRevisionNumber, u"", false},           {kSettingRevisionDate, u"2021-02-30", true},
      {kSettingRevisionDate, u"1999-12-31", false},   {kSettingRevisionDate, u"2021/02/03", false},
      {kSettingRevisionDate, u"2021-13-01", false},   {kSettingRevisionDate, u"3000-1-31x", true},
      {kSettingRevisionDate, u"2021-01-00", false},   {kSettingRevisionDate, u"2021-01-01-01", false},
      {kSettingAuthor, u"anything at all", true},
  };
  // Each case starts with a fresh object, so a refused value reads back empty. A version may have
  // at most three parts. A date needs three parts joined by dashes with month and day in range,
  // but the day is not compared with the month's length, so "2021-02-30" is accepted, as is text
  // trailing the day.
  for (const auto& test : cases) {
    ProjectSettings settings;
    EXPECT_EQ(settings.set(test.id, test.value), test.accepted) << test.id << " " << CString(test.value);
    EXPECT_EQ(settings.lookup(test.id), test.accepted ? CString(test.value) : CString());
  }

  // A refused value keeps the earlier one.
  ProjectSettings settings;
  settings.set(kSettingRevisionDate, u"2020-05-06");
  EXPECT_FALSE(settings.set(kSettingRevisionDate, u"2020-05"));
  EXPECT_EQ(settings.revisionDate(), u"2020-05-06");
  EXPECT_TRUE(settings.setProgramVersion(u"1.2.3.4"));  // a version, but too long to be stored
  // The true above tells only that the text parsed as a version; callers must not take it as proof
  // that it was stored.
  EXPECT_EQ(settings.programVersionText(), u"");
  EXPECT_FALSE(settings.setProgramVersion(u"one"));
  EXPECT_TRUE(settings.setProgramVersion(u"5.1.2"));
  EXPECT_EQ(settings.programVersion(), core::Version::fromText(u"5.1.2"));
  EXPECT_TRUE(settings.setRevisionNumber(core::Version::fromText(u"3.4")));
  EXPECT_EQ(settings.revisionNumber().toString(), u"3.4");

  EXPECT_TRUE(settings.setProgramUuid(u"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"));
  // The refused text leaves the identifier set before it in place.
  EXPECT_FALSE(settings.setProgramUuid(u"not-a-uuid"));
  EXPECT_EQ(settings.programUuid(), u"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
}

TEST_F(ProjectSettingsTest, KeysAndIds) {
  EXPECT_EQ(settingId(u"programname"), kSettingProgramName);
  EXPECT_EQ(settingId(u"InstallerUntetheredVGA"), kSettingInstallerUntetheredVGA);
  // kSettingCount, one past the last id, doubles as the result for an unknown key.
  EXPECT_EQ(settingId(u"NoSuchSetting"), kSettingCount);
  EXPECT_EQ(settingKey(kSettingTreatBq70AsKq40i), u"TreatBq70AsKq40i");
  EXPECT_EQ(settingKey(kSettingCount), u"");
  EXPECT_EQ(settingKey(-1), u"");
  // Going from id to key and back for the whole range catches a key that is missing, duplicated or
  // listed under the wrong id.
  for (int32_t id = 0; id < kSettingCount; ++id) EXPECT_EQ(settingId(settingKey(id)), id);
}

TEST_F(ProjectSettingsTest, GetExpandsOnlyTheSettingsMacros) {
  ProjectSettings settings;
  settings.setProgramName(u"Field");
  settings.set(kSettingLaunchApp, u"<PROGRAMNAME> Setup");
  settings.set(kSettingInstallFolderWindows, u"<USERDEP_PROGRAM_FILES>\\\\Field");
  settings.set(kSettingCopyright, u"<PROGRAMNAME>//<TARGETDIR>//x");
  EXPECT_EQ(settings.launchApp(), u"Field Setup");
  // A folder macro is not resolved here, and the doubled backslash stays, because the folder is
  // known only at expansion for a device.
  EXPECT_EQ(settings.installFolderWindows(), u"<USERDEP_PROGRAM_FILES>\\\\Field");
  // Expanded up to the macro that stops it, without collapsing.
  EXPECT_EQ(settings.copyright(), u"Field//<TARGETDIR>//x");
  // This setting was not given a value, yet it yields the program name of the object being asked,
  // not that of the defaults.
  EXPECT_EQ(settings.get(kSettingProgramsAndFeaturesName), u"Field");
}

TEST_F(ProjectSettingsTest, TypedReadings) {
  ProjectSettings settings;
  settings.set(kSettingWipeExceptions, u"*.log;;Backup*;data");
  settings.set(kSettingWipeExtraFolders, u"\\Temp\\*;\\Cache");
  // The list is split at semicolons, empty entries are dropped and asterisks removed, so
  // "*.log;;Backup*;data" gives three entries.
  EXPECT_EQ(settings.wipeExceptions(), (std::vector<CString>{u".log", u"Backup", u"data"}));
  // Folder entries keep their asterisk, unlike the exceptions.
  EXPECT_EQ(settings.wipeExtraFolders(), (std::vector<CString>{u"\\Temp\\*", u"\\Cache"}));

  settings.setAvailablePlatforms((1 << kPlatformWm6) | (1 << kPlatformWin32));
  // The mask is stored as decimal text: bits 0 and 4 give 1 + 16 = 17.
  EXPECT_EQ(settings.lookup(kSettingAvailablePlatforms), u"17");
  EXPECT_EQ(settings.availablePlatforms(), 17);
  settings.setAvailablePlatforms(-1);
  EXPECT_EQ(settings.availablePlatforms(), -1);

  const struct {
    const char16_t* text;
    int32_t choice;
  } users[] = {{u"For Everyone", kForEveryone}, {u"For Current", kForCurrentUser}, {u"for everyone", kPromptForUsers}};
  // The match is case-sensitive, and a text that does not match falls back to asking, as "for
  // everyone" shows.
  for (const auto& test : users) {
    settings.set(kSettingAskForWhichUsers, test.text);
    EXPECT_EQ(settings.askForWhichUsers(), test.choice) << CString(test.text);
  }

  settings.set(kSettingDailyBuild, u"yes");
  EXPECT_FALSE(settings.isDailyBuild());
  settings.set(kSettingDailyBuild, u"Yes");
  EXPECT_TRUE(settings.isDailyBuild());

  settings.setAuthor(u"Maker");
  settings.setProgramName(u"Field");
  // Until the old CAB settings have values of their own, the author and the program name stand in
  // for them.
  EXPECT_EQ(settings.effectiveOldCabProvider(), u"Maker");
  EXPECT_EQ(settings.effectiveOldCabProgramName(), u"Field");
  settings.set(kSettingCabProvider, u"Cab Maker");
  settings.set(kSettingOldMobileCabProgramName, u"Old Field");
  EXPECT_EQ(settings.effectiveOldCabProvider(), u"Cab Maker");
  EXPECT_EQ(settings.effectiveOldCabProgramName(), u"Old Field");
  EXPECT_EQ(ProjectSettings::buildStamp(), 2003150912);
}

TEST_F(ProjectSettingsTest, ThemesAndWindowsVersionsByName) {
  ProjectSettings settings;
  EXPECT_EQ(settings.backgroundTheme(), 0);
  EXPECT_EQ(settings.minOsVersion(), 0);
  settings.set(kSettingBkGndTheme, u"green");
  settings.set(kSettingMinOSVersion, u"windows 7");
  // Theme and Windows version names ignore case and are read as numbers; unset, both read as 0.
  EXPECT_EQ(settings.backgroundTheme(), 4);
  EXPECT_EQ(settings.minOsVersion(), 22);
  settings.setBackgroundTheme(2);
  // Setting a theme by number stores its name, so the stored form stays text.
  EXPECT_EQ(settings.lookup(kSettingBkGndTheme), u"Blue");
}

}  // namespace
}  // namespace zet::model
