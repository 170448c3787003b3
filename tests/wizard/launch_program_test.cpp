// The installed program started after the run: the project's LaunchApp
// when it exists on the device, or the program a script asked for.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "engine/installer.h"
#include "model/feature_items.h"
#include "model/platform_id.h"
#include "platform/ce_platform_services.h"
#include "tests/support/device_programs.h"
#include "tests/support/temp_device.h"
#include "wizard/installer_app.h"

namespace zet::wizard {
namespace {

TEST(LaunchInstalledProgram, StartsTheProgramThatExistsAndNothingElse) {
  test::TempDevice device;
  auto services = std::make_shared<platform::CePlatformServices>();
  engine::Installer installer(engine::InstallerOptions(), services, services);
  const std::string started = device.host("started");
  test::writeDeviceScript(device, "Program Files/Survey/survey.exe",
                          "echo survey > '" + started + ".part' && mv '" + started + ".part' '" + started + "'\n");
  test::writeDeviceScript(device, "Program Files/Survey/other.exe",
                          "echo other > '" + started + ".part' && mv '" + started + ".part' '" + started + "'\n");

  for (const char16_t* setting : {u"", u"<None>", u"\\Program Files\\Survey\\missing.exe"}) {
    installer.projectSettings().set(model::kSettingLaunchApp, setting);
    EXPECT_TRUE(installer.getLaunchProgram().IsEmpty());
    EXPECT_FALSE(launchInstalledProgram(installer));
  }

  installer.projectSettings().set(model::kSettingLaunchApp, u"\\Program Files\\Survey\\survey.exe");
  ASSERT_TRUE(launchInstalledProgram(installer));
  ASSERT_TRUE(test::waitForHostFile(started));
  EXPECT_EQ("survey\n", test::readHostFile(started));

  // A script's own choice comes first.
  std::remove(started.c_str());
  installer.overrideLaunchProgram(u"\\Program Files\\Survey\\other.exe", CString());
  ASSERT_TRUE(launchInstalledProgram(installer));
  ASSERT_TRUE(test::waitForHostFile(started));
  EXPECT_EQ("other\n", test::readHostFile(started));
}

// A desktop target's program is opened by the shell, on a thread the
// launch waits for; the launch reports no start of its own.
TEST(LaunchInstalledProgram, OnADesktopTargetTheShellOpensTheProgram) {
  test::TempDevice device;
  auto services = std::make_shared<platform::CePlatformServices>();
  engine::Installer installer(engine::InstallerOptions(), services, services);
  installer.setTargetPlatform(model::kPlatformWin32);
  const std::string started = device.host("started");
  test::writeDeviceScript(device, "Program Files/Survey/survey.exe",
                          "echo desktop > '" + started + ".part' && mv '" + started + ".part' '" + started + "'\n");
  installer.projectSettings().set(model::kSettingLaunchApp, u"\\Program Files\\Survey\\survey.exe");
  EXPECT_FALSE(launchInstalledProgram(installer));
  ASSERT_TRUE(test::waitForHostFile(started));
  EXPECT_EQ("desktop\n", test::readHostFile(started));
}

std::shared_ptr<model::Shortcut> shortcut(const char16_t* name, int32_t position, const char16_t* target) {
  auto link = std::make_shared<model::Shortcut>();
  link->setName(name);
  link->setLinkPosition(position);
  link->setTarget(target);
  return link;
}

// Without a LaunchApp that exists, the installed program's launch shortcut
// names the program: a record's desktop shortcut, else its first shortcut
// to a program, from the first record that has one.
TEST(LaunchInstalledProgram, WithoutLaunchAppTheLaunchShortcutsProgramIsStarted) {
  test::TempDevice device;
  auto services = std::make_shared<platform::CePlatformServices>();
  engine::Installer installer(engine::InstallerOptions(), services, services);
  test::writeDeviceScript(device, "Program Files/Survey/survey.exe", "true\n");
  test::writeDeviceScript(device, "Program Files/Survey/tools.exe", "true\n");
  auto help = std::make_shared<model::FeatureNode>();
  help->rename(u"Help");
  help->addShortcut(shortcut(u"Manual", model::kLinkMenuPrograms, u"\\Program Files\\Survey\\manual.htm"));
  auto program = std::make_shared<model::FeatureNode>();
  program->rename(u"Program");
  program->addShortcut(shortcut(u"Tools", model::kLinkMenuPrograms, u"\\Program Files\\Survey\\tools.exe"));
  program->addShortcut(shortcut(u"Survey", model::kLinkDesktop, u"\\Program Files\\Survey\\survey.exe"));
  installer.getInstalledProduct()->addFeature(help);
  installer.getInstalledProduct()->addFeature(program);

  for (const char16_t* setting : {u"", u"\\Program Files\\Survey\\missing.exe"}) {
    installer.projectSettings().set(model::kSettingLaunchApp, setting);
    EXPECT_EQ(CString(u"\\Program Files\\Survey\\survey.exe"), installer.getLaunchProgram());
  }
  installer.projectSettings().set(model::kSettingLaunchApp, u"<None>");
  EXPECT_TRUE(installer.getLaunchProgram().IsEmpty());

  // Without a desktop shortcut the record's first program; a shortcut to
  // a program that is gone offers nothing.
  installer.projectSettings().set(model::kSettingLaunchApp, u"");
  auto menuOnly = std::make_shared<model::FeatureNode>();
  menuOnly->rename(u"Program");
  menuOnly->addShortcut(shortcut(u"Tools", model::kLinkMenuPrograms, u"\\Program Files\\Survey\\tools.exe"));
  menuOnly->addShortcut(shortcut(u"Survey", model::kLinkMenuPrograms, u"\\Program Files\\Survey\\survey.exe"));
  installer.getInstalledProduct()->addFeature(menuOnly);
  EXPECT_EQ(CString(u"\\Program Files\\Survey\\tools.exe"), installer.getLaunchProgram());
  std::remove(device.host("Program Files/Survey/tools.exe").c_str());
  EXPECT_TRUE(installer.getLaunchProgram().IsEmpty());
}

}  // namespace
}  // namespace zet::wizard
