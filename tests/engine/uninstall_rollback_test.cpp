// Removing installed features and rolling a failed update back, on a
// simulated device holding version 1 of a two-feature program, files the
// user placed, and registry values of the program and of others: a rollback
// leaves the device root, the registry and the installed log exactly as
// they were, a removal leaves only what the user placed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "core/text_traits.h"
#include "engine/registration_finalizer.h"
#include "model/installed_product.h"
#include "os/device/faults.h"
#include "os/device/system.h"
#include "os/last_error.h"
#include "platform/file_operations.h"
#include "tests/engine/engine_harness.h"
#include "tests/support/test_support.h"

namespace zet::engine {
namespace {

constexpr char16_t kProgramKey[] = u"Software\\Survey";
constexpr char16_t kOtherKey[] = u"Software\\Other";

// The program's shortcut and registry tree as the definition lists them.
const char kProgramItems[] =
    "<Shortcuts><Shortcut Name=\"Survey\" LinkPos=\"MenuPrograms\" LinkedTo=\"&lt;TARGETDIR&gt;\\bin\\app.exe\" "
    "FolderName=\"\"/></Shortcuts>\n"
    "<FileAssociations><FileAssociation ProgId=\"FieldSurvey\" Description=\"Survey job\" "
    "IconPath=\"&lt;TARGETDIR&gt;\\bin\\app.exe\" IconIndex=\"2\"><FileExtensions>"
    "<FileExtension Name=\"job\" Command=\"&lt;TARGETDIR&gt;\\bin\\app.exe\"><FileActions>"
    "<FileAction Type=\"open\" Arguments=\"&quot;%1&quot;\"/></FileActions></FileExtension></FileExtensions>"
    "</FileAssociation></FileAssociations>\n"
    "<Registry><HKEY_LOCAL_MACHINE><Key Name=\"Software\" Flag=\"Automatic\">"
    "<Key Name=\"Survey\" Flag=\"Automatic\" DefaultValue=\"main\">"
    "<Value Name=\"Path\" Format=\"String\" Data=\"&lt;TARGETDIR&gt;\"/>"
    "<Value Name=\"Level\" Format=\"Dword\" Data=\"3\"/>"
    "</Key></Key></HKEY_LOCAL_MACHINE></Registry>\n";

std::string bigContent(std::size_t size, int seed) {
  std::string big;
  for (uint64_t i = 0; big.size() < size; ++i) big += "row " + std::to_string((i + seed) * 7919 % 100003) + ";";
  return big;
}

FileTree programV1() {
  return {{"bin/app.exe", "MZ version 1"}, {"bin/lib.dll", "library 1"}, {"doc/readme.txt", "read me 1"},
          {"logs/", ""}, {"shared/program.ini", "program 1"}};
}
FileTree tablesV1() { return {{"data/big.bin", bigContent(600 * 1024, 1)}, {"data/t.dat", "table 1"}}; }
FileTree programV2() {
  return {{"bin/app.exe", "MZ version 2"}, {"bin/new.dll", "library 2"}, {"shared/program.ini", "program 2"}};
}
FileTree tablesV2() {
  return {{"data/big.bin", bigContent(3 * 1024 * 1024, 2)}, {"data/t.dat", "table 2"}, {"data/u.dat", "new"}};
}
// What the user placed, partly inside the program's folders.
const FileTree kUserFiles = {{"notes.txt", "the user's own"}, {"bin/user.cfg", "kept"}};

uint64_t bytesOf(const FileTree& tree) {
  uint64_t total = 0;
  for (const auto& [path, content] : tree) total += content.size();
  return total;
}

class UninstallRollbackTest : public EngineHarness {
 protected:
  std::string fixtureFolder(const std::string& name, const FileTree& files) {
    const std::string folder = fixtures_.file(name);
    writeTree(folder, files);
    return folder;
  }

  // Builds the package of a version: "Program" with the registry tree and
  // "Tables"; `extra` features come after them.
  void buildVersion(const std::string& version, const FileTree& program, const FileTree& tables,
                    std::vector<FixtureFeature> extra = {}) {
    installer_.reset();
    // Every device has its programs menu.
    CString programsMenu;
    ASSERT_TRUE(services_->getSpecialFolder(os::CSIDL_PROGRAMS, programsMenu));
    ASSERT_TRUE(platform::createFolderPath(*services_, programsMenu));
    // and a classes root, empty or not.
    platform::RegistryKey key = 0;
    ASSERT_TRUE(services_->regCreateKey(os::HKEY_CLASSES_ROOT, u"Probe", 0, key));
    services_->regCloseKey(key);
    ASSERT_TRUE(services_->regDeleteKey(os::HKEY_CLASSES_ROOT, u"Probe", 0));
    programVersion_ = version;
    std::vector<FixtureFeature> features = {{"Program", fixtureFolder("program" + version, program)},
                                            {"Tables", fixtureFolder("tables" + version, tables)}};
    features[0].items = kProgramItems;
    features.insert(features.end(), extra.begin(), extra.end());
    for (auto& feature : features) feature.version = version;
    ASSERT_NO_FATAL_FAILURE(buildPackage(features));
    installer_->loadInstalledProduct();
  }

  // Version 1 installed as a new installation, with the registry values
  // its feature steps write, beside a value of another program.
  void installVersion1(std::vector<FixtureFeature> extra = {}) {
    ASSERT_NO_FATAL_FAILURE(buildVersion("1.0", programV1(), tablesV1(), extra));
    std::vector<std::string> selected = {"Program", "Tables"};
    for (const auto& feature : extra) selected.push_back(feature.path);
    ASSERT_NO_FATAL_FAILURE(prepareRun(selected));
    RecordingListener listener;
    ASSERT_EQ(kResultSuccess, runEngine(listener));
    // A fresh installation removes nothing.
    EXPECT_TRUE(logged("Nothing to remove"));
    EXPECT_FALSE(logged("Removing features"));
    EXPECT_FALSE(listener.saw("onUninstallBegin"));
    EXPECT_FALSE(listener.saw("onUninstallEnd"));
    writeProgramRegistry();
    writeTree(device_.host(kInstallHostFolder), kUserFiles);
  }

  // What the feature steps of version 1 set up.
  void writeProgramRegistry() {
    const auto program = installer_->getInstalledProduct()->findFeature(u"Feature/Program");
    ASSERT_TRUE(program);
    ASSERT_EQ(1, program->shortcutCount());
    ASSERT_TRUE(services_->createShortcuts(*program->shortcutAt(0), true, CString(kInstallFolder) + u"\\bin\\app.exe"));
    ASSERT_TRUE(services_->writeRegistryString(os::HKEY_LOCAL_MACHINE, kProgramKey, 0, u"Path", kInstallFolder, false));
    ASSERT_TRUE(services_->writeRegistryDword(os::HKEY_LOCAL_MACHINE, kProgramKey, 0, u"Level", 3));
    ASSERT_TRUE(services_->writeRegistryString(os::HKEY_LOCAL_MACHINE, kProgramKey, 0, u"", u"main", false));
  }

  // Everything on the device but the package the next run reads, the
  // working folders of the installers, and the files named.
  std::string deviceState(const std::set<std::string>& without = {}) const {
    FileTree tree = readTree(device_.root());
    tree.erase("package.tires");
    for (const std::string& path : without) tree.erase(path);
    for (auto entry = tree.begin(); entry != tree.end();) {
      entry = entry->first.rfind("Temp/", 0) == 0 ? tree.erase(entry) : std::next(entry);
    }
    return treeSummary(tree) + registryText(device_);
  }

  // After the installed record is read every installed feature is
  // selected; the run keeps only these.
  void keepSelected(const std::vector<std::string>& kept) {
    for (const char* path : {"Program", "Tables", "Maps"}) {
      auto node = feature(path);
      if (node && std::find(kept.begin(), kept.end(), path) == kept.end()) installer_->deselectFeatureTree(node);
    }
  }

  std::string installedLog() const {
    std::string path = core::toUtf8((installer_->getProgramDataFolder() + u"\\InstalledLog.xml").c_str());
    std::replace(path.begin(), path.end(), '\\', '/');
    return test::readHostFile(device_.host(path.substr(path.find_first_not_of('/'))));
  }

  // Once the progress passes the bytes, the next write finds the disk full
  // (or, with `action`, that runs instead); `onOther` hears every event.
  static void failAfter(RecordingListener& listener, uint64_t bytes, std::function<void()> action = nullptr,
                        std::function<void(const std::string&)> onOther = nullptr) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    listener.onEvent = [&listener, bytes, action, onOther, done](const std::string& event) {
      if (onOther) onOther(event);
      if (event != "onProgress" || listener.progress().back() < bytes || done->exchange(true)) return;
      if (action) {
        action();
      } else {
        os::injectWriteFailure(1, os::ERROR_DISK_FULL);
      }
    };
  }

  test::TempDir fixtures_;
};

// How the update fails after it has removed version 1 and written files,
// and the course of the run: an update, a change on the maintenance page,
// a repair (which removes nothing first, and replaces every file).
enum class Failure { kDiskFull, kCancel };
struct FailedRun {
  const char* name;
  Failure failure;
  int32_t mode;
};

class FailedUpdateTest : public UninstallRollbackTest, public ::testing::WithParamInterface<FailedRun> {};

TEST_P(FailedUpdateTest, RollbackPutsTheDeviceBackAsItWas) {
  ASSERT_NO_FATAL_FAILURE(installVersion1());
  ASSERT_TRUE(services_->writeRegistryString(os::HKEY_LOCAL_MACHINE, kOtherKey, 0, u"Keep", u"other", false));
  const std::string before = deviceState();
  const std::string logBefore = installedLog();
  ASSERT_FALSE(logBefore.empty());

  const FailedRun& run = GetParam();
  ASSERT_NO_FATAL_FAILURE(buildVersion("2.0", programV2(), tablesV2()));
  ASSERT_NO_FATAL_FAILURE(prepareRun({"Program", "Tables"}, run.mode));
  // Tethered or not, what the run removes or replaces is kept for a rollback.
  ASSERT_TRUE(installer_->isTethered());
  RecordingListener listener;
  listener.rollbackAnswer = true;
  std::atomic<InstallEngine*> running{nullptr};
  std::function<void()> cancel;
  if (run.failure == Failure::kCancel) cancel = [&running] { running.load()->cancel(); };
  failAfter(listener, bytesOf(programV2()) + 1024 * 1024, cancel);
  InstallEngine engine(*installer_, installer_->resourcePackage(), &listener);
  running = &engine;
  engine.start();
  ASSERT_TRUE(engine.waitUntilDone(60000));

  EXPECT_TRUE(listener.saw("askRollback"));
  if (run.mode != kModeRepair) {
    EXPECT_TRUE(listener.saw("onUninstallBegin"));
    EXPECT_TRUE(logged("Removing features"));
  }
  EXPECT_TRUE(logged("Rollback - New files removed"));
  EXPECT_TRUE(logged("Rollback - Contents files restored"));
  EXPECT_TRUE(logged("Rollback prcoedure completed"));
  // A cancelled run says so; the rollback has run to its end all the same.
  EXPECT_EQ(run.failure == Failure::kDiskFull ? kResultRolledBack : kResultCancelled, installer_->getInstallResult());
  EXPECT_EQ(before, deviceState());
  EXPECT_EQ(logBefore, installedLog());
  // The installer's record holds version 1's features again.
  const auto product = installer_->getInstalledProduct();
  ASSERT_EQ(2, product->getFeatureCount());
  EXPECT_EQ(CString(u"1.0"), product->getFeature(0)->version());
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedUpdateTest,
                         ::testing::Values(FailedRun{"DiskFull", Failure::kDiskFull, kModeUpdate},
                                           FailedRun{"Cancel", Failure::kCancel, kModeUpdate},
                                           FailedRun{"ChangeOnADiskFull", Failure::kDiskFull, kModeMaintenance},
                                           FailedRun{"RepairCancelled", Failure::kCancel, kModeRepair}),
                         [](const ::testing::TestParamInfo<FailedRun>& info) { return std::string(info.param.name); });

// No to the rollback leaves the device as the run left it, and the
// installed log says what that is: the updated feature at its new version,
// every file it lists on the device.
TEST_F(UninstallRollbackTest, ADeclinedRollbackLeavesALogThatAgreesWithTheDevice) {
  ASSERT_NO_FATAL_FAILURE(installVersion1());
  ASSERT_NO_FATAL_FAILURE(buildVersion("2.0", programV2(), tablesV2()));
  ASSERT_NO_FATAL_FAILURE(prepareRun({"Program", "Tables"}, kModeUpdate));
  RecordingListener listener;
  failAfter(listener, bytesOf(programV2()) + 1024 * 1024);
  ASSERT_EQ(kResultFailed, runEngine(listener));
  EXPECT_TRUE(listener.saw("askRollback"));
  EXPECT_TRUE(logged("Rollback declined"));

  ASSERT_NO_FATAL_FAILURE(buildVersion("2.0", programV2(), tablesV2()));
  const auto program = installer_->getInstalledProduct()->findFeature(u"Feature/Program");
  ASSERT_TRUE(program);
  EXPECT_EQ(CString(u"2.0"), program->version());
  EXPECT_TRUE(installer_->getMissingFiles().empty()) << core::toUtf8(installer_->getMissingFiles().front().c_str());
  EXPECT_EQ(programV2().at("bin/app.exe"),
            test::readHostFile(device_.host(std::string(kInstallHostFolder) + "/bin/app.exe")));
}

// What a removed feature's install script set up, its removal could not
// keep: a rollback that puts the feature back runs that script again.
TEST_F(UninstallRollbackTest, ARollbackRunsTheInstallScriptsOfTheFeaturesItPutsBack) {
  FixtureFeature tools("Tools", fixtureFolder("tools", {{"tools/t.exe", "MZ tools"}}));
  tools.items =
      "<FeatureScripts><FeatureScript Name=\"prepare\" ExecutionTime=\"onInstall\" Script=\"function exec() end\"/>"
      "</FeatureScripts>\n";
  ASSERT_NO_FATAL_FAILURE(installVersion1({tools}));
  auto scriptRuns = [this] {
    const auto lines = adminLines();
    return std::count(lines.begin(), lines.end(), std::string("Executing prepare custom action"));
  };
  ASSERT_EQ(1, scriptRuns());
  const std::string before = deviceState();

  ASSERT_NO_FATAL_FAILURE(buildVersion("2.0", programV2(), tablesV2(), {tools}));
  ASSERT_NO_FATAL_FAILURE(prepareRun({"Program", "Tables", "Tools"}, kModeUpdate));
  installer_->setTethered(false);
  RecordingListener listener;
  listener.rollbackAnswer = true;
  failAfter(listener, bytesOf(programV2()) + 1024 * 1024);
  ASSERT_EQ(kResultRolledBack, runEngine(listener));
  EXPECT_TRUE(logged("Rollback - Feature steps run again"));
  EXPECT_EQ(2, scriptRuns());
  EXPECT_EQ(before, deviceState());
  // The bar of the rollback ends full.
  ASSERT_FALSE(listener.progress().empty());
  EXPECT_GT(listener.progress().back(), 0u);
}

TEST_F(UninstallRollbackTest, ARolledBackFirstInstallationLeavesNothingOfItself) {
  ASSERT_NO_FATAL_FAILURE(buildVersion("1.0", programV1(), tablesV2()));
  writeTree(device_.host(kInstallHostFolder), kUserFiles);
  const std::string before = deviceState();
  ASSERT_NO_FATAL_FAILURE(prepareRun({"Program", "Tables"}));
  RecordingListener listener;
  failAfter(listener, bytesOf(programV1()) + 1024 * 1024);
  // There is no earlier installation to ask about: the run takes back what
  // it wrote and fails.
  EXPECT_EQ(kResultFailed, runEngine(listener));
  EXPECT_FALSE(listener.saw("askRollback"));
  // Nor the kept installer, nor an installed log.
  EXPECT_EQ(before, deviceState());
}

TEST_F(UninstallRollbackTest, AFileThatCannotBePutBackStaysInTheRollbackFolder) {
  ASSERT_NO_FATAL_FAILURE(installVersion1());
  ASSERT_NO_FATAL_FAILURE(buildVersion("2.0", programV2(), tablesV2()));
  ASSERT_NO_FATAL_FAILURE(prepareRun({"Program", "Tables"}, kModeUpdate));
  installer_->setTethered(false);
  RecordingListener listener;
  listener.rollbackAnswer = true;
  // The folder of a file to put back refuses it.
  failAfter(listener, bytesOf(programV2()) + 1024 * 1024, nullptr, [](const std::string& event) {
    if (event == "askRollback") os::denyAccess(u"\\Program Files\\Survey\\doc");
  });
  const int32_t result = runEngine(listener);
  os::clearFaults();
  EXPECT_EQ(kResultRollbackFailed, result);
  EXPECT_TRUE(logged("********** Rollback - Failed to restore contents file **********"));
  // The only copy of version 1's file is kept, not deleted.
  bool kept = false;
  for (const auto& [path, content] : readTree(device_.root())) {
    kept = kept || (path.find("/Rollback/") != std::string::npos && content == programV1().at("doc/readme.txt"));
  }
  EXPECT_TRUE(kept);
  EXPECT_EQ(programV1().at("bin/app.exe"), test::readHostFile(device_.host(std::string(kInstallHostFolder) + "/bin/app.exe")));
}

// The user put a link to their documents in place of the tables' folder.
// The update takes the link away as a link, never the documents; when it
// fails, the rollback puts the link back.
TEST_F(UninstallRollbackTest, ALinkInPlaceOfAProgramFolderGoesAndComesBackAsALink) {
  ASSERT_NO_FATAL_FAILURE(installVersion1());
  const std::string link = device_.host(std::string(kInstallHostFolder) + "/data");
  std::filesystem::remove_all(link);
  writeTree(device_.host("My Documents"), {{"t.dat", "the user's table"}, {"notes/n.txt", "notes"}});
  std::filesystem::create_directory_symlink("../../My Documents", link);
  const std::string before = deviceState();
  const FileTree documents = readTree(device_.host("My Documents"));

  ASSERT_NO_FATAL_FAILURE(buildVersion("2.0", programV2(), tablesV2()));
  ASSERT_NO_FATAL_FAILURE(prepareRun({"Program", "Tables"}, kModeUpdate));
  RecordingListener listener;
  listener.rollbackAnswer = true;
  failAfter(listener, bytesOf(programV2()) + 1024 * 1024);
  EXPECT_EQ(kResultRolledBack, runEngine(listener));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(before, deviceState());
  EXPECT_EQ(documents, readTree(device_.host("My Documents")));

  ASSERT_NO_FATAL_FAILURE(buildVersion("2.0", programV2(), tablesV2()));
  ASSERT_NO_FATAL_FAILURE(prepareRun({"Program", "Tables"}, kModeUpdate));
  RecordingListener updated;
  EXPECT_EQ(kResultSuccess, runEngine(updated));
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_EQ(tablesV2().at("data/t.dat"), test::readHostFile(link + "/t.dat"));
  EXPECT_EQ(documents, readTree(device_.host("My Documents")));
}

TEST_F(UninstallRollbackTest, RemovalLeavesOnlyWhatTheUserPlaced) {
  ASSERT_NO_FATAL_FAILURE(buildVersion("1.0", programV1(), tablesV1()));
  writeTree(device_.host(kInstallHostFolder), kUserFiles);
  ASSERT_TRUE(services_->writeRegistryString(os::HKEY_LOCAL_MACHINE, kOtherKey, 0, u"Keep", u"other", false));
  const std::string before = deviceState();
  ASSERT_NO_FATAL_FAILURE(prepareRun({"Program", "Tables"}));
  {
    RecordingListener listener;
    ASSERT_EQ(kResultSuccess, runEngine(listener));
  }
  writeProgramRegistry();
  ASSERT_NE(before, deviceState());

  ASSERT_NO_FATAL_FAILURE(buildVersion("1.0", programV1(), tablesV1()));
  keepSelected({});
  ASSERT_NO_FATAL_FAILURE(prepareRun({}, kModeRemoval));
  RecordingListener listener;
  EXPECT_EQ(kResultSuccess, runEngine(listener));
  EXPECT_TRUE(listener.saw("onFileRemoved"));
  EXPECT_TRUE(logged("Removed registry keys"));
  EXPECT_EQ(before, deviceState());
}

TEST_F(UninstallRollbackTest, AFolderSharedWithAFeatureThatStaysKeepsItsFiles) {
  const FileTree maps = {{"shared/maps.ini", "maps"}, {"shared/sub/", ""}, {"maps/europe.map", "europe"}};
  ASSERT_NO_FATAL_FAILURE(installVersion1({{"Maps", fixtureFolder("maps", maps)}}));
  ASSERT_NO_FATAL_FAILURE(buildVersion("1.0", programV1(), tablesV1(), {{"Maps", fixtures_.file("maps")}}));
  keepSelected({"Program", "Tables"});
  ASSERT_NO_FATAL_FAILURE(prepareRun({"Program", "Tables"}, kModeMaintenance));
  RecordingListener listener;
  EXPECT_EQ(kResultSuccess, runEngine(listener));
  EXPECT_TRUE(logged("Removing Feature/Maps"));
  EXPECT_EQ(treeSummary(mergeTrees({programV1(), tablesV1(), kUserFiles})),
            treeSummary(installedProgram()));
  const auto product = installer_->getInstalledProduct();
  EXPECT_FALSE(product->findFeature(u"Feature/Maps"));
  EXPECT_TRUE(product->findFeature(u"Feature/Program"));
}

// Finalising registrations --------------------------------------------------------

const char16_t kUuid[] = u"6f1c2a52-8d0e-4b7a-9a51-2f3c4d5e6f70";

CString activeSetupKey(const char16_t* prefix) { return CString(prefix) + kUuid; }

constexpr const char16_t* kActiveSetupPrefixes[] = {
    u"Software\\Microsoft\\Active Setup\\Installed Components\\",
    u"Software\\Microsoft\\Active Setup\\Installed Components\\>",
    u"Software\\Wow6432Node\\Microsoft\\Active Setup\\Installed Components\\",
    u"Software\\Wow6432Node\\Microsoft\\Active Setup\\Installed Components\\>"};

struct PendingCase {
  const char* name;
  bool moveWaiting;
};

class FinalizeRegistrationsTest : public UninstallRollbackTest, public ::testing::WithParamInterface<PendingCase> {
 protected:
  bool hasKey(os::HKEY root, const CString& key) {
    platform::RegistryKey opened = 0;
    if (!services_->regOpenKey(root, key, 0, 0, opened)) return false;
    services_->regCloseKey(opened);
    return true;
  }
};

TEST_P(FinalizeRegistrationsTest, AppliesThePendingPathsAndWritesTheLog) {
  ASSERT_NO_FATAL_FAILURE(installVersion1());
  ASSERT_NO_FATAL_FAILURE(buildVersion("1.0", programV1(), tablesV1()));
  for (const char16_t* prefix : kActiveSetupPrefixes) {
    for (os::HKEY root : {os::HKEY_CURRENT_USER, os::HKEY_LOCAL_MACHINE}) {
      ASSERT_TRUE(services_->writeRegistryString(root, activeSetupKey(prefix) + u"\\Sub", 0, u"Version", u"1", false));
    }
  }
  const CString pending = CString(kInstallFolder) + u"\\bin\\app.exe";
  installer_->getInstalledProduct()->addPendingPath(pending);
  if (GetParam().moveWaiting) {
    ASSERT_TRUE(platform::writeBufferToFile(*services_, {'x'}, pending + u".to_move"));
  }
  ASSERT_TRUE(services_->deleteFile(installer_->getProgramDataFolder() + u"\\InstalledLog.xml"));

  EXPECT_EQ(!GetParam().moveWaiting, finalizeRegistrations(*installer_));
  for (const char16_t* prefix : kActiveSetupPrefixes) {
    EXPECT_FALSE(hasKey(os::HKEY_CURRENT_USER, activeSetupKey(prefix)));
    EXPECT_EQ(GetParam().moveWaiting, hasKey(os::HKEY_LOCAL_MACHINE, activeSetupKey(prefix)));
  }
  // The log is written either way, with what is still pending.
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(platform::readFileToBuffer(*services_, bytes, installer_->getProgramDataFolder() + u"\\InstalledLog.xml"));
  model::InstalledProduct record;
  ASSERT_TRUE(record.load(bytes));
  EXPECT_EQ(GetParam().moveWaiting ? 1 : 0, record.getPendingPathCount());
  EXPECT_EQ(2, record.getFeatureCount());
}

INSTANTIATE_TEST_SUITE_P(Pending, FinalizeRegistrationsTest,
                         ::testing::Values(PendingCase{"Applied", false}, PendingCase{"MoveStillWaiting", true}),
                         [](const ::testing::TestParamInfo<PendingCase>& info) { return std::string(info.param.name); });

TEST_F(UninstallRollbackTest, FinalisingReadsTheInstalledLogAndNeverWritesAnEmptyOne) {
  ASSERT_NO_FATAL_FAILURE(buildVersion("1.0", programV1(), tablesV1()));
  EXPECT_FALSE(finalizeRegistrations(*installer_));
  EXPECT_TRUE(installedLog().empty());
  ASSERT_NO_FATAL_FAILURE(installVersion1());
  // A run that has not read the installed log yet.
  installer_ = std::make_unique<Installer>(InstallerOptions(), services_, services_);
  int32_t error = 0;
  ASSERT_TRUE(installer_->readInstallerInfo(u"\\package.tires", error));
  ASSERT_TRUE(installer_->initialize(error));
  EXPECT_TRUE(finalizeRegistrations(*installer_));
  model::InstalledProduct record;
  const std::string log = installedLog();
  ASSERT_TRUE(record.load(std::vector<uint8_t>(log.begin(), log.end())));
  EXPECT_EQ(2, record.getFeatureCount());
}

TEST_F(UninstallRollbackTest, ValidatingRegistrationsRemovesOnlyTheUsersKeys) {
  ASSERT_NO_FATAL_FAILURE(buildVersion("1.0", programV1(), tablesV1()));
  const CString key = activeSetupKey(kActiveSetupPrefixes[0]);
  for (os::HKEY root : {os::HKEY_CURRENT_USER, os::HKEY_LOCAL_MACHINE}) {
    ASSERT_TRUE(services_->writeRegistryString(root, key, 0, u"Version", u"1", false));
  }
  EXPECT_TRUE(runActiveSetupUpdate(*installer_));
  CString text;
  EXPECT_FALSE(services_->readRegistryString(os::HKEY_CURRENT_USER, key, 0, u"Version", text));
  EXPECT_TRUE(services_->readRegistryString(os::HKEY_LOCAL_MACHINE, key, 0, u"Version", text));
}

// Killing an update -------------------------------------------------------------------

namespace fs = std::filesystem;

// Kills a process updating version 1 to version 2 at spread-out points, then
// runs the update again, twenty times over. This is a measurement: what the
// kills leave is printed; what must hold is that no file under its final
// name is ever a part of either version, that the installed log is always
// whole, that the next installer finds the device as the installed log
// says (version 1 put back whole when the kill came before the new log,
// with nothing of version 2 beside it), and that the run after each kill
// ends with version 2 installed.
class KilledUpdateTest : public UninstallRollbackTest {
 protected:
  // The installer of version 2 over what the device holds now.
  void openInstaller() {
    installer_.reset();
    installer_ = std::make_unique<Installer>(InstallerOptions(), services_, services_);
    int32_t error = 0;
    ASSERT_TRUE(installer_->readInstallerInfo(u"\\package.tires", error)) << error;
    ASSERT_TRUE(installer_->initialize(error)) << error;
    installer_->loadInstalledProduct();
    ASSERT_NO_FATAL_FAILURE(prepareRun({"Program", "Tables"}, kModeUpdate));
    installer_->setTethered(false);
  }

  // Runs the update in a child process, killed after `delayMs` unless it
  // ended before; the time the child ran.
  std::chrono::milliseconds runChild(int delayMs) {
    installer_.reset();
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
      openInstaller();
      {
        InstallEngine engine(*installer_, installer_->resourcePackage(), nullptr);
        engine.start();
        engine.waitUntilDone(60000);
      }
      _exit(installer_->getInstallResult());
    }
    int status = 0;
    if (delayMs >= 0) {
      for (int waited = 0; waited < delayMs && waitpid(child, &status, WNOHANG) == 0; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      kill(child, SIGKILL);
    }
    waitpid(child, &status, 0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  }

  void restoreDevice(const std::string& saved) {
    for (const auto& entry : fs::directory_iterator(device_.root())) fs::remove_all(entry.path());
    fs::copy(saved, device_.root(), fs::copy_options::recursive);
  }
};

TEST_F(KilledUpdateTest, AKilledUpdateNeverLeavesAHalfFileAndTheNextRunCompletesIt) {
  ASSERT_NO_FATAL_FAILURE(installVersion1());
  const std::string version1State = deviceState();
  test::TempDir saved;
  fs::copy(device_.root(), saved.path(), fs::copy_options::recursive);
  ASSERT_NO_FATAL_FAILURE(buildVersion("2.0", programV2(), tablesV2()));
  // Every round starts from version 1 with the package of version 2.
  fs::copy_file(device_.host("package.tires"), saved.file("package.tires"), fs::copy_options::overwrite_existing);
  const FileTree version1 = mergeTrees({programV1(), tablesV1(), kUserFiles});
  const FileTree version2 = mergeTrees({programV2(), tablesV2(), kUserFiles});

  // How long a whole update takes here, to spread the kills over it.
  const int wholeMs = static_cast<int>(runChild(-1).count());
  restoreDevice(saved.path());
  std::mt19937 random(19);
  int killedBeforeLog = 0, temporaryLeft = 0, temporaryAfterRerun = 0, rollbackCopiesLeft = 0;
  for (int round = 0; round < 20; ++round) {
    const int delay = std::uniform_int_distribution<int>(0, std::max(1, wholeMs))(random);
    runChild(delay);
    for (const auto& [path, content] : installedProgram()) {
      // The copy's temporary files and the copy-speed calibration's.
      if (path.find("~zet") != std::string::npos || path.rfind("_ti_tm/", 0) == 0) {
        ++temporaryLeft;
        continue;
      }
      const auto old = version1.find(path);
      const auto now = version2.find(path);
      const bool whole = path.back() == '/' || (old != version1.end() && old->second == content) ||
                         (now != version2.end() && now->second == content);
      EXPECT_TRUE(whole) << "round " << round << ": " << path << " holds " << content.size() << " bytes";
    }
    ASSERT_NO_FATAL_FAILURE(openInstaller());
    const auto product = installer_->getInstalledProduct();
    ASSERT_EQ(2, product->getFeatureCount()) << "round " << round;
    if (product->getFeature(0)->version() == u"1.0") {
      ++killedBeforeLog;
      // Files, registry and shortcut of version 1 came back, and what the
      // dead run wrote in their places went.
      EXPECT_EQ(version1State, deviceState()) << "round " << round;
    }

    RecordingListener listener;
    const int32_t result = runEngine(listener);
    EXPECT_TRUE(result == kResultSuccess || result == kResultNoChanges) << "round " << round << ": " << result;
    FileTree installed = installedProgram();
    for (auto entry = installed.begin(); entry != installed.end();) {
      const bool temporary = entry->first.find("~zet") != std::string::npos || entry->first.rfind("_ti_tm/", 0) == 0;
      if (temporary) ++temporaryAfterRerun;
      entry = temporary ? installed.erase(entry) : std::next(entry);
    }
    EXPECT_EQ(treeSummary(version2), treeSummary(installed)) << "round " << round;
    ASSERT_NO_FATAL_FAILURE(openInstaller());
    ASSERT_EQ(2, installer_->getInstalledProduct()->getFeatureCount());
    EXPECT_EQ(CString(u"2.0"), installer_->getInstalledProduct()->getFeature(0)->version()) << "round " << round;
    for (const auto& [path, content] : readTree(device_.root())) {
      if (path.find("/Rollback/") != std::string::npos) ++rollbackCopiesLeft;
    }
    restoreDevice(saved.path());
  }
  // A run that commits empties the rollback folder of what dead runs left.
  EXPECT_EQ(0, rollbackCopiesLeft);
  std::printf("A whole update took %d ms; of 20 kills %d came before the new installed log; the kills left %d "
              "temporary files in the installation folder, of which %d stayed after the runs that followed; the "
              "rollback folder kept %d copies after them\n",
              wholeMs, killedBeforeLog, temporaryLeft, temporaryAfterRerun, rollbackCopiesLeft);
}

}  // namespace
}  // namespace zet::engine
