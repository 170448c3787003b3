// Relaunch tasks: the command line the kept installer is started with, and
// the child's exit code handed back, with a recording program standing for
// the kept installer on the test device.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/text_traits.h"
#include "engine/relaunch_tasks.h"
#include "os/device/process.h"
#include "platform/path_functions.h"
#include "platform/program_data_path.h"
#include "tests/engine/engine_test_support.h"
#include "tests/support/device_programs.h"
#include "tests/support/test_support.h"

namespace zet::engine {
namespace {

constexpr char16_t kUuid[] = u"5b7d1f00-3c2e-4a10-9f8e-0a1b2c3d4e5f";
constexpr char16_t kOtherFolder[] = u"Other Product";

class RelaunchTasksTest : public InstallerRunTest {
 protected:
  // The host path of a device path ("\Windows\x" -> "<root>/Windows/x").
  std::string hostOf(const CString& devicePath) const {
    std::string path = core::toUtf8(devicePath.c_str());
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    return device_.host(path.substr(path.find_first_not_of('/')));
  }
  void TearDown() override { os::setInstallerProgram(std::string()); }
  // A "setup.exe" in the folder that notes its arguments and ends with the
  // code; the device runs it in place of the installer's own program.
  void writeRecordingSetup(const CString& folder, int exitCode) {
    const std::string relative = hostOf(folder).substr(device_.root().size() + 1) + "/setup.exe";
    test::writeDeviceScript(device_, relative,
                            "printf '%s\\n' \"$*\" > \"$DEVICE_ROOT/args.txt\"\nexit " + std::to_string(exitCode) +
                                "\n");
    os::setInstallerProgram(device_.host(relative));
  }
};

TEST_F(RelaunchTasksTest, TheChildGetsItsCommandLineAndItsExitCodeComesBack) {
  struct Case {
    bool silent;
    bool feature;
    int exitCode;
    const char* arguments;
  };
  const Case cases[] = {
      {false, false, 0, "uninstall_mode dont_check_unique_instance no_welcome"},
      {true, false, 1, "uninstall_mode dont_check_unique_instance no_welcome silent_mode"},
      {false, true, 2, "dont_check_unique_instance uninstall_feature Maps"},
      {true, true, 0, "dont_check_unique_instance uninstall_feature Maps silent_mode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    InstallerOptions options;
    options.silent = c.silent;
    auto installer = makeInstaller(options);
    installer->projectSettings().setProgramUuid(kUuid);
    std::unique_ptr<RelaunchTask> task;
    CString folder;
    if (c.feature) {
      const int handle = installer->getInstalledProductList().load(kOtherFolder);
      ASSERT_NE(0, handle);
      folder = platform::buildProgramDataPath(*services_, false, kOtherFolder);
      task = std::make_unique<UninstallFeatureTask>(*installer, handle, 3, u"Maps");
    } else {
      folder = installer->getProgramDataFolder();
      task = std::make_unique<UninstallModeTask>(*installer);
    }
    writeRecordingSetup(folder, c.exitCode);
    std::remove(device_.host("args.txt").c_str());

    EXPECT_EQ(kRelaunchEnded, task->run(nullptr));
    EXPECT_EQ(static_cast<uint32_t>(c.exitCode), task->childExitCode());
    EXPECT_EQ(std::string(c.arguments) + "\n", test::readHostFile(device_.host("args.txt")));
    const CString program = platform::combinePath(folder, u"setup.exe");
    EXPECT_EQ(CString::Formatted(u"\"%s\" %s", program, core::fromUtf8(c.arguments)), task->commandLine());
  }
}

TEST_F(RelaunchTasksTest, AChildThatCannotStartIsReported) {
  auto installer = makeInstaller();
  installer->projectSettings().setProgramUuid(kUuid);
  // No kept installer in the program's data folder.
  UninstallModeTask mode(*installer);
  std::vector<std::string> log = adminLogLinesOf([&] { EXPECT_EQ(kRelaunchNotStarted, mode.run(nullptr)); });
  ASSERT_EQ(1u, log.size());
  EXPECT_NE(std::string::npos, log[0].find("Cannot start")) << log[0];
  // A product handle that names no entry has no folder to start from.
  UninstallFeatureTask feature(*installer, 42, 3, u"Maps");
  EXPECT_EQ(kRelaunchNotStarted, feature.run(nullptr));
  EXPECT_EQ(0u, feature.childExitCode());
}

}  // namespace
}  // namespace zet::engine
