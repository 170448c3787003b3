/*
 * Pins how an installer variable chooses a value and how a list keeps its names unique. A variable
 * stores values under a platform and a user; a lookup can fall back from the platform asked for to
 * its group and then to the value for all platforms, and resolvedKey tells which key supplied the
 * result. Lists hold shared pointers, so a variable passed from one list to another stays the same
 * object, and names are compared without regard to case.
 */
#include <gtest/gtest.h>

#include "model/installer_variables.h"
#include "model/platform_id.h"

namespace zet::model {
namespace {

std::shared_ptr<InstallerVariable> makeVariable(const char16_t* name, bool persistent = false) {
  auto variable = std::make_shared<InstallerVariable>();
  variable->setName(name);
  variable->setPersistent(persistent);
  return variable;
}

TEST(InstallerVariable, ValueResolution) {
  auto variable = makeVariable(u"Data");
  variable->setValue(kPlatformControllers, kUserGeneral, u"controllers");
  variable->setValue(kPlatformWindows, kUserCurrentOnly, u"windows-user");
  variable->setValue(kPlatformWin32, kUserGeneral, u"win32");
  variable->setValue(kPlatformWin64, kUserCurrentOnly, u"win64-user");  // never resolved
  variable->setValue(kPlatformQWB, kUserGeneral, u"qwb");
  // For Win32 and the current user, the per-user value of the Windows group wins over Win32's own
  // general value. Win64 with the general user finds nothing, because the group's only value is
  // meant for the current user.
  const struct {
    int32_t platform, user;
    const char16_t* value;
    int32_t keyPlatform, keyUser;
  } cases[] = {
      {kPlatformWm6, kUserGeneral, u"controllers", kPlatformControllers, kUserGeneral},
      {kPlatformQWB, kUserGeneral, u"qwb", kPlatformQWB, kUserGeneral},
      {kPlatformWin32, kUserGeneral, u"win32", kPlatformWin32, kUserGeneral},
      {kPlatformWin32, kUserCurrentOnly, u"windows-user", kPlatformWindows, kUserCurrentOnly},
      {kPlatformWin64, kUserGeneral, u"", kPlatformUnknown, kUserGeneral},
      {kPlatformWin64, kUserCurrentOnly, u"windows-user", kPlatformWindows, kUserCurrentOnly},
      {kPlatformAll, kUserGeneral, u"", kPlatformUnknown, kUserGeneral},
      {kPlatformControllers, kUserGeneral, u"controllers", kPlatformControllers, kUserGeneral},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(variable->valueFor(test.platform, test.user), test.value) << test.platform << "/" << test.user;
    // The odd start values show that both outputs are written even when nothing is found; they
    // then hold kPlatformUnknown and kUserGeneral.
    int32_t platform = -5;
    int32_t user = -5;
    EXPECT_EQ(variable->resolvedKey(test.platform, test.user, platform, user), test.value[0] != 0);
    EXPECT_EQ(platform, test.keyPlatform) << test.platform << "/" << test.user;
    EXPECT_EQ(user, test.keyUser) << test.platform << "/" << test.user;
  }
  // exactValue does no fallback, so it reaches the value that resolution passes over.
  EXPECT_EQ(variable->exactValue(kPlatformWin64, kUserCurrentOnly), u"win64-user");

  // The value for every platform serves all but the group "All" itself.
  auto general = makeVariable(u"General");
  general->setValue(kPlatformAll, kUserGeneral, u"all");
  EXPECT_EQ(general->valueFor(kPlatformWin64, kUserCurrentOnly), u"all");
  EXPECT_EQ(general->valueFor(kPlatformUnknown, kUserGeneral), u"all");
  EXPECT_EQ(general->valueFor(kPlatformAll, kUserGeneral), u"all");  // its own key
}

TEST(InstallerVariable, CloneCopiesEverything) {
  auto variable = makeVariable(u"Data", true);
  variable->setValue(kPlatformWm6, kUserGeneral, u"x");
  const auto copy = variable->clone();
  // Emptying the original shows that the copy has its own values.
  variable->clearValues();
  EXPECT_EQ(copy->name(), u"Data");
  EXPECT_TRUE(copy->isPersistent());
  EXPECT_EQ(copy->exactValue(kPlatformWm6, kUserGeneral), u"x");
}

TEST(InstallerVariableList, NamesStayUnique) {
  InstallerVariableList list;
  auto first = makeVariable(u"Folder", true);
  auto second = makeVariable(u"Other");
  list.append(first);
  list.append(second);
  EXPECT_EQ(list.find(u"FOLDER"), first);
  EXPECT_EQ(list.find(u"missing"), nullptr);

  auto replacement = makeVariable(u"folder", true);
  // The old "Folder" goes and the replacement is added at the end, which moves "Other" from index
  // 1 to 0.
  list.addOrReplace(replacement);
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list.at(0), second);
  EXPECT_EQ(list.at(1), replacement);
  // Removal goes by object, not by name: "folder" is in the list, yet the replaced object is not
  // found.
  EXPECT_FALSE(list.remove(first));

  InstallerVariableList persistent;
  // This entry is replaced by the persistent variable of the same name. "Other" is not persistent
  // and stays behind, which leaves a count of 1.
  persistent.append(makeVariable(u"FOLDER"));
  list.copyPersistentTo(persistent);
  ASSERT_EQ(persistent.count(), 1);
  EXPECT_EQ(persistent.at(0), replacement);  // the same object is shared
  EXPECT_TRUE(list.remove(second));
  list.clear();
  EXPECT_EQ(list.count(), 0);
}

}  // namespace
}  // namespace zet::model
