// The installer updating itself as the device runs it: an installed
// version 1, a bulletin on 127.0.0.1 that offers version 2's full
// installer, and "setup silent_mode update_mode newversion". The newer
// installer is downloaded, checked against the bulletin's size and SHA-1,
// started, and finishes the update.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "tests/engine/engine_harness.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/sample_update_server.h"
#include "tests/wizard/setup_process.h"

namespace zet::test {
namespace {

namespace fs = std::filesystem;

constexpr char kInstaller[] = "fieldnotes.exe";
constexpr char16_t kSampleKey[] = u"Software\\Tarven\\Field Notes";

std::string sha1Of(const std::string& path) {
  std::string line = runCommand("sha1sum " + shellQuote(path));
  return line.substr(0, 40);
}

// The current version, and after it the version whose full installer fits
// the sample's installer (a full controller installer for Windows Mobile 6).
std::string bulletinFor(const std::string& url, std::size_t size, const std::string& digest) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Bulletin>\n <Installer InstallerVersion=\"5.1\"/>\n"
         " <Version Ver=\"2.0.0\" RevNum=\"2.0.0\"/>\n"
         " <Version Ver=\"2.0.0\">\n  <ReleaseNotes>Version 2</ReleaseNotes>\n"
         "  <FullInstaller prog-platform-mask=\"Wm6\" inst-platform=\"Controller\" inst-type=\"Full\" url=\"" +
         url + "\" size=\"" + std::to_string(size) + "\" digest=\"" + digest + "\"/>\n </Version>\n</Bulletin>\n";
}

// Every file of the device whose name is the new installer's.
std::vector<std::string> newInstallerCopies(const TempDevice& device) {
  std::vector<std::string> copies;
  for (const auto& entry : fs::recursive_directory_iterator(device.root())) {
    if (entry.is_regular_file() && entry.path().filename().string().find("fieldnotes-2") != std::string::npos) {
      copies.push_back(entry.path().string());
    }
  }
  return copies;
}

class NewInstallerProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    makeStandardFolders(device_);
    ASSERT_TRUE(makeSampleInstaller(device_.host(kInstaller)));
    ASSERT_EQ(0, runSetup(device_, kInstaller, {"silent_mode"}).status);
    // Version 2: the sample with every "1.2.0" of its definition raised.
    const std::string data = work_.file("data.xml");
    writeHostFile(data, std::regex_replace(readHostFile(testDataPath("../../samples/fieldapp/data.xml")),
                                           std::regex("1\\.2\\.0"), "2.0.0"));
    ASSERT_TRUE(makeSampleInstaller(served_.file("fieldnotes-2.exe"), "", {"--data", data}));
    size_ = fs::file_size(served_.file("fieldnotes-2.exe"));
    digest_ = sha1Of(served_.file("fieldnotes-2.exe"));
  }

  SetupRun runUpdate(const std::string& bulletin) {
    writeHostFile(served_.file("bulletin.xml"), bulletin);
    return runSetup(device_, kInstaller,
                    {"silent_mode", "update_mode", "newversion", "override_live_update_url",
                     server_.url("/files/bulletin.xml")});
  }

  TempDevice device_;
  TempDir work_;
  TempDir served_;
  HttpTestServer server_{served_.path()};
  std::size_t size_ = 0;
  std::string digest_;
};

TEST_F(NewInstallerProcess, TheNewerInstallerIsDownloadedCheckedStartedAndFinishesTheUpdate) {
  const SetupRun run = runUpdate(bulletinFor("fieldnotes-2.exe", size_, digest_));
  EXPECT_EQ(0, run.status) << run.output << run.log;
  // The started installer runs on its own: wait for it to record version 2.
  std::string version;
  for (int i = 0; i < 600 && version != "2.0.0"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    version = machineValue(kSampleKey, u"Version");
  }
  EXPECT_EQ("2.0.0", version) << run.log;
  // The installed log is written after the registry: wait for it as well.
  std::string log;
  for (int i = 0; i < 100 && log.find("2.0.0") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    log = readHostFile(findInstalledLog(device_));
  }
  EXPECT_NE(std::string::npos, log.find("2.0.0")) << log;
  ASSERT_EQ(1u, newInstallerCopies(device_).size());
  EXPECT_EQ(digest_, sha1Of(newInstallerCopies(device_).front()));
}

TEST_F(NewInstallerProcess, AWrongDigestOrAShortBodyLeavesNothingToRun) {
  struct Case {
    const char* what;
    std::string bulletin;
    const char* reason;
  };
  const Case cases[] = {
      {"wrong digest", bulletinFor("fieldnotes-2.exe", size_, std::string(40, 'A')),
       "The new installer could not be downloaded"},
      {"short body", bulletinFor(server_.url("/short/fieldnotes-2.exe/1000"), size_, digest_),
       "The new installer could not be downloaded"},
      {"no digest", bulletinFor("fieldnotes-2.exe", size_, ""),
       "The bulletin names no new installer that can be downloaded and checked"},
      // The right file, but the bulletin names a size of 10 GB: refused, and not kept.
      {"another size", bulletinFor("fieldnotes-2.exe", std::size_t{10} << 30, digest_),
       "The downloaded installer was refused: it is not the one the bulletin names"},
  };
  for (const Case& c : cases) {
    const SetupRun run = runUpdate(c.bulletin);
    EXPECT_EQ(1, run.status) << c.what << run.output << run.log;
    const std::string told = std::string("Error - ") + c.reason + "\nAn error occurred during installation process.\n";
    EXPECT_NE(std::string::npos, run.output.find(told)) << c.what << run.output;
    EXPECT_NE(std::string::npos, run.log.find("Installation failed.")) << c.what << run.log;
    EXPECT_TRUE(newInstallerCopies(device_).empty()) << c.what;
    EXPECT_EQ("1.2.0", machineValue(kSampleKey, u"Version")) << c.what;
  }
}

// An update run over version 1 from a bulletin that names version 2's
// features: the changed one is downloaded and installed, the one version 2
// no longer has is removed, and the installed log records version 2.
TEST(UpdateRunProcess, TheBulletinsVersionIsInstalledFeatureByFeature) {
  TempDevice device;
  makeStandardFolders(device);
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller)));
  ASSERT_EQ(0, runSetup(device, kInstaller, {"silent_mode"}).status);

  SampleUpdateServer server;

  const SetupRun run = runSetup(device, kInstaller,
                                {"silent_mode", "update_mode", "features", "override_live_update_url",
                                 server.bulletinUrl()});
  EXPECT_EQ(0, run.status) << run.output << run.log;
  const std::string folder = device.host(kSampleFolder);
  EXPECT_EQ("version 2", readHostFile(folder + "/fieldnotes.exe")) << run.log;
  EXPECT_TRUE(fs::exists(folder + "/help/fieldnotes.htm"));
  EXPECT_FALSE(fs::exists(folder + "/jobs/road.csv"));
  const std::string log = readHostFile(findInstalledLog(device));
  EXPECT_NE(std::string::npos, log.find("2.0.0")) << log;
  EXPECT_EQ(std::string::npos, log.find("Jobs")) << log;
}

// Every file of the device with its content, and its registry; the logs
// and working folders in its temporary folder left out.
std::string deviceState(const TempDevice& device) {
  engine::FileTree tree = engine::readTree(device.root());
  for (auto entry = tree.begin(); entry != tree.end();) {
    entry = entry->first.rfind("Temp/", 0) == 0 ? tree.erase(entry) : std::next(entry);
  }
  return engine::treeSummary(tree) + engine::registryText(device);
}

// The new package of the program cannot be had: the update fails before it
// has removed or replaced anything (the sample's Jobs included).
TEST(UpdateRunProcess, APackageThatCannotBeHadFailsTheUpdateAndLeavesTheDeviceAsItWas) {
  struct Case {
    const char* what;
    SampleUpdateServer::Fault fault;
    const char* reason;  // what the log says of the download
  };
  const Case cases[] = {
      {"a wrong digest", SampleUpdateServer::Fault::kWrongDigest, "********** Bad digest **********"},
      // Refused when the download's time-out ends the stall.
      {"half the body, then a stall", SampleUpdateServer::Fault::kStalledBody, "Error code is 12002 **********"},
      // Never idle for the time-out: the whole download's time limit ends it.
      {"a byte a second", SampleUpdateServer::Fault::kTrickledBody, ": it did not end within 10000 ms **********"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDevice device;
    makeStandardFolders(device);
    ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller)));
    ASSERT_EQ(0, runSetup(device, kInstaller, {"silent_mode"}).status);
    const std::string before = deviceState(device);
    SampleUpdateServer server(c.fault);

    const SetupRun run = runSetup(device, kInstaller,
                                  {"silent_mode", "update_mode", "features", "override_live_update_url",
                                   server.bulletinUrl()});
    EXPECT_EQ(1, run.status) << run.output << run.log;
    EXPECT_EQ(std::string::npos, run.output.find("Installation done correctly.")) << run.output;
    EXPECT_NE(std::string::npos,
              run.log.find("********** Installation failed. The package of Program could not be downloaded"))
        << run.log;
    EXPECT_NE(std::string::npos, run.log.find(c.reason)) << run.log;
    EXPECT_EQ(std::string::npos, run.log.find("Removing features")) << run.log;
    EXPECT_EQ(before, deviceState(device));
  }
}

// A bulletin that arrives a byte a second ends the update when its time is
// up, one that never ends when it outgrows any bulletin; the log says which,
// and nothing changed.
TEST(UpdateRunProcess, ABulletinThatTricklesOrNeverEndsEndsTheUpdateWithTheReason) {
  TempDevice device;
  makeStandardFolders(device);
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller)));
  ASSERT_EQ(0, runSetup(device, kInstaller, {"silent_mode"}).status);
  const std::string before = deviceState(device);
  struct Case {
    SampleUpdateServer::Fault fault;
    std::string reason;  // the framed line, after the address
  };
  const Case cases[] = {
      {SampleUpdateServer::Fault::kTrickledBulletin, ": it did not end within 8000 ms **********"},
      {SampleUpdateServer::Fault::kEndlessBulletin, ": its receiver refused the data **********"},
  };
  for (const Case& c : cases) {
    SampleUpdateServer server(c.fault);
    SCOPED_TRACE(server.bulletinUrl());
    const SetupRun run = runSetup(device, kInstaller,
                                  {"silent_mode", "update_mode", "features", "override_live_update_url",
                                   server.bulletinUrl()});
    EXPECT_EQ(1, run.status) << run.output << run.log;
    EXPECT_NE(std::string::npos, run.log.find("********** Stopped the transfer of " + server.bulletinUrl() + c.reason))
        << run.log;
    if (c.fault == SampleUpdateServer::Fault::kEndlessBulletin) {
      EXPECT_NE(std::string::npos, run.log.find("The update bulletin is larger than 32 MiB: refused")) << run.log;
    }
    EXPECT_NE(std::string::npos, run.log.find("Cannot download the bulletin")) << run.log;
    EXPECT_EQ(std::string::npos, run.log.find("progress.onProgress")) << run.log;
    EXPECT_EQ(before, deviceState(device));
  }
}

}  // namespace
}  // namespace zet::test
