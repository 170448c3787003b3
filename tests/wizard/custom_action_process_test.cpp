// Custom actions of an installer as the device runs them: "setup
// silent_mode" on a temporary device with a program action and a script
// action that bring files of their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"
#include "tests/wizard/product_installer.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/setup_process.h"

namespace zet::test {
namespace {

namespace fs = std::filesystem;

constexpr char kInstaller[] = "fieldlog.exe";

// Writes its arguments, the files beside it and whether the feature's file
// is installed yet; aside first, so that the test never reads it half-written.
constexpr char kRecorder[] =
    "#!/bin/sh\n"
    "here=$(cd \"$(dirname \"$0\")\" && pwd)\n"
    "{ for a in \"$@\"; do echo \"arg:$a\"; done\n"
    "  ls \"$here\"\n"
    "  test -f \"$DEVICE_ROOT/Program Files/Field Log/log.txt\" && echo installed\n"
    "} > \"$DEVICE_ROOT/record.tmp\"\n"
    "mv \"$DEVICE_ROOT/record.tmp\" \"$DEVICE_ROOT/record.txt\"\n"
    "exit 3\n";

// Copies the file it brought, found in the folder the installer names, to
// the device root after that folder. The definition keeps it on one line.
constexpr char kReader[] =
    "function exec()\n"
    "  local folder = TI_GetCustomActionExecFolder()\n"
    "  local from = assert(io.open(folder .. '\\\\data\\\\hello.txt'))\n"
    "  local text = from:read('a')\n"
    "  from:close()\n"
    "  local to = assert(io.open('\\\\reader.txt', 'w'))\n"
    "  to:write(folder, ':', text)\n"
    "  to:close()\n"
    "end\n";

std::string escapedXml(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '<') escaped += "&lt;";
    else if (c == '>') escaped += "&gt;";
    else if (c == '&') escaped += "&amp;";
    else if (c == '"') escaped += "&quot;";
    else if (c == '\n') escaped += ' ';
    else escaped += c;
  }
  return escaped;
}

std::string action(const std::string& name, const std::string& type, const std::string& command,
                   const std::string& param) {
  return "<CustomAction Name=\"" + name + "\" Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"100\" Digest=\"\" Timestamp=\"0\" "
         "Version=\"\" ActionType=\"" + type + "\" InstallerType=\"Both\" StoreLocation=\"InsideInstaller\" "
         "ExecutionMask=\"15\" Command=\"" + escapedXml(command) + "\" Param=\"" + escapedXml(param) +
         "\" PostInstallMode=\"DontShow\" PostInstallText=\"\"/>\n";
}

TEST(CustomActionProcess, ActionsRunAtTheirStepsWithTheirFiles) {
  TempDevice device;
  makeStandardFolders(device);
  TempDir work;
  writeFiles(work.file("program"), {{"log.txt", "log"}});
  writeFiles(work.file("extra"), {{"extra.txt", "extra"}});
  writeFiles(work.file("record"), {{"record.exe", kRecorder}, {"notes/readme.txt", "x"}});
  writeFiles(work.file("reader"), {{"data/hello.txt", "hello from the package"}});
  Product product;
  product.features = productFeature("Program") + productFeature("Extra", "Default");
  product.extra = "<CustomActions>\n" + action("Record", "LaunchExecutable", "<TARGETDIR>\\record.exe",
                                               "first \"two words\" <TARGETDIR>") +
                  action("Reader", "RunScript", kReader, "") +
                  "</CustomActions>\n<CustomActionsSequence>[INSTALL-BEGIN]Reader;[INSTALL-COPYFILES]Record;"
                  "</CustomActionsSequence>\n";
  product.entries = {{"Feature/Program", work.file("program")},
                     {"Feature/Extra", work.file("extra")},
                     {"CustomAction/Record", work.file("record")},
                     {"CustomAction/Reader", work.file("reader")}};
  std::string message;
  ASSERT_TRUE(makeProductInstaller(product, device.host(kInstaller), message)) << message;

  SetupRun run = runSetup(device, kInstaller, {"silent_mode"});
  EXPECT_EQ(0, run.status) << run.output << run.log;
  // The arguments as the definition gives them; the program sees the files
  // of its package, and runs after the feature's files were copied.
  EXPECT_EQ("arg:first\narg:two words\narg:<TARGETDIR>\nnotes\nrecord.exe\ninstalled\n",
            readHostFile(device.host("record.txt")));
  EXPECT_EQ("\\Temp\\Reader:hello from the package", readHostFile(device.host("reader.txt")));
  EXPECT_FALSE(fs::exists(device.host("Temp/Record")));
  EXPECT_FALSE(fs::exists(device.host("Temp/Reader")));
  const std::string log = run.log;
  EXPECT_NE(std::string::npos, log.find("Custom action Record executed")) << log;
  EXPECT_NE(std::string::npos, log.find("ended with exit code 3")) << log;
  EXPECT_NE(std::string::npos, log.find("Custom action Reader executed")) << log;
}

}  // namespace
}  // namespace zet::test
