// The walk without windows over the production page handlers, on the sample
// product and a temporary device. The prerequisites, installation and end
// pages are stood in for here by handlers that only do what the walk needs
// of them: the installation page runs the engine to its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/text_traits.h"
#include "engine/install_engine.h"
#include "engine/installer.h"
#include "platform/ce_platform_services.h"
#include "tests/support/temp_device.h"
#include "tests/support/test_support.h"
#include "tests/wizard/sample_product.h"
#include "wizard/installer_app.h"
#include "wizard/page_handlers.h"

namespace zet::wizard {
namespace {

using engine::Installer;

std::vector<std::string> logLines;
void capture(unsigned, const CString& text) { logLines.push_back(core::toUtf8(text.c_str())); }

class StandInPage : public engine::WizardPage {
 public:
  StandInPage(Installer& installer, int32_t kind) : installer_(installer), kind_(kind) {}
  CString getName() override {
    switch (kind_) {
      case engine::kPageTethered: return u"Tethered page";
      case engine::kPagePrerequisites: return u"Prerequisite page";
      case engine::kPageRedistributables: return u"Redistributables page";
      case engine::kPageInstallation: return u"Installation page";
      default: return u"End install page";
    }
  }
  // The installation page runs the engine; a run that changed nothing
  // succeeds without changes.
  bool onNext() override {
    if (kind_ != engine::kPageInstallation) return true;
    engine::InstallEngine engine(installer_, installer_.resourcePackage(), nullptr);
    engine.start();
    while (!engine.waitUntilDone(1000)) {
    }
    if (installer_.getInstallResult() == engine::kResultSuccess && !installer_.hasMadeChanges()) {
      installer_.setInstallResult(engine::kResultNoChanges);
    }
    return true;
  }

 private:
  Installer& installer_;
  int32_t kind_;
};

std::unique_ptr<engine::WizardPage> handlerWithStandIns(Installer& installer, int32_t kind) {
  if (auto page = createPageHandler(installer, kind)) return page;
  return std::make_unique<StandInPage>(installer, kind);
}

class SampleWalkTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(test::makeSampleInstaller(device_.host("fieldnotes.exe"), leaveOut_)); }

  // One silent run of the sample installer with the options; the page
  // lines of the walk go to `pages`.
  bool run(engine::InstallerOptions options, std::vector<std::string>* pages = nullptr) {
    options.silent = true;
    Installer installer(options, services_, services_);
    installer.setPageHandlerFactory(handlerWithStandIns);
    int32_t error = 0;
    EXPECT_TRUE(installer.readInstallerInfo(u"\\fieldnotes.exe", error)) << error;
    logLines.clear();
    core::setLogSink(capture);
    EXPECT_TRUE(installer.initialize(error)) << error;
    const bool done = runWithoutWizard(installer);
    core::setLogSink(nullptr);
    result_ = installer.getInstallResult();
    mode_ = installer.pageSequence().runMode();
    if (pages) {
      for (const std::string& line : logLines) {
        if (line.rfind("Entering into ", 0) == 0) pages->push_back(line.substr(14));
      }
    }
    return done;
  }

  // The features the engine's plan lists under the heading.
  static std::vector<std::string> planned(const std::string& heading) {
    std::vector<std::string> features;
    auto line = std::find(logLines.begin(), logLines.end(), heading);
    if (line == logLines.end()) return {"(no plan)"};
    for (++line; line != logLines.end() && !line->empty() && (*line)[0] == '\t'; ++line) {
      features.push_back(line->substr(1));
    }
    return features;
  }

  std::set<std::string> installedFiles() const {
    std::set<std::string> files;
    for (const std::string& file : test::deviceFiles(device_)) {
      const std::string folder = std::string(test::kSampleFolder) + "/";
      if (file.rfind(folder, 0) == 0) files.insert(file.substr(folder.size()));
    }
    return files;
  }

  std::string leaveOut_;
  test::TempDevice device_;
  std::shared_ptr<platform::CePlatformServices> services_ = std::make_shared<platform::CePlatformServices>();
  int32_t result_ = -1;
  int32_t mode_ = 0;
};

TEST_F(SampleWalkTest, FreshInstallationThenTheMaintenanceCourses) {
  std::vector<std::string> pages;
  ASSERT_TRUE(run({}, &pages));
  EXPECT_EQ((std::vector<std::string>{"Prerequisite page", "Welcome page", "Destination page", "Feature selection page",
                                      "Installation page", "End install page"}),
            pages);
  EXPECT_EQ(engine::kResultSuccess, result_);
  EXPECT_EQ(test::kSampleProgramFiles, installedFiles());
  const std::string installedLog = test::findInstalledLog(device_);
  ASSERT_FALSE(installedLog.empty());
  EXPECT_TRUE(test::passesXmllint(installedLog));

  // Nothing changed since: the run over the installed program has nothing to do.
  pages.clear();
  ASSERT_TRUE(run({}, &pages));
  EXPECT_EQ(engine::kModeInstalled, mode_);
  EXPECT_EQ(engine::kResultNoChanges, result_);
  EXPECT_EQ(test::kSampleProgramFiles, installedFiles());

  // A file gone: the run repairs the program.
  const std::string deleted = device_.host(std::string(test::kSampleFolder) + "/help/fieldnotes.htm");
  std::filesystem::remove(deleted);
  ASSERT_TRUE(run({}));
  EXPECT_EQ(engine::kModeRepairMissing, mode_);
  EXPECT_TRUE(std::filesystem::exists(deleted));

  // One feature named for removal goes; the rest stays.
  engine::InstallerOptions removeJobs;
  removeJobs.uninstallFeature = u"Jobs";
  EXPECT_TRUE(run(removeJobs));
  EXPECT_TRUE(planned("Going to install the following features:").empty());
  EXPECT_EQ(std::vector<std::string>{"Feature/Jobs"}, planned("Going to uninstall the following features:"));
  EXPECT_EQ(0u, installedFiles().count("jobs/road.csv"));

  // The removal takes everything still installed, past the prerequisites.
  engine::InstallerOptions removal;
  removal.uninstallMode = true;
  pages.clear();
  EXPECT_TRUE(run(removal, &pages));
  EXPECT_EQ((std::vector<std::string>{"Installation page", "End install page"}), pages);
  EXPECT_EQ(engine::kModeRemoval, mode_);
  EXPECT_TRUE(planned("Going to install the following features:").empty());
  EXPECT_EQ((std::vector<std::string>{"Feature/Help", "Feature/Program"}),
            planned("Going to uninstall the following features:"));
  EXPECT_TRUE(installedFiles().empty());
}

class SampleWithoutJobsTest : public SampleWalkTest {
 protected:
  SampleWithoutJobsTest() { leaveOut_ = "Jobs"; }
};

TEST_F(SampleWithoutJobsTest, AMissingFeaturePackageLeavesTheDeviceAsItWas) {
  const std::set<std::string> before = test::deviceFiles(device_);
  EXPECT_FALSE(run({}));
  EXPECT_EQ(engine::kResultFailed, result_);
  EXPECT_EQ(before, test::deviceFiles(device_));
  EXPECT_EQ("(none)", test::machineValue(u"Software\\Tarven\\Field Notes", u"Version"));
}

}  // namespace
}  // namespace zet::wizard
