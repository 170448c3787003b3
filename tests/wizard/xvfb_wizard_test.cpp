// The real installer under a real X server, driven by clicks and typed keys
// as a field crew drives it: installing, choosing features and storage,
// changing, repairing, backing up and restoring, updating from a bulletin
// server and removing the sample. Each run checks the device afterwards;
// the screenshots stay under build/wizard-shots/<test>/xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "tests/support/test_support.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/sample_update_server.h"
#include "tests/wizard/xvfb_wizard.h"

namespace zet::test {
namespace {

namespace fs = std::filesystem;

constexpr char kInstaller[] = "fieldnotes-setup.exe";
constexpr char16_t kSampleKey[] = u"Software\\Tarven\\Field Notes";
constexpr char kShortcut[] = "Windows/Start Menu/Programs/Field Notes.lnk";
constexpr int kTree = 1017;
constexpr int kStorageList = 1058;
constexpr int kFirstOption = 1066;
constexpr int kSecondOption = 1068;
constexpr int kWipeBox = 1069;
constexpr int kRestoreBox = 1122;
constexpr int kBackupPath = 1125;
constexpr int kBackupBrowse = 1126;

#define SKIP_WITHOUT_X()                                                            \
  if (!XvfbWizard::toolsPresent()) GTEST_SKIP() << "Xvfb, xdotool, xwd or import missing"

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

// The sample's files but those starting with one of the prefixes.
std::set<std::string> sampleWithout(std::initializer_list<const char*> prefixes) {
  std::set<std::string> files;
  for (const std::string& file : kSampleProgramFiles) {
    bool kept = true;
    for (const char* prefix : prefixes) kept = kept && file.rfind(prefix, 0) != 0;
    if (kept) files.insert(file);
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

// Whether every file of `before` is still on the device.
bool keepsEveryFile(const TempDevice& device, const std::set<std::string>& before) {
  const std::set<std::string> after = deviceFiles(device);
  return std::includes(after.begin(), after.end(), before.begin(), before.end());
}

// Waits for a question box over a page that shares its title: its
// question mark, blue, where the box draws its icon.
bool waitForQuestionBox(XvfbWizard& wizard) {
  for (int look = 0; look < 80; ++look) {
    const unsigned colour = std::stoul(wizard.pixel(wizard.shot("waiting", false), 28, 76).substr(0, 6), nullptr, 16);
    if ((colour & 0xFF) > 0xA0 && (colour >> 16) < 0x60) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return false;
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
  // A tap on Next is lost while the checks still run (the button is off
  // then); the Enter key is taken once they pass.
  if (!wizard->waitForTitle("Notes Installer")) return nullptr;
  wizard->shot("prerequisites");
  wizard->key("Return");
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
  EXPECT_EQ(sampleWithout({"_config.xml"}), filesBelow(device, kSampleFolder));
  EXPECT_EQ("1.2.0", machineValue(kSampleKey, u"Version"));
  EXPECT_EQ("1", machineValue(kSampleKey, u"AutoSave"));
  EXPECT_TRUE(fs::exists(device.host(kShortcut)));
  const std::string log = readHostFile(findInstalledLog(device));
  for (const char* feature : {"Program", "Help", "Jobs"}) EXPECT_NE(std::string::npos, log.find(feature)) << log;
  EXPECT_TRUE(passesXmllint(findInstalledLog(device)));
}

// Starts the sample whose page after the requirements runs `check` when
// the user goes on, and waits for that page; none when that failed.
std::unique_ptr<XvfbWizard> startOnCheckedPage(const std::string& name, const TempDevice& device,
                                               const TempDir& work, const std::string& check) {
  std::string data = readHostFile(testDataPath("../../samples/fieldapp/data.xml"));
  const std::string empty = " <CustomPages/>\n";
  if (data.find(empty) == std::string::npos) return nullptr;
  data.replace(data.find(empty), empty.size(),
               "<CustomPages>\n"
               " <CustomPage Name=\"Survey\" Title=\"Survey\" OnNextScript=\"" + check + "\">\n"
               "  <LinearLayout Id=\"root\"><Components>\n"
               "   <TextView Id=\"intro\" Text=\"The survey is checked when you go on.\"/>\n"
               "  </Components></LinearLayout>\n"
               " </CustomPage>\n"
               "</CustomPages>\n"
               "<CustomPagesSequence>[Prerequisites page]Survey;</CustomPagesSequence>\n");
  writeHostFile(work.file("data.xml"), data);
  if (!makeSampleInstaller(device.host(kInstaller), std::string(), {"--data", work.file("data.xml")})) return nullptr;
  auto wizard = startPastPrerequisites(name, device, "240x320");
  if (!wizard || !wizard->waitForTitle("Notes Installer (2/7)")) return nullptr;
  return wizard;
}

// Whether the middle of the screen, where the busy indicator's frame is
// drawn, is dark in the shot.
bool busyInShot(const XvfbWizard& wizard, const std::string& shot) {
  return std::stoi(wizard.pixel(shot, 120, 160), nullptr, 16) < 0x606060;
}

// Waits for the busy indicator; it moves, so its pictures are taken as they come.
bool waitForBusyIndicator(XvfbWizard& wizard) {
  for (int look = 0; look < 40; ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (busyInShot(wizard, wizard.shot("checking", false))) return true;
  }
  return false;
}

// A page whose check takes its time (its script keeps the wizard's thread
// for twelve seconds): the busy indicator comes up over the page after the
// wait cursor's three seconds and goes with the check. The X window shows
// the wizard's icon meanwhile.
TEST(XvfbWizardTest, ALongCheckShowsTheBusyIndicatorUntilItEnds) {
  SKIP_WITHOUT_X();
  TempDevice device;
  makeStandardFolders(device);
  TempDir work;
  const auto wizard = startOnCheckedPage(
      "busy", device, work,
      "function execEx() local start = os.time() while os.time() - start < 12 do end return '0', '' end");
  ASSERT_TRUE(wizard);
  EXPECT_NE(std::string::npos, wizard->property("_NET_WM_ICON").find("Icon (48 x 48)"));
  EXPECT_FALSE(busyInShot(*wizard, wizard->shot("survey")));
  wizard->key("Return");
  EXPECT_TRUE(waitForBusyIndicator(*wizard));
  ASSERT_TRUE(wizard->waitForTitle("Notes Installer (3/7)"));
  EXPECT_FALSE(busyInShot(*wizard, wizard->shot("welcome")));
  wizard->key("Escape");
  ASSERT_TRUE(wizard->waitForTitle("Notes Installer"));
  wizard->key("Return");
  EXPECT_EQ(1, wizard->finish().status);
}

// A page's check that never ends: once the busy indicator covers the page,
// a tap on it and then Escape still reach the wizard, whose exit question's
// Yes stops the script and ends the run as cancelled.
TEST(XvfbWizardTest, EscapeLeavesAPageCheckThatNeverEnds) {
  SKIP_WITHOUT_X();
  TempDevice device;
  makeStandardFolders(device);
  TempDir work;
  const auto wizard = startOnCheckedPage("endless-check", device, work, "function execEx() while true do end end");
  ASSERT_TRUE(wizard);
  wizard->key("Return");
  ASSERT_TRUE(waitForBusyIndicator(*wizard));
  wizard->tap(120, 160);
  wizard->key("Escape");
  ASSERT_TRUE(waitForQuestionBox(*wizard));
  wizard->shot("asked");
  wizard->key("Return");
  const SetupRun run = wizard->finish();
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_NE(std::string::npos, run.log.find("the script was stopped because its run was cancelled")) << run.log;
}

// The server has no window manager to give the installer the keys: its
// window takes them when it shows, so they reach the wizard wherever the
// pointer is.
TEST(XvfbWizardTest, KeysReachTheWizardWhereverThePointerIs) {
  SKIP_WITHOUT_X();
  TempDevice device;
  makeStandardFolders(device);
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller)));
  XvfbWizard wizard("keys");
  ASSERT_TRUE(wizard.serverUp());
  ASSERT_TRUE(wizard.start(device, "240x320", kInstaller));
  wizard.movePointerOff();
  ASSERT_TRUE(wizard.waitForTitle("Notes Installer"));
  wizard.key("Return");
  ASSERT_TRUE(wizard.waitForTitle("Notes Installer (2/6)"));
  wizard.shot("welcome");
  wizard.key("Escape");
  ASSERT_TRUE(wizard.waitForTitle("Notes Installer"));
  wizard.shot("asked");
  wizard.key("space");
  const SetupRun run = wizard.finish();
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_FALSE(fs::exists(device.host(kSampleFolder)));
}

TEST(XvfbWizardTest, CustomInstallationOnTheCardWithoutTheJobs) {
  SKIP_WITHOUT_X();
  TempDevice device;
  makeStandardFolders(device);
  fs::create_directories(device.host("Storage Card"));
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller)));
  const auto wizard = startPastPrerequisites("custom", device, "480x640");
  ASSERT_TRUE(wizard);
  ASSERT_TRUE(next(*wizard, "Notes Installer (2/6)", kWelcomePage, "welcome"));
  // The storage list drops down; the card is the second storage.
  ASSERT_TRUE(wizard->waitForTitle("Notes Installer (3/6)"));
  wizard->tapControl(kDestinationPage, kStorageList);
  wizard->shot("storages");
  wizard->key("Down Return");
  ASSERT_TRUE(next(*wizard, "Notes Installer (3/6)", kDestinationPage, "card"));
  // The third feature, Jobs, unticked from the keyboard.
  ASSERT_TRUE(wizard->waitForTitle("Notes Installer (4/6)"));
  wizard->tapControl(kFeaturePage, kTree);
  wizard->key("Home Down Down space");
  ASSERT_TRUE(next(*wizard, "Notes Installer (4/6)", kFeaturePage, "no-jobs"));
  ASSERT_TRUE(next(*wizard, "Notes Installer (6/6)", kEndPage, "end"));
  const SetupRun run = wizard->finish();
  EXPECT_EQ(0, run.status) << run.output;

  EXPECT_TRUE(filesBelow(device, kSampleFolder).empty());
  EXPECT_EQ(sampleWithout({"_config.xml", "jobs/"}), filesBelow(device, std::string("Storage Card/") + kSampleFolder)) << run.log;
  const std::string log = readHostFile(findInstalledLog(device));
  EXPECT_NE(std::string::npos, log.find("Storage Card")) << log;
  EXPECT_EQ(std::string::npos, log.find("Jobs")) << log;
}

TEST(XvfbWizardTest, ChangeRemovesAnUntickedFeature) {
  SKIP_WITHOUT_X();
  TempDevice device;
  installQuietly(device);
  const auto wizard = startPastPrerequisites("change", device, "240x320");
  ASSERT_TRUE(wizard);
  // Change is the preselected choice of the maintenance page.
  ASSERT_TRUE(next(*wizard, "Notes Installer (2/5)", kWelcomePage, "maintenance"));
  ASSERT_TRUE(wizard->waitForTitle("Notes Installer (3/5)"));
  wizard->tapControl(kFeaturePage, kTree);
  wizard->key("Home Down space");
  ASSERT_TRUE(next(*wizard, "Notes Installer (3/5)", kFeaturePage, "no-help"));
  ASSERT_TRUE(next(*wizard, "Notes Installer (5/5)", kEndPage, "end"));
  const SetupRun run = wizard->finish();
  EXPECT_EQ(0, run.status) << run.output;

  EXPECT_EQ(sampleWithout({"help/"}), filesBelow(device, kSampleFolder)) << run.log;
  EXPECT_EQ("1.2.0", machineValue(kSampleKey, u"Version"));
  const std::string log = readHostFile(findInstalledLog(device));
  EXPECT_NE(std::string::npos, log.find("Jobs")) << log;
  EXPECT_EQ(std::string::npos, log.find("Help")) << log;
}

TEST(XvfbWizardTest, RepairBringsBackADeletedFile) {
  SKIP_WITHOUT_X();
  TempDevice device;
  installQuietly(device);
  const std::string ini = device.host(std::string(kSampleFolder) + "/fieldnotes.ini");
  const std::string original = readHostFile(ini);
  ASSERT_FALSE(original.empty());
  fs::remove(ini);
  const auto wizard = startPastPrerequisites("repair", device, "240x320");
  ASSERT_TRUE(wizard);
  // The missing file makes it a broken installation, whose repair is the
  // first choice.
  ASSERT_TRUE(wizard->waitForTitle("Notes Installer (2/4)"));
  wizard->shot("broken");
  wizard->tapControl(kWelcomePage, kFirstOption);
  ASSERT_TRUE(next(*wizard, "Notes Installer (2/4)", kWelcomePage, "repair"));
  ASSERT_TRUE(next(*wizard, "Notes Installer (4/4)", kEndPage, "end"));
  const SetupRun run = wizard->finish();
  EXPECT_EQ(0, run.status) << run.output;

  EXPECT_EQ(original, readHostFile(ini)) << run.log;
  EXPECT_EQ(kSampleProgramFiles, filesBelow(device, kSampleFolder));
}

TEST(XvfbWizardTest, UninstallAsksAndRemovesEverything) {
  SKIP_WITHOUT_X();
  TempDevice device;
  installQuietly(device);
  ASSERT_FALSE(findInstalledLog(device).empty());
  ASSERT_TRUE(fs::exists(device.host(kShortcut)));
  const auto wizard = startPastPrerequisites("uninstall", device, "240x320");
  ASSERT_TRUE(wizard);
  ASSERT_TRUE(wizard->waitForTitle("Notes Installer (2/5)"));
  wizard->tapControl(kWelcomePage, kSecondOption);
  ASSERT_TRUE(next(*wizard, "Notes Installer (2/5)", kWelcomePage, "uninstall"));
  // Yes, the default answer of the question.
  ASSERT_TRUE(wizard->waitForTitle("Notes Installer"));
  wizard->shot("question");
  wizard->key("Return");
  // The count goes on from the steps made: prerequisites, this page, the
  // removal, its end.
  ASSERT_TRUE(next(*wizard, "Notes Installer (4/4)", kEndPage, "end"));
  const SetupRun run = wizard->finish();
  EXPECT_EQ(0, run.status) << run.output;

  EXPECT_FALSE(fs::exists(device.host(kSampleFolder))) << run.log;
  EXPECT_EQ("(none)", machineValue(kSampleKey, u"Version"));
  EXPECT_FALSE(fs::exists(device.host(kShortcut)));
  EXPECT_TRUE(findInstalledLog(device).empty());
}

// Return presses the button the ring is on: a person who moved the ring
// to No has declined the removal with its data, and then the exit; the
// device keeps everything until Yes, where the ring starts, leaves.
TEST(XvfbWizardTest, ReturnOnNoDeclinesTheRemovalAndTheExit) {
  SKIP_WITHOUT_X();
  TempDevice device;
  installQuietly(device);
  writeHostFile(device.host(std::string(kSampleFolder) + "/jobs/my survey.csv"), "1,2,3\n");
  const std::set<std::string> before = deviceFiles(device);
  const auto wizard = startPastPrerequisites("declined", device, "240x320");
  ASSERT_TRUE(wizard);
  ASSERT_TRUE(wizard->waitForTitle("Notes Installer (2/5)"));
  wizard->tapControl(kWelcomePage, kSecondOption);
  wizard->tapControl(kWelcomePage, kWipeBox);
  ASSERT_TRUE(next(*wizard, "Notes Installer (2/5)", kWelcomePage, "uninstall-with-data"));
  ASSERT_TRUE(wizard->waitForTitle("Notes Installer"));
  wizard->key("Right");
  wizard->shot("ring-on-no");
  wizard->key("Return");
  ASSERT_TRUE(wizard->waitForTitle("Notes Installer (2/5)"));
  wizard->shot("removal-declined");
  wizard->key("Escape");
  ASSERT_TRUE(wizard->waitForTitle("Notes Installer"));
  wizard->key("Right Return");
  ASSERT_TRUE(wizard->waitForTitle("Notes Installer (2/5)"));
  wizard->shot("exit-declined");
  wizard->key("Escape");
  ASSERT_TRUE(wizard->waitForTitle("Notes Installer"));
  wizard->key("Return");
  const SetupRun run = wizard->finish();
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_EQ(std::string::npos, run.output.find("Uninstallation completed")) << run.output;
  EXPECT_TRUE(keepsEveryFile(device, before)) << run.log;
  EXPECT_EQ("1.2.0", machineValue(kSampleKey, u"Version"));
  EXPECT_FALSE(findInstalledLog(device).empty());
}

// "Are you sure you want to abort installation?" answered by Return on No:
// the installation goes on to its end.
TEST(XvfbWizardTest, ReturnOnNoKeepsTheInstallationGoing) {
  SKIP_WITHOUT_X();
  TempDevice device;
  makeStandardFolders(device);
  makeHoldingProgram(device);
  ASSERT_TRUE(makeEditedSample(device.host(kInstaller), {customActionEdit("INSTALL-UNINST", holdingScript())}));
  const auto wizard = startPastPrerequisites("abort-declined", device, "240x320");
  ASSERT_TRUE(wizard);
  ASSERT_TRUE(next(*wizard, "Notes Installer (2/6)", kWelcomePage, "welcome"));
  ASSERT_TRUE(next(*wizard, "Notes Installer (3/6)", kDestinationPage, "destination"));
  ASSERT_TRUE(next(*wizard, "Notes Installer (4/6)", kFeaturePage, "features"));
  ASSERT_TRUE(waitForFile(device.host("signals/running")));
  wizard->key("Escape");
  ASSERT_TRUE(waitForQuestionBox(*wizard));
  wizard->key("Right");
  wizard->shot("ring-on-no");
  wizard->key("Return");
  writeHostFile(device.host("signals/go"), "");
  ASSERT_TRUE(next(*wizard, "Notes Installer (6/6)", kEndPage, "end"));
  const SetupRun run = wizard->finish();
  EXPECT_EQ(0, run.status) << run.output;
  EXPECT_EQ(sampleWithout({"_config.xml"}), filesBelow(device, kSampleFolder)) << run.log;
  EXPECT_EQ("1.2.0", machineValue(kSampleKey, u"Version"));
}

TEST(XvfbWizardTest, UpdateFromTheBulletinServer) {
  SKIP_WITHOUT_X();
  TempDevice device;
  installQuietly(device);
  SampleUpdateServer server;
  const auto wizard = startPastPrerequisites("update", device, "240x320",
                           {"update_mode", "features", "override_live_update_url", server.bulletinUrl()});
  ASSERT_TRUE(wizard);
  // "Update installed features" is preselected.
  ASSERT_TRUE(next(*wizard, "Notes Installer (2/4)", kWelcomePage, "update"));
  ASSERT_TRUE(next(*wizard, "Notes Installer (4/4)", kEndPage, "end"));
  const SetupRun run = wizard->finish();
  EXPECT_EQ(0, run.status) << run.output;

  const std::string folder = device.host(kSampleFolder);
  EXPECT_EQ("version 2", readHostFile(folder + "/fieldnotes.exe")) << run.log;
  EXPECT_EQ(sampleWithout({"jobs/"}), filesBelow(device, kSampleFolder));
  const std::string log = readHostFile(findInstalledLog(device));
  EXPECT_NE(std::string::npos, log.find("2.0.0")) << log;
}

// The package tool's options for the sample whose definition offers the
// restore of a full backup, written into `work`.
std::vector<std::string> restoringSample(const TempDir& work) {
  std::string data = readHostFile(testDataPath("../../samples/fieldapp/data.xml"));
  data.insert(data.find("</Variables>"), " <Variable Type=\"AllowRestoreFromBackup\" Value=\"Yes\"/>\n ");
  writeHostFile(work.file("data.xml"), data);
  return {"--data", work.file("data.xml")};
}

// The crew's jobs saved to a full backup on one device and restored by a
// new installation on another.
TEST(XvfbWizardTest, BackupThenRestoreOnAFreshDevice) {
  SKIP_WITHOUT_X();
  TempDir work;
  const std::vector<std::string> restoring = restoringSample(work);

  TempDevice field;
  installQuietly(field, restoring);
  fs::create_directories(field.host("My Documents/Jobs/road"));
  writeHostFile(field.host("My Documents/Jobs/road.job"), "road job");
  writeHostFile(field.host("My Documents/Jobs/road/points.csv"), "1;2;3\n");
  writeHostFile(field.host("settings.xml"),
                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Backup>\n <Option name=\"Jobs\">\n"
                "  <ItemDesc folder-mobile=\"\\My Documents\\Jobs\" include-filter=\"*.*\""
                " include-folder-same-name=\"Yes\"/>\n </Option>\n</Backup>\n");
  {
    XvfbWizard wizard("backup");
    ASSERT_TRUE(wizard.serverUp());
    ASSERT_TRUE(wizard.start(field, "240x320", kInstaller, {"create_backup", "\\settings.xml", "\\crew.7z"}));
    ASSERT_TRUE(wizard.waitForTitle("Notes Backup"));
    const SetupRun run = wizard.finishWith(kEndPage, kNextButton);
    EXPECT_EQ(0, run.status) << run.output << run.log;
  }
  ASSERT_TRUE(fs::exists(field.host("crew.7z")));

  TempDevice fresh;
  makeStandardFolders(fresh);
  ASSERT_TRUE(makeSampleInstaller(fresh.host(kInstaller), std::string(), restoring));
  fs::copy_file(field.host("crew.7z"), fresh.host("crew.7z"));
  const auto wizard = startPastPrerequisites("restore", fresh, "240x320");
  ASSERT_TRUE(wizard);
  ASSERT_TRUE(wizard->waitForTitle("Notes Installer (2/6)"));
  wizard->tapControl(kWelcomePage, kRestoreBox);
  // The tap on the path opens the soft keyboard; Enter hands it the text.
  wizard->tapControl(kWelcomePage, kBackupPath);
  ASSERT_TRUE(wizard->waitForTitle("Keyboard"));
  wizard->type("\\crew.7z");
  wizard->shot("keyboard");
  wizard->key("Return");
  ASSERT_TRUE(next(*wizard, "Notes Installer (2/6)", kWelcomePage, "restore"));
  ASSERT_TRUE(next(*wizard, "Notes Installer (3/6)", kDestinationPage, "destination"));
  ASSERT_TRUE(next(*wizard, "Notes Installer (4/6)", kFeaturePage, "features"));
  ASSERT_TRUE(next(*wizard, "Notes Installer (6/6)", kEndPage, "end"));
  const SetupRun run = wizard->finish();
  EXPECT_EQ(0, run.status) << run.output;

  EXPECT_EQ(sampleWithout({"_config.xml"}), filesBelow(fresh, kSampleFolder));
  EXPECT_EQ("road job", readHostFile(fresh.host("My Documents/Jobs/road.job"))) << run.log;
  EXPECT_EQ("1;2;3\n", readHostFile(fresh.host("My Documents/Jobs/road/points.csv")));
}

// The sample with a page after the requirements whose job folder has a
// browse button; the folder starts as the device's root.
std::vector<std::string> browsingSample(const TempDir& work) {
  std::string data = readHostFile(testDataPath("../../samples/fieldapp/data.xml"));
  const std::string empty = " <CustomPages/>\n";
  data.replace(data.find(empty), empty.size(),
               "<InstallerVariables>\n"
               " <InstallerVariable name=\"JOBDIR\" persistent=\"yes\">\n"
               "  <Definition platform=\"All\">\\</Definition>\n"
               " </InstallerVariable>\n"
               "</InstallerVariables>\n"
               "<CustomPages>\n"
               " <CustomPage Name=\"Survey\" Title=\"Survey settings\">\n"
               "  <LinearLayout Id=\"root\"><Components>\n"
               "   <TextView Id=\"about\" MarginTop=\"2\" Text=\"Finished jobs are copied to\"/>\n"
               "   <EditBox Id=\"jobdir\" MarginTop=\"2\" Text=\"Job folder\" Variable=\"JOBDIR\" IsAPath=\"yes\"/>\n"
               "  </Components></LinearLayout>\n"
               " </CustomPage>\n"
               "</CustomPages>\n"
               "<CustomPagesSequence>[Prerequisites page]Survey;</CustomPagesSequence>\n");
  writeHostFile(work.file("data.xml"), data);
  return {"--data", work.file("data.xml")};
}

// Where the file dialog's list starts on a 240x320 screen, from its
// demonstration; its rows are 20 pixels apart there.
bool fileListTop(const TempDir& work, int& left, int& top) {
  const std::string tree = work.file("file-dialog.txt");
  runCommand(shellQuote(toolPath("uishot")) + " --screen 240x320 --demo filedialog-list --tree " + shellQuote(tree) +
             " >/dev/null 2>&1");
  const std::string dump = readHostFile(tree);
  const std::size_t list = dump.find("SysListView32 id=20094");
  if (list == std::string::npos) return false;
  return std::sscanf(dump.c_str() + dump.find(" rect=", list), " rect=%d,%d", &left, &top) == 2;
}
constexpr int kFileRowPitch = 20;

// The device's own folders in the folder dialog of a second run: Delete
// and Rename on them are refused with a line that says why, and the
// device keeps the program, its records and its folders.
TEST(XvfbWizardTest, TheFolderDialogKeepsTheDevicesFolders) {
  SKIP_WITHOUT_X();
  TempDir work;
  TempDevice device;
  installQuietly(device, browsingSample(work));
  const std::set<std::string> before = deviceFiles(device);
  ASSERT_FALSE(findInstalledLog(device).empty());
  int left = 0, top = 0;
  ASSERT_TRUE(fileListTop(work, left, top));

  const auto wizard = startPastPrerequisites("device-folders", device, "240x320");
  ASSERT_TRUE(wizard);
  ASSERT_TRUE(wizard->waitForTitle("Notes Installer (2/6)"));
  wizard->shot("survey");
  // The ring moves from Next to the job folder's browse button, and Return
  // presses that button rather than Next.
  wizard->key("Tab");
  wizard->shot("browse-focused");
  wizard->key("Return");
  ASSERT_TRUE(wizard->waitForTitle("Select a folder"));
  wizard->shot("folders");
  // The root's folders: Program Files, Temp, Windows. The menu of a held
  // row: Open, Rename, a separator, Delete.
  const struct {
    int row;
    const char* keys;
    const char* label;
  } refused[] = {{2, "Down Down Down Return", "windows-delete"},
                 {2, "Down Down Return", "windows-rename"},
                 {0, "Down Down Down Return", "program-files-delete"},
                 {1, "Down Down Down Return", "temp-delete"}};
  for (const auto& r : refused) {
    wizard->hold(left + 30, top + 10 + r.row * kFileRowPitch, 1200);
    wizard->key(r.keys);
    ASSERT_TRUE(wizard->waitForTitle("Warning")) << r.label << ": " << wizard->title();
    wizard->shot(r.label);
    wizard->key("Return");
    ASSERT_TRUE(wizard->waitForTitle("Select a folder")) << r.label;
  }
  wizard->key("Escape");
  ASSERT_TRUE(wizard->waitForTitle("Notes Installer (2/6)"));
  wizard->key("Escape");
  ASSERT_TRUE(wizard->waitForTitle("Notes Installer"));
  wizard->key("Return");
  const SetupRun run = wizard->finish();
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_TRUE(keepsEveryFile(device, before)) << run.log;
  EXPECT_TRUE(fs::exists(device.host("Windows/_KestraSuperInstaller")));
  EXPECT_TRUE(fs::exists(device.host("Temp")));
  EXPECT_FALSE(findInstalledLog(device).empty());
  EXPECT_EQ("1.2.0", machineValue(kSampleKey, u"Version"));
}

// The file dialog of the restore's browse button, held by a person's
// pointer: the press held on a folder opens the folder's menu, and its
// Delete asks first. No is the question's default; Yes removes the folder.
TEST(XvfbWizardTest, AHeldPressInTheFileDialogOpensItsMenu) {
  SKIP_WITHOUT_X();
  TempDir work;
  TempDevice device;
  makeStandardFolders(device);
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller), std::string(), restoringSample(work)));
  // The dialog opens in the installer's folder, the device's root, whose
  // first folder this is.
  fs::create_directories(device.host("Alpha"));
  int left = 0, top = 0;
  ASSERT_TRUE(fileListTop(work, left, top));

  const auto wizard = startPastPrerequisites("file-dialog-hold", device, "240x320");
  ASSERT_TRUE(wizard);
  ASSERT_TRUE(wizard->waitForTitle("Notes Installer (2/6)"));
  wizard->tapControl(kWelcomePage, kRestoreBox);
  wizard->tapControl(kWelcomePage, kBackupBrowse);
  ASSERT_TRUE(wizard->waitForTitle("Select a full backup"));
  wizard->shot("file-dialog");
  for (const char* answer : {"Return", "Left Return"}) {
    wizard->hold(left + 30, top + 10, 1200);
    wizard->shot("held");
    wizard->key("Down Down Down Return");
    ASSERT_TRUE(wizard->waitForTitle("Confirm")) << wizard->title();
    wizard->shot("confirm");
    wizard->key(answer);
    ASSERT_TRUE(wizard->waitForTitle("Select a full backup"));
    wizard->shot("answered");
    if (std::string(answer) == "Return") EXPECT_TRUE(fs::exists(device.host("Alpha"))) << "No is the default";
  }
  EXPECT_FALSE(fs::exists(device.host("Alpha")));
  EXPECT_TRUE(fs::exists(device.host("Temp"))) << "the folder below it stays";
}

// The sample whose help pages are its languages, so that the requirements
// page offers the language box, written into `work`.
std::vector<std::string> languageSample(const TempDir& work) {
  std::string data = readHostFile(testDataPath("../../samples/fieldapp/data.xml"));
  const std::string none = "<LanguageTemplates/>";
  data.replace(data.find(none), none.size(),
               "<LanguageTemplates><LanguageTemplate feature=\"Help\" pattern=\"&lt;TARGETDIR&gt;\\help\\%5.lng\" "
               "inigen=\"None\" ismain=\"Yes\" installMode=\"SelLanguageOnly\"/></LanguageTemplates>");
  writeHostFile(work.file("languages.xml"), data);
  return {"--data", work.file("languages.xml")};
}

// A warning that a file dialog raises comes over the dialog, whichever
// page opened it: a key closes it and gives the keys back to the dialog,
// which Escape then closes, and the wizard still leaves on its exit
// question. A rename to a name with a wildcard in the custom page's folder
// dialog; OK without a file in the language file dialog of "<Other...>".
TEST(XvfbWizardTest, AFileDialogsWarningComesInFrontAndAKeyClosesIt) {
  SKIP_WITHOUT_X();
  TempDir work;
  int left = 0, top = 0;
  ASSERT_TRUE(fileListTop(work, left, top));
  struct Course {
    const char* name;
    const char* page;    // the wizard's title on the page that opens the dialog
    const char* dialog;  // the dialog's title
    std::vector<std::string> sample;
    std::function<void(XvfbWizard&)> open;
    std::function<void(XvfbWizard&)> warn;
  };
  const Course courses[] = {
      {"rename-wildcard", "Notes Installer (2/7)", "Select a folder", browsingSample(work),
       [](XvfbWizard& wizard) { wizard.key("Tab Return"); },
       [&](XvfbWizard& wizard) {
         // Alpha is the first row; its menu: Open, Rename, a separator, Delete.
         wizard.hold(left + 30, top + 10, 1200);
         wizard.key("Down Down Return");
         ASSERT_TRUE(wizard.waitForTitle("Rename"));
         wizard.key("ctrl+a");
         wizard.type("a*b");
         wizard.shot("renamed");
         wizard.key("Return");
       }},
      {"other-language", "Notes Installer", "Open File", languageSample(work),
       [](XvfbWizard& wizard) {
         // Tab takes the ring to the language box once the checks passed,
         // and End there chooses its last entry, "<Other...>".
         wizard.key("Tab End");
       },
       [](XvfbWizard& wizard) { wizard.key("Return"); }},
  };
  for (const Course& c : courses) {
    SCOPED_TRACE(c.name);
    TempDevice device;
    makeStandardFolders(device);
    fs::create_directories(device.host("Alpha"));
    ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller), std::string(), c.sample));
    XvfbWizard wizard(std::string("file-dialog-box-") + c.name);
    ASSERT_TRUE(wizard.serverUp());
    ASSERT_TRUE(wizard.start(device, "240x320", kInstaller));
    ASSERT_TRUE(wizard.waitForTitle("Notes Installer"));
    if (std::string(c.page) != "Notes Installer") {
      wizard.key("Return");
      ASSERT_TRUE(wizard.waitForTitle(c.page));
    }
    c.open(wizard);
    ASSERT_TRUE(wizard.waitForTitle(c.dialog));
    wizard.shot("dialog");
    c.warn(wizard);
    ASSERT_TRUE(wizard.waitForTitle("Warning"));
    wizard.shot("warning");
    wizard.key("Return");
    ASSERT_TRUE(wizard.waitForTitle(c.dialog));
    wizard.shot("back-to-dialog");
    wizard.key("Escape");
    ASSERT_TRUE(wizard.waitForTitle(c.page));
    wizard.shot("page");
    wizard.key("Escape");
    ASSERT_TRUE(waitForQuestionBox(wizard));
    wizard.key("Return");
    const SetupRun run = wizard.finish();
    EXPECT_EQ(1, run.status) << run.output;
    EXPECT_EQ(std::string::npos, run.log.find("Cannot create the window page")) << run.log;
    EXPECT_TRUE(fs::exists(device.host("Alpha")));
  }
}

}  // namespace
}  // namespace zet::test
