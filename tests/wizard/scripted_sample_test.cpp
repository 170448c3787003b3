// The sample product with scripts, run as the device runs it: its Program
// feature requires a check whose script drops the sample jobs and sets an
// installer variable, and a custom action at the end of the installation
// writes a file and a registry value through HalOut where that variable
// says. "setup silent_mode" must install it and leave what the scripts did.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/support/test_support.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/setup_process.h"

namespace zet::test {
namespace {

namespace fs = std::filesystem;

constexpr char kInstaller[] = "fieldnotes.exe";

// Lua on one line: the script travels in an XML attribute.
constexpr char kCheckScript[] =
    "function check(feature)\n"
    "  TI_SelectFeature('Feature/' .. feature, false)\n"
    "  TI_SetVariableValue('NotesFolder', '<TARGETDIR>\\\\notes')\n"
    "  if TI_IsFeatureSelected('Feature/' .. feature) then return '0', 'still selected' end\n"
    "  return '1', ''\n"
    "end\n";
constexpr char kActionScript[] =
    "function exec() "
    "local folder = TI_GetVariableValue('NotesFolder') "
    "assert(HalOut.createDirectoryRec(folder)) "
    "local f = HalOut.openFile(folder .. '\\\\first.txt', false) "
    "HalOut.writeTextFile(f, 'written by the custom action') "
    "HalOut.closeFile(f) "
    "assert(HalOut.writeRegistryStringValue('HKEY_LOCAL_MACHINE', 'Software\\\\Tarven\\\\Field Notes', 'DEFAULT', "
    "'NotesFolder', folder)) "
    "TI_LogMessage('notes folder ready') "
    "end";

std::string xmlAttribute(std::string text) {
  std::string escaped;
  for (char c : text) {
    if (c == '"') {
      escaped += "&quot;";
    } else if (c == '<') {
      escaped += "&lt;";
    } else if (c == '>') {
      escaped += "&gt;";
    } else if (c == '&') {
      escaped += "&amp;";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

void replaceOnce(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(std::string::npos, at) << from;
  text.replace(at, from.size(), to);
}

// The sample's definition and packages with the check and the action, its
// package made by the package tool as the sample script makes it.
void makeScriptedSample(const TempDir& work, const std::string& installer) {
  const std::string sample = testDataPath("../../samples/fieldapp");
  std::string data = readHostFile(sample + "/data.xml");
  replaceOnce(data, "<SubFeatures/>\n     <Shortcuts>",
              "<SubFeatures/>\n     <Requirements>\n      <Requirement name=\"Scripted\" param=\"Jobs\"/>\n"
              "     </Requirements>\n     <Shortcuts>");
  replaceOnce(data, "<CustomActions/>",
              "<CustomActions>\n  <CustomAction Name=\"Notes\" Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" "
              "Timestamp=\"0\" Version=\"\" ActionType=\"RunScript\" InstallerType=\"Both\" "
              "StoreLocation=\"InsideInstaller\" ExecutionMask=\"15\" Command=\"" +
                  xmlAttribute(kActionScript) +
                  "\" Param=\"\" PostInstallMode=\"DontShow\" PostInstallText=\"\">\n  </CustomAction>\n"
                  " </CustomActions>\n <CustomActionsSequence>[INSTALL-EXIT]Notes;</CustomActionsSequence>");
  writeHostFile(work.file("data.xml"), data);
  fs::create_directories(work.file("reqs/Scripted"));
  writeHostFile(work.file("check.utf8"), kCheckScript);

  const std::string respack = shellQuote(toolPath("respack"));
  std::string command = "cd " + shellQuote(work.path()) +
                        " && iconv -f UTF-8 -t UTF-16 check.utf8 > reqs/Scripted/Check.lua && " + respack +
                        " stream reqinfo reqs >/dev/null";
  std::string entries = " --lzma Data=data.xml --stored InstallerInfo=" + shellQuote(sample + "/installer_info.xml") +
                        " --lzma ExtraData/ReqInfo=reqinfo";
  for (const char* feature : {"Program", "Help", "Jobs"}) {
    command += " && " + respack + " stream " + feature + ".stream " + shellQuote(sample + "/features/" + feature) +
               " --feature Feature/" + feature + " --sections data.xml >/dev/null";
    entries += std::string(" --lzma Feature/") + feature + "=" + feature + ".stream";
  }
  command += " && " + respack + " create package" + entries + " >/dev/null && cat " +
             shellQuote(toolPath("setup")) + " package > " + shellQuote(installer) + " && chmod +x " +
             shellQuote(installer);
  int status = -1;
  const std::string output = runCommand(command + " 2>&1", &status);
  ASSERT_EQ(0, status) << output;
}

TEST(ScriptedSample, ScriptsOfAnUnattendedInstallationLeaveTheirWork) {
  TempDevice device;
  makeStandardFolders(device);
  TempDir work;
  makeScriptedSample(work, device.host(kInstaller));

  SetupRun run = runSetup(device, kInstaller, {"silent_mode"});
  ASSERT_EQ(0, run.status) << run.output << run.log;
  const std::string folder = std::string(kSampleFolder);
  // The check took the jobs out of the installation.
  EXPECT_TRUE(fs::exists(device.host(folder + "/fieldnotes.exe")));
  EXPECT_FALSE(fs::exists(device.host(folder + "/jobs")));
  // The custom action wrote where the check's variable pointed.
  EXPECT_EQ("written by the custom action", readHostFile(device.host(folder + "/notes/first.txt")));
  const std::string deviceFolder = std::regex_replace("\\" + folder + "\\notes", std::regex("/"), "\\");
  EXPECT_EQ(deviceFolder, machineValue(u"Software\\Tarven\\Field Notes", u"NotesFolder"));
  bool logged = false;
  for (const std::string& line : logLines(run.log)) logged = logged || line == "notes folder ready";
  EXPECT_TRUE(logged) << run.log;
}

}  // namespace
}  // namespace zet::test
