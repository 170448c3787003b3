// The installer as a process with a resource package appended by the
// package tool: the courses that read the installer information.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "model/installer_info.h"
#include "os/device/handle.h"
#include "os/device/named_objects.h"
#include "tests/support/respack_tool.h"
#include "tests/wizard/setup_process.h"

namespace zet::test {
namespace {

constexpr char kErrorLine[] = "An error occurred during installation process.\n";

// The definition compressed, or stored so that a changed byte still parses.
std::string validPackage(bool compressed = true) {
  model::InstallerInfo info;
  info.setInstallerPlatform(model::kInstallerPlatformController);
  info.setTargetPlatforms(model::platformMask(model::kPlatformWm6));
  std::vector<uint8_t> infoBytes;
  info.save(infoBytes);
  return packWithRespack({{"Data", readHostFile(testDataPath("definition/minimal.xml")), compressed},
                          {"InstallerInfo", std::string(infoBytes.begin(), infoBytes.end())}});
}

bool folderHolds(const std::string& folder, const std::string& part) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    if (entry.path().filename().string().find(part) != std::string::npos) return true;
  }
  return false;
}

// The positions of the lines in the log, -1 for a missing one.
std::vector<long> positionsOf(const std::string& log, const std::vector<std::string>& wanted) {
  const std::vector<std::string> lines = logLines(log);
  std::vector<long> positions;
  for (const std::string& line : wanted) {
    auto found = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(line, 0) == 0; });
    positions.push_back(found == lines.end() ? -1 : found - lines.begin());
  }
  return positions;
}

TEST(StartupPackage, MilestonesOfTheStartInTheirOrder) {
  TempDevice device;
  installSetup(device, "installer.exe", validPackage());
  SetupRun run = runSetup(device, "installer.exe", {"silent_mode"});
  const std::vector<long> positions =
      positionsOf(run.log, {"Options: silent_mode", "InstallData loaded", "Going to start", "Installer controller started"});
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()) && positions.front() >= 0) << run.log;
  // The log is named after the program and its version.
  EXPECT_TRUE(folderHolds(device.host("Temp"), "Field Survey_2.1.0"));
}

TEST(StartupPackage, DamagedDefinitionEndsASilentRunWithTheStartupError) {
  TempDevice device;
  std::string package = validPackage(false);
  const std::size_t name = package.find("Field Survey");
  ASSERT_NE(std::string::npos, name);
  package[name] = 'Y';
  installSetup(device, "installer.exe", package);
  SetupRun run = runSetup(device, "installer.exe", {"silent_mode"});
  EXPECT_NE(0, run.status);
  EXPECT_EQ(std::string("Error - The installer package is damaged: Failed CRC comparison.\n") + kErrorLine, run.output);
  EXPECT_NE(-1, positionsOf(run.log, {"********** Failed CRC comparison. TARVEN Installer **********"})[0]) << run.log;
}

// A package whose trailer or directory is damaged is there all the same:
// the run says it is damaged, not that nothing is appended.
TEST(StartupPackage, ADamagedPackageIsToldFromAMissingOne) {
  constexpr std::size_t kTrailer = 48;
  const struct {
    const char* what;
    // The byte changed, counted from the end of the file.
    std::size_t fromEnd;
    const char* error;
  } cases[] = {
      // The high byte of the trailer's entry count: more entries than the directory can hold.
      {"entry count", kTrailer - 7, "Error reading resources."},
      {"directory", kTrailer + 1, "Failed CRC comparison."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDevice device;
    std::string package = validPackage();
    package[package.size() - c.fromEnd] ^= 0x7F;
    installSetup(device, "installer.exe", package);
    const SetupRun run = runSetup(device, "installer.exe", {"silent_mode"});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(std::string("Error - The installer package is damaged: ") + c.error + "\n" + kErrorLine, run.output);
  }
}

TEST(StartupPackage, CoursesAfterTheDefinition) {
  TempDevice device;
  installSetup(device, "installer.exe", validPackage());
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string output;
    std::string logLine;
  };
  const std::vector<Case> cases = {
      // Answered after the definition is read, without the error line.
      {{"query_min_ver_for_uninst", "5.1"}, 3, "", "InstallData loaded"},
      // The folder cannot take a configuration file.
      {{"make_config", "\\Missing\\site.xml", "silent_mode"}, 254, kErrorLine,
       "********** Cannot create administrative file **********"},
      {{"check_for_updates", "\\Temp"}, 128, kErrorLine, "Installer controller started"},
      // The configuration file must be there and be a settings document.
      {{"use_config", "\\Missing.xml", "silent_mode"}, 1,
       std::string("Error - Cannot find or open the specified administrative log file: \\Missing.xml\n") + kErrorLine,
       "********** Cannot find or open the specified administrative log file. Field Survey Installer **********"},
      {{"use_config", "\\InstalledLog.xml", "silent_mode"}, 1,
       std::string("Error - The administrative log file format is not compatible with this installer: "
                   "\\InstalledLog.xml\n") +
           kErrorLine,
       "********** The administrative log file format is not compatible with this installer. Field Survey "
       "Installer **********"},
  };
  writeHostFile(device.host("InstalledLog.xml"), "<InstalledLog/>\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    SetupRun run = runSetup(device, "installer.exe", c.arguments);
    EXPECT_EQ(c.status, run.status);
    EXPECT_EQ(c.output, run.output);
    EXPECT_NE(-1, positionsOf(run.log, {c.logLine})[0]) << run.log;
  }
}

// The copy kept in an installed program's folder runs only beside that
// program's installed log.
TEST(StartupPackage, InstalledCopyNeedsItsInstalledLog) {
  TempDevice device;
  installSetup(device, "setup.exe", validPackage());
  SetupRun run = runSetup(device, "setup.exe", {"silent_mode"});
  EXPECT_EQ(1, run.status);
  EXPECT_EQ(-1, positionsOf(run.log, {"Installer controller started"})[0]) << run.log;

  writeHostFile(device.host("InstalledLog.xml"), "<InstalledLog/>\n");
  run = runSetup(device, "setup.exe", {"silent_mode"});
  EXPECT_NE(-1, positionsOf(run.log, {"Installer controller started"})[0]) << run.log;
}

// A second copy started while the first one runs ends at once; the first
// goes on.
TEST(StartupPackage, SecondCopyWhileTheFirstRuns) {
  TempDevice device;
  installSetup(device, "installer.exe", validPackage());
  // The field application the first copy waits for.
  os::UniqueHandle application(os::createEvent(true, false, u"FieldApplicationRunning"));
  auto first = std::async(std::launch::async, [&] {
    return runSetup(device, "installer.exe", {"wait_for_shutdown", "FieldApplicationRunning"});
  });
  // The first copy holds its guard once its working folder exists.
  bool running = false;
  for (int i = 0; i < 6000 && !running; ++i) {
    running = folderHolds(device.host("Temp"), "TARVENInstaller");
    if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(running);
  SetupRun second = runSetup(device, "installer.exe", {"query_version_info", "silent_mode"});
  EXPECT_EQ(1, second.status);
  EXPECT_EQ(std::string("Error - This installer is running already\n") + kErrorLine, second.output);

  application.reset();
  SetupRun firstRun = first.get();
  // Without silent_mode the run goes on to the wizard, whose windows are not built.
  EXPECT_EQ(1, firstRun.status);
  EXPECT_NE(-1, positionsOf(firstRun.log, {"Installer controller started"})[0]) << firstRun.log;
  EXPECT_NE(-1, positionsOf(firstRun.log, {"********** The wizard is not available **********"})[0]) << firstRun.log;
}

}  // namespace
}  // namespace zet::test
