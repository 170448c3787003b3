// The installed program started after the run: the project's LaunchApp
// when it exists on the device, or the program a script asked for.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "engine/installer.h"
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

}  // namespace
}  // namespace zet::wizard
