#include "tests/wizard/sample_product.h"

#include <cstring>
#include <filesystem>

#include "core/text_traits.h"
#include "os/device/registry.h"
#include "os/last_error.h"
#include "tests/support/test_support.h"

namespace zet::test {
namespace {
namespace fs = std::filesystem;
}

const std::set<std::string> kSampleProgramFiles = {"_config.xml",     "_install.xml",  "fieldnotes.exe", "fieldnotes.ini",
                                                   "help/fieldnotes.htm", "jobs/bridge.csv", "jobs/road.csv"};
const char kSampleFolder[] = "Program Files/Field Notes";

bool makeSampleInstaller(const std::string& path, const std::string& leaveOut, const std::vector<std::string>& options) {
  std::string command = shellQuote(testDataPath("../../scripts/make-sample-installer.sh")) + " " +
                        shellQuote(fs::path(toolPath("setup")).parent_path().string()) + " " + shellQuote(path);
  if (!leaveOut.empty()) command += " --leave-out " + shellQuote(leaveOut);
  for (const std::string& option : options) command += " " + shellQuote(option);
  int status = -1;
  runCommand(command + " 2>&1", &status);
  return status == 0;
}

void makeStandardFolders(const TempDevice& device) { fs::create_directories(device.host("Windows/Start Menu/Programs")); }

std::set<std::string> deviceFiles(const TempDevice& device) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(device.root())) {
    const std::string relative = fs::relative(entry.path(), device.root()).generic_string();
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
  uint32_t size = sizeof data - 2;
  const bool found = os::regQueryValueEx(handle, name.c_str(), &type, data, &size) == os::ERROR_SUCCESS;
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
