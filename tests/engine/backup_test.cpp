// The full backup: its definition and filters, the archive it writes
// checked with the 7z tool, the checks of a backup before a restore, the
// restore's decisions over files already on the device, and an update run
// that backs up, installs and restores.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <map>
#include <sstream>

#include "core/text_traits.h"
#include "engine/backup.h"
#include "os/device/clock.h"
#include "os/device/faults.h"
#include "tests/engine/engine_harness.h"
#include "tests/support/test_support.h"

namespace zet::engine {
namespace {

// Drives the backup and restore engine against a device whose files live in host folders, so a
// test can write, read and compare them directly. The parser and filter tests are plain calls. The
// others go through BackupTest, where build() puts a definition and a package in place and must
// come before any backup or restore, and RestoreTest, which adds archives made by the external
// tool. The device clock and the injected write faults are shared by the whole process, so a test
// that sets one puts it back before its next assertion.
std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// --- the definition and the filters ----------------------------------------

TEST(BackupDefinitionTest, ReadsOptionsAndRulesAsAPersonWritesThem) {
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<!-- what the crew keeps -->\n"
      "<Backup>\n"
      "  <Option name=\"Jobs\">\n"
      "    <ItemDesc folder-mobile=\"\\My Documents\\Jobs\" include-filter=\"*.job; *.dat\" "
      "exclude-filter=\"tmp*\" include-subfolders=\"No\" include-folder-same-name=\"Yes\" "
      "action-if-present=\"Overwrite\"/>\n"
      "    <ItemDesc origin=\"[TARGETDIR]\\Settings\" folder-windows=\"C:\\Jobs\"></ItemDesc>\n"
      "  </Option>\n"
      "  <Other/>\n"
      "  <Option name=\"Codes\"><ItemDesc folder-mobile=\"\\Codes\"/></Option>\n"
      "</Backup>\n";
  // The rules stay grouped under their option and in document order, and the unknown Other element
  // between the options is passed over without failing the parse.
  BackupDefinition definition;
  ASSERT_TRUE(parseBackupDefinition(bytesOf(text), definition));
  ASSERT_EQ(2u, definition.size());
  ASSERT_EQ(2u, definition[0].rules.size());
  const BackupRule& jobs = definition[0].rules[0];
  EXPECT_EQ(CString(u"\\My Documents\\Jobs"), jobs.mobileFolder);
  EXPECT_EQ(CString(u"*.job; *.dat"), jobs.includeFilter);
  EXPECT_EQ(CString(u"tmp*"), jobs.excludeFilter);
  EXPECT_FALSE(jobs.includeSubfolders);
  EXPECT_TRUE(jobs.includeFolderOfSameName);
  EXPECT_EQ(CString(u"Overwrite"), jobs.actionIfPresent);
  // This rule leaves out the two yes/no attributes, so it shows their defaults: subfolders are
  // included, a folder of the same name is not.
  const BackupRule& settings = definition[0].rules[1];
  EXPECT_EQ(CString(u"[TARGETDIR]\\Settings"), settings.origin);
  EXPECT_TRUE(settings.includeSubfolders);
  EXPECT_FALSE(settings.includeFolderOfSameName);
  // The first rule of an option gets the bare option name as its archive folder, and later ones
  // get their zero-based index appended, so rule 1 of Jobs becomes Jobs-1 and their files cannot
  // mix.
  EXPECT_EQ(CString(u"Jobs"), archiveFolderName(definition[0], 0));
  EXPECT_EQ(CString(u"Jobs-1"), archiveFolderName(definition[0], 1));
  EXPECT_EQ(CString(u"Codes"), archiveFolderName(definition[1], 0));
}

TEST(BackupDefinitionTest, RefusesWhatNamesNoOption) {
  // The first text does contain a valid option, but a rule stands before it and has nothing to
  // belong to, which refuses the whole definition. An empty name and an absent one are refused
  // alike.
  for (const char* text : {"<B><ItemDesc folder-mobile=\"\\x\"/><Option name=\"a\"/></B>",
                           "<B><Option name=\"\"><ItemDesc folder-mobile=\"\\x\"/></Option></B>",
                           "<B><Option><ItemDesc folder-mobile=\"\\x\"/></Option></B>", "not xml at all", ""}) {
    SCOPED_TRACE(text);
    BackupDefinition definition;
    EXPECT_FALSE(parseBackupDefinition(bytesOf(text), definition));
  }
}

TEST(BackupFilterTest, SplitsAndTrims) {
  // Both ';' and ',' separate, blanks around a pattern go, and empty pieces are dropped. "*.*" is
  // reduced to "*", so it also matches names without a dot.
  EXPECT_EQ((std::vector<CString>{u"*", u"a*.dat", u"b"}), splitFilter(u" *.* ;a*.dat,, ; b "));
  EXPECT_TRUE(splitFilter(u" ; , ").empty());
}

// Text after the first '*' is compared without regard to case and the last piece must end the
// name: "a*b*c" takes aXbYc but not aXcYb. A '*' may stand for nothing, as in data.dat against
// "data*.dat".
TEST(BackupFilterTest, MatchesPatterns) {
  struct Case {
    const char16_t* pattern;
    const char16_t* name;
    bool matches;
  } cases[] = {
      {u"*", u"anything.at.all", true},
      {u"*.dat", u"x.dat", true},
      {u"*.dat", u"X.DAT", true},
      {u"*.dat", u"x.dat.bak", false},
      {u"*.dat", u"dat", false},
      {u"data*.dat", u"data1.dat", true},
      {u"data*.dat", u"Data1.dat", false},  // the text before the first '*' is exact
      {u"data*.dat", u"data.dat", true},
      {u"*job*", u"my_JOB_1", true},
      {u"a*b*c", u"aXbYc", true},
      {u"a*b*c", u"aXcYb", false},
      {u"job.dat", u"job.dat", true},
      {u"job.dat", u"job.da", false},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(test.matches, matchesPattern(test.pattern, test.name))
        << core::toUtf8(test.pattern) << " " << core::toUtf8(test.name);
  }
}

// A pattern's weight is its number of characters other than '*'. For data1.dat the pattern
// "data*.dat" weighs 8 and "*.dat" weighs 4, so whichever list holds the longer one decides.
TEST(BackupFilterTest, TheMoreSpecificPatternWinsAndATieKeeps) {
  const auto includes = splitFilter(u"*.dat");
  const auto excludes = splitFilter(u"data*.dat");
  EXPECT_FALSE(passesFilters(includes, excludes, u"data1.dat"));
  // The exclude pattern does not match x.dat at all, so there is nothing to weigh and the include
  // stands.
  EXPECT_TRUE(passesFilters(includes, excludes, u"x.dat"));
  EXPECT_TRUE(passesFilters(excludes, includes, u"data1.dat"));
  EXPECT_FALSE(passesFilters(excludes, includes, u"x.dat"));
  EXPECT_TRUE(passesFilters(splitFilter(u"*.dat"), splitFilter(u"x.*"), u"x.dat"));  // 4 against 2
  EXPECT_TRUE(passesFilters(splitFilter(u"a.*"), splitFilter(u"*.b"), u"a.b"));      // a tie
  // Without an include pattern nothing is selected, even when nothing is excluded.
  EXPECT_FALSE(passesFilters({}, {}, u"a.b"));
}

// --- the device, the 7z tool -------------------------------------------------

const std::string& sevenZip() {
  static const std::string tool = test::runCommand("command -v 7z").empty() ? "7zz" : "7z";
  return tool;
}

// The modification time of a host file, in seconds.
int64_t mtimeOf(const std::string& path) {
  // A file that cannot be examined gives -1, which differs from the times the tests set, so a
  // missing file fails the comparison instead of passing by chance.
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? static_cast<int64_t>(status.st_mtime) : -1;
}

void setMtime(const std::string& path, int64_t seconds) {
  // touch reads "@" followed by a number as seconds since the epoch, which keeps the stamp
  // independent of the host's time zone.
  const std::string stamp = "@" + std::to_string(seconds);
  ASSERT_EQ("", test::runCommand("touch -d " + stamp + " " + test::shellQuote(path)));
}

// The archive's entries as "7z l -slt" lists them: path -> "folder" or the size.
std::map<std::string, std::string> toolListing(const std::string& archive) {
  const std::string listing = test::runCommand(sevenZip() + " l -slt " + test::shellQuote(archive));
  std::map<std::string, std::string> entries;
  // The tool first describes the archive itself, with a Path line of its own. Entries begin after
  // the dashes, and starting earlier would list the archive as a member. Without the dashes the
  // result is an empty map.
  const std::size_t start = listing.find("----------");
  std::istringstream lines(start == std::string::npos ? std::string() : listing.substr(start));
  std::string line, path, size, attributes;
  // Stores the entry gathered so far and clears the fields, so a value missing from the next entry
  // is not inherited. With no path yet, as at a leading blank line, it stores nothing.
  auto flush = [&] {
    if (!path.empty()) entries[path] = attributes.find('D') == 0 ? "folder" : size;
    path.clear();
    size.clear();
    attributes.clear();
  };
  while (std::getline(lines, line)) {
    if (line.empty()) flush();
    // rfind with position 0 tests for a prefix. That matters for the size, because a "Packed Size
    // = " line contains "Size = " but does not start with it.
    if (line.rfind("Path = ", 0) == 0) path = line.substr(7);
    if (line.rfind("Size = ", 0) == 0) size = line.substr(7);
    if (line.rfind("Attributes = ", 0) == 0) attributes = line.substr(13);
  }
  // The last entry need not be followed by a blank line, so it is stored here. If it was, the path
  // is already empty and this does nothing.
  flush();
  return entries;
}

// Fixture for runs that write an archive. The constants name the definition and the archive as the
// device sees them, while archiveHost() and device_.host() give the same places as host paths.
class BackupTest : public EngineHarness {
 protected:
  static constexpr char kDefinitionPath[] = "\\settings.xml";
  static constexpr char kArchivePath[] = "\\Backups\\crew.7z";
  static constexpr char kJobsHost[] = "My Documents/Jobs";

  // A package with the program feature, the backup asked for by the options.
  void build(const std::string& definition) {
    test::writeHostFile(device_.host("settings.xml"), definition);
    program_ = fixtures_.file("program");
    writeTree(program_, {{"app.exe", "MZ program"}, {"app.ini", "installed settings"}});
    InstallerOptions options;
    options.createBackup = true;
    options.backupArgument1 = core::fromUtf8(kDefinitionPath);
    options.backupArgument2 = core::fromUtf8(kArchivePath);
    ASSERT_NO_FATAL_FAILURE(buildPackage({{"Program", program_}}, options));
    // Leaves the installer ready for a run with the Program feature selected. A test that needs
    // another mode calls prepareRun again.
    prepareRun({"Program"});
  }
  // The program installed, with what the user made in its folder.
  void installProgram() {
    RecordingListener listener;
    ASSERT_EQ(kResultSuccess, runEngine(listener));
    writeTree(device_.host(kInstallHostFolder), {{"user.cfg", "user's config"}});
  }
  // Uses a new creator for each backup, so nothing such as a cancel carries over from one to the
  // next. The listener may be null.
  int32_t backUp(InstallListener* listener = nullptr) {
    BackupCreator creator(*installer_);
    return creator.run(listener);
  }
  std::string archiveHost() const { return device_.host("Backups/crew.7z"); }

  test::TempDir fixtures_;
  std::string program_;
};

// Covers the kinds of rule in one definition: a folder with an exclusion, the program's folder
// without subfolders, a folder named for Windows alone, and a second option with a narrow filter.
// Three rules under Jobs make the archive names Jobs, Jobs-1 and Jobs-2.
const char kCrewDefinition[] =
    "<Backup>\n"
    " <Option name=\"Jobs\">\n"
    "  <ItemDesc folder-mobile=\"\\My Documents\\Jobs\" include-filter=\"*.*\" exclude-filter=\"*.tmp\" "
    "include-folder-same-name=\"Yes\" include-subfolders=\"Yes\"/>\n"
    "  <ItemDesc folder-mobile=\"[TARGETDIR]\" include-filter=\"*.*\" include-subfolders=\"No\"/>\n"
    "  <ItemDesc folder-windows=\"\\Desktop\\Jobs\" include-filter=\"*.*\"/>\n"
    " </Option>\n"
    " <Option name=\"Codes\">\n"
    "  <ItemDesc folder-mobile=\"\\Codes\" include-filter=\"codes*.xml\" include-subfolders=\"No\"/>\n"
    " </Option>\n"
    "</Backup>\n";

const FileTree kJobs = {{"road.job", "road job"},
                        {"road/points.csv", "1;2;3\n"},
                        {"road/photos/p1.jpg", std::string(70000, 'j')},
                        {"bridge.job", "bridge job"},
                        {"scratch.tmp", "temporary"},
                        {"archive/old.job", "old job"},
                        {"archive/empty/", ""},
                        {"zero.job", ""}};

TEST_F(BackupTest, WritesWhatTheDefinitionSelectsAsThe7zToolReadsIt) {
  ASSERT_NO_FATAL_FAILURE(build(kCrewDefinition));
  ASSERT_NO_FATAL_FAILURE(installProgram());
  writeTree(device_.host(kJobsHost), kJobs);
  writeTree(device_.host("Codes"), {{"codes1.xml", "<codes/>"}, {"other.xml", "<no/>"}, {"sub/codes2.xml", "<c/>"}});
  // The rule for this folder gives folder-windows and no folder-mobile, so desk.job must not reach
  // the archive although the folder exists.
  writeTree(device_.host("Desktop/Jobs"), {{"desk.job", "not on this device"}});
  setMtime(device_.host("My Documents/Jobs/road.job"), 1300000000);
  setMtime(device_.host("My Documents/Jobs/road/photos/p1.jpg"), 1400000000);
  // Waiting for the empty file moves this clock instead of sleeping, and the elapsed ticks can be
  // checked exactly afterwards.
  os::ManualClock clock;
  os::setDeviceClock(&clock);
  RecordingListener listener;
  const int32_t result = backUp(&listener);
  // Taken back before the assertion: a failing ASSERT leaves the test at once, and the device
  // would keep a pointer to a clock that no longer exists.
  os::setDeviceClock(nullptr);
  ASSERT_EQ(kBackupOk, result);

  int status = -1;
  // The "t" command unpacks every member and compares checksums, so exit status 0 comes from a
  // reader other than the engine's own.
  test::runCommand(sevenZip() + " t " + test::shellQuote(archiveHost()), &status);
  EXPECT_EQ(0, status);
  // Sizes are the lengths of the contents, such as 8 for "road job", and the definition loses one
  // for its terminating zero. The size of info.xml is copied from the listing, so only its
  // presence is checked here; at() throws if it is absent.
  const std::map<std::string, std::string> expected = {
      {"settings.xml", std::to_string(sizeof kCrewDefinition - 1)},
      {"info.xml", toolListing(archiveHost()).at("info.xml")},
      {"Jobs", "folder"},
      {"Jobs/bridge.job", "10"},
      {"Jobs/road.job", "8"},
      {"Jobs/road", "folder"},
      {"Jobs/road/points.csv", "6"},
      {"Jobs/road/photos", "folder"},
      {"Jobs/road/photos/p1.jpg", "70000"},
      {"Jobs/archive", "folder"},
      {"Jobs/archive/old.job", "7"},
      {"Jobs/archive/empty", "folder"},
      {"Jobs/zero.job", "0"},
      // The program's own files stay out, what the user put beside them goes in.
      {"Jobs-1", "folder"},
      {"Jobs-1/user.cfg", "13"},
      {"Codes", "folder"},
      {"Codes/codes1.xml", "8"},
  };
  // Comparing whole maps also proves what is left out: scratch.tmp, app.exe, app.ini, desk.job,
  // other.xml and sub/codes2.xml would each show up as an extra entry.
  EXPECT_EQ(expected, toolListing(archiveHost()));

  test::TempDir out;
  test::runCommand("cd " + test::shellQuote(out.path()) + " && " + sevenZip() + " x -y " +
                       test::shellQuote(archiveHost()) + " > /dev/null",
                   &status);
  ASSERT_EQ(0, status);
  for (const auto& [path, content] : kJobs) {
    // The empty folder has no content to read and scratch.tmp was excluded by the filter. Both are
    // settled by the listing above.
    if (path.back() == '/' || path == "scratch.tmp") continue;
    EXPECT_EQ(content, test::readHostFile(out.file("Jobs/" + path))) << path;
  }
  // One stamp is at the top of the folder and one two levels down, so times must be kept for files
  // reached through subfolders too.
  EXPECT_EQ(1300000000, mtimeOf(out.file("Jobs/road.job")));
  EXPECT_EQ(1400000000, mtimeOf(out.file("Jobs/road/photos/p1.jpg")));
  const std::string info = test::readHostFile(out.file("info.xml"));
  EXPECT_NE(std::string::npos, info.find("<BackupVersion>1</BackupVersion>")) << info;
  EXPECT_NE(std::string::npos, info.find("<ProgramVersion>2.1.0</ProgramVersion>")) << info;
  EXPECT_NE(std::string::npos, info.find("<Feature>Program</Feature>")) << info;
  EXPECT_TRUE(listener.saw("onBackupProgress(1)"));

  // The empty job was waited for, twenty times at most in the run.
  EXPECT_TRUE(logged("Waited unsuccessfully for zero.job"));
  // Twenty waits of 500 ticks make 10000 in all. The equality also shows that no other file made
  // the backup wait.
  EXPECT_EQ(20u * 500, clock.tickCount());
  // Jobs-2 is logged although it yields no folder in the archive: a rule that selects nothing is
  // still gone through.
  for (const char* line : {"doCreateBackup", "Jobs", "Jobs-1", "Jobs-2", "Codes", "pre-finalize", "post-finalize"}) {
    EXPECT_TRUE(logged(line)) << line;
  }
}

// road.job matches and pulls in road/ whole, including points.csv, which the filter would refuse,
// and deep/, although subfolders are off. lone/ has no lone.job beside it, so it stays out, as
// does notes.txt.
TEST_F(BackupTest, AFileOfTheSameNameBringsItsFolder) {
  ASSERT_NO_FATAL_FAILURE(
      build("<B><Option name=\"J\"><ItemDesc folder-mobile=\"\\My Documents\\Jobs\" include-filter=\"*.job\" "
            "include-subfolders=\"No\" include-folder-same-name=\"Yes\"/></Option></B>"));
  writeTree(device_.host(kJobsHost), {{"road.job", "r"}, {"road/points.csv", "p"}, {"road/deep/x.bin", "x"},
                                      {"lone/y.job", "y"}, {"notes.txt", "n"}});
  ASSERT_EQ(kBackupOk, backUp());
  const std::map<std::string, std::string> expected = {
      {"settings.xml", toolListing(archiveHost()).at("settings.xml")},
      {"info.xml", toolListing(archiveHost()).at("info.xml")},
      {"J", "folder"},
      {"J/road.job", "1"},
      {"J/road", "folder"},
      {"J/road/points.csv", "1"},
      {"J/road/deep", "folder"},
      {"J/road/deep/x.bin", "1"},
  };
  EXPECT_EQ(expected, toolListing(archiveHost()));
}

TEST_F(BackupTest, AFailedBackupKeepsThePreviousArchive) {
  ASSERT_NO_FATAL_FAILURE(build(kCrewDefinition));
  // The bytes of this first archive are the reference for both failures below.
  writeTree(device_.host(kJobsHost), {{"a.job", std::string(200000, 'a')}});
  ASSERT_EQ(kBackupOk, backUp());
  const std::string previous = test::readHostFile(archiveHost());

  writeTree(device_.host(kJobsHost), {{"b.job", std::string(300000, 'b')}});
  // The fault strikes while the new archive is being written, after some writes have gone through,
  // so an archive written straight over the old one would leave the old one damaged.
  os::injectWriteFailure(3, os::ERROR_DISK_FULL);
  EXPECT_EQ(kBackupArchiveNotWritten, backUp());
  // The fault is process-wide and would otherwise reach the file operations that follow.
  os::clearFaults();
  EXPECT_EQ(previous, test::readHostFile(archiveHost()));

  // A rule outside an option makes the definition unreadable. This failure has its own code, and
  // the archive must again be untouched.
  test::writeHostFile(device_.host("settings.xml"), "<B><ItemDesc folder-mobile=\"\\x\"/></B>");
  EXPECT_EQ(kBackupDefinitionNotRead, backUp());
  EXPECT_EQ(previous, test::readHostFile(archiveHost()));
  // A single entry in the folder means that neither failure left a partly written file beside the
  // archive.
  FileTree backups = readTree(device_.host("Backups"));
  EXPECT_EQ(1u, backups.size()) << treeSummary(backups);
}

TEST_F(BackupTest, ACancelledBackupSaysSo) {
  ASSERT_NO_FATAL_FAILURE(build(kCrewDefinition));
  writeTree(device_.host(kJobsHost), {{"a.job", std::string(3u << 20, 'a')}});
  BackupCreator creator(*installer_);
  // Cancels from inside the item callback, so the request arrives when the run is already under
  // way. The creator is set before run(), because the callback uses it unchecked.
  struct Canceller : RecordingListener {
    BackupCreator* creator = nullptr;
    void onBackupItem(const CString&, uint64_t) override { creator->cancel(); }
  } listener;
  listener.creator = &creator;
  EXPECT_EQ(kBackupCancelled, creator.run(&listener));
  // With no earlier archive to keep, a cancelled run must leave nothing at the archive's path.
  EXPECT_FALSE(boost::filesystem::exists(archiveHost()));
}

// --- loading and restoring ---------------------------------------------------

std::string infoXml(const std::string& backupVersion, const std::string& programVersion) {
  return "<?xml version=\"1.0\"?>\n<info>\n <BackupVersion>" + backupVersion + "</BackupVersion>\n <ProgramVersion>" +
         programVersion + "</ProgramVersion>\n <Features><Feature>Program</Feature></Features>\n</info>\n";
}

// An empty action leaves the decision over changed files to the user's answer, while "Overwrite"
// takes it without asking. The folder of the same name is included, which makes job.dat and job/
// one unit.
std::string jobsDefinition(const std::string& action) {
  return "<Backup><Option name=\"Jobs\"><ItemDesc folder-mobile=\"\\My Documents\\Jobs\" include-filter=\"*.*\" "
         "include-folder-same-name=\"Yes\" action-if-present=\"" + action + "\"/></Option></Backup>";
}

// Answers the file-exists question as the test scripts it, and counts the questions.
class ScriptedPrompts : public InstallerEventLog {
 public:
  ScriptedPrompts(int32_t answer, bool forAll) : InstallerEventLog(nullptr), answer_(answer), forAll_(forAll) {}
  int32_t askFileExists(const CString& fileName, bool& applyToAll) override {
    asked.push_back(core::toUtf8(fileName.c_str()));
    applyToAll = forAll_;
    return answer_;
  }
  std::vector<std::string> asked;

 private:
  int32_t answer_;
  bool forAll_;
};

// Restores from archives the engine did not write, which keeps the reading side from depending on
// the writing side. The backups here share one path, so load() needs no argument for it.
class RestoreTest : public BackupTest {
 protected:
  // An archive made by the 7z tool from the files, at "\Backups\crew.7z".
  void archiveWithTool(const FileTree& files, const std::string& extraArguments = std::string()) {
    test::TempDir source;
    writeTree(source.path(), files);
    boost::filesystem::create_directories(device_.host("Backups"));
    int status = -1;
    const std::string output =
        test::runCommand("cd " + test::shellQuote(source.path()) + " && " + sevenZip() + " a " +
                             test::shellQuote(archiveHost()) + " " + extraArguments + " . 2>&1", &status);
    ASSERT_EQ(0, status) << output;
  }
  // Places the files under Jobs/, the archive folder of the definition's first rule. Version 2.1.0
  // is the one the package has, so the backup loads as usable.
  FileTree backupOf(const std::string& action, const FileTree& jobs) {
    FileTree files = {{"settings.xml", jobsDefinition(action)}, {"info.xml", infoXml("1", "2.1.0")}};
    for (const auto& [path, content] : jobs) files["Jobs/" + path] = content;
    return files;
  }
  int32_t load(FullBackupRestore& restore) { return restore.load(u"\\Backups\\crew.7z"); }
  FileTree jobs() const { return readTree(device_.host(kJobsHost)); }
};

// Four refusals are kept apart: a description file absent, present but unusable, written in a
// later backup format, or made by a newer program. Versions compare as numbers part by part, so
// 1.9 is older than 2.1.0 and 2.1.1 is newer.
TEST_F(RestoreTest, LoadingChecksTheBackupsDescription) {
  ASSERT_NO_FATAL_FAILURE(build(jobsDefinition("")));
  const std::string settings = jobsDefinition("");
  struct Case {
    const char* name;
    FileTree files;
    int32_t code;
  } cases[] = {
      {"sound", {{"settings.xml", settings}, {"info.xml", infoXml("1", "2.1.0")}}, kBackupUsable},
      {"of an older program", {{"settings.xml", settings}, {"info.xml", infoXml("1", "1.9")}}, kBackupUsable},
      {"without info.xml", {{"settings.xml", settings}, {"Jobs/a.job", "a"}}, kBackupConfigMissing},
      {"without settings.xml", {{"info.xml", infoXml("1", "2.1.0")}}, kBackupConfigMissing},
      {"without a backup version", {{"settings.xml", settings}, {"info.xml", "<info><ProgramVersion>2.1.0</ProgramVersion></info>"}},
       kBackupConfigInvalid},
      {"of backup version 0", {{"settings.xml", settings}, {"info.xml", infoXml("0", "2.1.0")}}, kBackupConfigInvalid},
      {"with a rule before its option",
       {{"settings.xml", "<B><ItemDesc folder-mobile=\"\\x\"/></B>"}, {"info.xml", infoXml("1", "2.1.0")}},
       kBackupConfigInvalid},
      {"of backup version 2", {{"settings.xml", settings}, {"info.xml", infoXml("2", "2.1.0")}}, kBackupIncompatible},
      {"of a newer program", {{"settings.xml", settings}, {"info.xml", infoXml("1", "2.1.1")}}, kBackupFromFuture},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Without this the tool would add to the archive of the case before, and "without
    // settings.xml" would still find the earlier one.
    boost::filesystem::remove(archiveHost());
    ASSERT_NO_FATAL_FAILURE(archiveWithTool(test.files));
    FullBackupRestore restore(*installer_);
    EXPECT_EQ(test.code, load(restore));
  }
  test::writeHostFile(archiveHost(), "not an archive");
  FullBackupRestore restore(*installer_);
  EXPECT_EQ(kBackupNotOpened, load(restore));
  // A missing archive gets the same code as an unreadable one, here from an object whose previous
  // load has already failed.
  EXPECT_EQ(kBackupNotOpened, restore.load(u"\\Backups\\missing.7z"));
}

TEST_F(RestoreTest, ADamagedOrUnsafeArchiveChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(build(jobsDefinition("Overwrite")));
  writeTree(device_.host(kJobsHost), {{"a.job", std::string(100000, 'a')}, {"b.job", std::string(100000, 'b')}});
  ASSERT_EQ(kBackupOk, backUp());
  // The files now differ from the archive and the rule says Overwrite, so any restoring at all
  // would show in the comparison at the end.
  writeTree(device_.host(kJobsHost), {{"a.job", "changed a"}, {"b.job", "changed b"}});
  FileTree before = readTree(device_.root());

  // A byte of the packed data changed: the CRC of a member fails.
  std::string archive = test::readHostFile(archiveHost());
  // XOR with a non-zero value changes the byte whatever it was. The middle is far from the headers
  // at both ends of the file.
  archive[archive.size() / 2] = static_cast<char>(archive[archive.size() / 2] ^ 0x55);
  test::writeHostFile(archiveHost(), archive);
  {
    FullBackupRestore restore(*installer_);
    EXPECT_EQ(kBackupNotOpened, load(restore));
  }
  // A member that would land outside its folder.
  boost::filesystem::remove(archiveHost());
  test::TempDir source;
  writeTree(source.path(), {{"x", "escaped"}, {"in/settings.xml", jobsDefinition("Overwrite")},
                            {"in/info.xml", infoXml("1", "2.1.0")}});
  int status = -1;
  // -spf makes the tool keep the path as given. Run from in/, the name ../x would land one level
  // above the folder being restored.
  test::runCommand("cd " + test::shellQuote(source.file("in")) + " && " + sevenZip() + " a -spf " +
                       test::shellQuote(archiveHost()) + " settings.xml info.xml ../x > /dev/null 2>&1",
                   &status);
  ASSERT_EQ(0, status);
  // Makes sure the member really was stored as ../x. If the tool had shortened it to x, the
  // refusal below would prove nothing.
  ASSERT_NE(std::string::npos, test::runCommand(sevenZip() + " l " + test::shellQuote(archiveHost())).find("../x"));
  {
    FullBackupRestore restore(*installer_);
    EXPECT_EQ(kBackupNotOpened, load(restore));
    // Called although loading failed: it must change no file and must record the failure, which
    // the last check reads from the installer.
    restore.restore(nullptr);
  }
  boost::filesystem::remove_all(device_.host("Backups"));
  FileTree after = readTree(device_.root());
  // The archive was in the first snapshot and has just been deleted, so it is taken out of the
  // expectation before the trees are compared.
  before.erase("Backups/crew.7z");
  EXPECT_EQ(treeSummary(before), treeSummary(after));
  EXPECT_EQ(kRestoreFailed, installer_->getFullBackupRestoreResult());
}

// What is on the device before a restore of job.dat with its folder job/.
struct DecisionCase {
  const char* name;
  const char* action;  // of the rule
  int32_t answer;      // to the file-exists question
  FileTree before;
  FileTree after;
  int questions;
};

// job.dat and job/ form the group that is decided as one. other.txt conflicts with nothing and is
// restored in every case, even when the group is skipped.
const FileTree kArchivedJob = {{"job.dat", "new"}, {"job/notes.txt", "n"}, {"other.txt", "o"}};

class RestoreDecisionTest : public RestoreTest, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(RestoreDecisionTest, DecidesOverFilesAlreadyThere) {
  const DecisionCase& test = GetParam();
  ASSERT_NO_FATAL_FAILURE(build(jobsDefinition(test.action)));
  ASSERT_NO_FATAL_FAILURE(archiveWithTool(backupOf(test.action, kArchivedJob)));
  writeTree(device_.host(kJobsHost), test.before);
  // The answer is not given for all, so the count of questions is the count of groups that needed
  // a decision.
  auto prompts = std::make_shared<ScriptedPrompts>(test.answer, false);
  installer_->setUserPrompts(prompts);
  FullBackupRestore restore(*installer_);
  ASSERT_EQ(kBackupUsable, load(restore));
  restore.restore(nullptr);
  EXPECT_EQ(treeSummary(test.after), treeSummary(jobs()));
  EXPECT_EQ(test.questions, static_cast<int>(prompts->asked.size()));
  // Skipping or renaming is a decision and not an error, so the result is "finished" in each case.
  EXPECT_EQ(kRestoreFinished, installer_->getFullBackupRestoreResult());
}

// Only job.dat differs from the backup, the note in the folder is equal. One difference is enough
// to make the whole group changed.
const FileTree kMine = {{"job.dat", "mine"}, {"job/notes.txt", "n"}};

// Some answers are chosen to do visible harm if used: the identical group would be overwritten,
// the Overwrite rule would skip. Renaming counts from 2, so job becomes job2 with its folder. If
// job2.dat holds other content the name moves on to job3, but if job2 already equals the backup no
// further copy is made. An additional job.bak shares the name and so turns an otherwise equal
// group into a changed one.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreDecisionTest,
    ::testing::Values(
        DecisionCase{"NothingThere", "", kFileExistsSkip, {}, kArchivedJob, 0},
        DecisionCase{"IdenticalIsSkippedWithoutAQuestion", "", kFileExistsOverwrite,
                     {{"job.dat", "new"}, {"job/notes.txt", "n"}},
                     {{"job.dat", "new"}, {"job/notes.txt", "n"}, {"other.txt", "o"}}, 0},
        DecisionCase{"OverwriteActionAsksNothing", "Overwrite", kFileExistsSkip, kMine, kArchivedJob, 0},
        DecisionCase{"AnsweredOverwrite", "", kFileExistsOverwrite, kMine, kArchivedJob, 1},
        DecisionCase{"AnsweredSkip", "", kFileExistsSkip, kMine, mergeTrees({kMine, {{"other.txt", "o"}}}), 1},
        DecisionCase{"AnsweredRename", "", kFileExistsRename, kMine,
                     mergeTrees({kMine, {{"job2.dat", "new"}, {"job2/notes.txt", "n"}, {"other.txt", "o"}}}), 1},
        DecisionCase{"RenamePassesNamesTakenByOtherFiles", "", kFileExistsRename,
                     mergeTrees({kMine, {{"job2.dat", "someone else's"}}}),
                     mergeTrees({kMine,
                                 {{"job2.dat", "someone else's"}, {"job3.dat", "new"}, {"job3/notes.txt", "n"},
                                  {"other.txt", "o"}}}),
                     1},
        DecisionCase{"RenameFindsTheBackupAlreadyRestored", "", kFileExistsRename,
                     mergeTrees({kMine, {{"job2.dat", "new"}, {"job2/notes.txt", "n"}}}),
                     mergeTrees({kMine, {{"job2.dat", "new"}, {"job2/notes.txt", "n"}, {"other.txt", "o"}}}), 1},
        DecisionCase{"AnExtraFileOfTheNameIsAChange", "", kFileExistsSkip,
                     {{"job.dat", "new"}, {"job/notes.txt", "n"}, {"job.bak", "b"}},
                     {{"job.dat", "new"}, {"job/notes.txt", "n"}, {"job.bak", "b"}, {"other.txt", "o"}}, 1}),
    [](const ::testing::TestParamInfo<DecisionCase>& info) { return std::string(info.param.name); });

// A trailing number is continued, so job7 becomes job8 and not job72, while road has none and
// becomes road2.
TEST_F(RestoreTest, RenamingCountsOnFromTheNumberInTheName) {
  ASSERT_NO_FATAL_FAILURE(build(jobsDefinition("")));
  ASSERT_NO_FATAL_FAILURE(archiveWithTool(backupOf("", {{"job7.dat", "new 7"}, {"road.job", "new road"}})));
  writeTree(device_.host(kJobsHost), {{"job7.dat", "mine 7"}, {"road.job", "my road"}});
  // One answer for all: the second group is not asked about.
  auto prompts = std::make_shared<ScriptedPrompts>(kFileExistsRename, true);
  installer_->setUserPrompts(prompts);
  FullBackupRestore restore(*installer_);
  ASSERT_EQ(kBackupUsable, load(restore));
  restore.restore(nullptr);
  EXPECT_EQ(treeSummary({{"job7.dat", "mine 7"}, {"job8.dat", "new 7"}, {"road.job", "my road"}, {"road2.job", "new road"}}),
            treeSummary(jobs()));
  EXPECT_EQ(1u, prompts->asked.size());
}

TEST_F(RestoreTest, AFileThatCannotBeWrittenStaysAsItWas) {
  ASSERT_NO_FATAL_FAILURE(build(jobsDefinition("Overwrite")));
  ASSERT_NO_FATAL_FAILURE(archiveWithTool(backupOf("Overwrite", {{"a.job", std::string(50000, 'a')}, {"b.job", "b"}})));
  writeTree(device_.host(kJobsHost), {{"a.job", "mine a"}, {"b.job", "mine b"}});
  FullBackupRestore restore(*installer_);
  ASSERT_EQ(kBackupUsable, load(restore));
  // Set after loading, so that the first write it meets belongs to the restore of a.job.
  os::injectWriteFailure(1, os::ERROR_DISK_FULL);
  restore.restore(nullptr);
  os::clearFaults();
  // The first file failed and kept its bytes, the restore went on with the next.
  EXPECT_EQ(treeSummary({{"a.job", "mine a"}, {"b.job", "b"}}), treeSummary(jobs()));
  // One failed file makes the overall result a failure, although b.job was restored.
  EXPECT_EQ(kRestoreFailed, installer_->getFullBackupRestoreResult());
  const auto lines = adminLines();
  // The log names the failed file exactly once, with no second line from a retry or a summary.
  EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
              return line.find("Failed to restore") != std::string::npos && line.find("a.job") != std::string::npos;
            }));
}

TEST_F(RestoreTest, AnUpdateBacksUpInstallsAndRestores) {
  ASSERT_NO_FATAL_FAILURE(build(kCrewDefinition));
  ASSERT_NO_FATAL_FAILURE(installProgram());
  writeTree(device_.host(kJobsHost), kJobs);
  setMtime(device_.host("My Documents/Jobs/road/photos/p1.jpg"), 1400000000);
  // Taken before the backup, this is what the user must have again at the end, apart from the
  // excluded temporary file.
  const FileTree userFiles = readTree(device_.host(kJobsHost));
  os::ManualClock clock;
  // zero.job makes the backup wait here as well, and the manual clock keeps that from taking real
  // time.
  os::setDeviceClock(&clock);
  ASSERT_EQ(kBackupOk, backUp());
  os::setDeviceClock(nullptr);

  // The update loses the jobs and the user's settings beside the program.
  boost::filesystem::remove_all(device_.host(kJobsHost));
  writeTree(device_.host(kInstallHostFolder), {{"user.cfg", "clobbered"}});
  // The new package is 2.2.0 and the backup records 2.1.0. The other way round the backup would be
  // refused as coming from a newer program.
  programVersion_ = "2.2.0";
  ASSERT_NO_FATAL_FAILURE(build(kCrewDefinition));
  // The engine has to know what is installed before an update is prepared. build() has already
  // prepared a run without a mode, and the next call replaces it with the update.
  installer_->loadInstalledProduct();
  ASSERT_NO_FATAL_FAILURE(prepareRun({"Program"}, kModeUpdate));
  installer_->setRestoreFullBackup(true);
  installer_->setFullBackupPath(u"\\Backups\\crew.7z");
  RecordingListener listener;
  EXPECT_EQ(kResultSuccess, runEngine(listener));

  FileTree expected = userFiles;
  // The *.tmp file was never in the archive, so the deleted folder comes back without it.
  expected.erase("scratch.tmp");
  EXPECT_EQ(treeSummary(expected), treeSummary(jobs()));
  EXPECT_EQ(1400000000, mtimeOf(device_.host("My Documents/Jobs/road/photos/p1.jpg")));
  // This file travels through Jobs-1, the rule for [TARGETDIR]. The folder is resolved again at
  // restore time, and the saved bytes replace the clobbered ones.
  EXPECT_EQ("user's config", test::readHostFile(device_.host(std::string(kInstallHostFolder) + "/user.cfg")));
  EXPECT_EQ(kRestoreFinished, installer_->getFullBackupRestoreResult());
  // The backup above ran without a listener, so this progress call can only come from the restore
  // inside the engine's run.
  EXPECT_TRUE(listener.saw("onBackupProgress(0)"));
  EXPECT_TRUE(logged("<--- Starting restoring full backup \\Backups\\crew.7z"));
}

TEST_F(RestoreTest, AnUnusableBackupChosenForAnInstallationIsReportedAndChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(build(kCrewDefinition));
  boost::filesystem::create_directories(device_.host("Backups"));
  test::writeHostFile(archiveHost(), "not an archive");
  installer_->setRestoreFullBackup(true);
  installer_->setFullBackupPath(u"\\Backups\\crew.7z");
  RecordingListener listener;
  // The installation itself succeeds. A backup that cannot be opened shows in the separate restore
  // result, so a caller has to look at both.
  EXPECT_EQ(kResultSuccess, runEngine(listener));
  EXPECT_EQ(kRestoreFailed, installer_->getFullBackupRestoreResult());
  EXPECT_FALSE(boost::filesystem::exists(device_.host(kJobsHost)));
}

}  // namespace
}  // namespace zet::engine
