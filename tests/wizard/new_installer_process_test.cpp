// The installer updating itself as the device runs it: an installed
// version 1, a bulletin on 127.0.0.1 that offers version 2's full
// installer, and "setup silent_mode update_mode newversion". The newer
// installer is downloaded, checked against the bulletin's size and SHA-1,
// started, and finishes the update.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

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
#include "tests/wizard/scripted_wizard.h"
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
  // A file of the bulletin's size and digest that is no program.
  writeHostFile(served_.file("fieldnotes-2-text.exe"), "version 2, in words only\n");
  const std::size_t textSize = fs::file_size(served_.file("fieldnotes-2-text.exe"));
  struct Case {
    const char* what;
    std::string bulletin;
    const char* reason;
    const char* logged = "Installation failed.";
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
      // Downloaded whole, but it does not start: not kept either.
      {"no program", bulletinFor("fieldnotes-2-text.exe", textSize, sha1Of(served_.file("fieldnotes-2-text.exe"))),
       "The downloaded installer does not start: it is no installer for this device", "Cannot start the new installer"},
  };
  for (const Case& c : cases) {
    const SetupRun run = runUpdate(c.bulletin);
    EXPECT_EQ(1, run.status) << c.what << run.output << run.log;
    const std::string told = std::string("Error - ") + c.reason + "\nAn error occurred during installation process.\n";
    EXPECT_NE(std::string::npos, run.output.find(told)) << c.what << run.output;
    EXPECT_NE(std::string::npos, run.log.find(c.logged)) << c.what << run.log;
    EXPECT_TRUE(newInstallerCopies(device_).empty()) << c.what;
    EXPECT_EQ("1.2.0", machineValue(kSampleKey, u"Version")) << c.what;
  }
}

// The sample installed, as the device holds it before an update.
void installSample(const TempDevice& device) {
  makeStandardFolders(device);
  ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller)));
  ASSERT_EQ(0, runSetup(device, kInstaller, {"silent_mode"}).status);
}

// An update run over version 1 from a bulletin that names version 2's
// features: the changed one is downloaded and installed, the one version 2
// no longer has is removed, and the installed log records version 2.
TEST(UpdateRunProcess, TheBulletinsVersionIsInstalledFeatureByFeature) {
  TempDevice device;
  ASSERT_NO_FATAL_FAILURE(installSample(device));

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
// has removed or replaced anything (the sample's Jobs included), and its
// last line says why when the cause is one the user can act on.
TEST(UpdateRunProcess, APackageThatCannotBeHadFailsTheUpdateAndLeavesTheDeviceAsItWas) {
  struct Case {
    const char* what;
    SampleUpdateServer::Fault fault;
    const char* reason;  // what the log says of the download
    const char* cause;   // what the user's line says after the failure
    std::size_t fileSizeLimit;
  };
  const Case cases[] = {
      {"a wrong digest", SampleUpdateServer::Fault::kWrongDigest, "********** Bad digest **********", "", 0},
      // Refused when the download's time-out ends the stall.
      {"half the body, then a stall", SampleUpdateServer::Fault::kStalledBody, "Error code is 12002 **********",
       ": the transfer timed out", 0},
      // Never idle for the time-out: the whole download's time limit ends it.
      {"a byte a second", SampleUpdateServer::Fault::kTrickledBody, ": it did not end within 10000 ms **********",
       ": the transfer timed out", 0},
      // The package's file outgrows the room the storage has.
      {"a storage that fills", SampleUpdateServer::Fault::kLargePackage, ": the storage is full **********",
       ": the storage is full", 200 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDevice device;
    ASSERT_NO_FATAL_FAILURE(installSample(device));
    const std::string before = deviceState(device);
    SampleUpdateServer server(c.fault);

    const SetupRun run = runSetup(device, kInstaller,
                                  {"silent_mode", "update_mode", "features", "override_live_update_url",
                                   server.bulletinUrl()},
                                  c.fileSizeLimit);
    EXPECT_EQ(1, run.status) << run.output << run.log;
    EXPECT_EQ(std::string::npos, run.output.find("Installation done correctly.")) << run.output;
    EXPECT_NE(std::string::npos,
              run.output.find(std::string("Error - The package of Program could not be downloaded") + c.cause + "\n"))
        << run.output;
    EXPECT_NE(std::string::npos, run.log.find(c.reason)) << run.log;
    EXPECT_EQ(std::string::npos, run.log.find("Removing features")) << run.log;
    EXPECT_EQ(before, deviceState(device));
  }
}

// The update fails after it has removed the installed program's files: the
// program comes back byte for byte with its installed log, tethered (the
// default) or not, and with less free room than the margin a copy of it
// would want.
TEST(UpdateRunProcess, AnUpdateThatFailsAfterTheRemovalPutsTheInstalledVersionBack) {
  struct Case {
    const char* what;
    SampleUpdateServer::Fault fault;
    std::vector<std::string> arguments;
    // The device's free room, and the largest file it takes.
    const char* profile;
    std::size_t fileSizeLimit;
  };
  const Case cases[] = {
      {"a package that does not decode", SampleUpdateServer::Fault::kUndecodable, {}, "", 0},
      {"a package that does not decode, untethered", SampleUpdateServer::Fault::kUndecodable, {"untethered"}, "", 0},
      {"a disk that fills, with 8 MB free", SampleUpdateServer::Fault::kUnderstatedSize, {"untethered"},
       "[Storage]\nFreeBytes=8000000\nTotalBytes=64000000\n", std::size_t{1} << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDevice device;
    ASSERT_NO_FATAL_FAILURE(installSample(device));
    device.writeProfile(c.profile);
    const std::string before = deviceState(device);
    SampleUpdateServer server(c.fault);
    std::vector<std::string> arguments = {"silent_mode", "update_mode", "features", "override_live_update_url",
                                          server.bulletinUrl()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());

    const SetupRun run = runSetup(device, kInstaller, arguments, c.fileSizeLimit);
    EXPECT_EQ(1, run.status) << run.output << run.log;
    EXPECT_NE(std::string::npos, run.output.find("Error - The feature Field Notes could not be installed"))
        << run.output;
    EXPECT_NE(std::string::npos, run.log.find("Removing Feature/Program")) << run.log;
    EXPECT_NE(std::string::npos, run.log.find("Rollback - Contents files restored")) << run.log;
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
    std::string cause;   // the user's line, after the address
  };
  const Case cases[] = {
      {SampleUpdateServer::Fault::kTrickledBulletin, ": it did not end within 8000 ms **********",
       ": the transfer timed out"},
      {SampleUpdateServer::Fault::kEndlessBulletin, ": its receiver refused the data **********", ""},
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
    EXPECT_NE(std::string::npos, run.output.find("Error - The update bulletin cannot be downloaded from " +
                                                 server.bulletinUrl() + c.cause + "\n"))
        << run.output;
    EXPECT_EQ(std::string::npos, run.log.find("progress.onProgress")) << run.log;
    EXPECT_EQ(before, deviceState(device));
  }
}

// A change in the wizard that adds Help, whose package the installer lacks
// and the server's is no package: the bulletin's newer Program makes the
// change reinstall every installed feature, which are removed first. The
// failure puts them back as they were, and the record with them.
TEST(UpdateRunProcess, AChangeWhoseAddedFeatureFailsPutsTheInstalledFeaturesBack) {
  TempDevice device;
  ASSERT_NO_FATAL_FAILURE(installSample(device));
  ASSERT_EQ(0, runSetup(device, kInstaller, {"uninstall_feature", "Help"}).status);
  ASSERT_TRUE(makeSampleInstaller(device.host("partial.exe"), "Help"));
  const std::string before = deviceState(device);
  ASSERT_EQ(std::string::npos, before.find("help/fieldnotes.htm"));
  const SampleUpdateServer server(SampleUpdateServer::Fault::kUndecodableHelp);
  useScreen(device, 240, 320);
  ScriptedWizard wizard;
  // Prerequisites, the maintenance page's change, Help ticked on the
  // feature page, Install; Yes to resume fails again, No ends the run,
  // and Yes rolls back.
  const SetupRun run = wizard.run(device, "partial.exe", "change-undecodable",
                                  "ready; key RETURN; key RETURN; tap 37 128; key RETURN;"
                                  " box; shot SHOTS/resume.png; key SPACE; box; shot SHOTS/again.png; key TAB; key SPACE;"
                                  " box; shot SHOTS/rollback.png; key SPACE; ended; shot SHOTS/end.png; key RETURN",
                                  {"override_live_update_url", server.bulletinUrl()});
  EXPECT_NE(0, run.status) << run.output << run.log;
  EXPECT_NE(std::string::npos, run.log.find("Removing Feature/Program")) << run.log;
  const std::string failed = "Installation of Help failed!";
  EXPECT_NE(run.log.find(failed), run.log.rfind(failed)) << "the resumed run did not try again";
  for (const char* shot : {"resume.png", "again.png"}) {
    EXPECT_NE(std::string::npos, wizard.tree(shot).find("Do you want to resume installation?")) << wizard.tree(shot);
  }
  EXPECT_NE(std::string::npos, wizard.tree("rollback.png").find("Do you want to rollback to your previous installation?"))
      << wizard.tree("rollback.png");
  EXPECT_NE(std::string::npos, wizard.control("end.png", 1006).find("Maintenance failed")) << wizard.tree("end.png");
  EXPECT_EQ(before, deviceState(device)) << run.output << run.log;
}

// An update killed once it has moved the installed program aside: the next
// run of the installer puts the program back before it looks at it, and
// finds it whole.
TEST(UpdateRunProcess, TheNextRunPutsBackWhatAKilledUpdateHadRemoved) {
  TempDevice device;
  makeHoldingProgram(device);
  ASSERT_NO_FATAL_FAILURE(installSample(device));
  // Version 1.3.0 of the sample, held once it has removed version 1.2.0.
  std::vector<std::pair<std::string, std::string>> edits(5, {"1.2.0", "1.3.0"});
  edits.push_back(customActionEdit("INSTALL-UNINST", holdingScript()));
  ASSERT_TRUE(makeEditedSample(device.host("fieldnotes-1.3.exe"), edits));
  const std::string before = deviceState(device);
  const int killed = startSetup(device, "fieldnotes-1.3.exe", {"silent_mode"});
  ASSERT_TRUE(waitForFile(device.host("signals/running")));
  kill(killed, SIGKILL);
  waitpid(killed, nullptr, 0);
  fs::remove(device.host("signals/running"));
  ASSERT_FALSE(fs::exists(device.host(std::string(kSampleFolder) + "/fieldnotes.exe")));

  // Version 1.2.0's installer finds its program whole: nothing to do.
  const SetupRun next = runSetup(device, kInstaller, {"silent_mode"});
  EXPECT_EQ(0, next.status) << next.output << next.log;
  EXPECT_NE(std::string::npos, next.log.find("Putting back what a run that ended abruptly had changed")) << next.log;
  EXPECT_EQ(before, deviceState(device));
}

}  // namespace
}  // namespace zet::test
