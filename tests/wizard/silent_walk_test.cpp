// The walk without windows over page handlers that have no dialogs: a
// requirement's check script from the package (UTF-16, made with iconv,
// packed by the package tool) stands before the installation page.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/text_traits.h"
#include "engine/installer.h"
#include "model/installer_info.h"
#include "platform/ce_platform_services.h"
#include "scripting/lua_script_host.h"
#include "tests/support/respack_tool.h"
#include "tests/support/temp_device.h"
#include "wizard/installer_app.h"

namespace zet::wizard {
namespace {

using engine::Installer;

std::vector<std::string> logLines;
void capture(unsigned, const CString& text) { logLines.push_back(core::toUtf8(text.c_str())); }

// A handler with the name of its kind and no work of its own, except that
// the prerequisites page evaluates the run and the user picks the maps.
class NamedPage : public engine::WizardPage {
 public:
  NamedPage(Installer& installer, int32_t kind) : installer_(installer), kind_(kind) {}
  CString getName() override {
    static const char16_t* const names[] = {
        u"",           u"Tethered page",    u"Prerequisite page", u"New version page",      u"Welcome page",
        u"License page", u"User selection page", u"Destination page", u"DestinationWin32 page",
        u"Feature selection page", u"Redistributables page", u"Installation page", u"End install page"};
    return kind_ <= engine::kPageEndInstall ? names[kind_] : u"Custom page";
  }
  bool onNext() override {
    if (kind_ == engine::kPagePrerequisites) {
      installer_.evaluateInstalledProduct(false);
      installer_.selectFeature(installer_.definition().findNodeByPath(u"Feature/Maps"));
    }
    return WizardPage::onNext();
  }

 private:
  Installer& installer_;
  int32_t kind_;
};

// The "Memory" requirement's folder with its check script, as UTF-16 with
// a byte-order mark, in a package stream.
std::string requirementsStream(const std::string& script) {
  test::TempDir work;
  const std::string folder = work.file("reqs/Memory");
  int status = -1;
  test::runCommand("mkdir -p " + test::shellQuote(folder) + " && printf '%s' " + test::shellQuote(script) +
                       " | iconv -f UTF-8 -t UTF-16 > " + test::shellQuote(folder + "/Check.lua") + " && " +
                       test::shellQuote(test::toolPath("respack")) + " stream " +
                       test::shellQuote(work.file("reqinfo")) + " " + test::shellQuote(work.file("reqs")) +
                       " >/dev/null",
                   &status);
  EXPECT_EQ(0, status);
  return test::readHostFile(work.file("reqinfo"));
}

class SilentWalkTest : public ::testing::Test {
 protected:
  // An installer of the sample definition, whose maps require "Memory".
  std::unique_ptr<Installer> makeInstaller(const std::string& checkScript,
                                           int32_t targets = model::platformMask(model::kPlatformQr4Tz4),
                                           bool uninstall = false) {
    model::InstallerInfo info;
    info.setInstallerPlatform(model::kInstallerPlatformController);
    info.setTargetPlatforms(targets);
    std::vector<uint8_t> infoBytes;
    info.save(infoBytes);
    const std::string package = test::packWithRespack({
        {"Data", test::readHostFile(test::testDataPath("definition/run.xml")), true},
        {"InstallerInfo", std::string(infoBytes.begin(), infoBytes.end())},
        {"ExtraData/ReqInfo", requirementsStream(checkScript), true},
    });
    EXPECT_FALSE(package.empty());
    test::writeHostFile(device_.host("package.tires"), package);
    engine::InstallerOptions options;
    options.silent = true;
    options.uninstallMode = uninstall;
    auto installer = std::make_unique<Installer>(options, services_, services_);
    installer->setPageHandlerFactory(
        [](Installer& run, int32_t kind) { return std::make_unique<NamedPage>(run, kind); });
    int32_t error = 0;
    EXPECT_TRUE(installer->readInstallerInfo(u"\\package.tires", error));
    EXPECT_TRUE(installer->initialize(error));
    return installer;
  }

  // The page lines of the walk.
  bool walk(Installer& installer, std::vector<std::string>& pages) {
    logLines.clear();
    core::setLogSink(capture);
    const bool done = runWithoutWizard(installer);
    core::setLogSink(nullptr);
    for (const std::string& line : logLines) {
      if (line.rfind("Exiting ", 0) == 0 || line.rfind("Entering into ", 0) == 0) pages.push_back(line);
    }
    return done;
  }

  test::TempDevice device_;
  std::shared_ptr<platform::CePlatformServices> services_ = std::make_shared<platform::CePlatformServices>();
};

TEST_F(SilentWalkTest, AFailingCheckKeepsTheWalkFromTheInstallationPage) {
  auto installer = makeInstaller("function check(megabytes) return '0', 'Needs ' .. megabytes .. ' MB of memory' end");
  ASSERT_EQ(1u, installer->requirementScripts().count(u"Memory"));
  std::vector<std::string> pages;
  EXPECT_FALSE(walk(*installer, pages));
  EXPECT_EQ((std::vector<std::string>{"Exiting Prerequisite page", "Entering into Welcome page",
                                      "Exiting Welcome page", "Entering into Destination page",
                                      "Exiting Destination page", "Entering into Feature selection page",
                                      "Exiting Feature selection page", "Entering into End install page"}),
            pages);
  EXPECT_EQ(CString(u"Needs 64 MB of memory"), installer->getPendingMessage());
  EXPECT_EQ(engine::kResultFailed, installer->getInstallResult());
  EXPECT_EQ(2, installer->getCheckFailure());
}

// A check that would not end is stopped at its time limit, fails, and the
// log says what stopped it.
TEST_F(SilentWalkTest, ACheckStoppedByItsTimeLimitSaysSo) {
  const scripting::ScriptLimits saved = scripting::scriptLimits();
  scripting::ScriptLimits limits = saved;
  limits.timeMs = 300;
  scripting::setScriptLimits(limits);
  auto installer = makeInstaller("function check(megabytes) while true do end end");
  std::vector<std::string> pages;
  EXPECT_FALSE(walk(*installer, pages));
  scripting::setScriptLimits(saved);
  EXPECT_EQ(engine::kResultFailed, installer->getInstallResult());
  EXPECT_NE(logLines.end(), std::find_if(logLines.begin(), logLines.end(), [](const std::string& line) {
              return line.find("Requirement check Memory stopped: ") != std::string::npos &&
                     line.find("the script ran longer than 300 ms") != std::string::npos;
            }));
}

// The check scripts are read into memory: the log names no file created.
TEST_F(SilentWalkTest, ReadingTheCheckScriptsCreatesNoFile) {
  logLines.clear();
  core::setLogSink(capture);
  auto installer = makeInstaller("function check(megabytes) return '1', '' end");
  core::setLogSink(nullptr);
  ASSERT_EQ(1u, installer->requirementScripts().count(u"Memory"));
  for (const std::string& line : logLines) EXPECT_EQ(std::string::npos, line.find("Check.lua")) << line;
}

TEST_F(SilentWalkTest, APassingCheckLetsTheWalkThrough) {
  auto installer = makeInstaller("function check(megabytes) return '1', '' end");
  std::vector<std::string> pages;
  EXPECT_TRUE(walk(*installer, pages));
  ASSERT_GE(pages.size(), 4u);
  EXPECT_EQ((std::vector<std::string>{"Exiting Feature selection page", "Entering into Installation page",
                                      "Exiting Installation page", "Entering into End install page"}),
            std::vector<std::string>(pages.end() - 4, pages.end()));
  EXPECT_TRUE(installer->getPendingMessage().IsEmpty());
  EXPECT_EQ(engine::kResultSuccess, installer->getInstallResult());
}

// A list that ends before the end page stops the walk at its last page
// rather than running that page again.
TEST_F(SilentWalkTest, TheLastPageBeforeTheEndFailsTheWalk) {
  auto installer = makeInstaller("function check(megabytes) return '1', '' end");
  installer->pageSequence().reset(engine::kPageWelcome);
  std::vector<std::string> pages;
  EXPECT_FALSE(walk(*installer, pages));
  EXPECT_TRUE(pages.empty());
  EXPECT_EQ("********** Cannot go to next page **********", logLines.back());
}

// An installer for several platforms learns the platform to remove from
// the wizard: without it the removal cannot start, and says why.
TEST_F(SilentWalkTest, ARemovalThatNeedsThePlatformChoiceSaysSo) {
  auto installer = makeInstaller("function check(megabytes) return '1', '' end",
                                 model::platformMask(model::kPlatformQr4Tz4) | model::platformMask(model::kPlatformWm6),
                                 true);
  std::vector<std::string> pages;
  EXPECT_FALSE(walk(*installer, pages));
  EXPECT_EQ("********** The program cannot be removed without the wizard: this installer serves several platforms, "
            "and the platform to remove is chosen in the wizard **********",
            logLines.back());
}

}  // namespace
}  // namespace zet::wizard
