// The walk without windows over these pages on a simulated total-station
// controller: the checks, the engine's run and the end page, then a second
// walk over the installed program. The pages of the user's choices stand
// in as handlers that choose what the user would.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/engine/engine_harness.h"
#include "tests/wizard/fresh_detection_services.h"
#include "wizard/end_page.h"
#include "wizard/installation_page.h"
#include "wizard/installer_app.h"
#include "wizard/prerequisites_page.h"
#include "wizard/redistributables_page.h"
#include "wizard/tethered_page.h"

namespace zet::wizard {
namespace {

using engine::EngineHarness;
using engine::FixtureFeature;
using engine::Installer;

// The user's pages: the program is chosen and goes to the harness's folder.
class ChoosingPage : public engine::WizardPage {
 public:
  ChoosingPage(Installer& installer, int32_t kind) : installer_(installer), kind_(kind) {}
  CString getName() override { return CString::Formatted(u"Page %d", kind_); }
  bool onNext() override {
    if (kind_ == engine::kPageFeatureSelection) {
      installer_.setTargetFolder(u"\\Program Files\\Survey");
      installer_.selectFeature(installer_.definition().findNodeByPath(u"Feature/Program"));
    }
    return true;
  }

 private:
  Installer& installer_;
  int32_t kind_;
};

std::unique_ptr<engine::WizardPage> makePage(Installer& installer, int32_t kind) {
  switch (kind) {
    case engine::kPageTethered: return std::make_unique<TetheredPage>(installer);
    case engine::kPagePrerequisites: return std::make_unique<PrerequisitePage>(installer);
    case engine::kPageRedistributables: return std::make_unique<RedistributablesPage>(installer);
    case engine::kPageInstallation: return std::make_unique<InstallationPage>(installer);
    case engine::kPageEndInstall: return std::make_unique<EndInstallPage>(installer);
    default: return std::make_unique<ChoosingPage>(installer, kind);
  }
}

class PageWalkTest : public EngineHarness {
 protected:
  PageWalkTest() {
    std::filesystem::create_directories(device_.host("FlashVol"));
    services_ = std::make_shared<test::FreshDetectionServices>();
  }

  // A silent run of the package on the device; whether it ended well.
  bool walk() {
    engine::InstallerOptions options;
    options.silent = true;
    options.liveUpdate = false;
    buildPackage({FixtureFeature("Program", program_)}, options);
    installer_->setPageHandlerFactory(makePage);
    installer_->changePage(installer_->pageSequence().currentPageKind());
    testing::internal::CaptureStdout();
    const bool done = runWithoutWizard(*installer_);
    output_ = testing::internal::GetCapturedStdout();
    return done;
  }

  test::TempDir work_;
  const std::string program_ = work_.file("program");
  std::string output_;
};

TEST_F(PageWalkTest, ASilentRunInstallsAndASecondOneFindsNothingToChange) {
  engine::writeTree(program_, {{"Survey.exe", "program"}});
  ASSERT_TRUE(walk());
  EXPECT_EQ(engine::kResultSuccess, installer_->getInstallResult());
  EXPECT_NE(std::string::npos, output_.find("Installing...\n")) << output_;
  EXPECT_TRUE(logged("Installation completed"));
  EXPECT_EQ("program", test::readHostFile(device_.host(std::string(kInstallHostFolder) + "/Survey.exe")));

  // The same installer again: the installed program is evaluated.
  installer_.reset();
  PrerequisitePage::forgetPassedIntegrityCheck();
  EXPECT_TRUE(walk());
  EXPECT_EQ(engine::kModeInstalled, installer_->pageSequence().runMode());
  // Nothing changed, and that counts as success.
  EXPECT_EQ(engine::kResultNoChanges, installer_->getInstallResult());
}

}  // namespace
}  // namespace zet::wizard
