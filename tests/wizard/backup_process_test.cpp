// The backup course as a field crew runs it: "setup silent_mode create_backup
// <definition> <archive>" over an installed sample, checked with the 7z tool.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/scripted_wizard.h"
#include "tests/wizard/setup_process.h"

namespace zet::test {
namespace {

namespace fs = std::filesystem;

constexpr char kInstaller[] = "fieldnotes.exe";

const std::string& sevenZip() {
  static const std::string tool = runCommand("command -v 7z").empty() ? "7zz" : "7z";
  return tool;
}

int64_t mtimeOf(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? static_cast<int64_t>(status.st_mtime) : -1;
}

TEST(BackupProcess, TheBackupCourseWritesAnArchiveTheToolRestores) {
  TempDevice device;
  makeStandardFolders(device);
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller)));
  ASSERT_EQ(0, runSetup(device, kInstaller, {"silent_mode"}).status);
  fs::create_directories(device.host("My Documents/Jobs/road"));
  writeHostFile(device.host("My Documents/Jobs/road.job"), "road job");
  writeHostFile(device.host("My Documents/Jobs/road/points.csv"), "1;2;3\n");
  writeHostFile(device.host("My Documents/Jobs/scratch.tmp"), "not kept");
  ASSERT_EQ("", runCommand("touch -d @1300000000 " + shellQuote(device.host("My Documents/Jobs/road.job"))));
  writeHostFile(device.host("settings.xml"),
                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                "<Backup>\n"
                "  <!-- the crew's jobs, without scratch files -->\n"
                "  <Option name=\"Jobs\">\n"
                "    <ItemDesc folder-mobile=\"\\My Documents\\Jobs\"\n"
                "              include-filter=\"*.*\" exclude-filter=\"*.tmp\"\n"
                "              include-folder-same-name=\"Yes\"/>\n"
                "  </Option>\n"
                "</Backup>\n");

  SetupRun run =
      runSetup(device, kInstaller, {"silent_mode", "create_backup", "\\settings.xml", "\\Backups\\crew.7z"});
  EXPECT_EQ(0, run.status) << run.output << run.log;
  const std::string archive = device.host("Backups/crew.7z");
  int status = -1;
  runCommand(sevenZip() + " t " + shellQuote(archive), &status);
  EXPECT_EQ(0, status);
  const std::string listing = runCommand(sevenZip() + " l -slt " + shellQuote(archive));
  for (const char* path : {"settings.xml", "info.xml", "Jobs", "Jobs/road.job", "Jobs/road", "Jobs/road/points.csv"}) {
    EXPECT_NE(std::string::npos, listing.find(std::string("Path = ") + path + "\n")) << path;
  }
  EXPECT_NE(std::string::npos, run.output.find("Backup completed\n")) << run.output;
  EXPECT_EQ(std::string::npos, listing.find("scratch.tmp"));
  EXPECT_EQ(std::string::npos, listing.find("fieldnotes.exe"));

  TempDir out;
  runCommand("cd " + shellQuote(out.path()) + " && " + sevenZip() + " x -y " + shellQuote(archive) + " > /dev/null",
             &status);
  ASSERT_EQ(0, status);
  EXPECT_EQ("road job", readHostFile(out.file("Jobs/road.job")));
  EXPECT_EQ("1;2;3\n", readHostFile(out.file("Jobs/road/points.csv")));
  EXPECT_EQ(1300000000, mtimeOf(out.file("Jobs/road.job")));
  EXPECT_TRUE(passesXmllint(out.file("info.xml")));

  // A storage that fills up fails the course, says so, and keeps the
  // archive that was there.
  const std::string before = readHostFile(archive);
  std::string survey;
  for (uint32_t x = 1; survey.size() < 400 * 1024;) survey += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  writeHostFile(device.host("My Documents/Jobs/road/survey.bin"), survey);
  run = runSetup(device, kInstaller, {"silent_mode", "create_backup", "\\settings.xml", "\\Backups\\crew.7z"},
                 200 * 1024);
  EXPECT_EQ(1, run.status);
  EXPECT_NE(std::string::npos, run.output.find("Error - The backup archive \\Backups\\crew.7z was not written: the "
                                               "storage is full\nBackup failed\nAn error occurred during installation "
                                               "process.\n"))
      << run.output;
  EXPECT_EQ(before, readHostFile(archive));

  // A definition that cannot be read fails the course and keeps the archive.
  writeHostFile(device.host("settings.xml"), "<Backup><ItemDesc folder-mobile=\"\\x\"/></Backup>\n");
  run = runSetup(device, kInstaller, {"silent_mode", "create_backup", "\\settings.xml", "\\Backups\\crew.7z"});
  EXPECT_NE(0, run.status) << run.output;
  EXPECT_EQ(before, readHostFile(archive));
}

// Links in a saved folder are left out: one to a folder above would save
// the folder within itself, one to a file would save it twice. The log says
// which.
TEST(BackupProcess, LinksAreLeftOutOfTheBackup) {
  TempDevice device;
  makeStandardFolders(device);
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller)));
  ASSERT_EQ(0, runSetup(device, kInstaller, {"silent_mode"}).status);
  fs::create_directories(device.host("My Documents/Jobs"));
  writeHostFile(device.host("My Documents/Jobs/road.job"), "road job");
  fs::create_directory_symlink("..", device.host("My Documents/Jobs/all"));
  fs::create_symlink("road.job", device.host("My Documents/Jobs/copy.job"));
  writeHostFile(device.host("settings.xml"),
                "<Backup><Option name=\"Jobs\"><ItemDesc folder-mobile=\"\\My Documents\\Jobs\" include-filter=\"*\"/>"
                "</Option></Backup>\n");

  const SetupRun run = runSetup(device, kInstaller, {"silent_mode", "create_backup", "\\settings.xml", "\\b.7z"});
  EXPECT_EQ(0, run.status) << run.output << run.log;
  const std::string listing = runCommand(sevenZip() + " l -slt " + shellQuote(device.host("b.7z")));
  EXPECT_NE(std::string::npos, listing.find("Path = Jobs/road.job\n")) << listing;
  EXPECT_EQ(std::string::npos, listing.find("Jobs/all")) << listing;
  EXPECT_EQ(std::string::npos, listing.find("copy.job")) << listing;
  EXPECT_NE(std::string::npos, run.log.find("Not saved, a link: ")) << run.log;
}

// A backup installs nothing, so the requirements of an installation have no
// say in it: an installer whose requirement this device fails still backs
// the program up, unattended and in the wizard, whose page says it backs up.
TEST(BackupProcess, ARequirementOfTheInstallationDoesNotStopTheBackup) {
  TempDevice device;
  makeStandardFolders(device);
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller)));
  ASSERT_EQ(0, runSetup(device, kInstaller, {"silent_mode"}).status);
  constexpr char kChecked[] = "fieldnotes-checked.exe";
  ASSERT_TRUE(makeEditedSample(device.host(kChecked), {},
                               "function check(feature) return '0', 'The device needs a storage card' end"));
  fs::create_directories(device.host("My Documents/Jobs"));
  writeHostFile(device.host("My Documents/Jobs/road.job"), "road job");
  writeHostFile(device.host("settings.xml"),
                "<Backup><Option name=\"Jobs\"><ItemDesc folder-mobile=\"\\My Documents\\Jobs\" include-filter=\"*\"/>"
                "</Option></Backup>\n");

  const SetupRun silent = runSetup(device, kChecked, {"silent_mode", "create_backup", "\\settings.xml", "\\silent.7z"});
  EXPECT_EQ(0, silent.status) << silent.output << silent.log;
  EXPECT_NE(std::string::npos,
            runCommand(sevenZip() + " l -slt " + shellQuote(device.host("silent.7z"))).find("Path = Jobs/road.job\n"));

  useScreen(device, 240, 320);
  ScriptedWizard wizard;
  const SetupRun shown =
      wizard.run(device, kChecked, "backup-with-requirement",
                 "hold 0; held; shot SHOTS/backup.png; release; ended; shot SHOTS/end.png; key RETURN",
                 {"create_backup", "\\settings.xml", "\\wizard.7z"});
  EXPECT_EQ(0, shown.status) << shown.output << shown.log;
  EXPECT_NE(std::string::npos, wizard.control("backup.png", 1006).find("text=\"Backup\""));
  EXPECT_NE(std::string::npos, wizard.control("backup.png", 1050).find("text=\"Backup in progress...\""));
  EXPECT_NE(std::string::npos, wizard.control("end.png", 1006).find("text=\"Backup completed\""));
  int status = -1;
  runCommand(sevenZip() + " t " + shellQuote(device.host("wizard.7z")), &status);
  EXPECT_EQ(0, status);
}

// The sample with the restore of a full backup offered, and a backup of
// the crew's jobs that a silent run of it made on another device (a job's
// files are restored together, after a question when the device has some).
class RestoreTest : public ::testing::Test {
 protected:
  // `aJob`: what the crew's job a holds.
  void makeBackup(const std::string& aJob) {
    std::string data = readHostFile(testDataPath("../../samples/fieldapp/data.xml"));
    data.insert(data.find("</Variables>"), " <Variable Type=\"AllowRestoreFromBackup\" Value=\"Yes\"/>\n ");
    writeHostFile(work_.file("data.xml"), data);
    TempDevice field;
    makeStandardFolders(field);
    ASSERT_TRUE(makeSampleInstaller(field.host(kInstaller), std::string(), {"--data", work_.file("data.xml")}));
    ASSERT_EQ(0, runSetup(field, kInstaller, {"silent_mode"}).status);
    fs::create_directories(field.host("My Documents/Jobs/road"));
    writeHostFile(field.host("My Documents/Jobs/a.job"), aJob);
    writeHostFile(field.host("My Documents/Jobs/b.job"), "job b");
    writeHostFile(field.host("My Documents/Jobs/road/points.csv"), "1;2;3\n");
    writeHostFile(field.host("settings.xml"),
                  "<Backup><Option name=\"Jobs\"><ItemDesc folder-mobile=\"\\My Documents\\Jobs\" include-filter=\"*\""
                  " include-folder-same-name=\"Yes\"/></Option></Backup>\n");
    ASSERT_EQ(0, runSetup(field, kInstaller, {"silent_mode", "create_backup", "\\settings.xml", "\\crew.7z"}).status);
    backup_ = readHostFile(field.host("crew.7z"));
    ASSERT_FALSE(backup_.empty());
  }

  TempDir work_;
  std::string backup_;
};

// A new installation in the wizard that restores the backup, on a storage
// where job a does not fit: the end page and the last line say that the
// restore failed for the full storage, and the program still launches.
TEST_F(RestoreTest, AStorageThatFillsDuringTheRestoreIsNamed) {
  std::string survey;
  for (uint32_t x = 1; survey.size() < 400 * 1024;) survey += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  ASSERT_NO_FATAL_FAILURE(makeBackup(survey));
  TempDevice device;
  makeStandardFolders(device);
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller), std::string(), {"--data", work_.file("data.xml")}));
  writeHostFile(device.host("crew.7z"), backup_);
  useScreen(device, 240, 320);
  const std::string shots = wizardShotFolder("full-restore", true);
  // Prerequisites; the restore box and its path typed on the soft
  // keyboard; welcome, destination and features pages; the end page.
  const std::string script = "key RETURN; tap 20 162; tap 120 187; chars \"\\\\crew.7z\"; key RETURN; key RETURN;"
                             "key RETURN; key RETURN; ended; shot " + shots + "/end.png; key RETURN";
  setenv("ZET_WIZARD_SCRIPT", script.c_str(), 1);
  const SetupRun run = runSetup(device, kInstaller, {}, 200 * 1024);
  unsetenv("ZET_WIZARD_SCRIPT");
  EXPECT_EQ(1, run.status) << run.output << run.log;
  EXPECT_NE(std::string::npos,
            run.output.find("Error - The full backup \\crew.7z could not be restored: the storage is full\n"))
      << run.output;
  EXPECT_NE(std::string::npos, run.output.find("Field Notes 1.2.0")) << "the program was not launched";
  EXPECT_NE(std::string::npos, readHostFile(shots + "/end.png.txt")
                                   .find("Some files of the full backup couldn't be restored: the storage is full"))
      << readHostFile(shots + "/end.png.txt");
  EXPECT_FALSE(fs::exists(device.host("My Documents/Jobs/a.job")));
}

class KilledRestoreTest : public RestoreTest {
 protected:
  void SetUp() override { makeBackup("job a"); }

  // A new installation in the wizard that restores the backup, killed while
  // the restore asks whether to replace the device's own b.job. Then what a
  // restore killed within a file leaves is put beside the jobs: a half
  // file, and the old content of a file whose new one had not moved in.
  void installAndKillTheRestore(const TempDevice& device) {
    makeStandardFolders(device);
    ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller), std::string(), {"--data", work_.file("data.xml")}));
    writeHostFile(device.host("crew.7z"), backup_);
    fs::create_directories(device.host("My Documents/Jobs"));
    writeHostFile(device.host("My Documents/Jobs/b.job"), "the device's own b");
    useScreen(device, 240, 320);
    const std::string shots = wizardShotFolder("killed-restore", true);
    const std::string asked = shots + "/asked.png.txt";
    // Prerequisites; the restore box and its path typed on the soft
    // keyboard; welcome, destination and features pages; then the question.
    const std::string script = "key RETURN; tap 20 162; tap 120 187; chars \"\\\\crew.7z\"; key RETURN; key RETURN;"
                               "key RETURN; key RETURN; box; shot " + shots + "/asked.png; shot " + shots + "/after.png; wait 60000";
    setenv("ZET_WIZARD_SCRIPT", script.c_str(), 1);
    const int killed = startSetup(device, kInstaller, {});
    unsetenv("ZET_WIZARD_SCRIPT");
    // A shot's tree is whole once the next shot begins.
    const bool held = waitForFile(shots + "/after.png");
    kill(killed, SIGKILL);
    waitpid(killed, nullptr, 0);
    ASSERT_TRUE(held) << "the restore never asked";
    ASSERT_NE(std::string::npos, readHostFile(asked).find("b.job"));
    ASSERT_FALSE(findInstalledLog(device).empty()) << "the installation was recorded before the restore";
    fs::create_directories(device.host("My Documents/Jobs/road"));
    writeHostFile(device.host("My Documents/Jobs/road/points.csv.restore~"), "1;2");
    writeHostFile(device.host("My Documents/Jobs/b.job.old~"), "the device's own b");
    fs::remove(device.host("My Documents/Jobs/b.job"));
  }

  // The files a restore leaves only when it is killed, below the device's documents.
  static std::vector<std::string> leftovers(const TempDevice& device) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(device.host("My Documents"))) {
      const std::string name = entry.path().filename().string();
      if (name.find(".restore~") != std::string::npos || name.find(".old~") != std::string::npos) {
        found.push_back(name);
      }
    }
    return found;
  }
};

// The next run, silent, removes the leftovers, puts the old content back,
// and restores the backup again once it installed: every job comes back,
// and the device's own b.job stays (an unattended restore skips what differs).
TEST_F(KilledRestoreTest, TheNextRunRemovesTheLeftoversAndFinishesTheRestore) {
  TempDevice device;
  ASSERT_NO_FATAL_FAILURE(installAndKillTheRestore(device));
  const SetupRun next = runSetup(device, kInstaller, {"silent_mode"});
  EXPECT_EQ(0, next.status) << next.output << next.log;
  EXPECT_TRUE(leftovers(device).empty()) << leftovers(device).front();
  EXPECT_EQ("job a", readHostFile(device.host("My Documents/Jobs/a.job"))) << next.log;
  EXPECT_EQ("1;2;3\n", readHostFile(device.host("My Documents/Jobs/road/points.csv")));
  EXPECT_EQ("the device's own b", readHostFile(device.host("My Documents/Jobs/b.job")));
  EXPECT_NE(std::string::npos, next.log.find("The restore of the full backup \\crew.7z did not finish")) << next.log;
  // Finished: the run after it has nothing to restore.
  const SetupRun after = runSetup(device, kInstaller, {"silent_mode"});
  EXPECT_EQ(0, after.status);
  EXPECT_EQ(std::string::npos, after.log.find("did not finish")) << after.log;
}

// In the wizard, the maintenance page says that the restore is finished
// after the installation chosen there, and a Change finishes it.
TEST_F(KilledRestoreTest, TheNextWizardSaysSoAndItsChangeFinishesTheRestore) {
  TempDevice device;
  ASSERT_NO_FATAL_FAILURE(installAndKillTheRestore(device));
  ScriptedWizard wizard;
  // Prerequisites; Change; the features; the question over b.job; the end.
  const SetupRun next = wizard.run(device, kInstaller, "killed-restore-offered",
                                   "key RETURN; shot SHOTS/maintenance.png; key RETURN; key RETURN; box; key RETURN;"
                                   "ready; shot SHOTS/end.png; key RETURN");
  EXPECT_NE(std::string::npos,
            wizard.control("maintenance.png", 1013)
                .find("The restore of the full backup crew.7z did not finish: it is finished after the "
                      "installation you choose here."))
      << wizard.control("maintenance.png", 1013);
  EXPECT_NE(std::string::npos, wizard.tree("end.png").find("All files of the full backup were successfully restored"))
      << next.log;
  EXPECT_TRUE(leftovers(device).empty()) << leftovers(device).front();
  EXPECT_EQ("job a", readHostFile(device.host("My Documents/Jobs/a.job")));
  EXPECT_EQ("1;2;3\n", readHostFile(device.host("My Documents/Jobs/road/points.csv")));
}

// A backup that has gone since (its card taken out) stops no later run:
// each says why it goes on without the restore, and once the backup is
// back a run finishes it.
TEST_F(KilledRestoreTest, ABackupThatHasGoneStopsNoRunUntilItIsBack) {
  TempDevice device;
  ASSERT_NO_FATAL_FAILURE(installAndKillTheRestore(device));
  fs::rename(device.host("crew.7z"), device.host("elsewhere.7z"));
  const SetupRun without = runSetup(device, kInstaller, {"silent_mode"});
  EXPECT_EQ(0, without.status) << without.output << without.log;
  EXPECT_TRUE(leftovers(device).empty()) << leftovers(device).front();
  EXPECT_NE(std::string::npos, without.log.find("The restore of the full backup \\crew.7z did not finish, and the "
                                                "backup cannot be read now: this run goes on without it"))
      << without.log;

  fs::rename(device.host("elsewhere.7z"), device.host("crew.7z"));
  const SetupRun back = runSetup(device, kInstaller, {"silent_mode"});
  EXPECT_EQ(0, back.status) << back.output << back.log;
  EXPECT_EQ("job a", readHostFile(device.host("My Documents/Jobs/a.job")));
  EXPECT_EQ("1;2;3\n", readHostFile(device.host("My Documents/Jobs/road/points.csv")));
}

// An uninstall after the killed restore removes its leftovers too, and
// nothing of the restore is left for a later run.
TEST_F(KilledRestoreTest, AnUninstallAfterAKilledRestoreRemovesItsLeftovers) {
  TempDevice device;
  ASSERT_NO_FATAL_FAILURE(installAndKillTheRestore(device));
  const SetupRun removal = runSetup(device, kInstaller, {"silent_mode", "uninstall_mode"});
  EXPECT_EQ(0, removal.status) << removal.output << removal.log;
  EXPECT_TRUE(leftovers(device).empty()) << leftovers(device).front();
  EXPECT_EQ("the device's own b", readHostFile(device.host("My Documents/Jobs/b.job")));
  EXPECT_TRUE(findInstalledLog(device).empty());
  const SetupRun install = runSetup(device, kInstaller, {"silent_mode"});
  EXPECT_EQ(0, install.status);
  EXPECT_EQ(std::string::npos, install.log.find("did not finish")) << install.log;
}

}  // namespace
}  // namespace zet::test
