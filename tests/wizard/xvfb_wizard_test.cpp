// The real installer under a real X server, driven by clicks and typed keys
// as a field crew drives it: installing, choosing features and storage,
// changing, repairing, backing up and restoring, updating from a bulletin
// server and removing the sample. Each run checks the device afterwards;
// the screenshots stay under build/wizard-shots/xvfb.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "tests/support/test_support.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/sample_update_server.h"
#include "tests/wizard/xvfb_wizard.h"

namespace zet::test {
namespace {

namespace fs = std::filesystem;

constexpr char kInstaller[] = "fieldnotes-setup.exe";
constexpr char16_t kSampleKey[] = u"Software\\Tarven\\Field Notes";
constexpr int kTree = 1017;
constexpr int kStorageList = 1058;
constexpr int kFirstOption = 1066;
constexpr int kSecondOption = 1068;
constexpr int kRestoreBox = 1122;
constexpr int kBackupPath = 1125;

#define SKIP_WITHOUT_X()                                                            \
  if (!XvfbWizard::toolsPresent()) GTEST_SKIP() << "Xvfb, xdotool or import missing"

// The sample's files below a folder of the device, by relative path.
std::set<std::string> filesBelow(const TempDevice& device, const std::string& folder) {
  std::set<std::string> files;
  const fs::path root = device.host(folder);
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).generic_string());
  }
  return files;
}

std::set<std::string> sampleWithout(const std::string& prefix) {
  std::set<std::string> files;
  for (const std::string& file : kSampleProgramFiles) {
    if (file.rfind(prefix, 0) != 0) files.insert(file);
  }
  return files;
}

// A device with the sample installed unattended, ready for a second run.
void installQuietly(const TempDevice& device, const std::vector<std::string>& options = {}) {
  makeStandardFolders(device);
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller), std::string(), options));
  ASSERT_EQ(0, runSetup(device, kInstaller, {"silent_mode"}).status);
}

// Clicks Next on the page titled so, once it is shown.
bool next(XvfbWizard& wizard, const std::string& title, WizardPage page, const std::string& shot) {
  if (!wizard.waitForTitle(title)) return false;
  wizard.shot(shot);
  wizard.tapControl(page, kNextButton);
  return true;
}

// Starts the installer on the device under its own X server and passes the
// prerequisites page; none when that failed.
std::unique_ptr<XvfbWizard> startPastPrerequisites(const std::string& name, const TempDevice& device,
                                                   const std::string& screen,
                                                   const std::vector<std::string>& arguments = {}) {
  auto wizard = std::make_unique<XvfbWizard>(name);
  if (!wizard->serverUp()) {
    ADD_FAILURE() << "Xvfb did not start";
    return nullptr;
  }
  if (!wizard->start(device, screen, kInstaller, arguments)) {
    ADD_FAILURE() << "the installer showed no window";
    return nullptr;
  }
  if (!next(*wizard, "Notes Installer", kPrerequisitesPage, "prerequisites")) return nullptr;
  return wizard;
}

TEST(XvfbWizardTest, DefaultInstallationClicksNextOnEveryPage) {
  SKIP_WITHOUT_X();
  TempDevice device;
  makeStandardFolders(device);
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller)));
  const auto wizard = startPastPrerequisites("default", device, "240x320");
  ASSERT_TRUE(wizard);
  ASSERT_TRUE(next(*wizard, "Notes Installer (2/6)", kWelcomePage, "welcome"));
  ASSERT_TRUE(next(*wizard, "Notes Installer (3/6)", kDestinationPage, "destination"));
  ASSERT_TRUE(next(*wizard, "Notes Installer (4/6)", kFeaturePage, "features"));
  ASSERT_TRUE(next(*wizard, "Notes Installer (6/6)", kEndPage, "end"));
  const SetupRun run = wizard->finish();
  EXPECT_EQ(0, run.status) << run.output;

  // No language was chosen, so no "_config.xml" keeps one.
  EXPECT_EQ(sampleWithout("_config.xml"), filesBelow(device, kSampleFolder));
  EXPECT_EQ("1.2.0", machineValue(kSampleKey, u"Version"));
  EXPECT_EQ("1", machineValue(kSampleKey, u"AutoSave"));
  const std::string log = readHostFile(findInstalledLog(device));
  for (const char* feature : {"Program", "Help", "Jobs"}) EXPECT_NE(std::string::npos, log.find(feature)) << log;
  EXPECT_TRUE(passesXmllint(findInstalledLog(device)));
}

}  // namespace
}  // namespace zet::test
