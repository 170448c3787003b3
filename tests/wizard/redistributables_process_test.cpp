// Redistributables of an installer as the device runs them: "setup
// silent_mode" installs the missing ones in dependency order before the
// features, and a second run finds them present.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"
#include "tests/wizard/product_installer.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/setup_process.h"

namespace zet::test {
namespace {

constexpr char kInstaller[] = "fieldlog.exe";

// Present once its set-up has left its mark in the device root.
std::string checkScript(const std::string& name) {
  return "function check()\n"
         "  local f = io.open(os.getenv('DEVICE_ROOT') .. '/mark_" + name + "')\n"
         "  if f then f:close() return '1', 'present' end\n"
         "  return '0', '" + name + " is missing'\n"
         "end\n";
}

// Leaves its mark, notes its turn and whether its own file came with it.
std::string setupScript(const std::string& name, const std::string& code) {
  return "function setup(folder)\n"
         "  local root = os.getenv('DEVICE_ROOT')\n"
         "  local order = io.open(root .. '/order.txt', 'a')\n"
         "  local installed = io.open(root .. '/Program Files/Field Log/log.txt')\n"
         "  order:write('" + name + "', installed and ' after' or '', '\\n')\n"
         "  order:close()\n"
         "  io.open(root .. '/mark_" + name + "', 'w'):close()\n"
         "  return '" + code + "'\n"
         "end\n";
}

TEST(RedistributablesProcess, MissingOnesAreInstalledOnceInDependencyOrder) {
  TempDevice device;
  makeStandardFolders(device);
  TempDir work;
  const std::string info =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RedistInfo>\n"
      " <Redistributable Name=\"tools\" FullName=\"Survey tools\" TargetPlatforms=\"Wm6\">"
      "<Dependency>base</Dependency></Redistributable>\n"
      " <Redistributable Name=\"base\" FullName=\"Base runtime\" TargetPlatforms=\"Wm6\"/>\n"
      " <Redistributable Name=\"desk\" FullName=\"Desktop runtime\" TargetPlatforms=\"Win32\"/>\n"
      "</RedistInfo>\n";
  // The list is parsed once the folders made the records, so it comes last.
  writeFiles(work.file("list"), {{"Redistributables/base/x", ""},
                                 {"Redistributables/desk/x", ""},
                                 {"Redistributables/tools/x", ""}});
  for (const char* name : {"base", "desk", "tools"}) {
    int status = -1;
    runCommand("printf '%s' " + shellQuote(checkScript(name)) + " | iconv -f UTF-8 -t UTF-16LE > " +
                   shellQuote(work.file(std::string("list/Redistributables/") + name + "/Check.lua")) + " && rm " +
                   shellQuote(work.file(std::string("list/Redistributables/") + name + "/x")),
               &status);
    ASSERT_EQ(0, status);
  }
  writeFiles(work.file("list/Redistributables/tools"), {{"RedistInfo.xml", info}});
  writeFiles(work.file("program"), {{"log.txt", "log"}});
  writeFiles(work.file("extra"), {{"extra.txt", "extra"}});
  writeFiles(work.file("base"), {{"setup.lua", setupScript("base", "0")}});
  writeFiles(work.file("tools"), {{"setup.lua", setupScript("tools", "0")}, {"bin/tool.dll", "x"}});
  writeFiles(work.file("desk"), {{"setup.lua", setupScript("desk", "0")}});

  Product product;
  product.features = productFeature("Program") + productFeature("Extra", "Default");
  // Program needs "tools" (and through it "base"), Extra the desktop one.
  product.features.insert(product.features.find("<SubFeatures/>"),
                          "<RequiresRedist><Redist>tools</Redist></RequiresRedist>");
  product.features.insert(product.features.rfind("<SubFeatures/>"),
                          "<RequiresRedist><Redist>desk</Redist></RequiresRedist>");
  product.entries = {{"Feature/Program", work.file("program")}, {"Feature/Extra", work.file("extra")},
                     {"ExtraData/Redist/RedistInfo", work.file("list")}, {"ExtraData_Redist_base", work.file("base")},
                     {"ExtraData_Redist_tools", work.file("tools")}, {"ExtraData_Redist_desk", work.file("desk")}};
  std::string message;
  ASSERT_TRUE(makeProductInstaller(product, device.host(kInstaller), message)) << message;

  SetupRun run = runSetup(device, kInstaller, {"silent_mode"});
  EXPECT_EQ(0, run.status) << run.output << run.log;
  EXPECT_EQ("base\ntools\n", readHostFile(device.host("order.txt"))) << run.log;
  EXPECT_EQ("log", readHostFile(device.host("Program Files/Field Log/log.txt")));

  run = runSetup(device, kInstaller, {"silent_mode"});
  EXPECT_EQ(0, run.status) << run.output << run.log;
  EXPECT_EQ("base\ntools\n", readHostFile(device.host("order.txt"))) << run.log;
}

}  // namespace
}  // namespace zet::test
