/*
 * Prepares a device, makes the sample installer on it and runs that installer with a script,
 * leaving the device to the caller so that a second run finds what the first left. The steps go in
 * that order, since runScripted() starts the file makeScriptedInstaller() made under the same
 * fixed name. Shots are then read by their full path.
 */
#include "tests/wizard/select_pages_run.h"

#include <cstdlib>
#include <filesystem>

#include "tests/support/test_support.h"
#include "tests/wizard/sample_product.h"
#include "tests/wizard/scripted_wizard.h"

namespace zet::test {

namespace fs = std::filesystem;

void prepareScreen(const TempDevice& device, const std::string& screen) {
  makeStandardFolders(device);
  useScreen(device, screen);
}

bool makeScriptedInstaller(const TempDevice& device, const std::string& data) {
  std::vector<std::string> options;
  if (!data.empty()) {
    const std::string path = device.root() + "/.device/variant-data.xml";
    writeHostFile(path, data);
    options = {"--data", path};
  }
  return makeSampleInstaller(device.host("fieldnotes-setup.exe"), std::string(), options);
}

// Empties the shot folder first, so a second run under the same name removes the first one's
// shots.
ScriptedRun runScripted(const TempDevice& device, const std::string& shotFolder, const std::string& script) {
  ScriptedRun result;
  result.shots = wizardShotFolder(shotFolder, true);
  std::string expanded = script;
  for (std::size_t at; (at = expanded.find("SHOTS")) != std::string::npos;) expanded.replace(at, 5, result.shots);
  // The variables are set for this one command only, and quoting carries the script through the
  // shell unchanged.
  const std::string command = "cd " + shellQuote(device.root()) + " && DEVICE_ROOT=" + shellQuote(device.root()) +
                              " ZET_WIZARD_SCRIPT=" + shellQuote(expanded) + " " +
                              shellQuote(device.host("fieldnotes-setup.exe")) + " 2>&1";
  result.output = runCommand(command, &result.status);
  return result;
}

// Takes the path without its extension, beginning with the folder in ScriptedRun::shots.
std::string shotTree(const std::string& shot) { return readHostFile(shot + ".txt"); }

std::string controlLine(const std::string& shot, int id) { return dumpControlLine(shotTree(shot), id); }

// Finds Jobs by the exact text of its attributes and puts the dependency right behind its
// SubFeatures. When that text is not found the result is empty, which makeScriptedInstaller()
// would take as the unchanged sample, so check it before use.
std::string dependentDefinition() {
  std::string data = readHostFile(std::string(ZET_TEST_DATA_DIR) + "/../../samples/fieldapp/data.xml");
  const std::string jobs = "Desc=\"Two survey jobs to try the program on\" Presel=\"Default\" Mode=\"Expanded\" "
                           "LocaleId=\"0\">\n     <SubFeatures/>\n";
  const std::size_t at = data.find(jobs);
  if (at == std::string::npos) return std::string();
  data.insert(at + jobs.size(),
              "     <ComponentFeatures>\n      <ComponentFeature>Feature/Help</ComponentFeature>\n"
              "     </ComponentFeatures>\n");
  return data;
}

}  // namespace zet::test
