// File associations written to and removed from the simulated registry of a
// device and of a desktop target.
#include <gtest/gtest.h>

#include "engine/file_associations.h"
#include "platform/ce_platform_services.h"
#include "tests/engine/engine_harness.h"
#include "tests/support/temp_device.h"

namespace zet::engine {
namespace {

// Calls the functions that write and remove association keys directly, without installer or
// engine. Each test gets a fresh device and so starts with no associations.
class FileAssociationsTest : public ::testing::Test {
 protected:
  FileAssociationTarget deviceTarget() {
    // The expander hands the text back unchanged and reports success, so programs and arguments
    // appear in the registry just as a test wrote them. Tests for other targets change fields of
    // the returned copy.
    return {services_, false, false, true, [](const CString& text, CString& expanded) {
              expanded = text;
              return true;
            }};
  }
  // An association of "Survey" with one extension and the verbs given by slot.
  static std::shared_ptr<model::FileAssociation> association(const CString& extensionName, const CString& program,
                                                             const std::map<int32_t, CString>& verbs) {
    auto extension = std::make_shared<model::FileExtension>();
    extension->setName(extensionName);
    extension->setCommand(program);
    // The map is walked by ascending slot, and a slot can occur only once.
    for (const auto& [verb, command] : verbs) extension->setVerbCommand(verb, command);
    auto result = std::make_shared<model::FileAssociation>();
    result->setProgId(u"Survey");
    result->setDescription(u"Survey data");
    result->addExtension(extension);
    return result;
  }
  CString defaultValue(platform::RegistryKey root, const CString& key) {
    CString text;
    // The result of the read is ignored and the default is empty, so a missing key looks like one
    // with an empty default value. Use keyExists where the difference matters.
    services_.readRegistryString(root, key, 0, CString(), text);
    return text;
  }
  bool keyExists(platform::RegistryKey root, const CString& path) {
    platform::RegistryKey key = 0;
    if (!services_.regOpenKey(root, path, 0, 0, key)) return false;
    // Closed at once, as only the success of the open is of interest.
    services_.regCloseKey(key);
    return true;
  }

  // Declared before services_, so the device exists when the services are made and is destroyed
  // after them.
  test::TempDevice device_;
  platform::CePlatformServices services_;
};

TEST_F(FileAssociationsTest, AnExtensionWithOrWithoutItsDotWritesTheSameKeys) {
  ASSERT_TRUE(writeFileAssociationKeys(deviceTarget(), *association(u"txt", u"\\survey.exe", {{1, u"%1"}})));
  const std::string withoutDot = registryText(device_);
  EXPECT_EQ(CString(u"Survey.txt"), defaultValue(os::HKEY_CLASSES_ROOT, u".txt"));
  // Writes over the keys of the first call without clearing them. Equal text therefore means that
  // the second call neither added a key nor changed a value.
  ASSERT_TRUE(writeFileAssociationKeys(deviceTarget(), *association(u".txt", u"\\survey.exe", {{1, u"%1"}})));
  EXPECT_EQ(withoutDot, registryText(device_));
}

TEST_F(FileAssociationsTest, VerbSlotsZeroAndOneBothWriteOpenAndTheLaterWins) {
  // Slots 0 and 1 share the verb "open": "zero" is written first and then replaced by "one". Slot
  // 4 becomes "print".
  ASSERT_TRUE(writeFileAssociationKeys(deviceTarget(),
                                       *association(u".job", u"\\survey.exe", {{0, u"zero"}, {1, u"one"}, {4, u"/p"}})));
  EXPECT_EQ(CString(u"\"\\survey.exe\" one"), defaultValue(os::HKEY_CLASSES_ROOT, u"Survey.job\\shell\\open\\command"));
  EXPECT_EQ(CString(u"\"\\survey.exe\" /p"), defaultValue(os::HKEY_CLASSES_ROOT, u"Survey.job\\shell\\print\\command"));
  CString name, className;
  platform::RegistryKey shell = 0;
  ASSERT_TRUE(services_.regOpenKey(os::HKEY_CLASSES_ROOT, u"Survey.job\\shell", 0, 0, shell));
  std::vector<CString> verbs;
  // Indexes run from 0 until regEnumKey fails. Collecting all names shows that three slots left
  // just two verbs, with no key of its own for slot 0.
  for (uint32_t i = 0; services_.regEnumKey(shell, i, name, className); ++i) verbs.push_back(name);
  services_.regCloseKey(shell);
  EXPECT_EQ((std::vector<CString>{u"open", u"print"}), verbs);
}

// The removal takes only what still points at this program.
TEST_F(FileAssociationsTest, RemovalLeavesAnExtensionThatAnotherProgramTookOver) {
  struct Case {
    const char* what;
    CString program;
    // Another program takes the extension over after the installation.
    bool takenOver;
    // What is expected after the removal: whether the .job key and the Survey.job key are still
    // there.
    bool extensionLeft;
    bool programKeyLeft;
  };
  // In the second case .job names Other.job by the time of the removal, no longer Survey.job, so
  // both keys are expected to stay. In the others .job still names Survey.job and both go.
  const Case cases[] = {
      {"still ours", u"\\survey.exe", false, false, false},
      {"taken over", u"\\survey.exe", true, true, true},
      // Without a program nothing points at the program key.
      {"no program", CString(), false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto job = association(u".job", c.program, {{1, u"%1"}});
    ASSERT_TRUE(writeFileAssociationKeys(deviceTarget(), *job));
    ASSERT_TRUE(keyExists(os::HKEY_CLASSES_ROOT, u"Survey.job"));
    if (c.takenOver) {
      // Replaces the default value of .job, which is the link from the extension to its program
      // key; Survey.job itself is left as it was.
      ASSERT_TRUE(services_.writeRegistryString(os::HKEY_CLASSES_ROOT, u".job", 0, CString(), u"Other.job", false));
    }
    removeFileAssociationKeys(deviceTarget(), *job);
    EXPECT_EQ(c.extensionLeft, keyExists(os::HKEY_CLASSES_ROOT, u".job"));
    EXPECT_EQ(c.programKeyLeft, keyExists(os::HKEY_CLASSES_ROOT, u"Survey.job"));
    if (c.takenOver) {
      EXPECT_EQ(CString(u"Other.job"), defaultValue(os::HKEY_CLASSES_ROOT, u".job"));
    }
    // The cases share one registry. The one that was taken over leaves both keys behind, which
    // would otherwise be carried into the next case.
    services_.regDeleteKey(os::HKEY_CLASSES_ROOT, u".job", 0);
    services_.regDeleteKey(os::HKEY_CLASSES_ROOT, u"Survey.job", 0);
  }
}

// On a desktop target the classes of the machine or of the user, and the
// users' own choices of a program for the extension are dropped.
TEST_F(FileAssociationsTest, DesktopTargetsUseTheClassesOfTheMachineOrTheUser) {
  const CString choices = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.job";
  struct Case {
    const char* what;
    bool administrativeRights;
    bool allUsers;
    platform::RegistryKey root;
  };
  // Administrative rights alone pick the root: the first two rows differ in allUsers and both use
  // HKEY_LOCAL_MACHINE. What allUsers changes is whose choices are dropped.
  const Case cases[] = {
      {"administrator, every user", true, true, os::HKEY_LOCAL_MACHINE},
      {"administrator, this user", true, false, os::HKEY_LOCAL_MACHINE},
      {"no administrator", false, false, os::HKEY_CURRENT_USER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written anew in each round, because each round drops one of the two keys.
    ASSERT_TRUE(services_.writeRegistryString(os::HKEY_CURRENT_USER, choices, 0, u"x", u"y", false));
    ASSERT_TRUE(services_.writeRegistryString(os::HKEY_USERS, u"S-1\\" + choices, 0, u"x", u"y", false));
    FileAssociationTarget target = deviceTarget();
    target.windows = true;
    target.administrativeRights = c.administrativeRights;
    target.allUsers = c.allUsers;
    const auto job = association(u"job", u"C:\\survey.exe", {{1, u"%1"}});
    ASSERT_TRUE(writeFileAssociationKeys(target, *job));
    EXPECT_EQ(CString(u"Survey.job"), defaultValue(c.root, u"Software\\Classes\\.job"));
    EXPECT_EQ(CString(u"Survey data"), defaultValue(c.root, u"Software\\Classes\\Survey.job"));
    // Just one of the two choices goes. With allUsers true the key below HKEY_USERS is dropped and
    // the current user's stays; with false it is the other way round.
    EXPECT_EQ(c.allUsers, keyExists(os::HKEY_CURRENT_USER, choices));
    EXPECT_EQ(!c.allUsers, keyExists(os::HKEY_USERS, u"S-1\\" + choices));
    EXPECT_FALSE(keyExists(os::HKEY_CLASSES_ROOT, u".job"));
    // Uses the same target as the writing, so the removal looks below the same root.
    removeFileAssociationKeys(target, *job);
    EXPECT_FALSE(keyExists(c.root, u"Software\\Classes\\.job"));
    EXPECT_FALSE(keyExists(c.root, u"Software\\Classes\\Survey.job"));
  }
}

}  // namespace
}  // namespace zet::engine
