/*
 * Checks the start-up and exit helpers of the installer application: version parsing, exit
 * statuses, start-up errors, the wait for a running application, the configuration file probe and
 * the application object itself. The plain functions are called directly, while the rest run on a
 * temporary device with a manual clock, so waits that would last seconds pass at once and can be
 * measured exactly. Log sink and message notifier are process-wide hooks: a test installs its own
 * and puts null back before it ends.
 */
#include "wizard/installer_app.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <memory>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/message_hooks.h"
#include "core/text_traits.h"
#include "os/device/clock.h"
#include "os/device/faults.h"
#include "os/device/handle.h"
#include "os/device/named_objects.h"
#include "platform/ce_platform_services.h"
#include "tests/support/temp_device.h"
#include "tfUiUtils/sounds.h"

namespace zet::wizard {
namespace {

std::vector<std::string> capturedLines;
// The log sink is a plain function, so the lines go to a variable outside the tests, which a test
// must clear before it captures.
void capture(unsigned, const CString& text) { capturedLines.push_back(core::toUtf8(text.c_str())); }

TEST(InstallerApp, VersionNumbers) {
  // The parts become decimal digits, as 7.0.0 gives 7 * 100 + 0 * 10 + 0 = 700.
  EXPECT_EQ(700, versionNumber(kProgramVersionText));
  EXPECT_EQ(701, versionNumber(u"7.0.1"));
  // Leading blanks are skipped, and a part that is missing or no number counts as 0, so "5.1.x"
  // gives 510.
  EXPECT_EQ(512, versionNumber(u" 5.1.2"));
  EXPECT_EQ(510, versionNumber(u"5.1.x"));
  EXPECT_EQ(500, versionNumber(u"5."));
  EXPECT_EQ(0, versionNumber(u"x"));
}

TEST(InstallerApp, ExitStatuses) {
  EXPECT_EQ(255, exitStatusOf(kExitCannotParseOptions, false));
  EXPECT_EQ(254, exitStatusOf(kExitCannotCreateConfig, false));
  // Without the update flag only the low byte survives: 700 = 2 * 256 + 188.
  EXPECT_EQ(188, exitStatusOf(700, false));
  EXPECT_EQ(3, exitStatusOf(kExitMinUninstallVersion, false));
  // The update check's bits would all read as 0 from the low byte.
  EXPECT_EQ(128, exitStatusOf(static_cast<int32_t>(kUpdateCannotStart), true));
  EXPECT_EQ(1 | 2 | 8 | 16, exitStatusOf(static_cast<int32_t>(kUpdateInstaller | kUpdateFeatures |
                                                               kUpdateReportNotWritten | kUpdateFolderBad),
                                         true));
  EXPECT_EQ(0, exitStatusOf(0, true));
}

TEST(InstallerApp, StartupErrorsOfASilentRunAreFramedLogLines) {
  engine::InstallerOptions options;
  options.silent = true;
  capturedLines.clear();
  core::setLogSink(capture);
  showStartupError(options, u"TARVEN Installer", 207);
  // A code without a text of its own still gets a line, with the general wording.
  showStartupError(options, u"Maps Installer", 999);
  core::setLogSink(nullptr);
  EXPECT_EQ(capturedLines, (std::vector<std::string>{
                               "********** Error reading installer information. TARVEN Installer **********",
                               "********** Undefined error. Maps Installer **********",
                           }));
}

// Answers every question with No and counts them.
class CountingNotifier : public core::MessageNotifier {
 public:
  int ask(const CString&, uint32_t) override {
    ++questions;
    return core::kAnswerNo;
  }
  // Tells a run that asked and was refused from one that gave up by itself.
  int questions = 0;
};

class InstallerAppDeviceTest : public ::testing::Test {
 protected:
  InstallerAppDeviceTest() { os::setDeviceClock(&clock_); }

  std::unique_ptr<engine::Installer> makeInstaller(bool silent) {
    engine::InstallerOptions options;
    options.silent = silent;
    return std::make_unique<engine::Installer>(options, services_, services_);
  }

  test::TempDevice device_;
  os::ManualClock clock_;
  std::shared_ptr<platform::CePlatformServices> services_ = std::make_shared<platform::CePlatformServices>();
};

TEST_F(InstallerAppDeviceTest, WaitingForTheFieldApplication) {
  auto silent = makeInstaller(true);
  EXPECT_TRUE(waitForApplicationExit(*silent, u"FieldApp"));
  // With no event of that name the wait succeeds at its first look, without sleeping.
  EXPECT_EQ(0u, clock_.tickCount());

  // The named event stands for the running application; the handle holds it open through both
  // waits below.
  os::UniqueHandle event(os::createEvent(true, false, u"FieldApp"));
  // A silent run gives up after ten tries a second apart.
  EXPECT_FALSE(waitForApplicationExit(*silent, u"FieldApp"));
  EXPECT_EQ(10000u, clock_.tickCount());

  // The wizard asks whether to go on waiting after each ten tries.
  CountingNotifier notifier;
  core::setMessageNotifier(&notifier);
  auto wizard = makeInstaller(false);
  EXPECT_FALSE(waitForApplicationExit(*wizard, u"FieldApp"));
  core::setMessageNotifier(nullptr);
  EXPECT_EQ(1, notifier.questions);
  // The clock runs on from the silent wait: 10000 before, plus ten more seconds, as the single No
  // ends the wait.
  EXPECT_EQ(20000u, clock_.tickCount());
}

// Testing that a configuration can be written never touches the file itself.
TEST_F(InstallerAppDeviceTest, ConfigurationFileProbe) {
  auto installer = makeInstaller(true);
  ASSERT_TRUE(services_->createDirectory(u"\\Configs"));
  test::writeHostFile(device_.host("Configs/site.xml"), "<old/>");
  EXPECT_TRUE(createAdministrativeFile(*installer, u"\\Configs\\site.xml"));
  EXPECT_EQ("<old/>", test::readHostFile(device_.host("Configs/site.xml")));
  EXPECT_TRUE(createAdministrativeFile(*installer, u"\\Configs\\new.xml"));
  // Only site.xml remains, so the probe of new.xml left nothing behind.
  EXPECT_EQ(1, std::distance(boost::filesystem::directory_iterator(device_.host("Configs")),
                             boost::filesystem::directory_iterator()));

  os::denyAccess(u"\\Configs");
  EXPECT_FALSE(createAdministrativeFile(*installer, u"\\Configs\\site.xml"));
  // This folder was never made, so the probe fails without any access being denied.
  EXPECT_FALSE(createAdministrativeFile(*installer, u"\\Missing\\site.xml"));
}

// The installer's taps make no key clicks, whatever the toolkit was told
// before: start-up switches them off first of all.
TEST_F(InstallerAppDeviceTest, StartUpSwitchesTheKeyClickOff) {
  // Switched on first, so that the last check can only pass if start-up changed it.
  ui::setClickSoundEnabled(true);
  InstallerApp app(u"query_version_info silent_mode", true);
  app.InitInstance();
  // The version query returns the full number, not the low byte 188 that exitStatusOf makes of it.
  EXPECT_EQ(700, app.ExitInstance());
  EXPECT_FALSE(ui::isClickSoundEnabled());
}

}  // namespace
}  // namespace zet::wizard
