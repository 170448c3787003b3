// Redistributables of an installer as the device runs them: "setup
// silent_mode" installs the missing ones in dependency order before the
// features, and a second run finds them present.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/wizard/product_installer.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/setup_process.h"

namespace zet::test {
namespace {

namespace fs = std::filesystem;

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

// Writes the redistributables list of the records (folders named after
// them, each with its check script) below the host folder.
void writeRedistList(const std::string& list, const std::vector<std::string>& names, const std::string& info) {
  std::map<std::string, std::string> files;
  for (const std::string& name : names) files["Redistributables/" + name + "/x"] = "";
  writeFiles(list, files);
  for (const std::string& name : names) {
    const std::string folder = list + "/Redistributables/" + name;
    int status = -1;
    runCommand("printf '%s' " + shellQuote(checkScript(name)) + " | iconv -f UTF-8 -t UTF-16LE > " +
                   shellQuote(folder + "/Check.lua") + " && rm " + shellQuote(folder + "/x"),
               &status);
    ASSERT_EQ(0, status);
  }
  // The list is parsed once the folders made the records, so it comes last.
  writeFiles(list + "/Redistributables/" + names.back(), {{"RedistInfo.xml", info}});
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
  writeRedistList(work.file("list"), {"base", "desk", "tools"}, info);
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

// What a set-up script's answer does to the run: 0 goes on, 1 goes on and
// asks for a reboot, anything else and a script error fail the run, which
// then leaves no program behind.
TEST(RedistributablesProcess, TheSetUpAnswerDecidesTheRun) {
  struct Case {
    const char* what;
    std::string setup;
    int status;
    bool installed;
    const char* line;
  };
  const char* failed = "Installation failed. Redistributables installation failed. Return code=2";
  const std::vector<Case> cases = {
      {"done", "function setup(folder) return '0' end", 0, true, nullptr},
      {"reboot", "function setup(folder) return '1' end", 0, true, "Redistributables installation requires rebooting"},
      {"failed", "function setup(folder) return '2' end", 1, false, failed},
      {"other", "function setup(folder) return 'later' end", 1, false, failed},
      {"script error", "function setup(folder) error('no room') end", 1, false, failed},
  };
  const std::string info =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RedistInfo>\n"
      " <Redistributable Name=\"base\" FullName=\"Base runtime\" TargetPlatforms=\"Wm6\"/>\n"
      "</RedistInfo>\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDevice device;
    makeStandardFolders(device);
    TempDir work;
    writeRedistList(work.file("list"), {"base"}, info);
    writeFiles(work.file("program"), {{"log.txt", "log"}});
    writeFiles(work.file("base"), {{"setup.lua", c.setup}});
    Product product;
    product.features = productFeature("Program");
    product.features.insert(product.features.find("<SubFeatures/>"),
                            "<RequiresRedist><Redist>base</Redist></RequiresRedist>");
    product.entries = {{"Feature/Program", work.file("program")},
                       {"ExtraData/Redist/RedistInfo", work.file("list")},
                       {"ExtraData_Redist_base", work.file("base")}};
    std::string message;
    ASSERT_TRUE(makeProductInstaller(product, device.host(kInstaller), message)) << message;

    const SetupRun run = runSetup(device, kInstaller, {"silent_mode"});
    EXPECT_EQ(c.status, run.status) << run.output << run.log;
    EXPECT_EQ(c.installed, fs::exists(device.host("Program Files/Field Log/log.txt"))) << run.log;
    if (c.line) {
      EXPECT_NE(std::string::npos, run.log.find(c.line)) << run.log;
    }
  }
}

}  // namespace
}  // namespace zet::test
