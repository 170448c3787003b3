/*
 * Checks how macros in angle brackets expand to folders, project settings and installer variables,
 * on a simulated Windows Mobile device and on a simulated desktop. The fixture owns the device,
 * its services and the holder whose settings and variables the expansion reads; expand uses these,
 * while desktop cases pass DesktopServices to the expansion directly. The tests pin down rules
 * that work together: names ignore case, a name may be used once per expansion, a text may contain
 * one folder, and a failure leaves partly expanded output. The last tests cover separator
 * collapsing and the name checks, which need no fixture.
 */
#include <gtest/gtest.h>

#include <map>

#include "model/path_macros.h"
#include "model/platform_id.h"
#include "platform/ce_platform_services.h"
#include "tests/support/temp_device.h"

namespace zet::model {
namespace {

// Device model 21 maps to the platform Win32, so values stored for Win32 or for the Windows group
// apply on this machine.
constexpr int32_t kWin32DeviceType = 21;

// A plain Windows Mobile 6 device: platform Wm6, the device's own folders.
class SimulatedDevice {
 public:
  SimulatedDevice() { device_.writeProfile("[System]\nVersion=5.2\nPlatformType=PocketPC\n"); }

 private:
  test::TempDevice device_;
};

// A desktop Windows machine: folders with drive letters, Windows on D:.
class DesktopServices : public platform::CePlatformServices {
 public:
  bool getSpecialFolder(int folderId, CString& path) override {
    // The paths end in a backslash while the tested texts continue with one, so expansion has to
    // merge the two: "D:\Windows\" and "\x" give "D:\Windows\x".
    static const std::map<int32_t, CString> folders{
        {0, u"C:\\Users\\ann\\Desktop\\"},        {2, u"C:\\ProgramData\\Programs\\"},
        {5, u"C:\\Users\\ann\\Documents\\"},      {7, u"C:\\Users\\ann\\Startup\\"},
        {11, u"C:\\Users\\ann\\Start Menu\\"},    {16, u"C:\\Users\\Public\\Desktop\\"},
        {26, u"C:\\Users\\ann\\AppData\\"},       {36, u"D:\\Windows\\"},
        {38, u"C:\\Program Files\\"},
    };
    const auto found = folders.find(folderId);
    // An id outside the table fails and leaves path untouched.
    if (found == folders.end()) return false;
    path = found->second;
    return true;
  }
  int32_t detectDeviceType(int32_t& code, bool) override {
    // The model is fixed, so desktop results do not depend on the machine that runs the tests.
    code = kWin32DeviceType;
    return platform::kDetectionOk;
  }
};

// The holder and the caller share the variable, so a test can set values after it has been
// appended and the expansion sees them.
std::shared_ptr<InstallerVariable> addVariable(InstallDataBase& holder, const char16_t* name) {
  auto variable = std::make_shared<InstallerVariable>();
  variable->setName(name);
  holder.append(variable);
  return variable;
}

class PathMacros : public ::testing::Test {
 protected:
  // Project settings fall back to a process-wide defaults object, so it is reset before each test
  // to keep earlier changes out.
  void SetUp() override { resetDefaultProjectSettings(); }

  // Expands on the simulated device for all users into "/target".
  bool expand(const CString& text, CString& out, bool allUsers = true) {
    return expandMacrosForDevice(text, &holder_, allUsers, services_, u"\\Program Files\\Field", out);
  }

  // Declared before services_, so the simulated device is in place when the services are
  // constructed and goes away after them.
  SimulatedDevice device_;
  platform::CePlatformServices services_;
  InstallDataBase holder_;
};

TEST_F(PathMacros, FolderMacrosOnTwoPlatformsForBothUserChoices) {
  // Windows sits on another drive than the other folders, so the "D:\x" expected for SYSTEMDRIVE
  // shows that the drive is taken from the Windows folder.
  DesktopServices desktop;
  // Expected "<MACRO>\x" for the device (all users, current user) and the
  // desktop (all users, current user); null: the expansion fails.
  const struct {
    const char16_t* macro;
    const char16_t* deviceAll;
    const char16_t* deviceUser;
    const char16_t* desktopAll;
    const char16_t* desktopUser;
  } cases[] = {
      {u"TARGETDIR", u"\\Program Files\\Field\\x", u"\\Program Files\\Field\\x", u"E:\\Field\\x", u"E:\\Field\\x"},
      {u"installdir", u"\\Program Files\\Field\\x", u"\\Program Files\\Field\\x", u"E:\\Field\\x", u"E:\\Field\\x"},
      {u"APPDATA", u"\\Application Data\\x", u"\\Application Data\\x", u"C:\\Users\\ann\\AppData\\x",
       u"C:\\Users\\ann\\AppData\\x"},
      {u"COMMON_APPDATA", u"\\Application Data\\x", u"\\Application Data\\x", u"C:\\Users\\ann\\AppData\\x",
       u"C:\\Users\\ann\\AppData\\x"},
      {u"LOCAL_APPDATA", u"\\Application Data\\x", u"\\Application Data\\x", u"C:\\Users\\ann\\AppData\\x",
       u"C:\\Users\\ann\\AppData\\x"},
      {u"USERDEP_APPDATA", u"\\Application Data\\x", u"\\Application Data\\x", u"C:\\Users\\ann\\AppData\\x",
       u"C:\\Users\\ann\\AppData\\x"},
      {u"COMMON_DESKTOPDIRECTORY", u"\\Windows\\Desktop\\x", u"\\Windows\\Desktop\\x",
       u"C:\\Users\\Public\\Desktop\\x", u"C:\\Users\\Public\\Desktop\\x"},
      {u"COMMON_DOCUMENTS", u"\\My Documents\\x", u"\\My Documents\\x", u"C:\\Users\\ann\\Documents\\x",
       u"C:\\Users\\ann\\Documents\\x"},
      {u"MYDOCUMENTS", u"\\My Documents\\x", u"\\My Documents\\x", u"C:\\Users\\ann\\Documents\\x",
       u"C:\\Users\\ann\\Documents\\x"},
      {u"USERDEP_DOCUMENTS", u"\\My Documents\\x", u"\\My Documents\\x", u"C:\\Users\\ann\\Documents\\x",
       u"C:\\Users\\ann\\Documents\\x"},
      {u"COMMON_PROGRAMS", u"\\Windows\\Start Menu\\Programs\\x", u"\\Windows\\Start Menu\\Programs\\x",
       u"C:\\ProgramData\\Programs\\x", u"C:\\ProgramData\\Programs\\x"},
      {u"PROGRAM_FILESX86", u"\\Windows\\Start Menu\\Programs\\x", u"\\Windows\\Start Menu\\Programs\\x",
       u"C:\\ProgramData\\Programs\\x", u"C:\\ProgramData\\Programs\\x"},
      {u"PROGRAM_FILES_COMMON", u"\\Windows\\Start Menu\\Programs\\x", u"\\Windows\\Start Menu\\Programs\\x",
       u"C:\\ProgramData\\Programs\\x", u"C:\\ProgramData\\Programs\\x"},
      {u"PROGRAM_FILES_COMMONX86", u"\\Windows\\Start Menu\\Programs\\x", u"\\Windows\\Start Menu\\Programs\\x",
       u"C:\\ProgramData\\Programs\\x", u"C:\\ProgramData\\Programs\\x"},
      // The device has no folder 0.
      {u"DESKTOP", nullptr, nullptr, u"C:\\Users\\ann\\Desktop\\x", u"C:\\Users\\ann\\Desktop\\x"},
      {u"PROGRAM_FILES", u"\\Program Files\\x", u"\\Program Files\\x", u"C:\\Program Files\\x",
       u"C:\\Program Files\\x"},
      {u"STARTMENU", u"\\Windows\\Start Menu\\x", u"\\Windows\\Start Menu\\x", u"C:\\Users\\ann\\Start Menu\\x",
       u"C:\\Users\\ann\\Start Menu\\x"},
      {u"STARTUP", u"\\Windows\\StartUp\\x", u"\\Windows\\StartUp\\x", u"C:\\Users\\ann\\Startup\\x",
       u"C:\\Users\\ann\\Startup\\x"},
      {u"SYSTEM", u"\\Windows\\x", u"\\Windows\\x", u"D:\\Windows\\x", u"D:\\Windows\\x"},
      {u"SYSTEMX86", u"\\Windows\\x", u"\\Windows\\x", u"D:\\Windows\\x", u"D:\\Windows\\x"},
      {u"WINDOWS", u"\\Windows\\x", u"\\Windows\\x", u"D:\\Windows\\x", u"D:\\Windows\\x"},
      {u"USERDEP_PROGRAM_FILES", u"\\Program Files\\x", u"\\Application Data\\x", u"C:\\Program Files\\x",
       u"C:\\Users\\ann\\AppData\\x"},
      {u"USERDEP_PROGRAM_FILESX86", u"\\Windows\\Start Menu\\Programs\\x", u"\\Application Data\\x",
       u"C:\\ProgramData\\Programs\\x", u"C:\\Users\\ann\\AppData\\x"},
      {u"USERDEP_DESKTOP", u"\\Windows\\Desktop\\x", nullptr, u"C:\\Users\\Public\\Desktop\\x",
       u"C:\\Users\\ann\\Desktop\\x"},
      {u"7Q_SYSTEMFS", u"\\SystemFS\\x", u"\\SystemFS\\x", u"\\SystemFS\\x", u"\\SystemFS\\x"},
      {u"FlashVol", u"\\Flashvol\\x", u"\\Flashvol\\x", u"\\Flashvol\\x", u"\\Flashvol\\x"},
      {u"SYSTEMDRIVE", u"\\x", u"\\x", u"D:\\x", u"D:\\x"},
  };
  // Three macros depend on the user choice: USERDEP_PROGRAM_FILES, USERDEP_PROGRAM_FILESX86 and
  // USERDEP_DESKTOP. For the current user the first two move to the application data folder and
  // the last to folder 0, which is why it fails on the device only for that choice.
  for (const auto& test : cases) {
    const CString text = u"<" + CString(test.macro) + u">\\x";
    // The device target has no trailing backslash and the desktop one has, yet both must end up
    // with a single separator: "E:\Field\" and "\x" give "E:\Field\x".
    const struct {
      platform::PlatformServices& services;
      bool allUsers;
      const char16_t* target;
      const char16_t* expected;
    } runs[] = {
        {services_, true, u"\\Program Files\\Field", test.deviceAll},
        {services_, false, u"\\Program Files\\Field", test.deviceUser},
        {desktop, true, u"E:\\Field\\", test.desktopAll},
        {desktop, false, u"E:\\Field\\", test.desktopUser},
    };
    for (const auto& run : runs) {
      CString out;
      const bool expanded = expandMacrosForDevice(text, &holder_, run.allUsers, run.services, run.target, out);
      EXPECT_EQ(expanded, run.expected != nullptr) << text << " all users " << run.allUsers;
      // The text is compared only when expansion succeeded and was meant to, so a null expectation
      // is never read as a string.
      if (expanded && run.expected != nullptr) {
        EXPECT_EQ(out, run.expected) << text << " all users " << run.allUsers;
      }
    }
  }
}

TEST_F(PathMacros, SettingsMacros) {
  ProjectSettings& settings = holder_.projectSettings();
  settings.setProgramName(u"Field");
  settings.setProgramVersion(u"4.2");
  settings.setRevisionNumber(core::Version::fromText(u"1021.3"));
  const struct {
    const char16_t* text;
    const char16_t* expected;
  } cases[] = {
      {u"<PROGRAMNAME> <programversion>", u"Field 4.2"},
      {u"v<PROGRAMVERSION_MAJOR>.<PROGRAMVERSION_MINOR><PROGRAMVERSION_PATCH/./>", u"v4.2"},
      {u"r<PROGRAMVERSION_REVISION>", u"r1021.3"},
      {u"<PROGRAMNAME/[/]>", u"[Field]"},
      {u"<PROGRAMNAME/pre-", u"pre-Field"},  // no closing '>'
  };
  // The parts after the slashes are a prefix and a suffix, added only around a value that is not
  // empty. "<PROGRAMNAME/[/]>" gives "[Field]", while the patch macro adds no dot for version 4.2,
  // which has no third part.
  for (const auto& test : cases) {
    CString out;
    ASSERT_TRUE(expand(test.text, out)) << CString(test.text);
    EXPECT_EQ(out, test.expected) << CString(test.text);
  }
  settings.setProgramVersion(u"4.2.7");
  CString out;
  // The third part now exists, so the same text yields ".7" after "v4.2".
  ASSERT_TRUE(expand(u"v<PROGRAMVERSION_MAJOR>.<PROGRAMVERSION_MINOR><PROGRAMVERSION_PATCH/./>", out));
  EXPECT_EQ(out, u"v4.2.7");

  // Without a holder there are no settings to read.
  EXPECT_FALSE(expandMacrosForDevice(u"<PROGRAMNAME>", nullptr, true, services_, u"", out));
}

TEST_F(PathMacros, FailuresLeaveWhatWasExpanded) {
  // This variable gets no value. It still counts as known and expands to nothing, so the first
  // "<EMPTY>" succeeds and only its second use fails.
  addVariable(holder_, u"Empty");
  const struct {
    const char16_t* label;
    const char16_t* text;
    const char16_t* partial;
  } cases[] = {
      {u"unknown macro", u"<APPDATA>\\<NOSUCHNAME>\\x", u"\\Application Data\\\\<NOSUCHNAME>\\x"},
      {u"a name used twice", u"<EMPTY>\\<empty>", u"\\<empty>"},
      {u"a second folder", u"<TARGETDIR>\\data\\<APPDATA>", u"\\Program Files\\Field\\data\\<APPDATA>"},
  };
  // On failure the output holds the text expanded so far, followed by the failing macro and the
  // rest as written. Separators are not collapsed then, so the first case keeps the doubled
  // backslash before "<NOSUCHNAME>".
  for (const auto& test : cases) {
    CString out;
    EXPECT_FALSE(expand(test.text, out)) << CString(test.label);
    EXPECT_EQ(out, test.partial) << CString(test.label);
  }
  // Plain text before the only folder keeps the permission the text starts with.
  CString out;
  ASSERT_TRUE(expand(u"logs\\<TARGETDIR>", out));
  EXPECT_EQ(out, u"logs\\Program Files\\Field");  // separators collapsed
}

TEST_F(PathMacros, NestedVariables) {
  auto data = addVariable(holder_, u"DataDir");
  // A value stored for the Controllers group also serves the Wm6 device, which has no entry of its
  // own here.
  data->setValue(kPlatformControllers, kUserGeneral, u"<Base>\\Field");
  auto base = addVariable(holder_, u"Base");
  base->setValue(kPlatformAll, kUserGeneral, u"<APPDATA>");
  auto empty = addVariable(holder_, u"Suffix");
  // The value belongs to another platform, so on the Wm6 device the variable counts as empty.
  empty->setValue(kPlatformQWB, kUserGeneral, u"ignored here");

  CString out;
  // "<DATADIR>" becomes "<Base>\Field", then "<APPDATA>\Field", then the device folder. The suffix
  // macro is empty, so both of its dashes vanish with it.
  ASSERT_TRUE(expand(u"<DATADIR>\\logs<SUFFIX/-/->", out));
  EXPECT_EQ(out, u"\\Application Data\\Field\\logs");
  // A folder variable spends the one folder of the text.
  EXPECT_FALSE(expand(u"<TARGETDIR>\\<DataDir>", out));

  empty->setValue(kPlatformWm6, kUserGeneral, u"v2");
  // With a value for Wm6 the prefix and suffix appear: "log", "-", "v2" and ".txt".
  ASSERT_TRUE(expand(u"log<SUFFIX/-/.txt>", out));
  EXPECT_EQ(out, u"log-v2.txt");
}

TEST_F(PathMacros, DesktopUserChoiceSelectsTheValue) {
  DesktopServices desktop;
  auto folder = addVariable(holder_, u"Folder");
  folder->setValue(kPlatformWindows, kUserCurrentOnly, u"<USERDEP_APPDATA>\\Mine");
  folder->setValue(kPlatformWin32, kUserGeneral, u"<PROGRAM_FILES>\\Ours");
  CString out;
  // For the current user the value marked for that user wins, although it is stored for the
  // Windows group and the other one names Win32 itself.
  ASSERT_TRUE(expandMacrosForDevice(u"<FOLDER>", &holder_, false, desktop, u"", out));
  EXPECT_EQ(out, u"C:\\Users\\ann\\AppData\\Mine");
  // For all users the value marked for the current user does not apply, which leaves the general
  // Win32 one.
  ASSERT_TRUE(expandMacrosForDevice(u"<FOLDER>", &holder_, true, desktop, u"", out));
  EXPECT_EQ(out, u"C:\\Program Files\\Ours");
}

TEST_F(PathMacros, CyclesFailCleanly) {
  auto first = addVariable(holder_, u"First");
  auto second = addVariable(holder_, u"Second");
  auto self = addVariable(holder_, u"Self");
  // Each variable names the other, so the third step meets "<FIRST>" again, and the rule that a
  // name is used once ends the recursion.
  first->setValue(kPlatformAll, kUserGeneral, u"<SECOND>");
  second->setValue(kPlatformAll, kUserGeneral, u"<FIRST>");
  self->setValue(kPlatformAll, kUserGeneral, u"x\\<self>");
  CString out;
  EXPECT_FALSE(expand(u"<FIRST>", out));
  EXPECT_FALSE(expand(u"<Self>", out));
  // The value was inserted once and its inner macro stayed as text. The different casing of "self"
  // does not hide the repetition.
  EXPECT_EQ(out, u"x\\<self>");

  holder_.projectSettings().setProgramName(u"<PROGRAMNAME> Setup");
  // A setting that names itself is subject to the same rule as a variable.
  EXPECT_FALSE(expand(u"<PROGRAMNAME>", out));
  // The settings' own reading stops the same way and returns a finite text.
  EXPECT_EQ(holder_.projectSettings().programName(), u"<PROGRAMNAME> Setup Setup");
}

TEST_F(PathMacros, CheckForPlatformSharesTheUsedNames) {
  auto data = addVariable(holder_, u"Data");
  data->setValue(kPlatformWin64, kUserGeneral, u"<PROGRAM_FILES>\\Field");
  UsedMacroNames used;
  DesktopServices desktop;
  // The platform comes from the argument, not from the services: the desktop reports a Win32
  // model, yet the Win64 value is used.
  EXPECT_TRUE(checkMacrosForPlatform(u"<DATA>\\bin", &holder_, &desktop, kPlatformWin64, used));
  // Names are recorded in upper case, and those met inside a variable's value are recorded along
  // with the outer one.
  EXPECT_EQ(used, (UsedMacroNames{u"DATA", u"PROGRAM_FILES"}));
  // The set still holds PROGRAM_FILES from the call before, so the repeated name fails. A text to
  // be checked on its own needs an empty set.
  EXPECT_FALSE(checkMacrosForPlatform(u"<PROGRAM_FILES>", &holder_, &desktop, kPlatformWin64, used));
  UsedMacroNames fresh;
  // Without platform services a folder macro is looked up as a variable.
  EXPECT_FALSE(checkMacrosForPlatform(u"<PROGRAM_FILES>", &holder_, nullptr, kPlatformWin64, fresh));
}

TEST(PathMacroTexts, CollapseSeparators) {
  const struct {
    const char16_t* text;
    const char16_t* expected;
  } cases[] = {
      {u"http://host//a\\\\b", u"http://host/a\\b"},
      {u"HTTPS:\\\\host/x", u"HTTPS:\\\\host/x"},
      {u"ftp://host//y", u"ftp://host/y"},
      {u"http:/x//y", u"http:/x/y"},
      {u"\\\\/\\data", u"\\data"},
      {u"a/b", u"a/b"},
      {u"", u""},
  };
  // A run of separators shrinks to one, even when it mixes both kinds. The pair after "http:",
  // "https:" or "ftp:" is kept in either style and casing, but a single slash there is not
  // doubled.
  for (const auto& test : cases) {
    CString text = test.text;
    collapseSeparators(text);
    EXPECT_EQ(text, test.expected) << CString(test.text);
  }
}

TEST(PathMacroTexts, Names) {
  EXPECT_TRUE(isFolderMacroName(u"userdep_desktop"));
  // Folder names are expected bare; the brackets make it a different name.
  EXPECT_FALSE(isFolderMacroName(u"<APPDATA>"));
  EXPECT_TRUE(isSettingsMacroName(u"ProgramVersion_Major"));
  EXPECT_FALSE(isSettingsMacroName(u"TARGETDIR"));
  // This check does accept the brackets, unlike the folder check, but not a trailing separator.
  EXPECT_TRUE(isTargetDirName(u"<installdir>"));
  EXPECT_TRUE(isTargetDirName(u"TargetDir"));
  EXPECT_FALSE(isTargetDirName(u"TARGETDIR\\"));
}

}  // namespace
}  // namespace zet::model
