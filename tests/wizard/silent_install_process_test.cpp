// The sample installer as the device runs it: "setup silent_mode" on a
// temporary device, then the maintenance runs over what it installed, and
// the packages and devices it must refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <string>

#include "tests/support/test_support.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/setup_process.h"

namespace zet::test {
namespace {

namespace fs = std::filesystem;

constexpr char kInstaller[] = "fieldnotes.exe";
constexpr char kErrorLine[] = "An error occurred during installation process.\n";
constexpr char16_t kSampleKey[] = u"Software\\Tarven\\Field Notes";
constexpr char kProgramData[] = "Windows/_KestraSuperInstaller/3d9a6c1e-52b4-4f0e-8a7d-1c2b3e4f5a60/";
constexpr char kShortcut[] = "Windows/Start Menu/Programs/Field Notes.lnk";

bool logHas(const SetupRun& run, const std::string& line) {
  for (const std::string& logged : logLines(run.log)) {
    if (logged.rfind(line, 0) == 0) return true;
  }
  return false;
}

// The files of the run: the installer itself, the program, its shortcut
// and its installed log. Beside the installed log, the program's data
// folder may hold the copy of the installer the engine keeps.
std::set<std::string> filesOutsideTheDataFolder(const TempDevice& device) {
  std::set<std::string> files;
  bool installedLog = false;
  for (const std::string& file : deviceFiles(device)) {
    if (file.rfind(kProgramData, 0) != 0) {
      files.insert(file);
    } else if (file == std::string(kProgramData) + "InstalledLog.xml") {
      installedLog = true;
    }
  }
  if (installedLog) files.insert("(installed log)");
  return files;
}

std::set<std::string> installedDevice() {
  std::set<std::string> files = {kInstaller, kShortcut, "(installed log)"};
  for (const std::string& file : kSampleProgramFiles) files.insert(std::string(kSampleFolder) + "/" + file);
  return files;
}

TEST(SilentInstallProcess, FreshInstallationRepairAndRemoval) {
  TempDevice device;
  makeStandardFolders(device);
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller)));

  SetupRun run = runSetup(device, kInstaller, {"silent_mode"});
  EXPECT_EQ(0, run.status) << run.output << run.log;
  // The status lines of the installation, then the outcome.
  EXPECT_TRUE(std::regex_search(run.output, std::regex(".+\n(.*\n)*\\[\\d\\d:\\d\\d:\\d\\d [AP]M\\] Installation done "
                                                       "correctly\\.\n$")))
      << run.output;
  EXPECT_EQ(installedDevice(), filesOutsideTheDataFolder(device));
  EXPECT_EQ("1.2.0", machineValue(kSampleKey, u"Version"));
  EXPECT_EQ("1", machineValue(kSampleKey, u"AutoSave"));
  // Device paths read as the device writes them, on the console and in the log.
  EXPECT_NE(std::string::npos, run.output.find("\\Program Files\\Field Notes\\help\\fieldnotes.htm\n")) << run.output;
  EXPECT_TRUE(logHas(run, "Created file \\Program Files\\Field Notes\\fieldnotes.exe")) << run.log;
  EXPECT_EQ(std::string::npos, run.output.find("Field Notes/")) << run.output;
  EXPECT_TRUE(passesXmllint(device.host(std::string(kProgramData) + "InstalledLog.xml")));

  // A file gone: the next run repairs the program.
  const std::string help = device.host(std::string(kSampleFolder) + "/help/fieldnotes.htm");
  fs::remove(help);
  run = runSetup(device, kInstaller, {"silent_mode"});
  EXPECT_EQ(0, run.status) << run.output << run.log;
  EXPECT_TRUE(fs::exists(help));
  EXPECT_EQ(installedDevice(), filesOutsideTheDataFolder(device));

  run = runSetup(device, kInstaller, {"silent_mode", "uninstall_mode"});
  EXPECT_EQ(0, run.status) << run.output << run.log;
  // The removal's own line, then the fixed one callers read.
  EXPECT_TRUE(std::regex_search(run.output, std::regex("(^|\n)Uninstallation completed\n"
                                                       "\\[\\d\\d:\\d\\d:\\d\\d [AP]M\\] Installation done "
                                                       "correctly\\.\n$")))
      << run.output;
  EXPECT_EQ(std::set<std::string>{kInstaller}, filesOutsideTheDataFolder(device));
  EXPECT_EQ("(none)", machineValue(kSampleKey, u"Version"));
}

// A description of several megabytes beyond ASCII, with every entity, comes
// through the installation and a feature's removal into the installed log as the
// definition had it (the writer escapes exactly these five characters).
TEST(SilentInstallProcess, ALongDescriptionBeyondAsciiReachesTheInstalledLogWhole) {
  std::string description;
  while (description.size() < (std::size_t{3} << 20)) {
    description += "Stra\u00dfe &amp; Weg \u2014 \u6e2c\u91cf \U0001F5FA &lt;1 km&gt; &apos;&quot; ";
  }
  TempDevice device;
  makeStandardFolders(device);
  ASSERT_TRUE(makeEditedSample(device.host(kInstaller), {{"Desc=\"The field notebook\"", "Desc=\"" + description + "\""}}));
  const std::string installedLog = device.host(std::string(kProgramData) + "InstalledLog.xml");
  const std::string written = "Desc=\"" + description + "\" ";

  SetupRun run = runSetup(device, kInstaller, {"silent_mode"});
  ASSERT_EQ(0, run.status) << run.output << run.log;
  EXPECT_NE(std::string::npos, readHostFile(installedLog).find(written));
  EXPECT_TRUE(passesXmllint(installedLog));

  // Removing another feature reads the installed log and writes it again.
  run = runSetup(device, kInstaller, {"uninstall_feature", "Jobs"});
  ASSERT_EQ(0, run.status) << run.output << run.log;
  const std::string after = readHostFile(installedLog);
  EXPECT_EQ(std::string::npos, after.find("Name=\"Jobs\""));
  EXPECT_NE(std::string::npos, after.find(written));
}

// A surrogate without its partner in a definition's texts (a prompt, a
// description) reaches the installed log and the kept definition as U+FFFD,
// and the character after it stays.
TEST(SilentInstallProcess, ALoneSurrogateInADefinitionTextKeepsTheNextCharacter) {
  TempDevice device;
  makeStandardFolders(device);
  ASSERT_TRUE(makeEditedSample(device.host(kInstaller), {{"Prompt=\"Help pages\"", "Prompt=\"Help\xED\xA0\x80pages\""},
                                                         {"Desc=\"The user guide\"", "Desc=\"user\xED\xB0\x80guide\""}}));
  const SetupRun run = runSetup(device, kInstaller, {"silent_mode"});
  ASSERT_EQ(0, run.status) << run.output << run.log;
  for (const char* name : {"InstalledLog.xml", "data.xml"}) {
    SCOPED_TRACE(name);
    const std::string path = device.host(std::string(kProgramData) + name);
    const std::string written = readHostFile(path);
    EXPECT_NE(std::string::npos, written.find("Prompt=\"Help\xEF\xBF\xBDpages\""));
    EXPECT_NE(std::string::npos, written.find("Desc=\"user\xEF\xBF\xBDguide\""));
    EXPECT_TRUE(passesXmllint(path));
  }
}

// The installer a user ships fits a device: it is the program without its
// debug information, which stays beside the built program, where an
// address from a crash report still finds its source line.
TEST(SilentInstallProcess, TheSampleInstallerIsSmallAndItsAddressesStillResolve) {
  TempDevice device;
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller)));
  EXPECT_LT(fs::file_size(device.host(kInstaller)), 6u * 1024 * 1024);

  const std::string program = toolPath("setup");
  int status = -1;
  const std::string address =
      runCommand("nm " + shellQuote(program + ".debug") + " | awk '$3 == \"main\" { print $1 }'", &status);
  ASSERT_EQ(0, status);
  ASSERT_FALSE(address.empty());
  const std::string line = runCommand("addr2line -e " + shellQuote(program) + " 0x" + address, &status);
  EXPECT_NE(std::string::npos, line.find("wizard/main.cpp")) << line;
}

TEST(SilentInstallProcess, AFeatureNamedForRemovalGoesAlone) {
  TempDevice device;
  makeStandardFolders(device);
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller)));
  ASSERT_EQ(0, runSetup(device, kInstaller, {"silent_mode"}).status);
  SetupRun run = runSetup(device, kInstaller, {"uninstall_feature", "Jobs"});
  EXPECT_EQ(0, run.status) << run.output << run.log;
  // It says it removes, and that the removal is done.
  EXPECT_EQ(std::string::npos, run.output.find("Installing...")) << run.output;
  EXPECT_TRUE(std::regex_search(run.output, std::regex("(^|\n)Uninstallation completed\n"
                                                       "\\[\\d\\d:\\d\\d:\\d\\d [AP]M\\] Installation done "
                                                       "correctly\\.\n$")))
      << run.output;
  EXPECT_FALSE(fs::exists(device.host(std::string(kSampleFolder) + "/jobs/road.csv")));
  EXPECT_TRUE(fs::exists(device.host(std::string(kSampleFolder) + "/help/fieldnotes.htm")));
}

// Refused runs end with 1, say why on a line before the fixed one, and
// change nothing on the device: not even an empty folder of the program's
// data stays.
TEST(SilentInstallProcess, RefusedRunsLeaveTheDeviceAsItWas) {
  struct Case {
    const char* what;
    std::string leaveOut;
    bool corrupt;
    std::string profile;
    std::string checkScript;
    std::string logLine;
    std::string reason;
  };
  const Case cases[] = {
      {"a feature's entry missing", "Jobs", false, "", "", "********** Not all packages are available **********",
       "Feature Jobs is not available"},
      {"a damaged feature entry", "", true, "", "", "********** Bad crc **********",
       "The installer package is damaged: its entry Feature/Help does not match its checksum"},
      // A BQ70 device: the sample is for Windows Mobile 6 devices only.
      {"a device outside the platforms", "", false, "[System]\nVersion=5.0\nPlatformType=CEDevice\nOemInfo=KESTRA BQ70\n",
       "", "********** Bad device id. No valid device found **********", "No valid device found"},
      {"a requirement the device fails", "", false, "",
       "function check(feature) return '0', 'The device needs a storage card' end", "Entering into End install page",
       "The device needs a storage card"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDevice device;
    if (!c.profile.empty()) device.writeProfile(c.profile);
    ASSERT_TRUE(c.checkScript.empty() ? makeSampleInstaller(device.host(kInstaller), c.leaveOut)
                                      : makeEditedSample(device.host(kInstaller), {}, c.checkScript));
    if (c.corrupt) {
      // A byte inside the first feature's data, which follows the stored
      // installer configuration.
      std::string bytes = readHostFile(device.host(kInstaller));
      const std::string anchor = "TargetPlatMask=\"Wm6\"/>";
      const std::size_t at = bytes.rfind(anchor);
      ASSERT_NE(std::string::npos, at);
      bytes[at + anchor.size() + 60] ^= 0x5A;
      writeHostFile(device.host(kInstaller), bytes);
    }
    SetupRun run = runSetup(device, kInstaller, {"silent_mode"});
    EXPECT_EQ(1, run.status);
    // Status lines may come first.
    const std::string end = "Error - " + c.reason + "\n" + kErrorLine;
    EXPECT_TRUE(run.output.size() >= end.size() &&
                run.output.compare(run.output.size() - end.size(), std::string::npos, end) == 0)
        << run.output;
    EXPECT_TRUE(logHas(run, c.logLine)) << run.log;
    EXPECT_EQ(std::set<std::string>{kInstaller}, deviceFiles(device));
    EXPECT_FALSE(fs::exists(device.host("Windows/_KestraSuperInstaller")));
    EXPECT_EQ("(none)", machineValue(kSampleKey, u"Version"));
  }
}

// Definitions that never show the feature selection page (no top-level
// feature the user could choose): the required features are installed all
// the same, and a definition that leaves nothing to install fails.
TEST(SilentInstallProcess, WithoutTheFeaturePageTheRequiredFeaturesAreInstalled) {
  struct Case {
    const char* what;
    const char* optionalFeatures;
    // The sample's files that the run does not install.
    std::set<std::string> notInstalled;
  };
  const Case cases[] = {
      {"every feature required", "Presel=\"Required\" Mode=\"Expanded\"", {}},
      // Hidden features are installed only when required.
      {"the optional features hidden",
       "Presel=\"Default\" Mode=\"Not visible\"",
       {"help/fieldnotes.htm", "jobs/bridge.csv", "jobs/road.csv"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDevice device;
    TempDir work;
    makeStandardFolders(device);
    std::string definition = readHostFile(testDataPath("../../samples/fieldapp/data.xml"));
    definition = std::regex_replace(definition, std::regex("Presel=\"Default\" Mode=\"Expanded\""),
                                    c.optionalFeatures);
    writeHostFile(work.file("data.xml"), definition);
    ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller), "", {"--data", work.file("data.xml")}));
    SetupRun run = runSetup(device, kInstaller, {"silent_mode"});
    EXPECT_EQ(0, run.status) << run.output << run.log;
    std::set<std::string> expected = installedDevice();
    for (const std::string& file : c.notInstalled) expected.erase(std::string(kSampleFolder) + "/" + file);
    EXPECT_EQ(expected, filesOutsideTheDataFolder(device));
  }
}

TEST(SilentInstallProcess, ANewInstallationThatInstallsNothingFails) {
  TempDevice device;
  TempDir work;
  makeStandardFolders(device);
  std::string definition = readHostFile(testDataPath("../../samples/fieldapp/data.xml"));
  definition = std::regex_replace(definition, std::regex("Presel=\"[A-Za-z ]+\" Mode=\"Expanded\""),
                                  "Presel=\"Not preselected\" Mode=\"Not visible\"");
  writeHostFile(work.file("data.xml"), definition);
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller), "", {"--data", work.file("data.xml")}));
  SetupRun run = runSetup(device, kInstaller, {"silent_mode"});
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_NE(std::string::npos, run.output.find(kErrorLine)) << run.output;
  EXPECT_TRUE(logHas(run, "********** Installation failed. No feature is selected to install **********")) << run.log;
  EXPECT_EQ(std::set<std::string>{kInstaller}, filesOutsideTheDataFolder(device));
}

// What a fresh device holds beside the program.
const char* const kUsersFiles[] = {"Program Files/Other App/other.exe", "Windows/Fonts/tahoma.ttf",
                                   "My Documents/thesis.txt", "Storage Card/Maps/a.map"};

void placeUsersFiles(const TempDevice& device) {
  for (const char* file : kUsersFiles) {
    fs::create_directories(fs::path(device.host(file)).parent_path());
    writeHostFile(device.host(file), "the user's");
  }
}

// The sample installer on a device with the user's files; the configuration
// it makes for itself (its file removed again).
std::string sampleWithConfig(const TempDevice& device) {
  makeStandardFolders(device);
  EXPECT_TRUE(makeSampleInstaller(device.host(kInstaller)));
  EXPECT_EQ(0, runSetup(device, kInstaller, {"make_config", "\\made.xml", "silent_mode"}).status);
  const std::string made = readHostFile(device.host("made.xml"));
  fs::remove(device.host("made.xml"));
  placeUsersFiles(device);
  return made;
}

// The configuration the installer makes, with the destination and the wipe
// given.
void writeConfig(const TempDevice& device, const std::string& made, const std::string& folder, bool wipe) {
  std::string config =
      std::regex_replace(made, std::regex("WipeOldInst=\"No\""), wipe ? "WipeOldInst=\"Yes\"" : "WipeOldInst=\"No\"");
  config = std::regex_replace(config, std::regex("TargetDir=\"[^\"]*\""), "TargetDir=\"" + folder + "\"");
  writeHostFile(device.host("cfg.xml"), config);
}

// A configuration file that asks to delete the existing user settings
// ("WipeOldInst") empties only what an earlier installation of the program
// left. One that names a folder of the device, or a folder the program
// never had, is refused with the reason before anything changes. The
// device resolves ".", ".." and doubled separators: a folder is refused
// exactly when the folder it resolves to is, and the reason names that one.
TEST(SilentInstallProcess, AWipeEmptiesOnlyWhatTheProgramLeft) {
  TempDevice device;
  const std::string made = sampleWithConfig(device);
  ASSERT_FALSE(HasFailure());
  const auto wipeOf = [&](const std::string& folder) {
    writeConfig(device, made, folder, true);
    return runSetup(device, kInstaller, {"use_config", "\\cfg.xml", "silent_mode"});
  };

  const std::string ofTheDevice = "it is a folder of the device, not of Field Notes";
  const std::string notLeft = "no earlier installation of Field Notes left it";
  struct Case {
    const char* folder;
    const char* named;
    const std::string& why;
  };
  const Case refused[] = {
      {"\\Windows", "\\Windows", ofTheDevice},
      {"\\Windows\\.", "\\Windows", ofTheDevice},
      {"\\My Documents\\..\\Windows", "\\Windows", ofTheDevice},
      {"/Windows/Fonts/./", "\\Windows\\Fonts", ofTheDevice},
      {"\\My Documents", "\\My Documents", ofTheDevice},
      {"\\My Documents\\.", "\\My Documents", ofTheDevice},
      {"/My Documents//", "\\My Documents", ofTheDevice},
      {"\\Program Files\\.", "\\Program Files", ofTheDevice},
      {"\\Program Files\\Field Notes\\..", "\\Program Files", ofTheDevice},
      {"\\", "\\", ofTheDevice},
      {"\\Program Files\\Field Notes\\..\\..", "\\", ofTheDevice},
      {"\\..", "\\..", ofTheDevice},
      {"\\Storage Card\\..\\Storage Card", "\\Storage Card", ofTheDevice},
      {"\\Program Files\\Other App", "\\Program Files\\Other App", notLeft},
      {"\\Program Files\\Field Notes\\..\\Other App\\.", "\\Program Files\\Other App", notLeft},
  };
  writeHostFile(device.host("cfg.xml"), made);
  const std::set<std::string> before = deviceFiles(device);
  for (const Case& c : refused) {
    SCOPED_TRACE(c.folder);
    const SetupRun run = wipeOf(c.folder);
    EXPECT_EQ(1, run.status) << run.output;
    const std::string reason = std::string("Refusing to wipe the folder ") + c.named + ": " + c.why;
    EXPECT_NE(std::string::npos, run.output.find("Error - " + reason + "\n" + kErrorLine)) << run.output;
    EXPECT_TRUE(logHas(run, "********** Installation failed. " + reason)) << run.log;
    EXPECT_EQ(before, deviceFiles(device));
  }

  // An installation whose record was lost left its folder and its
  // "_install.xml": that folder, however spelt, is the program's, and is
  // emptied.
  for (const char* folder : {"\\Program Files\\Field Notes", "\\Program Files\\Field Notes\\.",
                             "/Program Files//Field Notes/", "\\Program Files\\Other App\\..\\Field Notes"}) {
    SCOPED_TRACE(folder);
    ASSERT_EQ(0, runSetup(device, kInstaller, {"silent_mode"}).status);
    fs::remove_all(device.host(kProgramData));
    writeHostFile(device.host(std::string(kSampleFolder) + "/settings.dat"), "the old settings");
    const SetupRun run = wipeOf(folder);
    EXPECT_EQ(0, run.status) << run.output << run.log;
    EXPECT_FALSE(fs::exists(device.host(std::string(kSampleFolder) + "/settings.dat")));
    EXPECT_TRUE(fs::exists(device.host(std::string(kSampleFolder) + "/fieldnotes.exe")));
    for (const char* file : kUsersFiles) EXPECT_EQ("the user's", readHostFile(device.host(file))) << file;
    ASSERT_EQ(0, runSetup(device, kInstaller, {"silent_mode", "uninstall_mode"}).status);
  }
}

// The project's extra folders to wipe are refused as the installation
// folder is, each with its line in the log, and the run goes on; a folder
// beside the installation folder ("<TARGETDIR>\..\Data") is the project's.
TEST(SilentInstallProcess, AWipesExtraFoldersStayOutOfTheDevicesFolders) {
  TempDevice device;
  makeStandardFolders(device);
  const std::string extra =
      "&lt;TARGETDIR&gt;\\..;&lt;TARGETDIR&gt;\\..\\..;\\Windows\\.;/My Documents/;\\My Documents\\..\\Windows;"
      "\\Storage Card\\..\\Storage Card;\\Temp\\.;&lt;TARGETDIR&gt;\\..\\Field Notes Data";
  ASSERT_TRUE(makeEditedSample(device.host(kInstaller),
                               {{"<Variable Type=\"BkGndTheme\"",
                                 "<Variable Type=\"WipeExtraFolders\" Value=\"" + extra +
                                     "\"/>\n  <Variable Type=\"BkGndTheme\""}}));
  ASSERT_EQ(0, runSetup(device, kInstaller, {"make_config", "\\made.xml", "silent_mode"}).status);
  placeUsersFiles(device);
  fs::create_directories(device.host("Program Files/Field Notes Data"));
  writeHostFile(device.host("Program Files/Field Notes Data/old.dat"), "the program's old data");
  writeHostFile(device.host("Temp/other-run.tmp"), "another run's");
  writeConfig(device, readHostFile(device.host("made.xml")), "\\Program Files\\Field Notes", true);

  const SetupRun run = runSetup(device, kInstaller, {"use_config", "\\cfg.xml", "silent_mode"});
  EXPECT_EQ(0, run.status) << run.output << run.log;
  for (const char* folder : {"\\Program Files", "\\", "\\Windows", "\\My Documents", "\\Storage Card", "\\Temp"}) {
    EXPECT_TRUE(logHas(run, std::string("********** Refusing to wipe the folder ") + folder +
                                ": it is a folder of the device, not of Field Notes **********"))
        << folder << "\n" << run.log;
  }
  for (const char* file : kUsersFiles) EXPECT_EQ("the user's", readHostFile(device.host(file))) << file;
  EXPECT_EQ("another run's", readHostFile(device.host("Temp/other-run.tmp")));
  EXPECT_FALSE(fs::exists(device.host("Program Files/Field Notes Data/old.dat")));
  EXPECT_TRUE(fs::exists(device.host(std::string(kSampleFolder) + "/fieldnotes.exe")));
}

// Installing into one of the device's folders is what the user asked; the
// removal then takes only the files the record lists and leaves the folder,
// even empty, with everything else in it.
TEST(SilentInstallProcess, AProgramInstalledIntoAFolderOfTheDeviceTakesOnlyItsOwnFilesAway) {
  TempDevice device;
  const std::string made = sampleWithConfig(device);
  ASSERT_FALSE(HasFailure());
  fs::create_directories(device.host("Application Data"));
  const std::set<std::string> before = deviceFiles(device);

  struct Case {
    const char* folder;
    const char* installed;
  };
  const Case cases[] = {{"\\My Documents\\.", "My Documents"},
                        {"\\Program Files\\Other App\\..", "Program Files"},
                        {"/Application Data//", "Application Data"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    writeConfig(device, made, c.folder, false);
    SetupRun run = runSetup(device, kInstaller, {"use_config", "\\cfg.xml", "silent_mode"});
    fs::remove(device.host("cfg.xml"));
    ASSERT_EQ(0, run.status) << run.output << run.log;
    ASSERT_TRUE(fs::exists(device.host(std::string(c.installed) + "/fieldnotes.exe")));

    run = runSetup(device, kInstaller, {"silent_mode", "uninstall_mode"});
    EXPECT_EQ(0, run.status) << run.output << run.log;
    EXPECT_EQ(before, deviceFiles(device));
    EXPECT_TRUE(fs::is_directory(device.host(c.installed)));
  }
}

// A definition whose product folder is "." installs into the program
// folder itself: a wipe of it (from the configuration the installer made)
// is refused, and the removal leaves the other programs there.
TEST(SilentInstallProcess, AProductFolderNamedDotIsTheProgramFolderItself) {
  TempDevice device;
  makeStandardFolders(device);
  ASSERT_TRUE(makeEditedSample(device.host(kInstaller), {{"Value=\"Field Notes\"/>\n  <Variable Type=\"BkGndTheme\"",
                                                          "Value=\".\"/>\n  <Variable Type=\"BkGndTheme\""}}));
  ASSERT_EQ(0, runSetup(device, kInstaller, {"make_config", "\\made.xml", "silent_mode"}).status);
  const std::string made = readHostFile(device.host("made.xml"));
  ASSERT_NE(std::string::npos, made.find("TargetDir=\"\\Program Files\\.\"")) << made;
  fs::remove(device.host("made.xml"));
  placeUsersFiles(device);
  const std::set<std::string> before = deviceFiles(device);

  writeHostFile(device.host("cfg.xml"), std::regex_replace(made, std::regex("WipeOldInst=\"No\""), "WipeOldInst=\"Yes\""));
  SetupRun run = runSetup(device, kInstaller, {"use_config", "\\cfg.xml", "silent_mode"});
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("Error - Refusing to wipe the folder \\Program Files: it is a folder of "
                                               "the device, not of Field Notes\n"))
      << run.output;
  fs::remove(device.host("cfg.xml"));
  EXPECT_EQ(before, deviceFiles(device));

  run = runSetup(device, kInstaller, {"silent_mode"});
  ASSERT_EQ(0, run.status) << run.output << run.log;
  EXPECT_TRUE(fs::exists(device.host("Program Files/fieldnotes.exe")));
  run = runSetup(device, kInstaller, {"silent_mode", "uninstall_mode"});
  EXPECT_EQ(0, run.status) << run.output << run.log;
  EXPECT_EQ(before, deviceFiles(device));
}

// A configuration file that names no destination (one made to restore a
// backup, say) installs where a run without one does.
TEST(SilentInstallProcess, AConfigurationWithoutADestinationInstallsToTheUsualFolder) {
  TempDevice device;
  makeStandardFolders(device);
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller)));
  ASSERT_EQ(0, runSetup(device, kInstaller, {"make_config", "\\made.xml", "silent_mode"}).status);
  writeHostFile(device.host("cfg.xml"),
                std::regex_replace(readHostFile(device.host("made.xml")), std::regex(" <Destination [^>]*/>\n"), ""));
  ASSERT_EQ(std::string::npos, readHostFile(device.host("cfg.xml")).find("Destination"));
  const SetupRun run = runSetup(device, kInstaller, {"use_config", "\\cfg.xml", "silent_mode"});
  EXPECT_EQ(0, run.status) << run.output << run.log;
  EXPECT_TRUE(fs::exists(device.host(std::string(kSampleFolder) + "/fieldnotes.exe")));
}

}  // namespace
}  // namespace zet::test
