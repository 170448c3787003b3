/*
 * Builds variants of the sample installer through the repository's shell script, and prepares and
 * inspects the host folder that stands for a device. An edited build changes the definition text
 * in a scratch folder, then goes through the same script as a plain one. The custom action helpers
 * only produce the text replacements that such a build applies. To hold a run midway, a test first
 * places the holding program, builds with its script, waits for "running" and finally writes "go".
 */
#include "tests/wizard/sample_product.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "core/text_traits.h"
#include "os/device/registry.h"
#include "os/last_error.h"
#include "tests/support/test_support.h"

namespace zet::test {
namespace {
namespace fs = std::filesystem;
}

// Relative to kSampleFolder, while deviceFiles gives paths relative to the device root, so
// comparing the two needs the folder put in front.
const std::set<std::string> kSampleProgramFiles = {"_config.xml",     "_install.xml",  "fieldnotes.exe", "fieldnotes.ini",
                                                   "help/fieldnotes.htm", "jobs/bridge.csv", "jobs/road.csv"};
const char kSampleFolder[] = "Program Files/Field Notes";

bool makeSampleInstaller(const std::string& path, const std::string& leaveOut, const std::vector<std::string>& options) {
  // The script takes the folder of the built setup program first and the output path second, each
  // quoted so that spaces do not split it.
  std::string command = shellQuote(testDataPath("../../scripts/make-sample-installer.sh")) + " " +
                        shellQuote(fs::path(toolPath("setup")).parent_path().string()) + " " + shellQuote(path);
  if (!leaveOut.empty()) command += " --leave-out " + shellQuote(leaveOut);
  for (const std::string& option : options) command += " " + shellQuote(option);
  int status = -1;
  runCommand(command + " 2>&1", &status);
  return status == 0;
}

bool makeEditedSample(const std::string& path, const std::vector<std::pair<std::string, std::string>>& edits,
                      const std::string& checkScript) {
  std::string data = readHostFile(testDataPath("../../samples/fieldapp/data.xml"));
  std::vector<std::pair<std::string, std::string>> all = edits;
  if (!checkScript.empty()) {
    // The text includes the line break and indentation of data.xml, so reformatting that file
    // makes this edit fail. It comes after the caller's edits and must still be found once they
    // are applied.
    all.push_back({"<SubFeatures/>\n     <Shortcuts>",
                   "<SubFeatures/>\n     <Requirements>\n      <Requirement name=\"Scripted\" param=\"Program\"/>\n"
                   "     </Requirements>\n     <Shortcuts>"});
  }
  // Each edit searches the result of the ones before it and replaces the first match. A text that
  // is not found ends the build before anything is written.
  for (const auto& [from, to] : all) {
    const std::size_t at = data.find(from);
    if (at == std::string::npos) return false;
    data.replace(at, from.size(), to);
  }
  // The scratch folder lies beside the installer, often in the device root itself, so it has to be
  // gone before a test lists the device's files.
  const fs::path work = fs::path(path).parent_path() / "edited-sample";
  fs::create_directories(work / "reqs" / "Scripted");
  writeHostFile((work / "data.xml").string(), data);
  std::vector<std::string> options = {"--data", (work / "data.xml").string()};
  // Starts as success because no conversion runs without a check script.
  int status = 0;
  if (!checkScript.empty()) {
    writeHostFile((work / "check.utf8").string(), checkScript);
    runCommand("iconv -f UTF-8 -t UTF-16 " + shellQuote((work / "check.utf8").string()) + " > " +
                   shellQuote((work / "reqs" / "Scripted" / "Check.lua").string()),
               &status);
    // The folder name "Scripted" below "reqs" matches the requirement's name in the definition
    // edit above.
    options.insert(options.end(), {"--stream", "ExtraData/ReqInfo=" + (work / "reqs").string()});
  }
  const bool made = status == 0 && makeSampleInstaller(path, std::string(), options);
  fs::remove_all(work);
  return made;
}

std::pair<std::string, std::string> customActionEdit(const std::string& hook, const std::string& script) {
  return customActionsEdit({{"Hook", hook, script}});
}

// An action "Hook" bound to "INSTALL-EXIT" adds "[INSTALL-EXIT]Hook;" to the sequence. All actions
// must come in one call, as the result replaces the single empty CustomActions element.
std::pair<std::string, std::string> customActionsEdit(const std::vector<HookAction>& actions) {
  std::string records;
  std::string sequence;
  for (const HookAction& action : actions) {
    // The script goes into the Command attribute unescaped: a double quote would end the
    // attribute, and XML would turn a line break into a space.
    records += "  <CustomAction Name=\"" + action.name +
               "\" Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Timestamp=\"0\" Version=\"\" "
               "ActionType=\"RunScript\" InstallerType=\"Both\" StoreLocation=\"InsideInstaller\" "
               "ExecutionMask=\"15\" Command=\"" +
               action.script + "\" Param=\"\" PostInstallMode=\"DontShow\" PostInstallText=\"\">\n  </CustomAction>\n";
    sequence += "[" + action.hook + "]" + action.name + ";";
  }
  return {"<CustomActions/>", "<CustomActions>\n" + records + " </CustomActions>\n <CustomActionsSequence>" + sequence +
                                  "</CustomActionsSequence>"};
}

void makeHoldingProgram(const TempDevice& device) {
  fs::create_directories(device.host("signals"));
  // The loop makes 1200 checks 0.05 seconds apart, 60 seconds in all. If "go" is already there,
  // the first check ends it, so a run can pass without being held.
  writeHostFile(device.host("signals/hold"),
                "#!/bin/sh\n"
                ": > \"$DEVICE_ROOT/signals/running\"\n"
                "for i in $(seq 1200); do [ -f \"$DEVICE_ROOT/signals/go\" ] && exit 0; sleep 0.05; done\n");
  // The script is started by its path, which needs the execute permission.
  fs::permissions(device.host("signals/hold"), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                  fs::perm_options::replace);
}

std::string holdingScript() { return "function exec() os.execute('/signals/hold') end"; }

bool waitForFile(const std::string& path) {
  // 1200 waits of 50 ms make the minute; the check after the loop still catches a file that
  // appears during the last wait.
  for (int i = 0; i < 1200 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return fs::exists(path);
}

bool damageFileAt(const std::string& path, const std::string& text) {
  std::string bytes = readHostFile(path);
  const std::size_t at = bytes.find(text);
  if (at == std::string::npos) return false;
  // Flips a single bit, so the file keeps its length: "A" (0x41) becomes "a" (0x61).
  bytes[at] ^= 0x20;
  writeHostFile(path, bytes);
  return true;
}

void makeStandardFolders(const TempDevice& device) { fs::create_directories(device.host("Windows/Start Menu/Programs")); }

std::set<std::string> deviceFiles(const TempDevice& device) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(device.root())) {
    const std::string relative = fs::relative(entry.path(), device.root()).generic_string();
    // These are prefix tests on the relative path: a top-level name that merely starts with "Temp"
    // is left out too, while a "Temp" folder deeper down is kept.
    if (relative.rfind(".device", 0) == 0 || relative.rfind("Temp", 0) == 0) continue;
    if (entry.is_regular_file()) files.insert(relative);
  }
  return files;
}

std::string machineValue(const std::u16string& key, const std::u16string& name) {
  os::HKEY handle = 0;
  if (os::regOpenKeyEx(os::HKEY_LOCAL_MACHINE, key.c_str(), os::KEY_READ, &handle) != os::ERROR_SUCCESS) {
    return "(none)";
  }
  uint8_t data[512] = {};
  uint32_t type = 0;
  // Holding back two bytes of the zeroed buffer ensures that text stored without a terminator
  // still ends in a zero character.
  uint32_t size = sizeof data - 2;
  const bool found = os::regQueryValueEx(handle, name.c_str(), &type, data, &size) == os::ERROR_SUCCESS;
  // Closed before the result is examined, so the missing value's early return does not leak the
  // key.
  os::regCloseKey(handle);
  if (!found) return "(none)";
  if (type == os::REG_DWORD) {
    uint32_t number = 0;
    std::memcpy(&number, data, sizeof number);
    return std::to_string(number);
  }
  return core::toUtf8(reinterpret_cast<const char16_t*>(data));
}

std::string findInstalledLog(const TempDevice& device) {
  for (const auto& entry : fs::recursive_directory_iterator(device.root())) {
    // Searches the whole device, so callers need not know the log's folder; with several logs,
    // whichever the walk meets first is returned.
    if (entry.path().filename() == "InstalledLog.xml") return entry.path().string();
  }
  return std::string();
}

bool passesXmllint(const std::string& path) {
  int status = -1;
  runCommand("xmllint --noout " + shellQuote(path) + " 2>&1", &status);
  return status == 0;
}

}  // namespace zet::test
