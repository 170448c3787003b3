// The backup course as a field crew runs it: "setup silent_mode create_backup
// <definition> <archive>" over an installed sample, checked with the 7z tool.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

}  // namespace
}  // namespace zet::test
