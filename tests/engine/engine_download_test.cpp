// Features whose packages the engine downloads from a real HTTP server on
// 127.0.0.1, all of them before it changes anything on the device.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "core/text_traits.h"
#include "model/installed_product.h"
#include "platform/file_operations.h"
#include "tests/engine/engine_harness.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"

namespace zet::engine {
namespace {

const FileTree kProgram = {{"bin/app.exe", "MZ program"}, {"bin/help.txt", "help"}};

// Bytes that do not compress, so that the package is about as big as they are.
std::string noise(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

const FileTree kMaps = {{"maps/europe.map", noise(200000, 1)}, {"maps/asia.map", noise(90000, 2)}};

class EngineDownloadTest : public EngineHarness {
 protected:
  EngineDownloadTest() {
    writeTree(fixtures_.file("program"), kProgram);
    writeTree(fixtures_.file("maps"), kMaps);
    test::writeHostFile(served_.file("maps.lzma"), downloadablePackage(fixtures_.file("maps")));
    server_ = std::make_unique<test::HttpTestServer>(served_.path());
  }

  // "Program" in the resource package, "Maps" offered at the server path
  // (which serves maps.lzma) only, by the digest of maps.lzma unless one is given.
  void build(const std::string& path, const InstallerOptions& options = InstallerOptions(),
             const std::function<void(FixtureFeature&)>& changeMaps = nullptr, std::string digest = std::string()) {
    FixtureFeature maps("Maps", fixtures_.file("maps"));
    maps.packaged = false;
    if (changeMaps) changeMaps(maps);
    installer_.reset();
    ASSERT_NO_FATAL_FAILURE(buildPackage({{"Program", fixtures_.file("program")}, maps}, options));
    const std::string package = served_.file("maps.lzma");
    if (digest.empty()) digest = test::runCommand("sha1sum " + test::shellQuote(package)).substr(0, 40);
    auto node = feature("Maps");
    node->setUrl(core::fromUtf8(server_->url(path)));
    node->setDigest(core::fromUtf8(digest));
    installer_->availablePackages().add(*node, kSourceDownload, node->url(), test::readHostFile(package).size());
    ASSERT_NO_FATAL_FAILURE(prepareRun({"Program", "Maps"}));
  }
  // The features of the installed log on the device.
  std::unique_ptr<model::InstalledProduct> installedLog() const {
    std::vector<uint8_t> bytes;
    auto record = std::make_unique<model::InstalledProduct>();
    if (!platform::readFileToBuffer(*services_, bytes, installer_->getProgramDataFolder() + u"\\InstalledLog.xml") ||
        !record->load(bytes)) {
      return nullptr;
    }
    return record;
  }
  // The downloaded packages still in the run's working folder.
  std::size_t downloadsLeft() const {
    CString folder = installer_->getWorkingFolder();
    std::string host = core::toUtf8(folder.c_str());
    std::replace(host.begin(), host.end(), '\\', '/');
    return readTree(device_.host(host.substr(1))).size();
  }

  test::TempDir fixtures_;
  test::TempDir served_;
  std::unique_ptr<test::HttpTestServer> server_;
};

TEST_F(EngineDownloadTest, DownloadsEveryPackageBeforeItChangesTheDevice) {
  ASSERT_NO_FATAL_FAILURE(build("/files/maps.lzma"));
  RecordingListener listener;
  EXPECT_EQ(kResultSuccess, runEngine(listener));
  EXPECT_EQ(treeSummary(mergeTrees({kProgram, kMaps})), treeSummary(installedProgram()));
  EXPECT_TRUE(logged("Going to download the following 1 features:"));
  EXPECT_TRUE(logged("\tMaps"));
  EXPECT_TRUE(logged("<--- Installation of Maps successfull"));
  EXPECT_TRUE(listener.saw("onCheckingPackages"));
  EXPECT_TRUE(listener.saw("onDownloadBegin"));
  EXPECT_TRUE(listener.saw("onWaitingForDownloads"));
  EXPECT_TRUE(listener.saw("onSucceeded"));
  const auto lines = adminLines();
  const auto at = [&lines](const std::string& line) { return std::find(lines.begin(), lines.end(), line); };
  EXPECT_LT(at("All packages have been downloaded. Starting installing..."), at("Nothing to remove"));
  EXPECT_LT(at("Nothing to remove"), at("Feature installation begin"));
}

TEST_F(EngineDownloadTest, DownloadsEverythingBeforeInstallingWhenAsked) {
  InstallerOptions options;
  options.downloadBeforeInstalling = true;
  ASSERT_NO_FATAL_FAILURE(build("/files/maps.lzma", options));
  RecordingListener listener;
  EXPECT_EQ(kResultSuccess, runEngine(listener));
  EXPECT_EQ(treeSummary(mergeTrees({kProgram, kMaps})), treeSummary(installedProgram()));
  EXPECT_TRUE(listener.saw("onWaitingForDownloads"));
  const auto lines = adminLines();
  const auto downloaded = std::find(lines.begin(), lines.end(), "All packages have been downloaded. Starting installing...");
  ASSERT_NE(lines.end(), downloaded);
  EXPECT_NE(lines.end(), std::find(downloaded, lines.end(), "Feature installation begin"));
}

// The user declines the retry: the run ends before it has changed anything.
TEST_F(EngineDownloadTest, APackageThatCannotBeHadEndsTheRunBeforeAnythingIsInstalled) {
  struct Case {
    const char* what;
    std::string path;
    std::string digest;
  };
  const Case cases[] = {
      // The server announces the whole package and sends a part of it.
      {"a short body", "/short/maps.lzma/1000", ""},
      {"a wrong digest", "/files/maps.lzma", std::string(40, '0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(build(c.path, InstallerOptions(), nullptr, c.digest));
    RecordingListener listener;
    EXPECT_EQ(kResultFailed, runEngine(listener));
    EXPECT_TRUE(listener.saw("askRetryDownload"));
    // The downloads' own end may be told after the run's.
    EXPECT_TRUE(listener.saw("onFailed"));
    EXPECT_FALSE(listener.saw("onSucceeded"));
    EXPECT_TRUE(logged("********** Installation failed. The package of Maps could not be downloaded **********"));
    EXPECT_FALSE(logged("Feature installation begin"));
    EXPECT_TRUE(installedProgram().empty());
    EXPECT_FALSE(installedLog());
    EXPECT_EQ(0u, downloadsLeft());
  }
}

// Retried once, then skipped: a skippable feature is recorded as failed,
// for a later run to install, and the run goes on.
TEST_F(EngineDownloadTest, ASkippedDownloadIsRecordedForLaterAndTheRunGoesOn) {
  ASSERT_NO_FATAL_FAILURE(build("/short/maps.lzma/1000", InstallerOptions(), [](FixtureFeature& maps) {
    maps.skippable = true;
    maps.items = "<Content><Folder Name=\"&lt;TARGETDIR&gt;\" Flags=\"0\"><Folder Name=\"maps\" Flags=\"0\">"
                 "<File Name=\"europe.map\" Flags=\"0\"/></Folder></Folder></Content>";
  }));
  RecordingListener listener;
  listener.retryDownloadAnswer = true;
  listener.skipAnswer = true;
  EXPECT_EQ(kResultSuccess, runEngine(listener));
  EXPECT_TRUE(listener.saw("askSkipSkippableDownloads"));
  EXPECT_TRUE(logged("<--- Installation of Maps skipped"));
  EXPECT_EQ(treeSummary(kProgram), treeSummary(installedProgram()));
  const auto record = installedLog();
  ASSERT_TRUE(record && record->findFeature(u"Feature/Maps"));
  EXPECT_TRUE(record->findFeature(u"Feature/Maps")->hasFailed());
  EXPECT_FALSE(record->findFeature(u"Feature/Program")->hasFailed());
  // The failed feature is recorded with the folders it was to install.
  const auto failed = record->findFeature(u"Feature/Maps");
  ASSERT_EQ(1, failed->rootFolderCount());
  EXPECT_EQ(CString(u"<TARGETDIR>"), failed->rootFolderAt(0)->name());
  EXPECT_EQ(1, failed->countFiles());
}

TEST_F(EngineDownloadTest, SkippingTheUpdateOfAFeatureKeepsTheInstalledVersion) {
  ASSERT_NO_FATAL_FAILURE(build("/files/maps.lzma"));
  RecordingListener installing;
  ASSERT_EQ(kResultSuccess, runEngine(installing));
  ASSERT_NO_FATAL_FAILURE(build("/short/maps.lzma/1000", InstallerOptions(), [](FixtureFeature& maps) {
    maps.skippable = true;
    maps.version = "2.2.0";
  }));
  installer_->loadInstalledProduct();
  ASSERT_NO_FATAL_FAILURE(prepareRun({"Program", "Maps"}, kModeUpdate));
  RecordingListener listener;
  listener.retryDownloadAnswer = true;
  listener.skipAnswer = true;
  runEngine(listener);
  EXPECT_TRUE(listener.saw("askSkipSkippableDownloads"));
  EXPECT_TRUE(logged("The installed Feature/Maps stays: its update was skipped"));
  EXPECT_EQ(treeSummary(mergeTrees({kProgram, kMaps})), treeSummary(installedProgram()));
  const auto record = installedLog();
  ASSERT_TRUE(record && record->findFeature(u"Feature/Maps"));
  EXPECT_FALSE(record->findFeature(u"Feature/Maps")->hasFailed());
  EXPECT_EQ(CString(u"2.1.0"), record->findFeature(u"Feature/Maps")->version());
}

TEST_F(EngineDownloadTest, ACancelDuringTheDownloadWaitEndsTheRunAtOnce) {
  InstallerOptions options;
  options.downloadBeforeInstalling = true;
  // A thousand bytes, then nothing for half a minute.
  ASSERT_NO_FATAL_FAILURE(build("/stall/maps.lzma/1000/30000", options));
  RecordingListener listener;
  InstallEngine engine(*installer_, installer_->resourcePackage(), &listener);
  engine.start();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!listener.saw("onDownloadPosition") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(listener.saw("onWaitingForDownloads"));
  engine.cancel();
  // Well inside the stall: without the cancel the run would wait it out.
  EXPECT_TRUE(engine.waitUntilDone(20000));
  EXPECT_EQ(kResultCancelled, installer_->getInstallResult());
  EXPECT_TRUE(logged("********** Installation failed. Failed waiting for all the packages to be downloaded **********"));
  EXPECT_TRUE(installedProgram().empty());
  EXPECT_EQ(0u, downloadsLeft());
}

}  // namespace
}  // namespace zet::engine
