// The records a run leaves on the device, damaged as a failing storage card
// damages them, and the courses run again over them with the real setup:
// each run either succeeds with the installed log agreeing with the files,
// or fails with one line naming what is damaged and leaves the device as it
// was. Then the runs that must never end with 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/engine_harness.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/sample_update_server.h"
#include "tests/wizard/scripted_wizard.h"
#include "tests/wizard/setup_process.h"

namespace zet::test {
namespace {

namespace fs = std::filesystem;

constexpr char kInstaller[] = "fieldnotes.exe";
constexpr char kDataFolder[] = "Windows/_KestraSuperInstaller/3d9a6c1e-52b4-4f0e-8a7d-1c2b3e4f5a60";
constexpr char kRecordName[] = "InstalledLog.xml";
constexpr char16_t kSampleKey[] = u"Software\\Tarven\\Field Notes";
// The files the engine keeps in the installation folder beside the program's own.
const std::set<std::string> kEngineFiles = {"_config.xml", "_install.xml"};

// An unattended installation of the program that restores "\crew.7z" after it.
constexpr char kRestoreConfig[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<AdministrativeData>\n <Language>1033</Language>\n"
    " <Destination IsTethered=\"No\" TargetPlatform=\"Wm6\" TargetDir=\"\\Program Files\\Field Notes\"\n"
    "  WipeOldInst=\"No\" IsForAnyone=\"Yes\"/>\n"
    " <FeaturesToInstall>\n  <Feature>Feature/Program</Feature>\n </FeaturesToInstall>\n"
    " <FullBackup Restore=\"Yes\" Path=\"\\crew.7z\"/>\n</AdministrativeData>\n";

std::string recordPath(const TempDevice& device) { return device.host(std::string(kDataFolder) + "/" + kRecordName); }

std::string unescapeXml(std::string text) {
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}}) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

// The files the installed log lists, relative to the installation folder
// (its top folder, "<TARGETDIR>", left out); the writer puts each element
// on a line of its own.
std::set<std::string> listedFiles(const std::string& record) {
  std::set<std::string> files;
  std::vector<std::string> folders;
  const std::regex folderStart("<Folder Name=\"([^\"]*)\"[^/]*>");
  const std::regex file("<File Name=\"([^\"]*)\"");
  std::istringstream lines(record);
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, match, folderStart)) {
      folders.push_back(unescapeXml(match[1]));
    } else if (line.find("</Folder>") != std::string::npos && !folders.empty()) {
      folders.pop_back();
    } else if (std::regex_search(line, match, file)) {
      std::string path;
      for (std::size_t i = 1; i < folders.size(); ++i) path += folders[i] + "/";
      files.insert(path + unescapeXml(match[1]));
    }
  }
  return files;
}

// Empty when the installed log agrees with the device: every file it lists
// exists, every file of the program's folder is listed, and the program's
// registry value is there exactly when the log records it. Without
// a log nothing of the program may be on the device. Else what disagrees.
std::string logDisagreement(const TempDevice& device) {
  std::set<std::string> present;
  const fs::path folder = device.host(kSampleFolder);
  if (fs::exists(folder)) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const std::string relative = fs::relative(entry.path(), folder).generic_string();
      if (entry.is_regular_file() && kEngineFiles.count(relative) == 0) present.insert(relative);
    }
  }
  const bool hasRecord = fs::exists(recordPath(device));
  const std::string record = hasRecord ? readHostFile(recordPath(device)) : std::string();
  const std::set<std::string> listed = listedFiles(record);
  std::string problems;
  for (const std::string& file : listed) {
    if (present.count(file) == 0) problems += "listed but missing: " + file + "\n";
  }
  for (const std::string& file : present) {
    if (listed.count(file) == 0) problems += "present but not listed: " + file + "\n";
  }
  const bool valuePresent = machineValue(kSampleKey, u"Version") != "(none)";
  const bool valueRecorded = record.find("<Value Name=\"Version\"") != std::string::npos;
  if (valuePresent != valueRecorded) {
    problems += valuePresent ? "the registry value is not recorded\n" : "the recorded registry value is missing\n";
  }
  return problems;
}

// Every file below the device root with its content, and its registry;
// the logs and working folders in its temporary folder left out.
std::string deviceState(const TempDevice& device) {
  engine::FileTree tree = engine::readTree(device.root());
  for (auto entry = tree.begin(); entry != tree.end();) {
    entry = entry->first.rfind("Temp/", 0) == 0 ? tree.erase(entry) : std::next(entry);
  }
  return engine::treeSummary(tree) + engine::registryText(device);
}

// The line the run gives as its reason, "Error - ...", without the prefix.
std::string reasonLine(const SetupRun& run) {
  std::smatch match;
  return std::regex_search(run.output, match, std::regex("(^|\n)Error - ([^\n]*)\n")) ? match[2].str() : std::string();
}

void makeReadOnly(const std::string& path) {
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

// Damages, as a failing card makes them.
void cutInHalf(const std::string& path) { fs::resize_file(path, fs::file_size(path) / 2); }
void zeroFill(const std::string& path) { writeHostFile(path, std::string(fs::file_size(path), '\0')); }

// A second installation folder after the first, which a reader taking the
// last one would send a removal to.
void repeatTargetFolder(const TempDevice& device) {
  std::string record = readHostFile(recordPath(device));
  const std::size_t end = record.find('\n', record.find("<InstallationTargetDir>"));
  record.insert(end + 1, " <InstallationTargetDir>\\My Documents</InstallationTargetDir>\n");
  writeHostFile(recordPath(device), record);
}

// The file becomes a link to a copy of it outside the device root.
void linkOutOfDevice(const TempDevice& device, const std::string& path) {
  const std::string outside = fs::path(device.root()).parent_path().string() + "/outside.xml";
  fs::copy_file(path, outside, fs::copy_options::overwrite_existing);
  fs::remove(path);
  fs::create_symlink(outside, path);
}

std::string definitionCopyPath(const TempDevice& device) { return device.host(std::string(kDataFolder) + "/data.xml"); }

// The installed log, the definition's copy and the kept package.
void readOnlyStateFiles(const TempDevice& device) {
  for (const auto& entry : fs::directory_iterator(device.host(kDataFolder))) makeReadOnly(entry.path().string());
}

std::string registryFile(const TempDevice& device) { return device.host(".device/HKEY_LOCAL_MACHINE.reg"); }

enum class Course { kInstall, kUpdate, kUninstall, kRemoveFeature, kRepair, kBackup };

const char* courseName(Course course) {
  switch (course) {
    case Course::kInstall: return "install";
    case Course::kUpdate: return "update";
    case Course::kUninstall: return "uninstall";
    case Course::kRemoveFeature: return "removefeature";
    case Course::kRepair: return "repair";
    case Course::kBackup: return "backup";
  }
  return "";
}

// What the course is there to do, once it ended with 0.
void expectCourseDone(const TempDevice& device, Course course) {
  const std::string folder = device.host(kSampleFolder);
  switch (course) {
    case Course::kInstall:
      EXPECT_TRUE(fs::exists(folder + "/fieldnotes.exe"));
      break;
    case Course::kUpdate:
      EXPECT_EQ("version 2", readHostFile(folder + "/fieldnotes.exe"));
      break;
    case Course::kUninstall:
      EXPECT_FALSE(fs::exists(folder));
      EXPECT_FALSE(fs::exists(recordPath(device)));
      break;
    case Course::kRemoveFeature:
      EXPECT_FALSE(fs::exists(folder + "/jobs/road.csv"));
      EXPECT_TRUE(fs::exists(folder + "/help/fieldnotes.htm"));
      break;
    case Course::kRepair:
      EXPECT_TRUE(fs::exists(folder + "/help/fieldnotes.htm"));
      break;
    case Course::kBackup: {
      // The new archive holds the job as it is now.
      const std::string tool = runCommand("command -v 7z").empty() ? "7zz" : "7z";
      EXPECT_NE(std::string::npos,
                runCommand(tool + " x -so " + shellQuote(device.host("crew.7z")) + " 2>/dev/null").find("[changed]"));
      break;
    }
  }
}

struct Damage {
  const char* name;
  Course course;
  // What the damage does to a device on which the sample was installed
  // (or, without `installedFirst`, to a fresh device).
  std::function<void(const TempDevice&)> apply;
  // Empty: the run succeeds. Else the run fails, its reason names this.
  std::string named;
  bool installedFirst = true;
};

std::ostream& operator<<(std::ostream& out, const Damage& damage) { return out << damage.name; }

const std::vector<Damage>& damages() {
  static const std::vector<Damage> table = {
      // The installed log cut, emptied, zero-filled or gone: what is
      // installed is not known, so nothing that relies on it runs; an
      // installation writes the log anew.
      {"RecordCutUninstall", Course::kUninstall, [](const TempDevice& d) { cutInHalf(recordPath(d)); }, kRecordName},
      {"RecordEmptiedUninstall", Course::kUninstall, [](const TempDevice& d) { writeHostFile(recordPath(d), ""); },
       kRecordName},
      {"RecordZeroedRemoveFeature", Course::kRemoveFeature, [](const TempDevice& d) { zeroFill(recordPath(d)); },
       kRecordName},
      {"RecordDeletedUninstall", Course::kUninstall, [](const TempDevice& d) { fs::remove(recordPath(d)); },
       kRecordName},
      {"RecordCutUpdate", Course::kUpdate, [](const TempDevice& d) { cutInHalf(recordPath(d)); }, kRecordName},
      {"RecordCutInstall", Course::kInstall, [](const TempDevice& d) { cutInHalf(recordPath(d)); }, ""},
      {"RecordZeroedRepair", Course::kRepair, [](const TempDevice& d) { zeroFill(recordPath(d)); }, ""},
      // Without the log the installation folder is not known: a backup of
      // a folder in it fails rather than leave that folder out.
      {"RecordCutBackup", Course::kBackup, [](const TempDevice& d) { cutInHalf(recordPath(d)); }, kRecordName},
      {"RecordDeletedBackup", Course::kBackup, [](const TempDevice& d) { fs::remove(recordPath(d)); }, kRecordName},
      // An element the log holds once, given twice, damages the log as a
      // cut does: the removal refuses, the repair installs anew.
      {"RecordTargetDirTwiceUninstall", Course::kUninstall, repeatTargetFolder, kRecordName},
      {"RecordTargetDirTwiceRepair", Course::kRepair, repeatTargetFolder, ""},
      // A log the device will not follow is neither missing nor writable.
      {"RecordLinkOutOfDeviceInstall", Course::kInstall,
       [](const TempDevice& d) { linkOutOfDevice(d, recordPath(d)); },
       "InstalledLog.xml, cannot be written: the device refuses access to it"},
      {"RecordLinkOutOfDeviceUninstall", Course::kUninstall,
       [](const TempDevice& d) { linkOutOfDevice(d, recordPath(d)); }, "InstalledLog.xml, cannot be read"},
      // The definition's copy is written with the log: what stops it stops
      // the run before anything changes.
      {"DefinitionCopyIsAFolderUpdate", Course::kUpdate,
       [](const TempDevice& d) {
         fs::remove(definitionCopyPath(d));
         fs::create_directories(definitionCopyPath(d));
       },
       "data.xml"},
      // A log that cannot be written: nothing is installed that it would
      // not record.
      {"RecordFolderIsAFileInstall", Course::kInstall,
       [](const TempDevice& d) {
         fs::create_directories(fs::path(d.host(kDataFolder)).parent_path());
         writeHostFile(d.host(kDataFolder), "a file where the folder belongs");
       },
       "3d9a6c1e-52b4-4f0e-8a7d-1c2b3e4f5a60", false},
      // Read-only state files and the read-only copies a run over them
      // could leave: cleared as an installer may, none left behind.
      {"ReadOnlyOldCopyRemoveFeature", Course::kRemoveFeature,
       [](const TempDevice& d) {
         fs::copy_file(recordPath(d), recordPath(d) + ".old~");
         makeReadOnly(recordPath(d) + ".old~");
       },
       ""},
      {"ReadOnlyStateFilesRemoveFeature", Course::kRemoveFeature,
       readOnlyStateFiles, ""},
      {"ReadOnlyStateFilesUpdate", Course::kUpdate,
       readOnlyStateFiles, ""},
      {"ReadOnlyStateFilesUninstall", Course::kUninstall,
       readOnlyStateFiles, ""},
      // A backup over a read-only archive of an earlier one.
      {"ReadOnlyArchiveBackup", Course::kBackup, [](const TempDevice& d) { makeReadOnly(d.host("crew.7z")); }, ""},
      // Read-only program files are removed as an installer may.
      {"ReadOnlyProgramFilesUninstall", Course::kUninstall,
       [](const TempDevice& d) {
         for (const auto& entry : fs::recursive_directory_iterator(d.host(kSampleFolder))) {
           if (entry.is_regular_file()) makeReadOnly(entry.path().string());
         }
       },
       ""},
      {"ReadOnlyProgramFilesRemoveFeature", Course::kRemoveFeature,
       [](const TempDevice& d) { makeReadOnly(d.host(std::string(kSampleFolder) + "/jobs/road.csv")); }, ""},
      // A damaged registry file is left as it is, and nothing is done that
      // would need it.
      {"RegistryBadLineUpdate", Course::kUpdate,
       [](const TempDevice& d) { writeHostFile(registryFile(d), readHostFile(registryFile(d)) + "not a line\n"); },
       "HKEY_LOCAL_MACHINE"},
      {"RegistryZeroedUninstall", Course::kUninstall, [](const TempDevice& d) { zeroFill(registryFile(d)); },
       "HKEY_LOCAL_MACHINE"},
      {"RegistryBadLineRemoveFeature", Course::kRemoveFeature,
       [](const TempDevice& d) { writeHostFile(registryFile(d), "[HKEY_LOCAL_MACHINE\\x\n"); }, "HKEY_LOCAL_MACHINE"},
      {"RegistryZeroedRepair", Course::kRepair, [](const TempDevice& d) { zeroFill(registryFile(d)); },
       "HKEY_LOCAL_MACHINE"},
  };
  return table;
}

class DamagedRecords : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedRecords, RunSucceedsAndLogAgreesOrFailsSayingWhy) {
  const Damage& damage = GetParam();
  TempDevice device;
  makeStandardFolders(device);
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller)));
  if (damage.installedFirst) {
    ASSERT_EQ(0, runSetup(device, kInstaller, {"silent_mode"}).status);
  }
  if (damage.course == Course::kRepair) fs::remove(device.host(std::string(kSampleFolder) + "/help/fieldnotes.htm"));
  const std::vector<std::string> backup = {"silent_mode", "create_backup", "\\settings.xml", "\\crew.7z"};
  if (damage.course == Course::kBackup) {
    writeHostFile(device.host("settings.xml"),
                  "<Backup>\n <Option name=\"Jobs\">\n  <ItemDesc folder-mobile=\"\\My Documents\\Jobs\"\n"
                  "   include-filter=\"*.*\" include-folder-same-name=\"Yes\"/>\n </Option>\n"
                  " <Option name=\"Notes\">\n  <ItemDesc folder-mobile=\"[TARGETDIR]\\jobs\" include-filter=\"*.job\"/>\n"
                  " </Option>\n</Backup>\n");
    fs::create_directories(device.host("My Documents/Jobs"));
    writeHostFile(device.host("My Documents/Jobs/road.job"), "[first]\n");
    ASSERT_EQ(0, runSetup(device, kInstaller, backup).status);
    // The archive the next backup makes is another one.
    writeHostFile(device.host("My Documents/Jobs/road.job"), "[changed]\n");
  }
  std::unique_ptr<SampleUpdateServer> server;
  std::vector<std::string> arguments = {"silent_mode"};
  switch (damage.course) {
    case Course::kUpdate:
      server = std::make_unique<SampleUpdateServer>();
      arguments.insert(arguments.end(), {"update_mode", "features", "override_live_update_url", server->bulletinUrl()});
      break;
    case Course::kUninstall:
      arguments.push_back("uninstall_mode");
      break;
    case Course::kRemoveFeature:
      arguments = {"uninstall_feature", "Jobs"};
      break;
    case Course::kBackup:
      arguments = backup;
      break;
    default:
      break;
  }
  damage.apply(device);
  const std::string before = deviceState(device);

  const SetupRun run = runSetup(device, kInstaller, arguments);
  SCOPED_TRACE(courseName(damage.course));
  if (damage.named.empty()) {
    ASSERT_EQ(0, run.status) << run.output << run.log;
    expectCourseDone(device, damage.course);
    EXPECT_EQ("", logDisagreement(device)) << (fs::exists(recordPath(device)) ? readHostFile(recordPath(device)) : "")
                                           << engine::registryText(device);
    // No copy of a state file stays beside it.
    for (const auto& entry : fs::recursive_directory_iterator(device.root())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name.size() < 5 || name.compare(name.size() - 5, 5, ".old~") != 0) << entry.path();
    }
  } else {
    EXPECT_NE(0, run.status) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Installation done correctly")) << run.output;
    EXPECT_NE(std::string::npos, reasonLine(run).find(damage.named)) << run.output;
    EXPECT_EQ(before, deviceState(device)) << run.log;
    // Refused before it changed anything, not taken back afterwards.
    EXPECT_EQ(std::string::npos, run.log.find("Created file")) << run.log;
  }
}

INSTANTIATE_TEST_SUITE_P(Courses, DamagedRecords, ::testing::ValuesIn(damages()),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// A file the removal cannot take away (a folder took its place) stays,
// and so does its record: the run says which, the next removal finds it.
TEST(DeviceRecordsProcess, AFileARemovalLeavesStaysRecorded) {
  TempDevice device;
  makeStandardFolders(device);
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller)));
  ASSERT_EQ(0, runSetup(device, kInstaller, {"silent_mode"}).status);
  const std::string road = device.host(std::string(kSampleFolder) + "/jobs/road.csv");
  fs::remove(road);
  fs::create_directories(road);

  SetupRun run = runSetup(device, kInstaller, {"silent_mode", "uninstall_mode"});
  EXPECT_EQ(1, run.status) << run.output;
  // A folder refuses a file deletion as the device does: access denied.
  EXPECT_NE(std::string::npos,
            reasonLine(run).find("Cannot remove \\Program Files\\Field Notes\\jobs\\road.csv (error 5)"))
      << run.output;
  EXPECT_EQ(std::set<std::string>{"jobs/road.csv"}, listedFiles(readHostFile(recordPath(device))));
  EXPECT_FALSE(fs::exists(device.host(std::string(kSampleFolder) + "/fieldnotes.exe")));

  fs::remove(road);
  run = runSetup(device, kInstaller, {"silent_mode", "uninstall_mode"});
  EXPECT_EQ(0, run.status) << run.output << run.log;
  EXPECT_FALSE(fs::exists(device.host(kSampleFolder)));
  EXPECT_FALSE(fs::exists(recordPath(device)));
}

// An update installed the server's version 2 of the program; the installer
// of version 1 cannot put its files back and says so, rather than bring
// back version 1's files under a record that still says 2.
TEST(DeviceRecordsProcess, ARepairByTheOlderInstallerRefusesAndKeepsTheUpdate) {
  TempDevice device;
  makeStandardFolders(device);
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller)));
  ASSERT_EQ(0, runSetup(device, kInstaller, {"silent_mode"}).status);
  {
    SampleUpdateServer server;
    const SetupRun update = runSetup(
        device, kInstaller, {"silent_mode", "update_mode", "features", "override_live_update_url", server.bulletinUrl()});
    ASSERT_EQ(0, update.status) << update.output << update.log;
  }
  const std::string folder = device.host(kSampleFolder);
  ASSERT_EQ("version 2", readHostFile(folder + "/fieldnotes.exe"));
  fs::remove(folder + "/fieldnotes.exe");
  fs::remove(folder + "/help/fieldnotes.htm");
  const std::string before = deviceState(device);

  const SetupRun run = runSetup(device, kInstaller, {"silent_mode", "untethered", "no_update"});
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_NE(std::string::npos, reasonLine(run).find("Feature/Program 2.0.0 is installed")) << run.output;
  EXPECT_EQ(before, deviceState(device)) << run.log;
}

// The kept copy in the program's data folder is the device's uninstaller:
// a copy of the definition beside it that is cut or zero-filled does not
// keep it from removing the program by the definition in its package.
TEST(DeviceRecordsProcess, TheKeptCopyUninstallsOverADamagedDefinitionCopy) {
  const std::string keptCopy = std::string(kDataFolder) + "/setup.exe";
  for (const auto damage : {cutInHalf, zeroFill}) {
    SCOPED_TRACE(damage == cutInHalf ? "cut" : "zero-filled");
    TempDevice device;
    makeStandardFolders(device);
    ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller)));
    ASSERT_EQ(0, runSetup(device, kInstaller, {"silent_mode"}).status);
    installSetup(device, keptCopy);
    damage(definitionCopyPath(device));

    const SetupRun run = runSetup(device, keptCopy, {"silent_mode", "uninstall_mode"});
    EXPECT_EQ(0, run.status) << run.output << run.log;
    EXPECT_FALSE(fs::exists(device.host(kSampleFolder)));
    EXPECT_FALSE(fs::exists(recordPath(device)));
    EXPECT_EQ("(none)", machineValue(kSampleKey, u"Version"));
  }
}

// A long persistent variable lands in the installed log, with the digest
// that lets a later run holding the same value skip reading it again.
// Each later run keeps the recorded value whole: the same installer's, and
// that of an installer whose definition holds another value.
TEST(DeviceRecordsProcess, ALongPersistentVariableKeepsItsRecordedValue) {
  const auto variableEdit = [](char fill) {
    return std::pair<std::string, std::string>(
        "</data>", "<InstallerVariables><InstallerVariable name=\"NOTES\" persistent=\"yes\">"
                   "<Definition platform=\"All\">" +
                       std::string(100000, fill) + "</Definition></InstallerVariable></InstallerVariables></data>");
  };
  // The value the record holds for the variable.
  const auto recordedValue = [](const TempDevice& device) {
    const std::string record = readHostFile(recordPath(device));
    const std::size_t variable = record.find("name=\"NOTES\"");
    const std::size_t begin = record.find('>', record.find("<Definition", variable)) + 1;
    return variable == std::string::npos ? std::string() : record.substr(begin, record.find('<', begin) - begin);
  };
  TempDevice device;
  makeStandardFolders(device);
  ASSERT_TRUE(makeEditedSample(device.host(kInstaller), {variableEdit('a')}));
  ASSERT_TRUE(makeEditedSample(device.host("other.exe"), {variableEdit('b')}));
  for (const char* installer : {kInstaller, kInstaller, "other.exe"}) {
    SCOPED_TRACE(installer);
    const SetupRun run = runSetup(device, installer, {"silent_mode"});
    ASSERT_EQ(0, run.status) << run.output << run.log;
    EXPECT_EQ(std::string(100000, 'a'), recordedValue(device));
    EXPECT_NE(std::string::npos, readHostFile(recordPath(device)).find(" sha1=\""));
    EXPECT_TRUE(passesXmllint(recordPath(device)));
  }
}

// A restore puts back what the rules of its backup have a folder for on
// this device. A rule that names only the folder its files came from has
// none: the rest comes back, and the run names what did not and fails.
TEST(DeviceRecordsProcess, ARestoreNamesTheBackupFolderItCannotPutBack) {
  TempDevice device;
  makeStandardFolders(device);
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller)));
  fs::create_directories(device.host("My Documents/Jobs"));
  fs::create_directories(device.host("My Documents/Notes"));
  writeHostFile(device.host("My Documents/Jobs/road.job"), "road");
  writeHostFile(device.host("My Documents/Notes/day1.txt"), "first day");
  writeHostFile(device.host("settings.xml"),
                "<Backup>\n <Option name=\"Jobs\">\n  <ItemDesc folder-mobile=\"\\My Documents\\Jobs\" "
                "include-filter=\"*.*\"/>\n </Option>\n <Option name=\"Notes\">\n  <ItemDesc origin=\"\\My "
                "Documents\\Notes\" include-filter=\"*.*\"/>\n </Option>\n</Backup>\n");
  ASSERT_EQ(0, runSetup(device, kInstaller, {"silent_mode", "create_backup", "\\settings.xml", "\\crew.7z"}).status);
  fs::remove_all(device.host("My Documents"));
  writeHostFile(device.host("restore.xml"), kRestoreConfig);

  const SetupRun run = runSetup(device, kInstaller, {"silent_mode", "use_config", "\\restore.xml"});
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_EQ("The full backup \\crew.7z could not be restored", reasonLine(run)) << run.output;
  EXPECT_NE(std::string::npos,
            run.log.find("The files of the backup folder Notes are not restored: its rule names no folder for this "
                         "device"))
      << run.log;
  EXPECT_EQ("road", readHostFile(device.host("My Documents/Jobs/road.job")));
  EXPECT_FALSE(fs::exists(device.host("My Documents/Notes")));
  EXPECT_EQ("", logDisagreement(device)) << run.log;
}

// Runs that did not do what they were asked: each ends with a code other
// than 0 and says why on one line, in the wizard as without it.
TEST(DeviceRecordsProcess, RunsThatDidNotSucceedNeverEndWith0) {
  struct Case {
    const char* what;
    // The installer's name on the device, and whether the sample is installed first.
    std::string installer;
    bool installedFirst;
    std::vector<std::string> arguments;
    int status;
    std::string reason;
    // A wizard run on the headless screen: its script. The wizard says why
    // on its end page.
    std::string wizardScript = std::string();
    // The run installs (what it did is then recorded); else it changes nothing.
    bool installs = false;
    // The definition's Program feature has registry keys 600 levels deep.
    bool deepKeys = false;
  };
  const std::string missing = "Cannot find or open the specified administrative log file: \\missing.xml";
  const std::vector<Case> cases = {
      {"a use_config wizard whose file is missing", kInstaller, false, {"use_config", "\\missing.xml"}, 254, missing},
      {"a use_config wizard whose file is broken", kInstaller, false, {"use_config", "\\broken.xml"}, 254,
       "The administrative log file format is not compatible with this installer: \\broken.xml"},
      {"an installer named setup.exe, silent", "setup.exe", false, {"silent_mode"}, 1, "named setup.exe"},
      {"an installer named setup.exe, in the wizard", "setup.exe", false, {}, 1, "named setup.exe"},
      {"a removal with nothing installed", kInstaller, false, {"silent_mode", "uninstall_mode"}, 1,
       "Field Notes is not installed on this device"},
      {"the wizard's removal with nothing installed", kInstaller, false, {"uninstall_mode"}, 1,
       "Field Notes is not installed on this device", "ended; shot SHOTS/end.png; key RETURN"},
      {"the removal of the required feature", kInstaller, true, {"uninstall_feature", "Program"}, 1,
       "Feature/Program is required"},
      {"the removal of all features", kInstaller, true, {"uninstall_feature", "Feature"}, 1,
       "Feature/Program is required"},
      {"a restore that fails after the installation", kInstaller, false, {"silent_mode", "use_config", "\\restore.xml"},
       1, "The full backup \\crew.7z could not be restored", "", true},
      {"registry keys deeper than a registry holds", kInstaller, false, {"silent_mode"}, 1,
       "Failed writing the registry keys of Feature/Program", "", true, true},
  };
  TempDir work;
  std::string definition = readHostFile(testDataPath("../../samples/fieldapp/data.xml"));
  definition.insert(definition.find("</Variables>"), " <Variable Type=\"AllowRestoreFromBackup\" Value=\"Yes\"/>\n ");
  writeHostFile(work.file("data.xml"), definition);
  std::string deepKeys;
  for (int level = 0; level < 600; ++level) deepKeys += "<Key Name=\"k" + std::to_string(level) + "\" Flag=\"Automatic\">";
  deepKeys += "<Value Name=\"Deep\" Format=\"Dword\" Data=\"1\"/>";
  for (int level = 0; level < 600; ++level) deepKeys += "</Key>";
  const std::string value = "<Value Name=\"AutoSave\" Format=\"Dword\" Data=\"1\"/>";
  definition.insert(definition.find(value) + value.size(), deepKeys);
  writeHostFile(work.file("deep.xml"), definition);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDevice device;
    makeStandardFolders(device);
    useScreen(device, 240, 320);
    ASSERT_TRUE(makeSampleInstaller(device.host(c.installer), "",
                                    {"--data", work.file(c.deepKeys ? "deep.xml" : "data.xml")}));
    if (c.installedFirst) {
      ASSERT_EQ(0, runSetup(device, c.installer, {"silent_mode"}).status);
    }
    writeHostFile(device.host("broken.xml"), "<AdministrativeData><Destination");
    writeHostFile(device.host("crew.7z"), "not an archive");
    writeHostFile(device.host("restore.xml"), kRestoreConfig);
    const std::string before = deviceState(device);
    ScriptedWizard wizard;
    const SetupRun run = c.wizardScript.empty() ? runSetup(device, c.installer, c.arguments)
                                                : wizard.run(device, c.installer, "refused", c.wizardScript, c.arguments);
    EXPECT_EQ(c.status, run.status) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Installation done correctly")) << run.output;
    if (c.wizardScript.empty()) {
      EXPECT_NE(std::string::npos, reasonLine(run).find(c.reason)) << run.output;
    } else {
      EXPECT_NE(std::string::npos, wizard.control("end.png", 1016).find(c.reason)) << wizard.tree("end.png");
    }
    if (c.installs) {
      EXPECT_EQ("", logDisagreement(device)) << run.log;
    } else {
      EXPECT_EQ(before, deviceState(device)) << run.log;
    }
  }
}


// The sample installed, then its features updated from the server: Program
// is the server's 2.0.0, Help stays at 1.2.0, Jobs is retired. The program's
// data folder keeps a copy of the installer, which the device runs as "setup.exe".
void installAndUpdateSample(const TempDevice& device, const SampleUpdateServer& server) {
  makeStandardFolders(device);
  useScreen(device, 240, 320);
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller)));
  ASSERT_EQ(0, runSetup(device, kInstaller, {"silent_mode"}).status);
  const SetupRun update = runSetup(
      device, kInstaller, {"silent_mode", "update_mode", "features", "override_live_update_url", server.bulletinUrl()});
  ASSERT_EQ(0, update.status) << update.output << update.log;
  ASSERT_EQ("version 2", readHostFile(device.host(std::string(kSampleFolder) + "/fieldnotes.exe")));
  installSetup(device, std::string(kDataFolder) + "/setup.exe");
}

// Courses over a device whose features an update brought to a newer
// version than the installer holds: none puts the older version back, and
// a lost file of the update is repaired from the kept copy or the server,
// or the run fails saying why and changes nothing.
TEST(DeviceRecordsProcess, CoursesOverAnUpdateKeepItOrRepairItFromTheKeptCopyOrTheServer) {
  const std::string keptCopy = std::string(kDataFolder) + "/setup.exe";
  struct Case {
    const char* what;
    std::string installer;
    bool programLost;
    std::vector<std::string> arguments;
    // The arguments end with the server's bulletin address.
    bool bulletin;
    int status;
    std::string reason = std::string();
    std::string wizardScript = std::string();
  };
  const std::string toEnd = "ended; shot SHOTS/end.png; key RETURN";
  const std::vector<Case> cases = {
      {"the older installer run again", kInstaller, false, {"silent_mode", "untethered", "no_update"}, false, 0},
      {"the older installer's change in the wizard, nothing changed", kInstaller, false, {"no_update"}, false, 0, "",
       "key RETURN; key RETURN; shot SHOTS/features.png; key RETURN;" + toEnd},
      {"a repair by the kept copy", keptCopy, true, {"silent_mode", "no_update"}, false, 0},
      {"the kept copy's repair in the wizard", keptCopy, true, {"no_update"}, false, 0, "",
       "key RETURN; shot SHOTS/broken.png; key RETURN;" + toEnd},
      {"a repair from the server", kInstaller, true, {"silent_mode", "override_live_update_url"}, true, 0},
      {"an update of the features from the server", kInstaller, true,
       {"silent_mode", "update_mode", "features", "override_live_update_url"}, true, 0},
      {"an update of the features without the server", kInstaller, true,
       {"silent_mode", "update_mode", "features", "no_update"}, false, 1, "Feature/Program 2.0.0 is installed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDevice device;
    const SampleUpdateServer server;
    ASSERT_NO_FATAL_FAILURE(installAndUpdateSample(device, server));
    const std::string program = device.host(std::string(kSampleFolder) + "/fieldnotes.exe");
    if (c.programLost) fs::remove(program);
    std::vector<std::string> arguments = c.arguments;
    if (c.bulletin) arguments.push_back(server.bulletinUrl());
    const std::string before = deviceState(device);
    ScriptedWizard wizard;
    const SetupRun run = c.wizardScript.empty() ? runSetup(device, c.installer, arguments)
                                                : wizard.run(device, c.installer, "updated", c.wizardScript, arguments);
    ASSERT_EQ(c.status, run.status) << run.output << run.log;
    if (c.status != 0) {
      EXPECT_NE(std::string::npos, reasonLine(run).find(c.reason)) << run.output;
      EXPECT_EQ(before, deviceState(device)) << run.log;
      continue;
    }
    EXPECT_EQ("version 2", readHostFile(program));
    EXPECT_EQ("", logDisagreement(device)) << run.log;
    EXPECT_EQ(std::string::npos, run.log.find("Removing Feature/Help")) << run.log;
    // The kept definition still describes the installed version.
    EXPECT_NE(std::string::npos, readHostFile(device.host(std::string(kDataFolder) + "/data.xml"))
                                     .find("Version=\"2.0.0\" Desc=\"The field notebook\""));
    if (c.wizardScript.find("broken.png") != std::string::npos) {
      EXPECT_NE(std::string::npos, wizard.control("broken.png", 1066).find("text=\"Repair the program\" "))
          << wizard.tree("broken.png");
      EXPECT_NE(std::string::npos, wizard.control("broken.png", 1066).find("enabled=1 checked=1"));
    }
    if (c.wizardScript.find("features.png") != std::string::npos) {
      EXPECT_NE(std::string::npos, wizard.control("features.png", 1022).find("Space required: 0 bytes of "));
    }
  }
}

// A change over the updated device that adds Jobs and drops Help: it
// installs and removes those two, leaves the updated Program alone, and its
// page counts the bytes it installs (nothing is freed before the run ends).
TEST(DeviceRecordsProcess, AChangeOverAnUpdateTouchesOnlyWhatChanged) {
  TempDevice device;
  const SampleUpdateServer server;
  ASSERT_NO_FATAL_FAILURE(installAndUpdateSample(device, server));
  ScriptedWizard wizard;
  // Prerequisites, Change; Help unticked and Jobs ticked; Install.
  const SetupRun run = wizard.run(device, kInstaller, "change",
                                  "key RETURN; key RETURN; tap 37 128; tap 37 148; shot SHOTS/features.png; key RETURN;"
                                  "ended; key RETURN",
                                  {"no_update"});
  ASSERT_EQ(0, run.status) << run.output << run.log;
  EXPECT_NE(std::string::npos, wizard.control("features.png", 1022).find("Space required: 4.00 kB of "))
      << wizard.tree("features.png");
  const std::string folder = device.host(kSampleFolder);
  EXPECT_EQ("version 2", readHostFile(folder + "/fieldnotes.exe"));
  EXPECT_TRUE(fs::exists(folder + "/jobs/road.csv"));
  EXPECT_FALSE(fs::exists(folder + "/help/fieldnotes.htm"));
  EXPECT_EQ("", logDisagreement(device)) << run.log;
  for (const char* line : {"Removing Feature/Program", "Starting installation of Program"}) {
    EXPECT_EQ(std::string::npos, run.log.find(line)) << run.log;
  }
}

// Help offered by the server with the rest of the sample as it is: "cut"
// and "whole" offer version 1.3.0, skippable, served cut short (the
// bulletin's size and digest are those of the cut file) or whole; "same"
// offers the sample's own version 1.2.0.
class HelpUpdateServer {
 public:
  HelpUpdateServer() : server_(serve()) {}
  std::string bulletinUrl(const std::string& name) const { return server_.url("/files/" + name + ".xml"); }
  const std::string& newHelpText() const { return newHelpText_; }
  // The digest of the package of version 1.2.0.
  const std::string& sameDigest() const { return sameDigest_; }

 private:
  std::string serve() {
    // Text no coder shrinks much, so that the cut falls in the file's data.
    std::mt19937 random(7);
    for (int i = 0; i < 30000; ++i) newHelpText_ += static_cast<char>('a' + random() % 26);
    engine::writeTree(work_.file("help"), {{"help/fieldnotes.htm", newHelpText_}});
    const std::string package = engine::downloadablePackage(work_.file("help"));
    const std::string samePackage = engine::downloadablePackage(testDataPath("../../samples/fieldapp/features/Help"));
    for (const char* name : {"cut", "whole", "same"}) {
      const std::string file = served_.file(std::string(name) + ".lzma");
      const bool same = std::string(name) == "same";
      writeHostFile(file, same ? samePackage : std::string(name) == "whole" ? package : package.substr(0, package.size() / 2));
      const std::string digest = runCommand("sha1sum " + shellQuote(file)).substr(0, 40);
      if (same) sameDigest_ = digest;
      writeHostFile(served_.file(std::string(name) + ".xml"),
                    std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Bulletin>\n") +
                        " <Installer InstallerVersion=\"5.1\"/>\n <Version Ver=\"1.3.0\" RevNum=\"1.3.0\">\n"
                        "  <Feature Name=\"Help\" Prompt=\"Help pages\" ReqSpace=\"40960\" compressed-size=\"" +
                        std::to_string(fs::file_size(file)) + "\" url=\"" + name + ".lzma\" Digest=\"" + digest +
                        "\" Timestamp=\"100\" Version=\"" + (same ? "1.2.0" : "1.3.0") + "\" Desc=\"\" Skippable=\"yes\"/>\n"
                        "  <Feature Name=\"Program\" Prompt=\"Field Notes\" ReqSpace=\"4096\" Version=\"1.2.0\" Desc=\"\"/>\n"
                        "  <Feature Name=\"Jobs\" Prompt=\"Sample jobs\" ReqSpace=\"4096\" Version=\"1.2.0\" Desc=\"\"/>\n"
                        " </Version>\n</Bulletin>\n");
    }
    return served_.path();
  }

  TempDir work_;
  TempDir served_;
  std::string newHelpText_;
  std::string sameDigest_;
  HttpTestServer server_;
};

// An update whose skippable Help package is cut short: resumed in vain,
// then skipped. The installed Help stays, recorded as installed, and
// nothing marks it failed for later runs: the next update with a whole
// package installs it.
TEST(DeviceRecordsProcess, ASkippedUpdateKeepsTheInstalledFeatureUntilALaterRunInstallsIt) {
  TempDevice device;
  makeStandardFolders(device);
  useScreen(device, 240, 320);
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller)));
  ASSERT_EQ(0, runSetup(device, kInstaller, {"silent_mode"}).status);
  const std::string help = device.host(std::string(kSampleFolder) + "/help/fieldnotes.htm");
  const std::string installedHelp = readHostFile(help);
  const HelpUpdateServer server;
  ScriptedWizard wizard;
  // Prerequisites, the update page; Yes to resume, Yes to skip.
  const SetupRun skipped = wizard.run(device, kInstaller, "skipped",
                                      "ready; key RETURN; key RETURN; box; key SPACE; box; shot SHOTS/skip.png;"
                                      "key SPACE; ended; key RETURN",
                                      {"update_mode", "features", "override_live_update_url", server.bulletinUrl("cut")});
  ASSERT_EQ(0, skipped.status) << skipped.output << skipped.log;
  EXPECT_NE(std::string::npos, wizard.tree("skip.png").find("Do you want to skip it and continue the installation?"))
      << wizard.tree("skip.png");
  EXPECT_EQ(installedHelp, readHostFile(help));
  const std::string record = readHostFile(recordPath(device));
  EXPECT_NE(std::string::npos, record.find("<Feature Name=\"Feature/Help\"")) << record;
  EXPECT_EQ(std::string::npos, record.find("Failed=")) << record;
  EXPECT_EQ(std::string::npos, readHostFile(device.host(std::string(kDataFolder) + "/data.xml")).find("Failed="));
  EXPECT_EQ("", logDisagreement(device)) << skipped.log;

  const SetupRun later = runSetup(
      device, kInstaller, {"silent_mode", "update_mode", "features", "override_live_update_url", server.bulletinUrl("whole")});
  ASSERT_EQ(0, later.status) << later.output << later.log;
  EXPECT_EQ(server.newHelpText(), readHostFile(help));
  EXPECT_NE(std::string::npos, readHostFile(recordPath(device)).find("Version=\"1.3.0\""));
  EXPECT_EQ("", logDisagreement(device)) << later.log;
}

// The kept copy of the installer holds no package, yet repairs a feature of
// the installation from the server's offer of the very package installed.
TEST(DeviceRecordsProcess, TheKeptCopyRepairsALostFeatureFromTheServer) {
  TempDevice device;
  makeStandardFolders(device);
  const HelpUpdateServer server;
  ASSERT_TRUE(makeEditedSample(device.host(kInstaller), {{"Digest=\"\" Timestamp=\"0\" Version=\"1.2.0\" Desc=\"The user guide\"",
                                                          "Digest=\"" + server.sameDigest() +
                                                              "\" Timestamp=\"0\" Version=\"1.2.0\" Desc=\"The user guide\""}}));
  ASSERT_EQ(0, runSetup(device, kInstaller, {"silent_mode"}).status);
  const std::string help = device.host(std::string(kSampleFolder) + "/help/fieldnotes.htm");
  const std::string installedHelp = readHostFile(help);
  fs::remove(help);
  installSetup(device, std::string(kDataFolder) + "/setup.exe");

  const SetupRun run = runSetup(device, std::string(kDataFolder) + "/setup.exe",
                                {"silent_mode", "override_live_update_url", server.bulletinUrl("same")});
  ASSERT_EQ(0, run.status) << run.output << run.log;
  EXPECT_EQ(installedHelp, readHostFile(help));
  EXPECT_EQ("", logDisagreement(device)) << run.log;
}

}  // namespace
}  // namespace zet::test
