// The state files an installation leaves, replaced whole or not at all,
// the kept copy of the installer, and the wipe of an old installation that
// never reaches beyond the program's folders.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/text_traits.h"
#include "engine/state_file.h"
#include "model/installer_info.h"
#include "model/platform_id.h"
#include "model/project_settings.h"
#include "os/device/faults.h"
#include "os/last_error.h"
#include "packages/package_archive.h"
#include "platform/file_operations.h"
#include "tests/engine/engine_harness.h"
#include "tests/support/test_support.h"

namespace zet::engine {
namespace {

// Exercises, on a simulated device, the replacement and recovery of a state file, the contents of
// the data folder after an installation, and the limits of wiping and removal. The state file
// tests plant files by host path, call the functions with the device path and compare the whole
// set of files left. The later tests make real runs in a fixed order: buildPackage first, then
// changes to installer_, then prepareRun and runEngine, and last the checks of the device's files
// and the log. The parameterised fixtures repeat such a sequence for each row of their tables.
class StateFileTest : public EngineHarness {
 protected:
  // The file lies in the device's root, so this device path and the host name "state.xml" given to
  // put() mean the same file.
  static constexpr char16_t kPath[] = u"\\state.xml";
  void put(const std::string& name, const std::string& content) { test::writeHostFile(device_.host(name), content); }
  // The files named like the state file, with their contents.
  FileTree files() const {
    // The names are relative to the device's root. rfind with position 0 asks whether a name
    // begins with "state.xml", so "state.xml.new~" and "state.xml.old~" stay in the result and a
    // leftover temporary file makes a comparison fail.
    FileTree all = readTree(device_.root());
    for (auto entry = all.begin(); entry != all.end();) {
      // Either branch yields the next entry, which is why the loop header has no increment:
      // erasing invalidates the iterator, and erase() hands back the one that follows.
      entry = entry->first.rfind("state.xml", 0) == 0 ? std::next(entry) : all.erase(entry);
    }
    return all;
  }
};

TEST_F(StateFileTest, ANewContentReplacesTheFileWhole) {
  put("state.xml", "old");
  EXPECT_TRUE(writeStateFile(*services_, kPath, {'n', 'e', 'w'}));
  // Comparing the whole set, not just the one file's content, also shows that no temporary file
  // was left beside it.
  EXPECT_EQ((FileTree{{"state.xml", "new"}}), files());
}

TEST_F(StateFileTest, AFailedWriteKeepsTheOldFile) {
  put("state.xml", "old");
  // The write has to fail inside the replacement, after the old file was put in place by the host
  // and not through the device's own calls.
  os::injectWriteFailure(1, os::ERROR_DISK_FULL);
  EXPECT_FALSE(writeStateFile(*services_, kPath, std::vector<uint8_t>(100, 'n')));
  // The fault is shared state outside the fixture's objects, so it is cleared as soon as the call
  // under test has returned.
  os::clearFaults();
  EXPECT_EQ((FileTree{{"state.xml", "old"}}), files());
}

// A document written out as it is made: a writer that fails, or a disk
// that fills, leaves the old file and no temporary one.
TEST_F(StateFileTest, AStreamedContentReplacesTheFileOnlyWhenWrittenWhole) {
  // Makes a writer that sends the text to the stream and then answers with the given result. It
  // answers true only if the stream took the bytes and result is true, so the two kinds of failure
  // can be told apart below.
  auto writeText = [](const std::string& text, bool result) {
    return [text, result](model::DataStream& stream) { return stream.write(text.data(), text.size(), nullptr) && result; };
  };
  put("state.xml", "old");
  // The stream takes all four bytes here and the writer itself says no: its answer alone must be
  // enough to keep the old file.
  EXPECT_FALSE(writeStateFile(*services_, kPath, writeText("half", false)));
  EXPECT_EQ((FileTree{{"state.xml", "old"}}), files());
  os::injectWriteFailure(1, os::ERROR_DISK_FULL);
  // The reverse case: the writer would answer true, but the full disk makes the write fail.
  EXPECT_FALSE(writeStateFile(*services_, kPath, writeText(std::string(100, 'n'), true)));
  // Needed before the last step, whose write must succeed.
  os::clearFaults();
  EXPECT_EQ((FileTree{{"state.xml", "old"}}), files());
  EXPECT_TRUE(writeStateFile(*services_, kPath, writeText("new", true)));
  // The two failures before must not have left anything that hinders a later replacement.
  EXPECT_EQ((FileTree{{"state.xml", "new"}}), files());
}

TEST_F(StateFileTest, AnUpdateLeavesAFileWithTheSameContentAlone) {
  auto writeText = [](const std::string& text) {
    return [text](model::DataStream& stream) { return stream.write(text.data(), text.size(), nullptr); };
  };
  // An output of updateStateFile, apart from its return value: the return value tells success,
  // this one tells whether the content was already there.
  bool unchanged = false;
  // There is no state.xml yet, so there is nothing the content could equal and the flag must stay
  // false.
  EXPECT_TRUE(updateStateFile(*services_, kPath, writeText("first"), unchanged));
  EXPECT_FALSE(unchanged);
  // Same length, other bytes; then a longer content that begins the same.
  for (const std::string text : {"other", "other and more"}) {
    // "first" and "other" are both five bytes long, so comparing lengths would miss the change.
    // "other and more" begins with the five bytes already in the file, so comparing just the old
    // length would miss it too.
    EXPECT_TRUE(updateStateFile(*services_, kPath, writeText(text), unchanged));
    EXPECT_FALSE(unchanged) << text;
    EXPECT_EQ((FileTree{{"state.xml", text}}), files());
  }
  // The same text as in the loop's last pass. Finding nothing to write counts as success, so the
  // call returns true and sets the flag.
  EXPECT_TRUE(updateStateFile(*services_, kPath, writeText("other and more"), unchanged));
  EXPECT_TRUE(unchanged);
  EXPECT_EQ((FileTree{{"state.xml", "other and more"}}), files());
}

// What a run that died between the steps of a replacement leaves, and what
// the next reader finds.
struct Leftover {
  // Becomes part of the test's name, so it may hold letters and digits but no spaces.
  const char* name;
  // The files planted on the device before the recovery, by host name.
  FileTree before;
  // The complete set of state files expected afterwards; an empty tree means that none may remain.
  FileTree after;
};

class StateFileRecoveryTest : public StateFileTest, public ::testing::WithParamInterface<Leftover> {};

TEST_P(StateFileRecoveryTest, FinishesWhatADeadRunLeft) {
  for (const auto& [name, content] : GetParam().before) put(name, content);
  // Called on its own, without a write after it, so the result below is the recovery's work alone.
  recoverStateFile(*services_, kPath);
  EXPECT_EQ(GetParam().after, files());
}

// The names present tell how far the dead run came. A ".new~" beside state.xml may be cut short
// ("ne") and is dropped. A ".new~" beside ".old~" without state.xml was complete, since the old
// file is moved aside only after the new one is written, so it takes the place. With state.xml in
// place the ".old~" is surplus; alone, it is moved back. A lone ".new~" proves nothing about being
// complete, so it is dropped and no file remains.
INSTANTIATE_TEST_SUITE_P(
    Steps, StateFileRecoveryTest,
    ::testing::Values(
        Leftover{"KilledWhileWriting", {{"state.xml", "old"}, {"state.xml.new~", "ne"}}, {{"state.xml", "old"}}},
        Leftover{"KilledBetweenTheMoves",
                 {{"state.xml.old~", "old"}, {"state.xml.new~", "new"}},
                 {{"state.xml", "new"}}},
        Leftover{"KilledBeforeTheOldWasDeleted",
                 {{"state.xml", "new"}, {"state.xml.old~", "old"}},
                 {{"state.xml", "new"}}},
        Leftover{"OnlyTheOldAside", {{"state.xml.old~", "old"}}, {{"state.xml", "old"}}},
        Leftover{"AFirstWriteKilled", {{"state.xml.new~", "ne"}}, {}}),
    [](const ::testing::TestParamInfo<Leftover>& info) { return std::string(info.param.name); });

// The files an installation leaves ---------------------------------------------------

class DataFilesTest : public EngineHarness {
 protected:
  // Installs one feature, "Program", as the starting point of a test. A fatal assertion in here
  // leaves just this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
  void installProgram(const InstallerOptions& options = InstallerOptions()) {
    writeTree(fixtures_.file("program"), {{"bin/app.exe", "MZ program"}});
    ASSERT_NO_FATAL_FAILURE(buildPackage({{"Program", fixtures_.file("program")}}, options));
    ASSERT_NO_FATAL_FAILURE(prepareRun({"Program"}));
    RecordingListener listener;
    ASSERT_EQ(kResultSuccess, runEngine(listener));
  }
  // Asks the current installer_ for the folder on every call, so the answer follows when
  // installer_ is replaced or its settings change. A path needed across such a change has to be
  // taken beforehand.
  CString dataFile(const char16_t* name) const { return installer_->getProgramDataFolder() + u"\\" + name; }
  // For log lines whose end varies, such as those that name a folder; logged() is used where the
  // line is known whole.
  bool loggedPrefix(const std::string& prefix) const {
    const auto lines = adminLines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
  }

  // Host folder with the sources of the packages, apart from the device's tree. It lives as long
  // as the test, so a second buildPackage can pack the same "program" folder again.
  test::TempDir fixtures_;
};

TEST_F(DataFilesTest, TheKeptInstallerHoldsWhatMaintenanceNeedsAndTheDefinitionCopyIsWrittenOnce) {
  ASSERT_NO_FATAL_FAILURE(installProgram());
  std::vector<uint8_t> log;
  ASSERT_TRUE(platform::readFileToBuffer(*services_, log, dataFile(u"InstalledLog.xml")));
  // The program lies in the device's main storage.
  EXPECT_NE(std::string::npos,
            std::string(log.begin(), log.end()).find("<InstalledProgramVolumeInfo>\\</InstalledProgramVolumeInfo>"));
  std::vector<uint8_t> definition;
  ASSERT_TRUE(platform::readFileToBuffer(*services_, definition, dataFile(u"data.xml")));
  EXPECT_NE(std::string::npos, std::string(definition.begin(), definition.end()).find("Program"));

  // Entries the installer's package lacks ("ExtraData/ReqInfo") are left
  // out; the features' packages are not kept.
  packages::PackageArchive kept(*services_);
  int error = 0;
  ASSERT_TRUE(kept.open(dataFile(u"setup.tires"), error)) << error;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kept.entryCount(); ++i) names.push_back(core::toUtf8(kept.entryAt(i).name.c_str()));
  // Compares the whole list, order included, so an additional entry such as the package of
  // "Program" would fail it.
  EXPECT_EQ((std::vector<std::string>{"Data", "InstallerInfo"}), names);
  std::vector<uint8_t> keptDefinition;
  // The list above shows names alone; this shows that the entry can be read and has content.
  EXPECT_TRUE(kept.extractEntryToBuffer(u"Data", keptDefinition));
  EXPECT_FALSE(keptDefinition.empty());

  // The same definition again: "data.xml" is not written again.
  auto definitionWrites = [this] {
    // Reads the log afresh on each call, so the same lambda can be asked before and after the
    // second run.
    const auto lines = adminLines();
    return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      // 8 is the length of "data.xml". The size test comes first because size() is unsigned: for a
      // shorter line the subtraction would wrap round to a huge position.
      return line.rfind("Created file ", 0) == 0 && line.size() > 8 && line.compare(line.size() - 8, 8, "data.xml") == 0;
    });
  };
  EXPECT_EQ(1, definitionWrites());
  ASSERT_NO_FATAL_FAILURE(buildPackage({{"Program", fixtures_.file("program")}}));
  // A run over the existing installation, with a definition built from the same feature and files
  // as the first.
  ASSERT_NO_FATAL_FAILURE(prepareRun({"Program"}, kModeInstalled));
  RecordingListener listener;
  ASSERT_EQ(kResultSuccess, runEngine(listener));
  EXPECT_TRUE(logged("Save completition"));
  // The lines of the first run still count, so a second write of the definition would make this 2.
  EXPECT_EQ(1, definitionWrites());
}

// A removal or repair from the kept copy shows the license: the entries of
// the license node go along, whatever their names; others do not.
TEST_F(DataFilesTest, TheKeptInstallerHoldsTheLicenseNodesEntries) {
  writeTree(fixtures_.file("program"), {{"bin/app.exe", "MZ program"}});
  // Set before buildPackage, which packs these entries. "LicenseNotes" looks like a license by
  // name, but no node stands for it, so a choice made by name would wrongly take it along.
  extraEntries_ = {{"ExtraData/EULA/EULA_1033", "The license text"}, {"LicenseNotes", "not the license"}};
  ASSERT_NO_FATAL_FAILURE(buildPackage({{"Program", fixtures_.file("program")}}));
  auto agreement = std::make_shared<model::FeatureNode>();
  agreement->setName(u"EULA_1033");
  // The node goes into the definition after the package is built and before the run, which chooses
  // the entries to keep. Its full name comes from its place below the license node.
  installer_->definition().getEulaNode()->addChild(agreement);
  // Guards the setup: the node's full name must equal the entry's name in the package, or the
  // checks below would fail for a reason that has nothing to do with the kept copy.
  ASSERT_EQ(CString(u"ExtraData/EULA/EULA_1033"), agreement->fullName());
  ASSERT_NO_FATAL_FAILURE(prepareRun({"Program"}));
  RecordingListener listener;
  ASSERT_EQ(kResultSuccess, runEngine(listener));

  packages::PackageArchive kept(*services_);
  int error = 0;
  ASSERT_TRUE(kept.open(dataFile(u"setup.tires"), error)) << error;
  std::vector<uint8_t> license;
  EXPECT_TRUE(kept.extractEntryToBuffer(u"ExtraData/EULA/EULA_1033", license));
  EXPECT_EQ("The license text", std::string(license.begin(), license.end()));
  // -1 is the answer for an entry that the package does not have.
  EXPECT_EQ(-1, kept.findEntry(u"LicenseNotes"));
}

TEST_F(DataFilesTest, ARunFromTheKeptInstallerLeavesItsOwnPackageAlone) {
  ASSERT_NO_FATAL_FAILURE(installProgram());
  // Taken now, because dataFile asks installer_, which is replaced below.
  const CString keptPath = dataFile(u"setup.tires");
  std::vector<uint8_t> before;
  ASSERT_TRUE(platform::readFileToBuffer(*services_, before, keptPath));

  // A fresh installer that reads its information from the copy on the device, instead of from the
  // package the test built. The same services serve for both arguments, as everything happens on
  // the one device.
  installer_ = std::make_unique<Installer>(InstallerOptions(), services_, services_);
  int32_t error = 0;
  // readInstallerInfo names the package to work from, so it comes before initialize.
  ASSERT_TRUE(installer_->readInstallerInfo(keptPath, error)) << error;
  ASSERT_TRUE(installer_->initialize(error)) << error;
  // A run over the installation the kept copy made, which keeps the copy again.
  ASSERT_NO_FATAL_FAILURE(prepareRun({"Program"}, kModeOlderInstallation));
  RecordingListener listener;
  EXPECT_EQ(kResultSuccess, runEngine(listener));
  EXPECT_TRUE(logged("The installer runs from its kept copy, which stays as it is"));
  std::vector<uint8_t> after;
  ASSERT_TRUE(platform::readFileToBuffer(*services_, after, keptPath));
  // The log line tells what the engine decided; the comparison of all bytes shows that the file
  // was in fact left as it was.
  EXPECT_EQ(before, after);
}

// The installed log and the definition copy carry the revision the device
// is at: the update server's, when the run installed from it, so that the
// next run does not offer that revision again.
class InstalledRevisionTest : public DataFilesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(InstalledRevisionTest, IsTheNewestTheRunInstalled) {
  // The bulletin is read in both cases and this flag is the sole difference, so the false case
  // shows that knowing of a newer revision is not enough to record it.
  const bool onlineFeatures = GetParam();
  const std::string expected = onlineFeatures ? "2.5.0" : "2.1.0";
  writeTree(fixtures_.file("program"), {{"bin/app.exe", "MZ program"}});
  ASSERT_NO_FATAL_FAILURE(buildPackage({{"Program", fixtures_.file("program")}}));
  // The revision of the package itself, older than the 2.5.0 that the bulletin offers.
  installer_->projectSettings().setRevisionNumber(core::Version::fromText(u"2.1.0"));
  const std::string bulletin = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Bulletin>\n"
                               " <Installer InstallerVersion=\"5.1\"/>\n"
                               " <Version Ver=\"2.5.0\" RevNum=\"2.5.0\">\n </Version>\n</Bulletin>\n";
  ASSERT_TRUE(installer_->bulletinChecker().readBulletin(std::vector<uint8_t>(bulletin.begin(), bulletin.end())));
  installer_->setUseOnlineFeatures(onlineFeatures);
  ASSERT_NO_FATAL_FAILURE(prepareRun({"Program"}));
  RecordingListener listener;
  ASSERT_EQ(kResultSuccess, runEngine(listener));
  for (const char16_t* file : {u"InstalledLog.xml", u"data.xml"}) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::readFileToBuffer(*services_, bytes, dataFile(file)));
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(std::string::npos, text.find(expected)) << text;
    // Finding 2.1.0 would not rule out that the server's revision stands in the file too, so its
    // absence is checked separately.
    if (!onlineFeatures) EXPECT_EQ(std::string::npos, text.find("2.5.0")) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, InstalledRevisionTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "FromTheUpdateServer" : "FromThePackageAlone");
                         });

// What a kept copy holds depends on where it runs: the copy for the target
// carries the look and the custom actions of a desktop target, and says
// what it installs; the copy a desktop installer keeps for devices runs on
// the desktop and carries no look of its own. Only the translations of the
// main feature's languages go along.
struct KeptCopy {
  const char* name;
  // What the installer that makes the copy runs on: a controller or a PC.
  int32_t installerPlatform;
  int32_t target;
  // Chooses the folder to look in: the installer's data folder if true, the program's if false.
  bool inInstallerDataFolder;
  // The entry names in the order in which the kept package must hold them.
  std::vector<std::string> entries;
  // The platform that the copy's own "InstallerInfo" must name.
  int32_t infoPlatform;
  // The targets that the copy's "InstallerInfo" must give, as a mask and not as a platform value.
  int32_t infoMask;
  // The content of the setup.exe beside the kept package; it tells which of the packed installers
  // was chosen.
  std::string setup;
};

class KeptCopyTest : public DataFilesTest, public ::testing::WithParamInterface<KeptCopy> {};

TEST_P(KeptCopyTest, IsMadeForWhereItRuns) {
  const KeptCopy& c = GetParam();
  // One entry of each sort the choice has to decide on. The two DeviceInstaller entries differ in
  // content, so the text of the kept setup.exe later tells which one was taken.
  extraEntries_ = {{"DeviceInstaller_" + core::toUtf8(model::platformName(model::kPlatformQr4Tz4, true).c_str()),
                    "MZ device installer"},
                   {"DeviceInstaller_Win32", "MZ desktop installer"},
                   {"CustomAction/Tidy", "tidy"},
                   {"Theme", "qvga theme"},
                   {"Theme_ic", "ic theme"},
                   {"Welcome_qvga", "welcome"},
                   {"Banners/0_qvga", "banner"},
                   {"Translation_1031", "German"},
                   {"Translation_1036", "French, a language the definition does not offer"},
                   {"TranslationMap", "map"}};
  writeTree(fixtures_.file("program"), {{"bin/app.exe", "MZ program"}});
  // "Languages" has no files of its own. The template marked ismain="Yes" makes it the main
  // feature whose languages decide on the translations.
  ASSERT_NO_FATAL_FAILURE(buildPackage({{"Program", fixtures_.file("program")}, FixtureFeature("Languages")},
                                       InstallerOptions(),
                                       "<LanguageTemplates><LanguageTemplate feature=\"Languages\" "
                                       "pattern=\"&lt;TARGETDIR&gt;\\lang\\%5.lng\" inigen=\"None\" ismain=\"Yes\" "
                                       "installMode=\"SelLanguageOnly\"/></LanguageTemplates>"));
  // The one language on offer. Its locale 1031 is the reason Translation_1031 is kept, while
  // Translation_1036 has no such node and is left out.
  auto german = std::make_shared<model::FeatureNode>();
  german->setName(u"German");
  german->setLocaleId(1031);
  feature("Languages")->addChild(german);
  // These values are set on the finished installer before the run, since the contents of the kept
  // copy depend on them.
  installer_->installerInfo().setInstallerPlatform(c.installerPlatform);
  installer_->installerInfo().setInstallerKind(model::kInstallerWeb);
  installer_->setTargetPlatform(c.target);
  ASSERT_NO_FATAL_FAILURE(prepareRun({"Program"}));
  RecordingListener listener;
  ASSERT_EQ(kResultSuccess, runEngine(listener));

  const CString folder =
      c.inInstallerDataFolder ? installer_->getInstallerDataFolder() : installer_->getProgramDataFolder();
  packages::PackageArchive kept(*services_);
  int error = 0;
  ASSERT_TRUE(kept.open(folder + u"\\setup.tires", error)) << error;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kept.entryCount(); ++i) names.push_back(core::toUtf8(kept.entryAt(i).name.c_str()));
  EXPECT_EQ(c.entries, names);
  std::vector<uint8_t> infoBytes;
  ASSERT_TRUE(kept.extractEntryToBuffer(u"InstallerInfo", infoBytes));
  model::InstallerInfo info;
  // Loads the entry as a later run from the copy would, so the checks cover what such a run is
  // told.
  ASSERT_TRUE(info.load(infoBytes));
  EXPECT_EQ(c.infoPlatform, info.installerPlatform());
  // The kind set above goes over unchanged into each copy.
  EXPECT_EQ(model::kInstallerWeb, info.installerKind());
  EXPECT_EQ(c.infoMask, info.targetPlatforms());
  std::vector<uint8_t> setup;
  ASSERT_TRUE(platform::readFileToBuffer(*services_, setup, folder + u"\\setup.exe"));
  EXPECT_EQ(c.setup, std::string(setup.begin(), setup.end()));
}

// The first and third rows have the same target and differ in the installer's platform: the third
// copy lies in the other folder and lacks the themes, welcome picture and banners. The second row
// asks for Win64 but expects the Win32 mask and the Win32 installer, and it alone keeps
// CustomAction/Tidy.
INSTANTIATE_TEST_SUITE_P(
    Copies, KeptCopyTest,
    ::testing::Values(
        KeptCopy{"AControllersCopyForItsDevice", model::kInstallerPlatformController, model::kPlatformQr4Tz4, false,
                 {"Data", "InstallerInfo", "Theme", "Theme_ic", "Welcome_qvga", "Banners/0_qvga", "Translation_1031",
                  "TranslationMap"},
                 model::kInstallerPlatformController, model::platformMask(model::kPlatformQr4Tz4),
                 "MZ device installer"},
        KeptCopy{"AWin64CopyIsTheWin32One", model::kInstallerPlatformPC, model::kPlatformWin64, false,
                 {"Data", "CustomAction/Tidy", "InstallerInfo", "Theme", "Theme_ic", "Welcome_qvga", "Banners/0_qvga",
                  "Translation_1031", "TranslationMap"},
                 model::kInstallerPlatformPC, model::platformMask(model::kPlatformWin32), "MZ desktop installer"},
        KeptCopy{"ADesktopInstallersCopyForDevices", model::kInstallerPlatformPC, model::kPlatformQr4Tz4, true,
                 {"Data", "InstallerInfo", "Translation_1031", "TranslationMap"}, model::kInstallerPlatformPC, 0x10,
                 "MZ device installer"}),
    [](const ::testing::TestParamInfo<KeptCopy>& info) { return std::string(info.param.name); });

// The project's extra folders that name a root are left; the installation
// folder an earlier installation left (its "_install.xml" says so) is emptied.
TEST_F(DataFilesTest, AWipeNeverReachesARootOrTheDevice) {
  writeTree(device_.root(), {{"keep.txt", "the device's"}, {"Other/x.txt", "another program's"}});
  writeTree(fixtures_.file("program"), {{"bin/app.exe", "MZ program"}});
  ASSERT_NO_FATAL_FAILURE(buildPackage({{"Program", fixtures_.file("program")}}));
  // Written after buildPackage because the path in "_install.xml" comes from installer_. That path
  // leads to this program's data folder, which marks the old installation as this program's own.
  writeTree(device_.host(kInstallHostFolder),
            {{"stale.dat", "from an old installation"},
             {"_install.xml", "<data><Path>" + core::toUtf8(installer_->getProgramDataFolder().c_str()) +
                                  "\\Setup.exe</Path></data>"}});
  // Four entries between the semicolons: a backslash, a slash, two spaces and the root of a drive.
  // None of them names a folder that may be emptied.
  installer_->projectSettings().set(model::kSettingWipeExtraFolders, u"\\;/;  ;C:\\");
  installer_->setWipeOldInstallation(true);
  ASSERT_NO_FATAL_FAILURE(prepareRun({"Program"}));
  RecordingListener listener;
  ASSERT_EQ(kResultSuccess, runEngine(listener));
  EXPECT_TRUE(logged("Cleaning installation folder"));
  // Just the beginning is compared, as the rest of the line names the folder.
  EXPECT_TRUE(loggedPrefix("********** Refusing to wipe the folder"));
  const FileTree device = readTree(device_.root());
  EXPECT_EQ(1u, device.count("keep.txt"));
  EXPECT_EQ(1u, device.count("Other/x.txt"));
  // The package lies in the device's root as well, so a wipe of the root would take it along with
  // the files planted above.
  EXPECT_EQ(1u, device.count("package.tires"));
  EXPECT_EQ(0u, device.count(std::string(kInstallHostFolder) + "/stale.dat"));
  // The stale file is gone and the new program is there, so the wipe came before the files were
  // installed into the same folder.
  EXPECT_EQ(1u, device.count(std::string(kInstallHostFolder) + "/bin/app.exe"));
}

// The removal sweeps the data folder the program's id names only when it is
// one of the installers' folder's own: an id that reaches out of it ("..",
// or none, which names the installers' folder itself) leaves everything.
TEST_F(DataFilesTest, TheRemovalSweepsOnlyADataFolderBelowTheInstallersFolder) {
  ASSERT_NO_FATAL_FAILURE(installProgram());
  // Kept in a local because the setting is overwritten below and has to be put back for the final
  // removal.
  const CString id = installer_->projectSettings().programUuid();
  const std::string record = "Windows/_KestraSuperInstaller/" + core::toUtf8(id.c_str()) + "/InstalledLog.xml";
  // Without this the last count of 0 could hold merely because the record had never been there.
  ASSERT_EQ(1u, readTree(device_.root()).count(record));
  // Files at each level a wrong removal could reach: the Windows folder, a folder in it, the
  // installers' folder and another folder inside that one.
  writeTree(device_.root(), {{"Windows/system.ini", "the device's"},
                             {"Windows/lng/de.lng", "the device's"},
                             {"Windows/_KestraSuperInstaller/notes.txt", "the installers'"},
                             {"Windows/_KestraSuperInstaller/Packages/other.pkg", "another program's"}});
  // The engine is not started; it serves here for calling removeDataFolders directly, without a
  // listener.
  InstallEngine engine(*installer_, installer_->resourcePackage(), nullptr);
  // Taken from \Windows\_KestraSuperInstaller, "..", "x\..\.." and "../../Windows" all lead to
  // \Windows: the second goes into x, back out and one further up, the third goes up to the root
  // and down again, with slashes for backslashes. An empty id and "." lead to the installers'
  // folder itself.
  for (const char16_t* reaching : {u"..", u"", u".", u"x\\..\\..", u"../../Windows"}) {
    SCOPED_TRACE(::testing::PrintToString(CString(reaching)));
    // The engine was built before this change, so it must look up the id at the time of the call
    // and not keep an earlier one.
    installer_->projectSettings().set(model::kSettingProgramUuid, reaching);
    EXPECT_FALSE(engine.removeDataFolders());
    const FileTree device = readTree(device_.root());
    for (const char* file : {"Windows/system.ini", "Windows/lng/de.lng", "Windows/_KestraSuperInstaller/notes.txt",
                             "Windows/_KestraSuperInstaller/Packages/other.pkg"}) {
      EXPECT_EQ(1u, device.count(file)) << file;
    }
  }
  // The message names the resolved folder \Windows and not the id as it was written, which shows
  // that the path is worked out before it is judged.
  EXPECT_TRUE(loggedPrefix("********** Installation failed. Refusing to remove the data folder \\Windows: it is not a "
                           "folder of "));
  // With the real id back, the same engine must succeed: the refusals above leave nothing behind
  // that blocks a proper removal.
  installer_->projectSettings().set(model::kSettingProgramUuid, id);
  EXPECT_TRUE(engine.removeDataFolders());
  EXPECT_EQ(0u, readTree(device_.root()).count(record));
  // Its neighbour in the folder above survives, so the removal ends at the program's own data
  // folder.
  EXPECT_EQ(1u, readTree(device_.root()).count("Windows/_KestraSuperInstaller/notes.txt"));
}

}  // namespace
}  // namespace zet::engine
