// Runs of the installer that die or find no room while they change the
// device, as the device runs them: whatever the moment, the device ends as
// the record of the installation says (the next run puts back or finishes
// what a dead one began), and no file stays that no record lists.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_device.h"
#include "tests/support/test_support.h"
#include "tests/wizard/product_installer.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/setup_process.h"

namespace zet::test {
namespace {

namespace fs = std::filesystem;

constexpr char kFirst[] = "fieldlog1.exe";
constexpr char kSecond[] = "fieldlog2.exe";
constexpr char kFolder[] = "Program Files/Field Log";
constexpr char kInstallersFolder[] = "Windows/_KestraSuperInstaller";
constexpr char kDataFolder[] = "Windows/_KestraSuperInstaller/5b7d1f00-3c2e-4a10-9f8e-0a1b2c3d4e5f";

using Files = std::map<std::string, std::string>;

// `count` files "<stem><n>.txt", each holding its text and number.
Files numbered(const std::string& stem, const std::string& text, int count, Files files = {}) {
  for (int i = 0; i < count; ++i) files[stem + std::to_string(i) + ".txt"] = text + " " + std::to_string(i) + "\n";
  return files;
}

// The product at the version, its one feature installing the files.
void makeInstaller(const TempDevice& device, const std::string& name, const std::string& version, const Files& files,
                   const std::string& customActions = std::string()) {
  TempDir work;
  writeFiles(work.file("program"), files);
  Product product;
  product.version = version;
  product.features = productFeature("Program");
  product.features.replace(product.features.find("Version=\"1.0.0\""), 15, "Version=\"" + version + "\"");
  product.entries = {{"Feature/Program", work.file("program")}};
  product.extra = customActions;
  std::string message;
  ASSERT_TRUE(makeProductInstaller(product, device.host(name), message)) << message;
}

// What runs left on the device: every file but the installers and the
// programs that hold a run.
std::set<std::string> leftFiles(const TempDevice& device) {
  std::set<std::string> left;
  for (const std::string& file : deviceFiles(device)) {
    if (file.rfind("fieldlog", 0) != 0 && file.rfind("signals/", 0) != 0) left.insert(file);
  }
  return left;
}

// Nothing of the product stays: no file, no folder of the installation,
// no data folder of the installers.
void expectNothingLeft(const TempDevice& device) {
  const std::set<std::string> left = leftFiles(device);
  EXPECT_TRUE(left.empty()) << left.size() << " files left, " << *left.begin();
  EXPECT_FALSE(fs::exists(device.host(kFolder)));
  EXPECT_FALSE(fs::exists(device.host(kInstallersFolder)));
}

// The files below the installation folder with their contents.
Files installedFiles(const TempDevice& device) {
  Files files;
  const fs::path folder = device.host(kFolder);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).generic_string()] = readHostFile(entry.path());
  }
  return files;
}

std::string recordedVersion(const TempDevice& device) {
  const std::string log = readHostFile(findInstalledLog(device));
  const std::size_t start = log.find("<InstalledProgramVersion>");
  if (start == std::string::npos) return std::string();
  const std::size_t from = start + std::string("<InstalledProgramVersion>").size();
  return log.substr(from, log.find('<', from) - from);
}

// The device as it was saved, every file and the registry with it.
void restoreDevice(const TempDevice& device, const std::string& saved) {
  for (const auto& entry : fs::directory_iterator(device.root())) fs::remove_all(entry.path());
  fs::copy(saved, device.root(), fs::copy_options::recursive);
}

// An update killed right after a folder it adds has taken its place, before
// it records the new version: the next run puts the earlier version back,
// and the removal after it leaves no file of the new folder.
TEST(InterruptedRunProcess, AKillAsANewFolderTakesItsPlaceLeavesNoFileUnlisted) {
  TempDevice device;
  makeStandardFolders(device);
  ASSERT_NO_FATAL_FAILURE(makeInstaller(device, kFirst, "1.0.0", numbered("bin/f", "one", 20)));
  ASSERT_NO_FATAL_FAILURE(
      makeInstaller(device, kSecond, "2.0.0", numbered("data/d", "new", 200, numbered("bin/f", "two", 20))));
  ASSERT_EQ(0, runSetup(device, kFirst, {"silent_mode"}).status);
  TempDir saved;
  fs::copy(device.root(), saved.path(), fs::copy_options::recursive);

  const std::string data = device.host(std::string(kFolder) + "/data");
  bool caught = false;
  for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
    restoreDevice(device, saved.path());
    const int run = startSetup(device, kSecond, {"silent_mode"});
    int status = 0;
    while (waitpid(run, &status, WNOHANG) == 0) {
      if (!fs::exists(data)) continue;
      kill(run, SIGKILL);
      waitpid(run, &status, 0);
      // A kill that came after the new record missed the moment.
      caught = recordedVersion(device) == "1.0.0";
      break;
    }
  }
  ASSERT_TRUE(caught) << "every run recorded its version before its kill";

  const SetupRun removal = runSetup(device, kFirst, {"silent_mode", "uninstall_mode"});
  EXPECT_EQ(0, removal.status) << removal.output << removal.log;
  EXPECT_NE(std::string::npos, removal.log.find("Putting back what a run that ended abruptly had changed"));
  expectNothingLeft(device);
}

// A first installation killed in a custom action after its files were
// copied: the next run takes them away with the folders the run made, and
// says that nothing is installed.
TEST(InterruptedRunProcess, AFirstInstallationKilledInItsCustomActionLeavesNothing) {
  TempDevice device;
  makeStandardFolders(device);
  makeHoldingProgram(device);
  ASSERT_NO_FATAL_FAILURE(makeInstaller(device, kFirst, "1.0.0", numbered("f", "one", 5),
                                        customActionEdit("INSTALL-COPYFILES", holdingScript()).second));
  const int killed = startSetup(device, kFirst, {"silent_mode"});
  const bool held = waitForFile(device.host("signals/running"));
  kill(killed, SIGKILL);
  waitpid(killed, nullptr, 0);
  writeHostFile(device.host("signals/go"), "");
  ASSERT_TRUE(held) << "the custom action never ran";
  ASSERT_EQ(5u, installedFiles(device).size());

  const SetupRun removal = runSetup(device, kFirst, {"silent_mode", "uninstall_mode"});
  EXPECT_EQ(1, removal.status) << removal.output << removal.log;
  EXPECT_NE(std::string::npos, removal.output.find("Field Log is not installed on this device")) << removal.output;
  expectNothingLeft(device);
}

// An update whose record does not fit beside its files fails before it
// commits, and takes its files back: the earlier version stays whole and
// recorded, and its removal leaves nothing.
TEST(InterruptedRunProcess, AnUpdateWhoseRecordFindsNoRoomLeavesTheDeviceAsItWas) {
  TempDevice device;
  makeStandardFolders(device);
  ASSERT_NO_FATAL_FAILURE(makeInstaller(device, kFirst, "1.0.0", numbered("bin/f", "one", 20)));
  // Long names make the new record outgrow what a file may hold, while each
  // file of the update fits.
  ASSERT_NO_FATAL_FAILURE(makeInstaller(device, kSecond, "2.0.0",
                                        numbered("data/" + std::string(90, 'n'), "new", 1500,
                                                 numbered("bin/f", "two", 20))));
  ASSERT_EQ(0, runSetup(device, kFirst, {"silent_mode"}).status);
  const Files before = installedFiles(device);

  const SetupRun update = runSetup(device, kSecond, {"silent_mode"}, 128 << 10);
  EXPECT_EQ(1, update.status) << update.output << update.log;
  EXPECT_NE(std::string::npos, update.output.find("InstalledLog.xml")) << update.output;
  EXPECT_EQ(before, installedFiles(device));
  EXPECT_EQ("1.0.0", recordedVersion(device));

  const SetupRun removal = runSetup(device, kFirst, {"silent_mode", "uninstall_mode"});
  EXPECT_EQ(0, removal.status) << removal.output << removal.log;
  expectNothingLeft(device);
}

// A removal killed at moments spread over its course: the next removal
// either puts the program back and removes it, or finds that the dead one
// had removed its record and finishes what it left. Either way nothing
// stays, and the run says what it did.
TEST(InterruptedRunProcess, AKilledRemovalIsUndoneOrFinishedByTheNextRun) {
  TempDevice device;
  makeStandardFolders(device);
  Files files;
  for (int folder = 0; folder < 30; ++folder) files = numbered("f" + std::to_string(folder) + "/g", "one", 20, files);
  ASSERT_NO_FATAL_FAILURE(makeInstaller(device, kFirst, "1.0.0", files));
  ASSERT_EQ(0, runSetup(device, kFirst, {"silent_mode"}).status);
  TempDir saved;
  fs::copy(device.root(), saved.path(), fs::copy_options::recursive);

  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(0, runSetup(device, kFirst, {"silent_mode", "uninstall_mode"}).status);
  const auto whole = std::chrono::steady_clock::now() - start;
  constexpr int kRounds = 5;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("killed at " + std::to_string(round + 1) + "/" + std::to_string(kRounds + 1) + " of a removal");
    restoreDevice(device, saved.path());
    const auto killAt = std::chrono::steady_clock::now() + whole * (round + 1) / (kRounds + 1);
    const int run = startSetup(device, kFirst, {"silent_mode", "uninstall_mode"});
    int status = 0;
    while (waitpid(run, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < killAt) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(run, SIGKILL);
    waitpid(run, &status, 0);

    const SetupRun next = runSetup(device, kFirst, {"silent_mode", "uninstall_mode"});
    if (next.status != 0) {
      EXPECT_EQ(1, next.status);
      EXPECT_NE(std::string::npos, next.output.find("Field Log is not installed on this device")) << next.output;
    }
    expectNothingLeft(device);
  }
}

// The removal takes the data folder the installation made, and the
// installers' folder above it; a folder the user put there keeps them.
TEST(InterruptedRunProcess, ARemovalTakesTheDataFolderUnlessTheUserPutSomethingThere) {
  TempDevice device;
  makeStandardFolders(device);
  ASSERT_NO_FATAL_FAILURE(makeInstaller(device, kFirst, "1.0.0", numbered("f", "one", 3)));
  ASSERT_EQ(0, runSetup(device, kFirst, {"silent_mode"}).status);
  ASSERT_TRUE(fs::exists(device.host(kDataFolder)));
  ASSERT_EQ(0, runSetup(device, kFirst, {"silent_mode", "uninstall_mode"}).status);
  expectNothingLeft(device);

  ASSERT_EQ(0, runSetup(device, kFirst, {"silent_mode"}).status);
  const std::string mine = device.host(std::string(kDataFolder) + "/notes/mine.txt");
  fs::create_directories(fs::path(mine).parent_path());
  writeHostFile(mine, "the user's");
  ASSERT_EQ(0, runSetup(device, kFirst, {"silent_mode", "uninstall_mode"}).status);
  EXPECT_EQ("the user's", readHostFile(mine));
  EXPECT_EQ(std::set<std::string>{std::string(kDataFolder) + "/notes/mine.txt"}, leftFiles(device));
}

}  // namespace
}  // namespace zet::test
