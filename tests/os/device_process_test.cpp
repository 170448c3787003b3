// Device executables run as host programs in a temporary device root.
#include "os/device/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "os/device/files.h"
#include "os/last_error.h"
#include "tests/support/temp_device.h"

namespace zet::os {
namespace {

using test::readHostFile;
using test::TempDevice;
using test::writeHostFile;

// Sets the run bit as well; tests that need a file without it call writeHostFile directly.
void writeScript(const std::string& path, const std::string& body) {
  writeHostFile(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
}

TEST(DeviceProcess, RunsTheHostProgramWithTheDeviceRoot) {
  TempDevice device;
  ASSERT_TRUE(createDirectory(u"\\Program Files"));
  // The script writes each argument in brackets on its own line, then the module path, so out.txt
  // shows exactly where the command line was split.
  writeScript(device.host("Program Files/tool.exe"),
              "for a in \"$@\"; do echo \"[$a]\"; done > \"$DEVICE_ROOT/out.txt\"\n"
              "printf '%s\\n' \"$DEVICE_MODULE_PATH\" >> \"$DEVICE_ROOT/out.txt\"\nexit 7\n");
  ProcessInformation info;
  // The path differs in case from the file on disk, yet must find it. The command line holds
  // arguments only, and its last word, three\", must arrive as three" with a literal quote.
  ASSERT_TRUE(createProcess(u"\\program files\\TOOL.EXE", u"one \"two words\" three\\\"", 0, &info));
  EXPECT_EQ(WAIT_OBJECT_0, waitForSingleObject(info.process, INFINITE));
  uint32_t code = 0;
  ASSERT_TRUE(getExitCodeProcess(info.process, &code));
  EXPECT_EQ(7u, code);
  // The module path is expected in the spelling on disk, not the one passed to createProcess.
  EXPECT_EQ("[one]\n[two words]\n[three\"]\n\\Program Files\\tool.exe\n", readHostFile(device.host("out.txt")));
  EXPECT_TRUE(closeHandle(info.thread));
  EXPECT_TRUE(closeHandle(info.process));

  // Without an application the command line names it; a bare name is looked
  // for in \Windows.
  ASSERT_TRUE(createDirectory(u"\\Windows"));
  writeScript(device.host("Windows/unload.exe"), "exit 3\n");
  // The quoted first word picks the program, leaving x as its argument. Reusing info is fine here
  // because both earlier handles were closed.
  ASSERT_TRUE(createProcess(nullptr, u"\"unload.exe\" x", 0, &info));
  EXPECT_EQ(WAIT_OBJECT_0, waitForSingleObject(info.process, 10000));
  ASSERT_TRUE(getExitCodeProcess(info.process, &code));
  EXPECT_EQ(3u, code);
  closeHandle(info.thread);
  closeHandle(info.process);
}

TEST(DeviceProcess, WaitTimesOutAndTerminateSetsTheCode) {
  TempDevice device;
  // exec replaces the shell with sleep, so terminating the process ends the sleep itself instead
  // of leaving it behind as a child.
  writeScript(device.host("slow.exe"), "exec sleep 30\n");
  ProcessInformation info;
  ASSERT_TRUE(createProcess(u"\\slow.exe", u"", 0, &info));
  // 50 ms is far shorter than the 30-second sleep, so the wait must time out and the exit code
  // still read STILL_ACTIVE.
  EXPECT_EQ(WAIT_TIMEOUT, waitForSingleObject(info.process, 50));
  uint32_t code = 0;
  ASSERT_TRUE(getExitCodeProcess(info.process, &code));
  EXPECT_EQ(STILL_ACTIVE, code);
  ASSERT_TRUE(terminateProcess(info.process, 99));
  // Waits on the thread handle, which must also be signalled once the process ends.
  EXPECT_EQ(WAIT_OBJECT_0, waitForSingleObject(info.thread, 10000));
  ASSERT_TRUE(getExitCodeProcess(info.process, &code));
  EXPECT_EQ(99u, code);
  // A process that has already ended cannot be terminated again.
  EXPECT_FALSE(terminateProcess(info.process, 1));
  closeHandle(info.thread);
  closeHandle(info.process);
  EXPECT_EQ(WAIT_FAILED, waitForSingleObject(info.process, 0));
  EXPECT_EQ(ERROR_INVALID_HANDLE, getLastError());
}

TEST(DeviceProcess, WhatCannotRun) {
  TempDevice device;
  // The name ends in .exe, but the text has no #! line, so the failure comes from the content and
  // not the name.
  writeHostFile(device.host("plain.exe"), "not a program");
  ProcessInformation info;
  EXPECT_FALSE(createProcess(u"\\plain.exe", nullptr, 0, &info));
  EXPECT_EQ(ERROR_BAD_EXE_FORMAT, getLastError());
  EXPECT_FALSE(createProcess(u"\\missing.exe", nullptr, 0, &info));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, getLastError());
  // Climbing above the device root is refused with access denied, distinct from the not-found
  // error for a missing file.
  EXPECT_FALSE(createProcess(u"\\..\\..\\bin\\sh", nullptr, 0, &info));
  EXPECT_EQ(ERROR_ACCESS_DENIED, getLastError());
  EXPECT_FALSE(createProcess(nullptr, u"  ", 0, &info));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, getLastError());
}

TEST(DeviceProcess, ADownloadedProgramRunsWithoutItsRunBit) {
  TempDevice device;
  writeHostFile(device.host("New.exe"), "#!/bin/sh\necho \"$1\" > \"$DEVICE_ROOT/ran.txt\"\n");
  // Starts with a valid #! line, so its name is what must get it refused below.
  writeHostFile(device.host("notes.txt"), "#!/bin/sh\n");
  ProcessInformation info;
  ASSERT_TRUE(createProcess(u"\\New.exe", u"go", 0, &info));
  EXPECT_EQ(WAIT_OBJECT_0, waitForSingleObject(info.process, INFINITE));
  EXPECT_EQ("go\n", readHostFile(device.host("ran.txt")));
  closeHandle(info.thread);
  closeHandle(info.process);
  // Only an ".exe" is a program of the device.
  EXPECT_FALSE(createProcess(u"\\notes.txt", nullptr, 0, &info));
  EXPECT_EQ(ERROR_BAD_EXE_FORMAT, getLastError());
}

TEST(DeviceProcess, SetupExeRunsTheInstallersOwnProgram) {
  TempDevice device;
  test::TempDir host;
  writeScript(host.file("installer"), "echo \"$DEVICE_MODULE_PATH $1\" > \"$DEVICE_ROOT/ran.txt\"\n");
  setInstallerProgram(host.file("installer"));
  ASSERT_TRUE(createDirectory(u"\\Temp"));
  // This text could not run by itself; the output in ran.txt can only come from the installer
  // script. The module path must still name the device's copy, Setup.exe, in its case on disk.
  writeHostFile(device.host("Temp/Setup.exe"), "copy without its run bit");
  ProcessInformation info;
  ASSERT_TRUE(createProcess(u"\\Temp\\setup.exe", u"/uninstall", 0, &info));
  EXPECT_EQ(WAIT_OBJECT_0, waitForSingleObject(info.process, INFINITE));
  EXPECT_EQ("\\Temp\\Setup.exe /uninstall\n", readHostFile(device.host("ran.txt")));
  closeHandle(info.thread);
  closeHandle(info.process);
  setInstallerProgram("");
}

TEST(DeviceProcess, CommandLinesSplitAsTheDeviceRuntimeDoes) {
  struct Case {
    const char16_t* line;
    std::vector<std::u16string> words;
  };
  // Backslashes are literal unless a quote follows: a\\b keeps both, while in "a\\" b the pair
  // becomes one backslash and the quote closes the word. A backslash directly before a quote makes
  // the quote literal, as does doubling it inside quotes. Quotes can also open mid-word, so x="1
  // 2"3 stays one word, x=1 23.
  const Case cases[] = {
      {u"a b\tc", {u"a", u"b", u"c"}},
      {u"\"a b\" c", {u"a b", u"c"}},
      {u"a\\\\b", {u"a\\\\b"}},
      {u"\"a\\\\\" b", {u"a\\", u"b"}},
      {u"a\\\"b", {u"a\"b"}},
      {u"\"say \"\"hi\"\"\"", {u"say \"hi\""}},
      {u"x=\"1 2\"3", {u"x=1 23"}},
      {u"", {}},
  };
  // A failure prints the length of the line in UTF-16 units to help tell which case it was.
  for (const auto& c : cases) EXPECT_EQ(c.words, splitCommandLine(c.line)) << std::u16string(c.line).size();
}

}  // namespace
}  // namespace zet::os
