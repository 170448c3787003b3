// Custom-action selection over installer types, platforms and wizard
// modes, and the removal of an action's folder on a simulated device.
#include "model/custom_actions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/platform_id.h"
#include "os/device/faults.h"
#include "platform/ce_platform_services.h"
#include "platform/file_operations.h"
#include "tests/support/temp_device.h"

namespace zet::model {
namespace {

// A controller installer for Wm6 in wizard mode 2 unless a test says otherwise.
class TestInstaller : public CustomActionContext {
 public:
  const InstallDataDocument& definition() const override { return definition_; }
  bool isControllerInstaller() const override { return controller; }
  int32_t getTargetPlatformMask() const override { return targetMask; }
  int32_t getWizardMode() const override { return wizardMode; }
  int32_t getOlderInstallationValue() const override { return olderInstallation; }
  int32_t getStateNumber() const override { return state; }
  std::shared_ptr<platform::PlatformServices> getPlatformServices() override { return services; }

  // Gives write access to the same document that definition() hands out as const.
  InstallDataDocument& editDefinition() { return definition_; }

  // Open to the tests, which change these values after the CustomActions object is made.
  // isApplicable has to read them on each call, so one installer can serve a whole table of cases.
  bool controller = true;
  int32_t targetMask = platformMask(kPlatformWm6);
  int32_t wizardMode = 2;
  int32_t olderInstallation = 0;
  int32_t state = 0;
  std::shared_ptr<platform::PlatformServices> services = std::make_shared<platform::CePlatformServices>();

 private:
  InstallDataDocument definition_;
};

// The defaults let an action through for the standard TestInstaller, so a test need only narrow
// the one property it is about.
std::shared_ptr<CustomAction> makeAction(const char16_t* name, int32_t installerType = kActionBothInstallers,
                                         int32_t platforms = kAllPlatformsMask,
                                         int32_t executionMask = CustomAction::kDefaultExecutionMask) {
  auto action = std::make_shared<CustomAction>();
  action->setName(name);
  action->setInstallerType(installerType);
  action->setPlatforms(platforms);
  action->setExecutionMask(executionMask);
  return action;
}

// A controller installer takes controller-only actions and those for both; any other installer
// takes Windows-only actions and those for both.
TEST(CustomActions, InstallerTypes) {
  struct {
    bool controller;
    int32_t installerType;
    bool applies;
  } cases[] = {
      {true, kActionWindowsOnly, false},     {true, kActionControllerOnly, true},
      {true, kActionBothInstallers, true},   {false, kActionWindowsOnly, true},
      {false, kActionControllerOnly, false}, {false, kActionBothInstallers, true},
  };
  TestInstaller installer;
  CustomActions actions(installer);
  for (const auto& test : cases) {
    installer.controller = test.controller;
    EXPECT_EQ(actions.isApplicable(*makeAction(u"a", test.installerType)), test.applies)
        << "controller " << test.controller << ", type " << test.installerType;
  }
}

TEST(CustomActions, Platforms) {
  const int32_t wm6 = platformMask(kPlatformWm6);
  const int32_t win32 = platformMask(kPlatformWin32);
  const int32_t win64 = platformMask(kPlatformWin64);
  // An action applies when its platforms and the target mask have at least one bit in common. An
  // action for wm6 and win32 therefore runs on win32 alone, while a mask of 0 on either side
  // matches nothing.
  struct {
    int32_t actionPlatforms;
    int32_t targetMask;
    bool applies;
  } cases[] = {
      {kAllPlatformsMask, wm6, true},
      {wm6, wm6, true},
      {wm6 | win32, win32, true},
      {win32, wm6, false},
      // No target chosen: the build's and the project's platforms decide.
      {win64, win32 | win64, true},
      {wm6, win32 | win64, false},
      {kAllPlatformsMask, 0, false},
      {0, kAllPlatformsMask, false},
  };
  TestInstaller installer;
  CustomActions actions(installer);
  for (const auto& test : cases) {
    installer.targetMask = test.targetMask;
    EXPECT_EQ(actions.isApplicable(*makeAction(u"a", kActionBothInstallers, test.actionPlatforms)), test.applies)
        << std::hex << test.actionPlatforms << " on " << test.targetMask;
  }
}

TEST(CustomActions, WizardModes) {
  // The execution bit each wizard mode 0..12 asks for; 0: none.
  const int32_t bitOfMode[] = {0, 0, 1, 4, 4, 2, 4, 1, 0, 4, 4, 0, 0};
  TestInstaller installer;
  CustomActions actions(installer);
  for (int32_t mode = 0; mode <= 12; ++mode) {
    installer.wizardMode = mode;
    // Where the mode has no bit, the action is made with an execution mask of 0 and must be turned
    // down.
    const int32_t bit = bitOfMode[mode];
    EXPECT_EQ(actions.isApplicable(*makeAction(u"a", kActionBothInstallers, kAllPlatformsMask, bit)), bit != 0)
        << "mode " << mode;
    // Every other phase bit, and 16 and 8 without an older installation.
    const int32_t others = (kExecuteOnInstall | kExecuteOnRemoval | kExecuteOnMaintenance | 8 | 16) & ~bit;
    // The state is 0 here, so bit 16 holds nothing back, and the refusal has to come from the lack
    // of a matching bit. In mode 5, for example, bit 2 is taken out and none of the remaining bits
    // may select the action.
    EXPECT_FALSE(actions.isApplicable(*makeAction(u"a", kActionBothInstallers, kAllPlatformsMask, others)))
        << "mode " << mode;
  }

  // The bits asked for are the mode's bit, plus 8 if the older-installation value is not zero,
  // whether negative or positive. The action's mask must share one of them. Mode 8 with older 1
  // asks for 0 + 8, so mask 8 applies; mode 1 with older -1 also asks for 8, and mask 7 has no
  // part of it. In the last row 8 does match, but 16 in state 2 overrides the match.
  struct {
    int32_t mode;
    int32_t older;
    int32_t state;
    int32_t executionMask;
    bool applies;
  } cases[] = {
      // An older installation adds bit 8, even where the mode has no bit.
      {1, -1, 0, 8, true},
      {8, 1, 0, 8, true},
      {1, -1, 0, 7, false},
      {2, -1, 0, 8, true},
      {2, -1, 0, 1, true},
      {5, 0, 0, 8, false},
      // Bit 16 holds an action back in state 2 only.
      {2, 0, 2, 1 | 16, false},
      {2, 0, 2, 1, true},
      {2, 0, 1, 1 | 16, true},
      {1, -1, 2, 8 | 16, false},
  };
  for (const auto& test : cases) {
    // Each row sets all three values, because the installer keeps those of the row before, and the
    // loop above left the mode at 12.
    installer.wizardMode = test.mode;
    installer.olderInstallation = test.older;
    installer.state = test.state;
    EXPECT_EQ(actions.isApplicable(*makeAction(u"a", kActionBothInstallers, kAllPlatformsMask, test.executionMask)),
              test.applies)
        << "mode " << test.mode << ", older " << test.older << ", state " << test.state << ", mask "
        << test.executionMask;
  }
}

TEST(CustomActions, CollectsApplicableActionsInTheOrderOfTheNames) {
  TestInstaller installer;
  // Of these three only Install fits a controller installer in mode 2: Windows fails on the
  // installer type and Removal on the execution bit.
  auto install = makeAction(u"Install", kActionControllerOnly, kAllPlatformsMask, kExecuteOnInstall);
  auto windows = makeAction(u"Windows", kActionWindowsOnly);
  auto removal = makeAction(u"Removal", kActionBothInstallers, kAllPlatformsMask, kExecuteOnRemoval);
  for (const auto& action : {install, windows, removal}) installer.editDefinition().addCustomAction(action);
  CustomActions actions(installer);

  // This action is not in the definition. It stands in the list beforehand to show that collecting
  // appends and does not clear.
  auto earlier = makeAction(u"Earlier");
  std::vector<std::shared_ptr<CustomAction>> collected{earlier};
  // Names are matched without regard to case, and a repeated name collects its action again, so
  // INSTALL and install both yield Install. Missing is passed over without an error; Windows and
  // Removal are found but do not apply.
  actions.collectApplicable({u"INSTALL", u"Missing", u"Windows", u"Removal", u"install", u""}, collected);
  ASSERT_EQ(collected.size(), 3u);
  EXPECT_EQ(collected[0], earlier);
  EXPECT_EQ(collected[1], install);
  EXPECT_EQ(collected[2], install);
}

TEST(CustomActions, TakesTheInstallersServicesAndStartsWithoutAProcess) {
  TestInstaller installer;
  CustomActions actions(installer);
  EXPECT_EQ(actions.platformServices(), installer.services);
  // The same address means that CustomActions refers to the caller's installer and holds no copy,
  // so the installer must outlive it. The tests declare it first for that reason of lifetime.
  EXPECT_EQ(&actions.installer(), &installer);
  EXPECT_EQ(actions.launchedProcessHandle(), os::INVALID_HANDLE_VALUE);
  EXPECT_EQ(actions.launchedThreadHandle(), os::INVALID_HANDLE_VALUE);
  EXPECT_EQ(actions.launchedProcessId(), 0u);

  // These are plain numbers, not handles that a call returned; no process is started, and only the
  // storing of the three values is checked.
  os::ProcessInformation launched;
  launched.process = 7;
  launched.thread = 8;
  launched.processId = 4242;
  actions.setLaunchedProcess(launched);
  EXPECT_EQ(actions.launchedProcessHandle(), 7);
  EXPECT_EQ(actions.launchedThreadHandle(), 8);
  EXPECT_EQ(actions.launchedProcessId(), 4242u);
  actions.clearLaunchedProcess();
  EXPECT_EQ(actions.launchedProcessHandle(), os::INVALID_HANDLE_VALUE);
  EXPECT_EQ(actions.launchedProcessId(), 0u);
}

// The device's services, remembering the folders they were asked to remove.
class RemovalRecordingServices : public platform::CePlatformServices {
 public:
  // The path is recorded before the removal is tried, so folders whose removal fails are listed
  // too. The locked-file case depends on that.
  bool removeDirectory(const CString& path) override {
    removed.push_back(path);
    return CePlatformServices::removeDirectory(path);
  }
  std::vector<CString> removed;
};

// The folder path is created first, and a failure there stops the write. The file holds the single
// byte x.
bool writeFile(platform::PlatformServices& services, const CString& folder, const CString& name) {
  return platform::createFolderPath(services, folder) &&
         platform::writeBufferToFile(services, {'x'}, platform::combinePath(folder, name));
}

TEST(CustomActions, RemoveFolderDeletesTheTreeAndTheFolder) {
  // Declared before the services, so the simulated device is there for their calls and is
  // destroyed after them.
  test::TempDevice device;
  RemovalRecordingServices services;
  ASSERT_TRUE(writeFile(services, u"\\Temp\\Action", u"run.lua"));
  ASSERT_TRUE(writeFile(services, u"\\Temp\\Action\\bin", u"tool.exe"));
  // The nested bin folder makes this a removal of a whole tree; the parent \Temp must remain.
  EXPECT_TRUE(CustomActions::removeFolder(u"\\Temp\\Action", services));
  bool isFolder = false;
  EXPECT_FALSE(services.pathExists(u"\\Temp\\Action", &isFolder));
  EXPECT_TRUE(services.pathExists(u"\\Temp", &isFolder));

  // A file that cannot go fails the tree deletion; the folder is still tried.
  ASSERT_TRUE(writeFile(services, u"\\Temp\\Locked", u"data.bin"));
  os::denyAccess(u"\\Temp\\Locked\\data.bin");
  // Drops the paths recorded by the first removal, so the last entry checked below can only come
  // from this one.
  services.removed.clear();
  EXPECT_FALSE(CustomActions::removeFolder(u"\\Temp\\Locked", services));
  // Lifted before the remaining checks, so pathExists looks for the file with no denial in force.
  os::clearFaults();
  // Stops the test if nothing was recorded, since back() on an empty vector is undefined.
  ASSERT_FALSE(services.removed.empty());
  EXPECT_EQ(services.removed.back(), u"\\Temp\\Locked");
  EXPECT_TRUE(services.pathExists(u"\\Temp\\Locked\\data.bin", &isFolder));
}

}  // namespace
}  // namespace zet::model
