// Runs of the installer that fail, as the device runs them: the wizard's
// end page says why in one line, and what a killed run left does not stay,
// since the next run removes it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/statvfs.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "os/device/device_root.h"
#include "os/device/registry.h"
#include "tests/support/temp_device.h"
#include "tests/support/test_support.h"
#include "tests/wizard/product_installer.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/scripted_wizard.h"
#include "tests/wizard/setup_process.h"

namespace zet::test {
namespace {

namespace fs = std::filesystem;

constexpr char kInstaller[] = "fieldnotes.exe";
constexpr char kFailingCheck[] = "function check(feature) return '0', 'The device needs a storage card' end";

// The working folders of runs in the device's temporary folder.
int workingFolders(const TempDevice& device) {
  int count = 0;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(device.host("Temp"), ignored)) {
    if (entry.path().filename().string().rfind("TARVENInstaller", 0) == 0) ++count;
  }
  return count;
}

// In the wizard the requirement's text comes in a box, and the end page
// says it below its outcome.
TEST(FailedRunProcess, TheEndPageSaysWhyTheInstallationFailed) {
  TempDevice device;
  makeStandardFolders(device);
  useScreen(device, 240, 320);
  ASSERT_TRUE(makeEditedSample(device.host(kInstaller), {}, kFailingCheck));
  ScriptedWizard wizard;
  // Prerequisites, welcome, destination, features: the fourth Enter installs.
  const SetupRun run = wizard.run(device, kInstaller, "failed-requirement",
                                  "key RETURN; key RETURN; key RETURN; key RETURN; shot SHOTS/told.png; key RETURN;"
                                  " shot SHOTS/end.png; key RETURN");
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_NE(std::string::npos, wizard.tree("told.png").find("The device needs a storage card"));
  EXPECT_NE(std::string::npos, wizard.control("end.png", 1006).find("text=\"Installation failed\""));
  EXPECT_NE(std::string::npos,
            wizard.control("end.png", 1016)
                .find("text=\"Installation failed.\\nThe device needs a storage card\\nClick 'Finish' to exit the "
                      "wizard.\""))
      << wizard.control("end.png", 1016);
}

// A run killed after it made the installation folder leaves its working
// folder; one killed within the copy of a file also leaves the partial
// file and the speed test's folder. The next run removes all of it.
TEST(FailedRunProcess, TheNextRunRemovesWhatAKilledRunLeft) {
  TempDevice device;
  makeStandardFolders(device);
  makeHoldingProgram(device);
  ASSERT_TRUE(makeEditedSample(device.host(kInstaller), {customActionEdit("INSTALL-UNINST", holdingScript())}));
  const int killed = startSetup(device, kInstaller, {"silent_mode"});
  ASSERT_TRUE(waitForFile(device.host("signals/running")));
  kill(killed, SIGKILL);
  waitpid(killed, nullptr, 0);
  ASSERT_EQ(1, workingFolders(device));
  // What a copy killed in the middle of a file leaves beside it.
  const std::string folder = device.host(kSampleFolder);
  writeHostFile(folder + "/~zet3.tmp", "the first half");
  fs::create_directories(folder + "/_ti_tm");
  writeHostFile(folder + "/_ti_tm/_ti_tme_0.mte", "");
  // Links among what it left go as links, and what they point to stays.
  fs::create_directories(device.host("My Documents"));
  writeHostFile(device.host("My Documents/survey.txt"), "the user's survey");
  fs::create_directory_symlink("../../../My Documents", folder + "/_ti_tm/docs");
  for (const auto& entry : fs::directory_iterator(device.host("Temp"))) {
    if (entry.path().filename().string().rfind("TARVENInstaller", 0) == 0) {
      fs::create_directory_symlink("../../My Documents", entry.path() / "docs");
    }
  }

  writeHostFile(device.host("signals/go"), "");
  const SetupRun next = runSetup(device, kInstaller, {"silent_mode"});
  EXPECT_EQ(0, next.status) << next.output << next.log;
  EXPECT_EQ(0, workingFolders(device));
  EXPECT_FALSE(fs::exists(folder + "/~zet3.tmp"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder + "/_ti_tm")));
  EXPECT_TRUE(fs::exists(folder + "/fieldnotes.exe"));
  EXPECT_EQ("the user's survey", readHostFile(device.host("My Documents/survey.txt")));
}

// A crash whose device names its root as the dump folder: the report holds
// the log and nothing of the device, which keeps every file, and the
// application log says why.
TEST(FailedRunProcess, ACrashWithTheDumpFolderAtTheRootCopiesAndEmptiesNothing) {
  TempDevice device;
  makeStandardFolders(device);
  makeHoldingProgram(device);
  ASSERT_TRUE(makeEditedSample(device.host(kInstaller), {customActionEdit("INSTALL-UNINST", holdingScript())}));
  const char* const owned[] = {"Program Files/Other App/other.exe", "Windows/Fonts/tahoma.ttf",
                               "My Documents/thesis.txt"};
  for (const char* file : owned) {
    fs::create_directories(fs::path(device.host(file)).parent_path());
    writeHostFile(device.host(file), "the user's");
  }
  device.writeProfile("[Library coredll.dll]\nCaptureDumpFileOnDevice=1\n");
  os::HKEY key = 0;
  ASSERT_EQ(os::ERROR_SUCCESS,
            os::regCreateKeyEx(os::HKEY_LOCAL_MACHINE, u"System\\ErrorReporting\\DumpSettings", 0, &key, nullptr));
  const std::u16string root = u"\\Windows\\..";
  os::regSetValueEx(key, u"DumpDirectory", os::REG_SZ, root.c_str(),
                    static_cast<uint32_t>((root.size() + 1) * sizeof(char16_t)));
  os::regCloseKey(key);

  const int crashed = startSetup(device, kInstaller, {"silent_mode"});
  ASSERT_TRUE(waitForFile(device.host("signals/running")));
  kill(crashed, SIGSEGV);
  waitpid(crashed, nullptr, 0);
  writeHostFile(device.host("signals/go"), "");

  for (const char* file : owned) EXPECT_EQ("the user's", readHostFile(device.host(file))) << file;
  EXPECT_TRUE(fs::exists(device.host(kInstaller)));
  std::vector<std::string> report;
  for (const auto& entry : fs::recursive_directory_iterator(device.host("SupportInfo/Dumps/0"))) {
    report.push_back(fs::relative(entry.path(), device.host("SupportInfo/Dumps/0")).generic_string());
  }
  ASSERT_EQ(1u, report.size());
  EXPECT_NE(std::string::npos, report.front().find(".log.txt")) << report.front();
  EXPECT_NE(std::string::npos, readHostFile(device.host("SupportInfo/Dumps/0/" + report.front()))
                                   .find("APPCRASH (C0000005 in THR#"));
  bool told = false;
  for (const auto& entry : fs::recursive_directory_iterator(device.root())) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 8 && name.compare(name.size() - 8, 8, ".log.txt") == 0) {
      told = told || readHostFile(entry.path().string())
                             .find("APPCRASH: the dump folder \\Windows\\.. is not copied: it holds the reports or is "
                                   "a folder of the device") != std::string::npos;
    }
  }
  EXPECT_TRUE(told);
}

// The entries that a copy writes under a temporary name, in the
// installation folder and beside it.
std::vector<std::string> temporaryEntries(const TempDevice& device) {
  std::vector<std::string> names;
  for (const char* folder : {"Program Files", "Program Files/Field Log"}) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(device.host(folder), ignored)) {
      if (entry.path().filename().string().rfind("~zet", 0) == 0) names.push_back(entry.path().string());
    }
  }
  return names;
}

std::size_t fileCount(const std::string& folder) {
  std::size_t count = 0;
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ignored)) count += entry.is_regular_file();
  return count;
}

// An installer of one feature whose files go into a folder of the
// installation folder.
void makeDataInstaller(const TempDevice& device, const std::map<std::string, std::string>& files) {
  TempDir work;
  writeFiles(work.file("program"), files);
  Product product;
  product.features = productFeature("Program");
  product.entries = {{"Feature/Program", work.file("program")}};
  std::string message;
  ASSERT_TRUE(makeProductInstaller(product, device.host(kInstaller), message)) << message;
  fs::permissions(device.host(kInstaller), fs::perms::owner_all);
}

// A run killed while it fills a folder it made (the installation folder,
// or a folder in one that was there) leaves that folder under a temporary
// name only: under its final name the folder is whole or absent. The next
// run removes what the killed one left and installs it whole.
TEST(FailedRunProcess, AFolderAKilledRunWasFillingNeverStandsHalfFilled) {
  TempDevice device;
  std::map<std::string, std::string> files;
  constexpr std::size_t kFiles = 3000;
  for (std::size_t i = 0; i < kFiles; ++i) {
    files["data/f" + std::to_string(i) + ".txt"] = std::string(100, static_cast<char>('a' + i % 26));
  }
  ASSERT_NO_FATAL_FAILURE(makeDataInstaller(device, files));
  const std::string folder = device.host("Program Files/Field Log");
  const std::string data = folder + "/data";

  for (const bool folderWasThere : {false, true}) {
    SCOPED_TRACE(folderWasThere ? "into an installation folder that was there" : "into a new installation folder");
    // The kill is to come while the folder waits with some of its files: a
    // run that got past that on a fast machine is started again.
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
      fs::remove_all(device.host("Program Files"));
      makeStandardFolders(device);
      if (folderWasThere) fs::create_directories(folder);
      const int run = startSetup(device, kInstaller, {"silent_mode"});
      int status = 0;
      while (waitpid(run, &status, WNOHANG) == 0) {
        const auto waiting = temporaryEntries(device);
        if (!waiting.empty() && fileCount(waiting.front()) > 0) {
          kill(run, SIGKILL);
          waitpid(run, &status, 0);
          caught = true;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      const std::size_t placed = fileCount(data);
      EXPECT_TRUE(placed == 0 || placed == kFiles) << placed << " files under the final name";
      EXPECT_TRUE(!fs::exists(data) || placed == kFiles);
    }
    ASSERT_TRUE(caught) << "every run ended before its kill";
    ASSERT_EQ(1u, temporaryEntries(device).size());
    ASSERT_FALSE(fs::exists(data));

    const SetupRun next = runSetup(device, kInstaller, {"silent_mode"});
    EXPECT_EQ(0, next.status) << next.output << next.log;
    EXPECT_EQ(0, workingFolders(device));
    EXPECT_TRUE(temporaryEntries(device).empty());
    EXPECT_EQ(kFiles, fileCount(data));
  }
}

// A feature that fails while it fills a folder of its own leaves neither
// the folder nor anything under a temporary name.
TEST(FailedRunProcess, AFailedInstallationLeavesNothingOfTheFolderItWasFilling) {
  TempDevice device;
  makeStandardFolders(device);
  // The last file is beyond what the run may write.
  ASSERT_NO_FATAL_FAILURE(makeDataInstaller(
      device, {{"data/a.txt", "first"}, {"data/sub/b.txt", "second"}, {"data/zz.bin", std::string(256 << 10, 'z')}}));
  const SetupRun run = runSetup(device, kInstaller, {"silent_mode"}, 64 << 10);
  EXPECT_EQ(1, run.status) << run.output << run.log;
  EXPECT_FALSE(fs::exists(device.host("Program Files/Field Log/data")));
  EXPECT_TRUE(temporaryEntries(device).empty());
}

uint64_t freeBytes(const std::string& folder) {
  struct statvfs figures;
  return statvfs(folder.c_str(), &figures) == 0 ? uint64_t{figures.f_bavail} * figures.f_frsize : 0;
}

// An installation that fills the storage fails, and takes back every file
// it wrote although the lists of them, kept in the device's temporary
// folder on the same storage, no longer fit there. The storage is left with
// a little more room than a whole installation takes, in steps: on the way
// the lists are what no longer fits. Each run ends as asked or as it began.
TEST(FailedRunProcess, AnInstallationThatFillsTheStorageTakesItsFilesBack) {
  TempDevice device;
  std::string why;
  if (!mountSmallVolume(device.root(), 16 << 20, why)) GTEST_SKIP() << why;
  // Long names make the lists outgrow what they keep in memory well before
  // the storage is full.
  TempDir work;
  std::map<std::string, std::string> files;
  constexpr std::size_t kFiles = 200;
  for (std::size_t i = 0; i < kFiles; ++i) {
    files["data/" + std::string(80, 'n') + std::to_string(i) + ".txt"] = std::string(3000, static_cast<char>('a' + i % 26));
  }
  writeFiles(work.file("program"), files);
  Product product;
  product.features = productFeature("Program");
  product.entries = {{"Feature/Program", work.file("program")}};
  std::string message;
  ASSERT_TRUE(makeProductInstaller(product, work.file("installer"), message)) << message;
  const std::string installer = readHostFile(work.file("installer"));

  // A fresh device whose storage has `left` bytes free (or all it has);
  // the files of the feature there after a run of the installer, which
  // took `taken` bytes of the storage.
  uint64_t taken = 0;
  const auto installWithRoom = [&](uint64_t left, SetupRun& run) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(device.root())) fs::remove_all(entry.path(), ignored);
    os::setDeviceRoot(device.root());
    makeStandardFolders(device);
    writeHostFile(device.host(kInstaller), installer);
    fs::permissions(device.host(kInstaller), fs::perms::owner_all);
    const uint64_t room = freeBytes(device.root());
    if (left < room) writeHostFile(device.host("filler"), std::string(room - left, 'f'));
    const uint64_t before = freeBytes(device.root());
    run = runSetup(device, kInstaller, {"silent_mode"});
    taken = before - freeBytes(device.root());
    std::size_t written = 0;
    for (const std::string& file : deviceFiles(device)) written += file.rfind("Program Files/Field Log/data/", 0) == 0;
    return written;
  };
  SetupRun run;
  ASSERT_EQ(kFiles, installWithRoom(UINT64_MAX, run)) << run.log;
  ASSERT_EQ(0, run.status);
  const uint64_t installation = taken;
  for (uint64_t more = 16 << 10; more <= 96 << 10; more += 8 << 10) {
    SCOPED_TRACE(std::to_string(more) + " bytes beyond what the installation takes");
    const std::size_t written = installWithRoom(installation + more, run);
    if (run.status == 0) {
      EXPECT_EQ(kFiles, written) << run.log;
    } else {
      EXPECT_EQ(1, run.status) << run.output;
      EXPECT_EQ(0u, written) << run.log;
    }
  }
}

// A device profile can give a screen no device has, or no number of pixels
// at all: the wizard refuses to start on it, with the reason and the size
// as written, rather than failing to allocate a screen of that size. An
// unattended run has no use for the screen and goes on.
TEST(FailedRunProcess, AScreenNoDeviceHasIsRefusedWithTheReason) {
  for (const std::string size : {"100000", "2147483647", "0", "-1", "99999999999999999999"}) {
    SCOPED_TRACE(size);
    TempDevice device;
    makeStandardFolders(device);
    device.writeProfile("[Screen]\nWidth=" + size + "\nHeight=" + size + "\n");
    ASSERT_TRUE(makeSampleInstaller(device.host(kInstaller)));
    ScriptedWizard wizard;
    const SetupRun run = wizard.run(device, kInstaller, "screen-" + size, "key ESCAPE; key SPACE");
    EXPECT_EQ(1, run.status) << run.output << run.log;
    const std::string reason =
        "The device reports a screen of " + size + " x " + size + " pixels, which no device has";
    EXPECT_NE(std::string::npos, run.output.find("Error - " + reason)) << run.output;
    EXPECT_NE(std::string::npos, run.log.find("********** " + reason)) << run.log;
    if (size == "0") continue;
    EXPECT_EQ(0, runSetup(device, kInstaller, {"silent_mode"}).status);
  }
}

}  // namespace
}  // namespace zet::test
