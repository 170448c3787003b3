/*
 * Drives complete Installer objects on a temporary device and checks their state, their files and
 * their log. The fixture supplies the device and one set of platform services, which each
 * installer receives for both of its service roles. Tests pass options at construction, and the
 * set-up test fills in the build's platforms before calling initialize, because the target is
 * worked out there. Page changes are followed through a log sink that writes to a variable shared
 * by the file, so it has to be emptied before use and the sink removed afterwards.
 */
#include "engine/installer.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <memory>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/text_traits.h"
#include "platform/ce_platform_services.h"
#include "scripting/installer_script.h"
#include "tests/support/temp_device.h"

namespace zet::engine {
namespace {

std::vector<std::string> capturedLines;
// A plain function without captures, so it has to leave its lines in the variable above. The first
// argument is ignored.
void capture(unsigned, const CString& text) { capturedLines.push_back(core::toUtf8(text.c_str())); }

class InstallerTest : public ::testing::Test {
 protected:
  std::unique_ptr<Installer> makeInstaller(const InstallerOptions& options = InstallerOptions()) {
    return std::make_unique<Installer>(options, services_, services_);
  }
  // Changes only the direction of the slashes and leaves the leading one in place: "\\Temp\\a"
  // becomes "/Temp/a" before the device adds its root.
  std::string hostPathOf(const CString& devicePath) {
    CString relative = devicePath;
    relative.Replace(u'\\', u'/');
    return device_.host(core::toUtf8(relative.c_str()));
  }

  // Declared before the services and therefore destroyed after them. Installers made by a test are
  // local to it and are gone before either.
  test::TempDevice device_;
  std::shared_ptr<platform::CePlatformServices> services_ = std::make_shared<platform::CePlatformServices>();
};

TEST_F(InstallerTest, StartsWithTheRunsInitialChoices) {
  auto installer = makeInstaller();
  EXPECT_EQ(kNoTargetPlatform, installer->getTargetPlatform());
  EXPECT_FALSE(installer->isWindowsTarget());
  EXPECT_TRUE(installer->isForAnyone());
  EXPECT_TRUE(installer->useOnlineFeatures());
  EXPECT_TRUE(installer->isInstallOnFeatureSelection());
  EXPECT_EQ(100, installer->getDeviceDpi());
  EXPECT_EQ(kResultSuccess, installer->getInstallResult());
  EXPECT_FALSE(installer->isTethered());
  EXPECT_TRUE(installer->areInstalledPackagesAvailable());
  EXPECT_EQ(installer->getPlatformServices(), installer->getScriptPlatformServices());

  // The order matters: reporting the end of a restore after a failure must not turn the result
  // into a success.
  installer->setFullBackupRestoreFailed();
  installer->setFullBackupRestoreFinished();
  EXPECT_EQ(kRestoreFailed, installer->getFullBackupRestoreResult());
}

// The working folder has a name no other program can foresee, and only it
// goes at the end of the run.
TEST_F(InstallerTest, WorkingFolderIsUniqueAndRemovedAlone) {
  auto first = makeInstaller();
  // Both installers live in the same process, so the process number in the folder's name cannot be
  // what tells them apart.
  auto second = makeInstaller();
  const CString folder = first->getWorkingFolder();
  ASSERT_FALSE(folder.IsEmpty());
  EXPECT_NE(folder, second->getWorkingFolder());
  // Find gives the position of the match, so 0 means that the path begins with this text, and -1
  // in the next check would mean that it is not found.
  EXPECT_EQ(0, folder.Find(u"\\Temp\\TARVENInstaller"));
  EXPECT_NE(-1, folder.Find(CString::Formatted(u"TARVENInstaller%u_", getpid())));

  const std::string host = hostPathOf(folder);
  ASSERT_TRUE(boost::filesystem::is_directory(host));
  // A nested folder with a file in it makes sure that removal works on a folder that is not empty.
  boost::filesystem::create_directories(host + "/sub");
  test::writeHostFile(host + "/sub/CurrentLang.lng", "x");
  test::writeHostFile(device_.host("Temp/keep.txt"), "keep");
  // Destroying the installer is what removes its folder. The second installer is still alive, so
  // its folder has to survive.
  first.reset();
  EXPECT_FALSE(boost::filesystem::exists(host));
  EXPECT_TRUE(boost::filesystem::exists(hostPathOf(second->getWorkingFolder())));
  EXPECT_TRUE(boost::filesystem::exists(device_.host("Temp/keep.txt")));
}

TEST_F(InstallerTest, TargetPlatformAndTetheredChoiceAtSetUp) {
  struct Case {
    int32_t installerMask;
    int32_t availablePlatforms;
    int32_t rebootPlatform;
    int32_t tetheredChoice;
    int32_t targetPlatform;
    bool tethered;
  };
  // The masks hold one bit per platform: 0x3 has two bits set, so without a choice there is no
  // target. With a reboot platform given, the same 0x3 yields that platform. The last row has a
  // single platform, yet the explicit untethered choice overrides the tethered result of the first
  // row.
  const Case cases[] = {
      // One platform in the build: it is the target.
      {model::platformMask(model::kPlatformWm6), model::platformMask(model::kPlatformWm6), model::kPlatformUnknown,
       kTetheredUndecided, model::kPlatformWm6, true},
      // Several: none chosen yet.
      {0x3, 0x3, model::kPlatformUnknown, kTetheredUndecided, kNoTargetPlatform, true},
      // Desktop platforms alone are never tethered.
      {0x30, 0x30, model::kPlatformUnknown, kTetheredUndecided, kNoTargetPlatform, false},
      // The command line's platform wins and narrows the build's mask.
      {0x3, 0x3, model::kPlatformQr4Tz4, kTetheredUndecided, model::kPlatformQr4Tz4, true},
      {0x1, 0x1, model::kPlatformUnknown, kChoiceUntethered, model::kPlatformWm6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.installerMask);
    InstallerOptions options;
    options.rebootPlatform = c.rebootPlatform;
    options.tetheredChoice = c.tetheredChoice;
    auto installer = makeInstaller(options);
    // Both masks must be in place before initialize, which derives the target and the tethered
    // state from them.
    installer->installerInfo().setTargetPlatforms(c.installerMask);
    installer->projectSettings().setAvailablePlatforms(c.availablePlatforms);
    int32_t error = 0;
    ASSERT_TRUE(installer->initialize(error));
    EXPECT_EQ(c.targetPlatform, installer->getTargetPlatform());
    EXPECT_EQ(c.tethered, installer->isTethered());
    // Only a platform from the command line changes the installer's own mask, which must then hold
    // that single bit.
    if (c.rebootPlatform != model::kPlatformUnknown) {
      EXPECT_EQ(model::platformMask(c.rebootPlatform), installer->installerInfo().targetPlatforms());
    }
  }
}

// A script of the run reaches the installer's update mode and its device.
TEST_F(InstallerTest, ScriptsReachTheRun) {
  InstallerOptions options;
  options.updateMode = kUpdateModeFeatures;
  auto installer = makeInstaller(options);
  test::writeHostFile(device_.host("source.txt"), "data");
  scripting::InstallerScript script(*installer);
  // Backslashes are escaped twice, once for C++ and once for Lua: four in the source become two in
  // the script and one in the path. With "probe.txt" as argument the copy goes to "\\probe.txt".
  ASSERT_TRUE(script.loadScript(u"function check(p) "
                                u"assert(HalOut.copyFile('\\\\source.txt', '\\\\' .. p, true)) "
                                u"return InstallerController.UpdateMode end"));
  const CString argument = u"probe.txt";
  CString result;
  ASSERT_TRUE(script.callFunction(u"check", 1, &argument, 1, &result));
  // The script's number comes back as text, so the features mode arrives as "2".
  EXPECT_EQ(CString(u"2"), result);
  EXPECT_TRUE(boost::filesystem::exists(device_.host("probe.txt")));
}

// A page whose readiness is fixed at construction, which lets a test decide where the sequence
// gets stuck. Its name carries the kind, so the log tells which page was entered.
class NamedPage : public WizardPage {
 public:
  NamedPage(int32_t kind, bool ready) : kind_(kind), ready_(ready) {}
  bool isReady() override { return ready_; }
  CString getName() override { return CString::Formatted(u"Page %d", kind_); }

 private:
  int32_t kind_;
  bool ready_;
};

TEST_F(InstallerTest, PageChangesReplaceTheHandlerAndAreLogged) {
  auto installer = makeInstaller();
  // The factory's lambda reads this by reference and must not be used after the test. Only the
  // licence page is made unready.
  int32_t notReadyKind = kPageLicense;
  installer->setPageHandlerFactory([&](Installer&, int32_t kind) {
    return std::make_unique<NamedPage>(kind, kind != notReadyKind);
  });
  capturedLines.clear();
  core::setLogSink(capture);
  installer->pageSequence().reset(kPageWelcome);
  // Each insertion goes directly after the current page, so the later one ends up first: welcome
  // and end become welcome, licence, end.
  installer->pageSequence().insertAfterCurrent(kPageEndInstall);
  installer->pageSequence().insertAfterCurrent(kPageLicense);
  installer->changePage(0);
  EXPECT_TRUE(installer->nextPageIfAllowed());
  // The licence page is not ready, so the step is refused, the position stays and the refusal is
  // the last line logged.
  EXPECT_FALSE(installer->nextPageIfAllowed());
  EXPECT_EQ(kPageLicense, installer->pageSequence().currentPageKind());
  EXPECT_FALSE(installer->currentPage()->onNext());
  // Detaches the sink before the comparisons. The checks above do not leave the test on failure,
  // so this line is reached even then.
  core::setLogSink(nullptr);
  const std::vector<std::string> expected = {
      "Entering into Page 4",
      "Exiting Page 4",
      "Entering into Page 4",
      "Exiting Page 4",
      "Entering into Page 5",
      "********** Cannot advance to next page **********",
  };
  EXPECT_EQ(capturedLines, expected);
  EXPECT_EQ((std::vector<int32_t>{kPageWelcome, kPageLicense, kPageEndInstall}), installer->pageSequence().pages());
}

}  // namespace
}  // namespace zet::engine
