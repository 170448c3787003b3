// Removing installed features and rolling a failed update back, on a
// simulated device holding version 1 of a two-feature program, files the
// user placed, and registry values of the program and of others: a rollback
// leaves the device root, the registry and the installed log exactly as
// they were, a removal leaves only what the user placed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include "core/text_traits.h"
#include "engine/registration_finalizer.h"
#include "model/installed_product.h"
#include "os/device/faults.h"
#include "os/last_error.h"
#include "platform/file_operations.h"
#include "tests/engine/engine_harness.h"
#include "tests/support/test_support.h"

namespace zet::engine {
namespace {

constexpr char16_t kProgramKey[] = u"Software\\Survey";
constexpr char16_t kOtherKey[] = u"Software\\Other";

// The program's registry tree as the definition lists it.
const char kProgramRegistry[] =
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
    programVersion_ = version;
    std::vector<FixtureFeature> features = {{"Program", fixtureFolder("program" + version, program)},
                                            {"Tables", fixtureFolder("tables" + version, tables)}};
    features[0].items = kProgramRegistry;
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

  void writeProgramRegistry() {
    ASSERT_TRUE(services_->writeRegistryString(os::HKEY_LOCAL_MACHINE, kProgramKey, 0, u"Path", kInstallFolder, false));
    ASSERT_TRUE(services_->writeRegistryDword(os::HKEY_LOCAL_MACHINE, kProgramKey, 0, u"Level", 3));
    ASSERT_TRUE(services_->writeRegistryString(os::HKEY_LOCAL_MACHINE, kProgramKey, 0, u"", u"main", false));
  }

  // Everything on the device but the package the next run reads and the
  // working folders of the installers.
  std::string deviceState() const {
    FileTree tree = readTree(device_.root());
    tree.erase("package.tires");
    for (auto entry = tree.begin(); entry != tree.end();) {
      entry = entry->first.rfind("Temp/", 0) == 0 ? tree.erase(entry) : std::next(entry);
    }
    return treeSummary(tree) + registryText(device_);
  }

  // After the installed record is read every installed feature is
  // selected; the run keeps only these.
  void keepSelected(const std::vector<std::string>& kept) {
    for (const std::string& path : {"Program", "Tables", "Maps"}) {
      auto node = feature(path);
      if (node && std::find(kept.begin(), kept.end(), path) == kept.end()) installer_->deselectFeatureTree(node);
    }
  }

  std::string installedLog() const {
    std::string path = core::toUtf8((installer_->getProgramDataFolder() + u"\\InstalledLog.xml").c_str());
    std::replace(path.begin(), path.end(), '\\', '/');
    return test::readHostFile(device_.host(path.substr(path.find_first_not_of('/'))));
  }

  test::TempDir fixtures_;
};

// How the update fails after it has removed version 1 and written files.
enum class Failure { kDiskFull, kCancel };

class FailedUpdateTest : public UninstallRollbackTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(FailedUpdateTest, RollbackPutsTheDeviceBackAsItWas) {
  ASSERT_NO_FATAL_FAILURE(installVersion1());
  ASSERT_TRUE(services_->writeRegistryString(os::HKEY_LOCAL_MACHINE, kOtherKey, 0, u"Keep", u"other", false));
  const std::string before = deviceState();
  const std::string logBefore = installedLog();
  ASSERT_FALSE(logBefore.empty());

  ASSERT_NO_FATAL_FAILURE(buildVersion("2.0", programV2(), tablesV2()));
  ASSERT_NO_FATAL_FAILURE(prepareRun({"Program", "Tables"}, kModeUpdate));
  // On the device itself: a tethered run saves nothing for a rollback.
  installer_->setTethered(false);
  RecordingListener listener;
  listener.rollbackAnswer = true;
  std::atomic<InstallEngine*> running{nullptr};
  auto done = std::make_shared<std::atomic<bool>>(false);
  const Failure failure = GetParam();
  listener.onEvent = [&, done](const std::string& event) {
    if (event != "onProgress" || listener.progress().back() < bytesOf(programV2()) + 1024 * 1024 || done->exchange(true)) {
      return;
    }
    if (failure == Failure::kDiskFull) {
      os::injectWriteFailure(1, os::ERROR_DISK_FULL);
    } else {
      running.load()->cancel();
    }
  };
  InstallEngine engine(*installer_, installer_->resourcePackage(), &listener);
  running = &engine;
  engine.start();
  ASSERT_TRUE(engine.waitUntilDone(60000));

  EXPECT_TRUE(listener.saw("askRollback"));
  EXPECT_TRUE(listener.saw("onUninstallBegin"));
  EXPECT_TRUE(logged("Removing features"));
  EXPECT_TRUE(logged("Rollback - New files removed"));
  EXPECT_TRUE(logged("Rollback - Contents files restored"));
  EXPECT_TRUE(logged("Rollback prcoedure completed"));
  // A cancelled run says so; the rollback has run to its end all the same.
  EXPECT_EQ(failure == Failure::kDiskFull ? kResultRolledBack : kResultCancelled, installer_->getInstallResult());
  EXPECT_EQ(before, deviceState());
  EXPECT_EQ(logBefore, installedLog());
  // The installer's record holds version 1's features again.
  const auto product = installer_->getInstalledProduct();
  ASSERT_EQ(2, product->getFeatureCount());
  EXPECT_EQ(CString(u"1.0"), product->getFeature(0)->version());
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedUpdateTest, ::testing::Values(Failure::kDiskFull, Failure::kCancel),
                         [](const ::testing::TestParamInfo<Failure>& info) {
                           return std::string(info.param == Failure::kDiskFull ? "DiskFull" : "Cancel");
                         });

TEST_F(UninstallRollbackTest, RemovalLeavesOnlyWhatTheUserPlaced) {
  ASSERT_NO_FATAL_FAILURE(buildVersion("1.0", programV1(), tablesV1()));
  writeTree(device_.host(kInstallHostFolder), kUserFiles);
  // Every device has its system folder.
  writeTree(device_.root(), {{"Windows/", ""}});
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
            treeSummary(readTree(device_.host(kInstallHostFolder))));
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

}  // namespace
}  // namespace zet::engine
