// Redistributables of an installer as the device runs them: "setup
// silent_mode" installs the missing ones in dependency order before the
// features, and a second run finds them present.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/engine_harness.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"
#include "tests/wizard/product_installer.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/scripted_wizard.h"
#include "tests/wizard/setup_process.h"

namespace zet::test {
namespace {

namespace fs = std::filesystem;

constexpr char kInstaller[] = "fieldlog.exe";

// Present once its set-up has left its mark in the device root.
std::string checkScript(const std::string& name) {
  return "function check()\n"
         "  local f = io.open('\\\\mark_" + name + "')\n"
         "  if f then f:close() return '1', 'present' end\n"
         "  return '0', '" + name + " is missing'\n"
         "end\n";
}

// Leaves its mark, notes its turn and whether its own file came with it.
std::string setupScript(const std::string& name, const std::string& code) {
  return "function setup(folder)\n"
         "  local order = io.open('\\\\order.txt', 'a')\n"
         "  local installed = io.open('\\\\Program Files\\\\Field Log\\\\log.txt')\n"
         "  order:write('" + name + "', installed and ' after' or '', '\\n')\n"
         "  order:close()\n"
         "  io.open('\\\\mark_" + name + "', 'w'):close()\n"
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

// The program, which requires the redistributable "base" carried in the
// package with the set-up script given.
Product baseRedistProduct(const TempDir& work, const std::string& setup) {
  writeRedistList(work.file("list"), {"base"},
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RedistInfo>\n"
                  " <Redistributable Name=\"base\" FullName=\"Base runtime\" TargetPlatforms=\"Wm6\"/>\n"
                  "</RedistInfo>\n");
  writeFiles(work.file("program"), {{"log.txt", "log"}});
  writeFiles(work.file("base"), {{"setup.lua", setup}});
  Product product;
  product.features = productFeature("Program");
  product.features.insert(product.features.find("<SubFeatures/>"),
                          "<RequiresRedist><Redist>base</Redist></RequiresRedist>");
  product.entries = {{"Feature/Program", work.file("program")},
                     {"ExtraData/Redist/RedistInfo", work.file("list")},
                     {"ExtraData_Redist_base", work.file("base")}};
  return product;
}

// What a set-up script's answer does to the run: 0 goes on, 1 goes on and
// asks for a reboot, anything else and a script error fail the run, which
// then leaves no program behind and names the redistributable and why.
TEST(RedistributablesProcess, TheSetUpAnswerDecidesTheRun) {
  struct Case {
    const char* what;
    std::string setup;
    int status;
    bool installed;
    const char* line;
    const char* why;
  };
  const char* failed = "Installation failed. Redistributables installation failed. Return code=2";
  const std::vector<Case> cases = {
      {"done", "function setup(folder) return '0' end", 0, true, nullptr, nullptr},
      {"reboot", "function setup(folder) return '1' end", 0, true, "Redistributables installation requires rebooting",
       nullptr},
      {"failed", "function setup(folder) return '2' end", 1, false, failed, "its setup returned 2"},
      {"other", "function setup(folder) return 'later' end", 1, false, failed, "its setup returned later"},
      {"script error", "function setup(folder) error('no room') end", 1, false, failed, "its setup failed: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDevice device;
    makeStandardFolders(device);
    TempDir work;
    std::string message;
    ASSERT_TRUE(makeProductInstaller(baseRedistProduct(work, c.setup), device.host(kInstaller), message)) << message;

    const SetupRun run = runSetup(device, kInstaller, {"silent_mode"});
    EXPECT_EQ(c.status, run.status) << run.output << run.log;
    EXPECT_EQ(c.installed, fs::exists(device.host("Program Files/Field Log/log.txt"))) << run.log;
    if (c.line) {
      EXPECT_NE(std::string::npos, run.log.find(c.line)) << run.log;
    }
    if (c.why) {
      EXPECT_NE(std::string::npos,
                run.output.find(std::string("Error - The redistributable Base runtime could not be installed: ") + c.why))
          << run.output;
    }
  }
}

// Through the wizard, a redistributable whose set-up asks for a reboot makes
// Finish ask for it too; Yes restarts the device, and the run ends with the
// line every other ending prints.
TEST(RedistributablesProcess, ARestartAtTheEndSaysHowTheRunWent) {
  TempDevice device;
  makeStandardFolders(device);
  useScreen(device, "240x320");
  TempDir work;
  std::string message;
  ASSERT_TRUE(makeProductInstaller(baseRedistProduct(work, "function setup(folder) return '1' end"),
                                   device.host(kInstaller), message))
      << message;

  ScriptedWizard wizard;
  const SetupRun run = wizard.run(device, kInstaller, "restart",
                                  "key RETURN; key RETURN; key RETURN; ended; key RETURN; wait 300;"
                                  " shot SHOTS/asked.png; key RETURN");
  EXPECT_EQ(0, run.status) << run.output << run.log;
  EXPECT_TRUE(fs::exists(device.host("Program Files/Field Log/log.txt"))) << run.log;
  EXPECT_TRUE(fs::exists(device.host(".device/power.log"))) << wizard.tree("asked.png");
  EXPECT_NE(std::string::npos, run.output.find("] Installation done correctly.\n")) << run.output;
}

// A redistributable whose package the installer does not carry: "base"
// required by the program, its check and set-up as above.
class DownloadedRedistributable : public ::testing::Test {
 protected:
  DownloadedRedistributable() {
    makeStandardFolders(device_);
    const std::string info =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RedistInfo>\n"
        " <Redistributable Name=\"base\" FullName=\"Base runtime\" TargetPlatforms=\"Wm6\"/>\n"
        "</RedistInfo>\n";
    writeRedistList(work_.file("list"), {"base"}, info);
    writeFiles(work_.file("program"), {{"log.txt", "log"}});
    writeFiles(work_.file("base"), {{"setup.lua", setupScript("base", "0")}});
    package_ = engine::downloadablePackage(work_.file("base"));
    writeHostFile(served_.file("base.lzma"), package_);
    digest_ = runCommand("sha1sum " + shellQuote(served_.file("base.lzma"))).substr(0, 40);
    server_ = std::make_unique<HttpTestServer>(served_.path());
    // A feature the user may choose: the feature selection page is shown,
    // and the redistributables page follows it.
    product_.features = productFeature("Program", "Default");
    product_.features.insert(product_.features.find("<SubFeatures/>"),
                             "<RequiresRedist><Redist>base</Redist></RequiresRedist>");
    product_.entries = {{"Feature/Program", work_.file("program")},
                        {"ExtraData/Redist/RedistInfo", work_.file("list")}};
  }

  // The definition's node of the redistributable, with the package's
  // address, digest and size when given.
  static std::string redistNode(const std::string& attributes) {
    return "<Feature Name=\"Redist\" Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Timestamp=\"0\" "
           "Version=\"\" Desc=\"\" Presel=\"Not preselected\" Mode=\"Not visible\" LocaleId=\"0\"><SubFeatures>"
           "<Feature Name=\"base\" Prompt=\"base\" FullInst=\"Yes\" ReqSpace=\"0\" Timestamp=\"0\" Version=\"1\" "
           "Desc=\"\" Presel=\"Not preselected\" Mode=\"Not visible\" LocaleId=\"0\" " + attributes +
           "><SubFeatures/></Feature></SubFeatures></Feature>\n";
  }
  std::string packageAttributes(const std::string& path, const std::string& digest, std::size_t size) const {
    return "url=\"" + server_->url(path) + "\" Digest=\"" + digest + "\" compressed-size=\"" + std::to_string(size) +
           "\"";
  }
  // No downloaded payload or its extraction is left in the temporary folder.
  bool downloadsLeft() const {
    for (const auto& entry : fs::recursive_directory_iterator(device_.root())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("Redist_", 0) == 0) return true;
    }
    return false;
  }

  TempDevice device_;
  TempDir work_;
  TempDir served_;
  std::string package_;
  std::string digest_;
  std::unique_ptr<HttpTestServer> server_;
  Product product_;
};

// The definition names where the package lies: it is downloaded, checked
// and set up before the features; one that is not the package announced
// fails the run before anything is installed.
TEST_F(DownloadedRedistributable, ThePackageTheDefinitionNamesIsDownloadedCheckedAndSetUp) {
  struct Case {
    const char* what;
    std::string path;
    std::string digest;
    std::size_t size;
    bool installed;
    // What the user reads of the failure.
    const char* why;
  };
  const char* notAsAnnounced = "its package did not arrive as announced (its size or digest differs)";
  // Failures first: the device keeps what a case installed.
  const std::vector<Case> cases = {
      {"another digest", "/files/base.lzma", std::string(40, '0'), package_.size(), false, notAsAnnounced},
      {"a smaller size announced", "/files/base.lzma", digest_, package_.size() - 10, false, notAsAnnounced},
      {"a short body", "/short/base.lzma/20", digest_, package_.size(), false, notAsAnnounced},
      {"no package there", "/status/404", digest_, package_.size(), false, "its package is not on the server"},
      {"the package", "/files/base.lzma", digest_, package_.size(), true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(device_.host("order.txt"));
    fs::remove(device_.host("mark_base"));
    product_.extraData = redistNode(packageAttributes(c.path, c.digest, c.size));
    std::string message;
    ASSERT_TRUE(makeProductInstaller(product_, device_.host(kInstaller), message)) << message;

    const SetupRun run = runSetup(device_, kInstaller, {"silent_mode"});
    EXPECT_EQ(c.installed ? 0 : 1, run.status) << run.output << run.log;
    EXPECT_EQ(c.installed, fs::exists(device_.host("Program Files/Field Log/log.txt"))) << run.log;
    EXPECT_EQ(c.installed ? "base\n" : "", fs::exists(device_.host("order.txt")) ? readHostFile(device_.host("order.txt")) : "");
    if (!c.installed) {
      EXPECT_NE(std::string::npos,
                run.log.find("Installation failed. Redistributables installation failed. Return code=2"))
          << run.log;
      EXPECT_NE(std::string::npos, run.output.find(std::string("could not be installed: ") + c.why)) << run.output;
    }
    EXPECT_FALSE(downloadsLeft());
  }
}

// Without an address in the definition, the update bulletin's latest
// version gives the package; without the bulletin the run cannot go on.
TEST_F(DownloadedRedistributable, TheBulletinGivesThePackageTheDefinitionLacks) {
  const std::string bulletin =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Bulletin>\n <Installer InstallerVersion=\"5.1\"/>\n"
      " <Version Ver=\"1.0.0\">\n  <Feature Name=\"ExtraData/Redist/base\" Prompt=\"base\" url=\"base.lzma\" Digest=\"" +
      digest_ + "\" compressed-size=\"" + std::to_string(package_.size()) + "\" Version=\"1\"/>\n </Version>\n</Bulletin>\n";
  writeHostFile(served_.file("bulletin.xml"), bulletin);
  std::string message;
  ASSERT_TRUE(makeProductInstaller(product_, device_.host(kInstaller), message)) << message;

  SetupRun run = runSetup(device_, kInstaller, {"silent_mode", "no_update"});
  EXPECT_EQ(1, run.status) << run.log;
  EXPECT_FALSE(fs::exists(device_.host("order.txt")));
  EXPECT_NE(std::string::npos, run.log.find("Some required redistributable is not available")) << run.log;

  run = runSetup(device_, kInstaller,
                 {"silent_mode", "override_live_update_url", server_->url("/files/bulletin.xml")});
  EXPECT_EQ(0, run.status) << run.output << run.log;
  EXPECT_EQ("base\n", readHostFile(device_.host("order.txt"))) << run.log;
  EXPECT_EQ("log", readHostFile(device_.host("Program Files/Field Log/log.txt")));
  EXPECT_FALSE(downloadsLeft());
}

}  // namespace
}  // namespace zet::test
