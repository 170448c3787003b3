// The installer as a process: its courses, exit statuses, standard output
// and log lines on a temporary device.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "os/device/handle.h"
#include "os/device/named_objects.h"
#include "tests/wizard/setup_process.h"
#include "wizard/installer_app.h"

namespace zet::test {
namespace {

constexpr char kErrorLine[] = "An error occurred during installation process.\n";

// Matches a whole line exactly, so the text passed in must hold the complete line, asterisks and
// all; a prefix finds nothing.
bool hasLine(const std::string& log, const std::string& line) {
  auto lines = logLines(log);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(StartupProcess, OptionsThatCannotBeParsedEndWithMinusOne) {
  TempDevice device;
  installSetup(device, "installer.exe");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"update_mode"}, std::vector<std::string>{"use_config", "a\"b.xml", "silent_mode"}}) {
    SetupRun run = runSetup(device, "installer.exe", arguments);
    // The status keeps only the low eight bits of the exit code, so -1 arrives as 255.
    EXPECT_EQ(255, run.status);
    EXPECT_EQ(kErrorLine, run.output);
    // The log is checked as well because standard output carries just the general error line; the
    // reason is found only here.
    EXPECT_TRUE(hasLine(run.log, "********** Cannot parse options **********")) << run.log;
  }
}

TEST(StartupProcess, VersionQueryAnswersWithoutTheErrorLine) {
  TempDevice device;
  installSetup(device, "installer.exe");
  SetupRun run = runSetup(device, "installer.exe", {"query_version_info", "silent_mode"});
  // 700 is 2 * 256 + 188, so the process reports 188, the number the next test compares with.
  EXPECT_EQ(700 & 0xFF, run.status);
  EXPECT_EQ("", run.output);
  auto lines = logLines(run.log);
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "Options: query_version_info silent_mode"));
}

TEST(StartupProcess, SecondCopyOfTheSameExecutableDoesNotRun) {
  TempDevice device;
  installSetup(device, "installer.exe");
  // What the first copy holds while it runs.
  os::UniqueHandle firstCopy(os::createMutex(false, wizard::moduleGuardName(u"\\INSTALLER.EXE")));
  // The open handle stands in for a running first copy, so it must stay open through this run and
  // the relaunched one.
  SetupRun second = runSetup(device, "installer.exe", {"query_version_info", "silent_mode"});
  EXPECT_EQ(1, second.status);
  EXPECT_EQ(std::string("Error - This installer is running already\n") + kErrorLine, second.output);
  EXPECT_EQ("", second.log);
  // Relaunched copies do not ask.
  SetupRun relaunched = runSetup(device, "installer.exe", {"query_version_info", "silent_mode", "dont_check_unique_instance"});
  // The mutex is still held here, so it is the option that lets this run through, not a free name.
  EXPECT_EQ(188, relaunched.status);
  firstCopy.reset();
  // With the handle closed the plain query answers again, which ties the refusal above to the
  // mutex alone.
  EXPECT_EQ(188, runSetup(device, "installer.exe", {"query_version_info", "silent_mode"}).status);
}

// The bare executable, with or without the wizard: one line that says what
// is missing, and a failure.
TEST(StartupProcess, ARunWithoutAPackageFailsAndSaysSo) {
  TempDevice device;
  installSetup(device, "installer.exe");
  // The vector type is spelled out for both elements, as the loop cannot deduce a list type from
  // bare braces. The empty one is a run without arguments.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"silent_mode"}, std::vector<std::string>{}}) {
    SetupRun run = runSetup(device, "installer.exe", arguments);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(std::string("Error - No installer package was found: nothing is appended to the installer and no "
                          "setup.tires lies beside it\n") +
                  kErrorLine,
              run.output);
  }
  // The loop's results are gone by now, so the silent run is repeated for its log, whose wording
  // differs from the line on standard output.
  SetupRun run = runSetup(device, "installer.exe", {"silent_mode"});
  EXPECT_TRUE(hasLine(run.log, "********** Error reading resources. TARVEN Installer **********")) << run.log;
}

}  // namespace
}  // namespace zet::test
