// The welcome page's dialog over an installed sample, driven as a person
// drives it on a headless screen: the maintenance choices, a removal that
// keeps the user's own files, and the repair of a deleted file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>
#include <iostream>
#include <regex>

#include "os/ui/controls/control_messages.h"
#include "tests/support/temp_device.h"
#include "tests/support/test_support.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/sample_update_server.h"
#include "tests/wizard/scripted_wizard.h"
#include "tests/wizard/setup_process.h"

namespace zet::test {
namespace {

namespace fs = std::filesystem;

constexpr char kInstaller[] = "fieldnotes-setup.exe";

// A device with the sample installed by a silent run.
class InstalledSampleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    makeStandardFolders(device_);
    ASSERT_TRUE(makeSampleInstaller(device_.host(kInstaller)));
    const SetupRun run = runSetup(device_, kInstaller, {"silent_mode"});
    ASSERT_EQ(0, run.status) << run.output;
    ASSERT_EQ(kSampleProgramFiles, programFiles());
  }

  void useScreen(int width, int height) { test::useScreen(device_, width, height); }

  SetupRun runWizard(const std::string& name, const std::string& script) {
    return wizard_.run(device_, kInstaller, name, script);
  }

  std::set<std::string> programFiles() const {
    std::set<std::string> files;
    const std::string folder = std::string(kSampleFolder) + "/";
    for (const std::string& file : deviceFiles(device_)) {
      if (file.rfind(folder, 0) == 0) files.insert(file.substr(folder.size()));
    }
    return files;
  }

  std::string tree(const std::string& shot) const { return wizard_.tree(shot); }
  std::string control(const std::string& shot, int id) const { return wizard_.control(shot, id); }

  TempDevice device_;
  ScriptedWizard wizard_;
};

// Radio 1068 (the second choice) by screen: its left part, where the mark is.
struct Screen {
  int width;
  int height;
  const char* secondChoice;
};
constexpr Screen kScreens[] = {{240, 320, "tap 40 181"}, {480, 640, "tap 80 362"}};

TEST_F(InstalledSampleTest, MaintenanceOffersChangeAndRemovalAndRemovalKeepsTheUsersFiles) {
  const std::string userFile = std::string(kSampleFolder) + "/jobs/my survey.csv";
  writeHostFile(device_.host(userFile), "1,2,3\n");
  const Screen screen = kScreens[0];
  useScreen(screen.width, screen.height);
  const SetupRun run = runWizard("welcome-remove", std::string("key RETURN; shot SHOTS/maintenance.png;") +
                                                       screen.secondChoice +
                                                       "; shot SHOTS/uninstall.png; key RETURN; shot SHOTS/asked.png;"
                                                       "hold 50; key SPACE; held; shot SHOTS/removing.png; release;"
                                                       "ended; shot SHOTS/end.png; key RETURN");
  EXPECT_EQ(0, run.status) << run.output;
  // The sample comes from a controller installer, which never offers a
  // repair over an intact installation: change and removal are the choices.
  EXPECT_NE(std::string::npos, tree("maintenance.png").find("Update or remove the program"));
  EXPECT_NE(std::string::npos, control("maintenance.png", 1066).find("text=\"Change\""));
  EXPECT_NE(std::string::npos, control("maintenance.png", 1066).find("checked=1"));
  EXPECT_NE(std::string::npos, control("maintenance.png", 1068).find("text=\"Uninstall the program\""));
  EXPECT_NE(std::string::npos, control("maintenance.png", 1067).find("visible=0"));
  EXPECT_EQ(std::string::npos, tree("maintenance.png").find("text=\"Repair"));
  // The wipe box follows the removal choice.
  EXPECT_NE(std::string::npos, control("maintenance.png", 1069).find("enabled=0"));
  EXPECT_NE(std::string::npos, control("uninstall.png", 1068).find("checked=1"));
  EXPECT_NE(std::string::npos, control("uninstall.png", 1069).find("enabled=1"));
  // Next names what the checked choice does.
  EXPECT_NE(std::string::npos, control("maintenance.png", 1009).find("text=\"Next\""));
  EXPECT_NE(std::string::npos, control("uninstall.png", 1009).find("text=\"Uninstall\""));
  EXPECT_NE(std::string::npos,
            tree("asked.png").find("Do you want to completely remove the selected application and all of its features?"));
  // The header counts the steps the removal then makes: the prerequisites
  // and this page, the removal, its end.
  EXPECT_NE(std::string::npos, tree("uninstall.png").find("text=\"Notes Installer (2/5)\""));
  EXPECT_NE(std::string::npos, tree("removing.png").find("text=\"Notes Installer (3/4)\"")) << tree("removing.png");
  EXPECT_NE(std::string::npos, tree("end.png").find("text=\"Notes Installer (4/4)\"")) << tree("end.png");
  EXPECT_NE(std::string::npos, control("end.png", 1016).find("Field Notes was successfully removed from your device.\\n"));
  EXPECT_EQ(std::set<std::string>{"jobs/my survey.csv"}, programFiles());
  EXPECT_EQ("(none)", machineValue(u"Software\\Tarven\\Field Notes", u"Version"));
  EXPECT_NE(std::string::npos, run.output.find("Uninstallation completed\n")) << run.output;
}

TEST_F(InstalledSampleTest, NoToTheRemovalQuestionKeepsThePageAndTheProgram) {
  useScreen(240, 320);
  const SetupRun run = runWizard("welcome-remove-no", std::string("key RETURN;") + kScreens[0].secondChoice +
                                                          "; key RETURN; key TAB; key SPACE; shot SHOTS/kept.png;"
                                                          "key ESCAPE; key SPACE");
  EXPECT_NE(std::string::npos, tree("kept.png").find("Update or remove the program"));
  EXPECT_EQ(std::string::npos, tree("kept.png").find("Do you want to completely remove"));
  EXPECT_EQ(kSampleProgramFiles, programFiles());
}

// Back to the requirements page and on again: the page shows the removal
// the user picked, with its wipe box ticked, not the preselected change.
TEST_F(InstalledSampleTest, ThePickedChoiceIsShownAgainWhenTheUserComesBack) {
  useScreen(240, 320);
  const SetupRun run = runWizard("welcome-picked", std::string("key RETURN;") + kScreens[0].secondChoice +
                                                       "; tap 40 207; key BACK; shot SHOTS/left.png; key RETURN;"
                                                       "shot SHOTS/back.png; key ESCAPE; key SPACE");
  EXPECT_NE(std::string::npos, tree("left.png").find("Prerequisites"));
  EXPECT_NE(std::string::npos, control("back.png", 1066).find("checked=0"));
  EXPECT_NE(std::string::npos, control("back.png", 1068).find("checked=1"));
  EXPECT_NE(std::string::npos, control("back.png", 1069).find("enabled=1"));
  EXPECT_NE(std::string::npos, control("back.png", 1069).find("checked=1"));
  EXPECT_EQ(kSampleProgramFiles, programFiles());
}

TEST_F(InstalledSampleTest, BrokenInstallationOffersTheRepairWhichRestoresTheDeletedFile) {
  for (const Screen& screen : {kScreens[0], kScreens[1], Screen{320, 240, ""}, Screen{640, 480, ""}}) {
    SCOPED_TRACE(screen.width);
    const std::string deleted = device_.host(std::string(kSampleFolder) + "/help/fieldnotes.htm");
    ASSERT_TRUE(fs::remove(deleted));
    useScreen(screen.width, screen.height);
    const SetupRun run =
        runWizard("welcome-repair-" + std::to_string(screen.width),
                  "key RETURN; shot SHOTS/broken.png; key RETURN; shot SHOTS/2.png; key RETURN; shot SHOTS/3.png;"
                  "key RETURN; shot SHOTS/4.png; key RETURN; shot SHOTS/5.png; key RETURN");
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_NE(std::string::npos, tree("broken.png").find("Repair the program"));
    EXPECT_NE(std::string::npos, tree("broken.png").find("installation is broken: some files are missing."));
    EXPECT_NE(std::string::npos, control("broken.png", 1066).find("checked=1"));
    EXPECT_NE(std::string::npos, control("broken.png", 1068).find("text=\"Uninstall the program\""));
    EXPECT_NE(std::string::npos, control("broken.png", 1010).find("visible=1"));
    EXPECT_NE(std::string::npos, control("broken.png", 1009).find("text=\"Repair\""));
    EXPECT_TRUE(fs::exists(deleted));
    EXPECT_EQ(kSampleProgramFiles, programFiles());
  }
}

// Up from Next reaches the choices of the repair page, the details and the
// wipe box once it applies, and never a label; moving changes no choice.
TEST_F(InstalledSampleTest, ArrowsReachTheRepairChoices) {
  ASSERT_TRUE(fs::remove(device_.host(std::string(kSampleFolder) + "/help/fieldnotes.htm")));
  useScreen(240, 320);
  const SetupRun run = runWizard("welcome-arrows",
                                 "key RETURN; key UP; shot SHOTS/1.png; key UP; shot SHOTS/2.png; key UP;"
                                 " shot SHOTS/3.png; key UP; shot SHOTS/4.png; key UP; shot SHOTS/5.png; key SPACE;"
                                 " key DOWN; shot SHOTS/6.png; key ESCAPE; key SPACE");
  const std::vector<std::pair<std::string, int>> steps = {{"1", 1008}, {"2", 1010}, {"3", 1068},
                                                          {"4", 1066}, {"5", 1066}, {"6", 1068}};
  for (const auto& [shot, id] : steps) {
    SCOPED_TRACE(shot);
    EXPECT_NE(std::string::npos, control(shot + ".png", id).find("focus=1")) << tree(shot + ".png") << run.output;
  }
  EXPECT_NE(std::string::npos, control("3.png", 1066).find("checked=1")) << "passing the removal kept the repair";
  EXPECT_NE(std::string::npos, control("6.png", 1066).find("checked=1"));
  EXPECT_EQ(kSampleProgramFiles.size() - 1, programFiles().size());
}

// The same program version from an installer that lacks the package of an
// installed feature cannot repair the installation: the repair is shown
// but not offered, and the removal is the choice.
TEST_F(InstalledSampleTest, ABrokenInstallationIsNotOfferedARepairWithoutThePackagesItNeeds) {
  ASSERT_TRUE(makeSampleInstaller(device_.host("partial.exe"), "Help"));
  const std::string deleted = device_.host(std::string(kSampleFolder) + "/help/fieldnotes.htm");
  ASSERT_TRUE(fs::remove(deleted));
  useScreen(240, 320);
  const SetupRun run =
      wizard_.run(device_, "partial.exe", "welcome-no-repair", "key RETURN; shot SHOTS/broken.png; key ESCAPE; key SPACE");
  EXPECT_NE(std::string::npos, tree("broken.png").find("isn't able to repair your installation")) << run.output;
  EXPECT_NE(std::string::npos, control("broken.png", 1066).find("text=\"Repair the program\""));
  EXPECT_NE(std::string::npos, control("broken.png", 1066).find("enabled=0"));
  EXPECT_NE(std::string::npos, control("broken.png", 1068).find("checked=1"));
  EXPECT_NE(std::string::npos, control("broken.png", 1009).find("text=\"Uninstall\"")) << tree("broken.png");
  EXPECT_FALSE(fs::exists(deleted));
}

// An update of the features the bulletin offers: updating the installed
// ones installs at once, adding or removing leads to the feature page.
TEST_F(InstalledSampleTest, NextOfTheUpdatePageNamesWhatTheChoiceDoesNext) {
  const SampleUpdateServer server;
  useScreen(240, 320);
  wizard_.run(device_, kInstaller, "welcome-update",
              std::string("ready; key RETURN; shot SHOTS/update.png;") + kScreens[0].secondChoice +
                  "; shot SHOTS/features.png; key ESCAPE; key SPACE",
              {"update_mode", "features", "override_live_update_url", server.bulletinUrl()});
  EXPECT_NE(std::string::npos, control("update.png", 1066).find("checked=1")) << tree("update.png");
  EXPECT_NE(std::string::npos, control("update.png", 1009).find("text=\"Install\""));
  EXPECT_NE(std::string::npos, control("features.png", 1068).find("text=\"Add/Remove optional features\""));
  EXPECT_NE(std::string::npos, control("features.png", 1068).find("checked=1")) << tree("features.png");
  EXPECT_NE(std::string::npos, control("features.png", 1009).find("text=\"Next\""));
}

// The details of a broken installation list the missing files in the
// device's own separator style, in a box that wraps them at separators.
TEST_F(InstalledSampleTest, BrokenInstallationDetailsListThePathsAsTheDeviceWritesThem) {
  ASSERT_TRUE(fs::remove(device_.host(std::string(kSampleFolder) + "/help/fieldnotes.htm")));
  useScreen(240, 320);
  runWizard("welcome-details", "key RETURN; shot SHOTS/broken.png; tap 60 231; shot SHOTS/details.png; key RETURN;"
                               "key ESCAPE; key SPACE");
  const std::string list = control("details.png", 1097);
  EXPECT_NE(std::string::npos, list.find("text=\"\\\\Program Files\\\\Field Notes\\\\help\\\\fieldnotes.htm\"")) << list;
  const std::size_t style = list.find("style=0x");
  ASSERT_NE(std::string::npos, style) << list;
  EXPECT_NE(0u, std::stoul(list.substr(style + 8, 8), nullptr, 16) & os::ES_PATHWRAP) << list;
}

// A new installation of a product that lets its users restore a full
// backup: the restore box with its path, typed on the soft keyboard that a
// tap on the path opens (Enter there hands the text to the path); a path
// to no backup is refused in a box.
TEST(WelcomeRestoreTest, RestoreWithoutAPathKeepsNextOffAndABackupThatIsNoneKeepsThePage) {
  TempDevice device;
  makeStandardFolders(device);
  TempDir work;
  std::string data = readHostFile(testDataPath("../../samples/fieldapp/data.xml"));
  const std::string anchor = "</Variables>";
  data.insert(data.find(anchor), " <Variable Type=\"AllowRestoreFromBackup\" Value=\"Yes\"/>\n ");
  writeHostFile(work.file("data.xml"), data);
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller), std::string(), {"--data", work.file("data.xml")}));
  useScreen(device, 240, 320);
  ScriptedWizard wizard;
  const SetupRun run = wizard.run(device, kInstaller, "welcome-restore",
                                  "key RETURN; shot SHOTS/fresh.png; tap 20 162; shot SHOTS/restore.png; tap 120 187;"
                                  "chars \"\\\\My Documents\\\\none.7z\"; key RETURN; shot SHOTS/typed.png; key RETURN;"
                                  "shot SHOTS/refused.png; key SHIFT; wait 4000; shot SHOTS/waiting.png; key RETURN;"
                                  "shot SHOTS/kept.png; key ESCAPE; key SPACE");
  const auto line = [&](const std::string& shot, int id) { return wizard.control(shot, id); };
  EXPECT_NE(std::string::npos, wizard.tree("fresh.png").find("To restore your settings and jobs"));
  EXPECT_NE(std::string::npos, line("fresh.png", 1122).find("visible=1 enabled=1 checked=0"));
  EXPECT_NE(std::string::npos, line("fresh.png", 1125).find("enabled=0"));
  EXPECT_NE(std::string::npos, line("fresh.png", 1066).find("visible=0"));
  EXPECT_NE(std::string::npos, line("fresh.png", 1009).find("enabled=1"));
  EXPECT_NE(std::string::npos, line("restore.png", 1122).find("checked=1"));
  EXPECT_NE(std::string::npos, line("restore.png", 1125).find("enabled=1"));
  EXPECT_NE(std::string::npos, line("restore.png", 1009).find("enabled=0"));
  EXPECT_NE(std::string::npos, line("typed.png", 1125).find("My Documents\\\\none.7z\""));
  EXPECT_NE(std::string::npos, line("typed.png", 1009).find("enabled=1"));
  // The backup is not there: the user is told, and the page stays.
  EXPECT_NE(std::string::npos, wizard.tree("refused.png").find("The selected full backup is not valid."));
  // The box waits for the user: the busy indicator of the page's check does
  // not come up over it, also after a key.
  EXPECT_EQ(std::string::npos, wizard.tree("waiting.png").find("ZetWaitCursor")) << wizard.tree("waiting.png");
  EXPECT_NE(std::string::npos, wizard.tree("kept.png").find("Welcome to Field Notes wizard"));
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_FALSE(fs::exists(device.host(kSampleFolder)));
}

// A program installed into My Documents itself, as a configuration spelt
// it ("\My Documents\."): "Remove all data" would empty the user's
// documents, and the removal refuses before it takes anything, saying why;
// the removal without it takes only the program's files, and the folder
// stays with the user's.
TEST(WelcomeRemoveAllDataTest, AProgramInMyDocumentsLeavesTheUsersDocuments) {
  TempDevice device;
  makeStandardFolders(device);
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller)));
  ASSERT_EQ(0, runSetup(device, kInstaller, {"make_config", "\\made.xml", "silent_mode"}).status);
  std::string config = readHostFile(device.host("made.xml"));
  config = std::regex_replace(config, std::regex("TargetDir=\"[^\"]*\""), "TargetDir=\"\\My Documents\\.\"");
  writeHostFile(device.host("cfg.xml"), config);
  fs::create_directories(device.host("My Documents/Survey"));
  writeHostFile(device.host("My Documents/thesis.txt"), "the user's thesis");
  writeHostFile(device.host("My Documents/Survey/a.job"), "the user's job");
  ASSERT_EQ(0, runSetup(device, kInstaller, {"use_config", "\\cfg.xml", "silent_mode"}).status);
  ASSERT_TRUE(fs::exists(device.host("My Documents/fieldnotes.exe")));
  const std::set<std::string> installed = deviceFiles(device);

  useScreen(device, 240, 320);
  ScriptedWizard wizard;
  // The removal, then the wipe box; Yes to the removal's question.
  SetupRun run = wizard.run(device, kInstaller, "welcome-wipe-documents",
                            std::string("key RETURN;") + kScreens[0].secondChoice +
                                "; tap 40 207; shot SHOTS/wipe.png; key RETURN; key SPACE; ended; shot SHOTS/end.png;"
                                "key RETURN");
  EXPECT_NE(std::string::npos, wizard.control("wipe.png", 1069).find("checked=1")) << wizard.tree("wipe.png");
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_NE(std::string::npos,
            wizard.tree("end.png").find("Refusing to wipe the folder \\\\My Documents: it is a folder of the device, "
                                        "not of Field Notes"))
      << wizard.tree("end.png");
  EXPECT_EQ(installed, deviceFiles(device));

  run = wizard.run(device, kInstaller, "welcome-remove-documents",
                   std::string("key RETURN;") + kScreens[0].secondChoice +
                       "; key RETURN; key SPACE; ended; key RETURN");
  EXPECT_EQ(0, run.status) << run.output;
  EXPECT_EQ("the user's thesis", readHostFile(device.host("My Documents/thesis.txt")));
  EXPECT_EQ("the user's job", readHostFile(device.host("My Documents/Survey/a.job")));
  EXPECT_FALSE(fs::exists(device.host("My Documents/fieldnotes.exe")));
  EXPECT_FALSE(fs::exists(device.host("My Documents/jobs")));
}

// A welcome banner of one colour: a 24-bit bottom-up .bmp, or one whose
// header declares a size its 72 bytes cannot hold and no screen shows.
std::string bannerBitmap(uint32_t width, uint32_t height, bool hostile) {
  std::string bmp = "BM";
  auto put32 = [&bmp](uint32_t v) { bmp.append(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [&bmp](uint16_t v) { bmp.append(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t stride = (width * 3 + 3) & ~3u;
  const uint32_t pixels = hostile ? 18 : stride * height;
  put32(54 + pixels), put32(0), put32(hostile ? 58 : 54);
  put32(40), put32(width), put32(height), put16(1), put16(hostile ? 8 : 24), put32(hostile ? 1 : 0), put32(pixels);
  put32(0), put32(0), put32(hostile ? 1 : 0), put32(0);
  if (hostile) return bmp + std::string("\x99\x66\x33\x00\x02\x00\x00\x00\x00\x01", 10) + std::string(8, '\0');
  for (uint32_t row = 0; row < height; ++row) {
    for (uint32_t x = 0; x < width; ++x) bmp += "\x99\x66\x33";
    bmp += std::string(stride - width * 3, '\0');
  }
  return bmp;
}

// The welcome page shows the package's banner; one that declares a
// picture larger than any screen shows is refused before it is loaded,
// and the page shows without it.
TEST(WelcomeBannerTest, AHostileBannerIsRefusedAndThePageShowsWithoutIt) {
  for (const bool hostile : {false, true}) {
    SCOPED_TRACE(hostile ? "hostile" : "good");
    TempDevice device;
    makeStandardFolders(device);
    TempDir work;
    const std::string banner = hostile ? bannerBitmap(4198, 8194, true) : bannerBitmap(200, 40, false);
    if (hostile) ASSERT_EQ(72u, banner.size());
    writeHostFile(work.file("banner.bmp"), banner);
    // The same banner for every screen format.
    std::vector<std::string> options;
    for (const char* format : {"ppcV", "qvga", "pc", "ppcH"}) {
      options.insert(options.end(), {"--add", "Welcome_" + std::string(format) + "_100=" + work.file("banner.bmp")});
    }
    ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller), std::string(), options));
    useScreen(device, 240, 320);
    ScriptedWizard wizard;
    const SetupRun run = wizard.run(device, kInstaller, hostile ? "welcome-banner-hostile" : "welcome-banner",
                                    "key RETURN; shot SHOTS/welcome.png; key ESCAPE; key SPACE");
    EXPECT_NE(std::string::npos, wizard.tree("welcome.png").find("Welcome to Field Notes wizard"));
    EXPECT_NE(std::string::npos, run.log.find(hostile ? ".bmp cannot be shown" : ".bmp loaded")) << run.log;
    EXPECT_EQ(1, run.status) << run.output;
  }
}

}  // namespace
}  // namespace zet::test
