/*
 * Backs a test fixture that packs feature folders into a resource package on a simulated device,
 * lets an installer read it, runs the engine and reads back the outcome. Order matters:
 * buildPackage creates installer_, which feature, prepareRun and runEngine dereference without a
 * check, and prepareRun has to come before runEngine. Log lines reach one process-wide vector
 * through a sink that lives as long as the fixture. The free functions turn folders and registry
 * files into ordered maps and strings, so that tests can compare whole states with plain equality.
 */
#include "tests/engine/engine_harness.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "core/log.h"
#include "core/text_traits.h"
#include "tests/support/test_support.h"

namespace zet::engine {
namespace {

namespace fs = std::filesystem;

// Every line of the application log, from whichever thread writes it.
std::mutex logLock;
// Shared by every harness in the process and touched only under logLock, as the engine may log
// from other threads than the test's.
std::vector<std::string> logLines;

void captureLine(unsigned, const CString& text) {
  std::lock_guard<std::mutex> lock(logLock);
  logLines.push_back(core::toUtf8(text.c_str()));
}

}  // namespace

// The harness -------------------------------------------------------------------

EngineHarness::EngineHarness() {
  {
    // Emptied before the sink is set, so lines of an earlier test can't satisfy logged() in this
    // one. The inner block gives the lock back before setLogSink is called.
    std::lock_guard<std::mutex> lock(logLock);
    logLines.clear();
  }
  core::setLogSink(captureLine);
}

EngineHarness::~EngineHarness() {
  // The installer is destroyed while the sink is still in place, so what it logs on its way out is
  // still captured. Left to the member destructors, it would go only after the sink was removed.
  installer_.reset();
  core::setLogSink(nullptr);
}

void EngineHarness::buildPackage(const std::vector<FixtureFeature>& features, const InstallerOptions& options,
                                 const std::string& definitionExtra) {
  std::string message;
  // A fatal assertion leaves only this method, not the calling test.
  ASSERT_TRUE(writeFixturePackage(features, definitionExtra, extraEntries_, device_.host("package.tires"), message,
                                  programVersion_))
      << message;
  int32_t error = 0;
  installer_ = openFixtureInstaller(u"\\package.tires", options, services_, error);
  ASSERT_TRUE(installer_) << error;
}

std::shared_ptr<model::FeatureNode> EngineHarness::feature(const std::string& path) const {
  return installer_->definition().findNodeByPath(u"Feature/" + core::fromUtf8(path));
}

void EngineHarness::prepareRun(const std::vector<std::string>& selected, int32_t runMode) {
  std::string unknownPath;
  ASSERT_TRUE(prepareFixtureRun(*installer_, kInstallFolder, selected, runMode, unknownPath)) << unknownPath;
}

int32_t EngineHarness::runEngine(RecordingListener& listener, const std::function<void(InstallEngine&)>& whileRunning) {
  // EXPECT, because gtest's fatal assertions need a function returning void. A run that fails here
  // is recorded and the install result is returned all the same.
  EXPECT_TRUE(runFixtureEngine(*installer_, &listener, whileRunning, 60000));
  return installer_->getInstallResult();
}

std::vector<std::string> EngineHarness::adminLines() const {
  // The return value is copied while the lock is held, so callers can walk it while other threads
  // go on logging.
  std::lock_guard<std::mutex> lock(logLock);
  return logLines;
}

bool EngineHarness::logged(const std::string& line) const {
  const auto lines = adminLines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Trees and the registry ---------------------------------------------------------

void writeTree(const std::string& folder, const FileTree& files) {
  for (const auto& [path, content] : files) {
    const fs::path file = fs::path(folder) / path;
    // A path such as "logs/" stands for an empty folder and its content is ignored. readTree
    // reports empty folders in the same form, so a written tree compares equal when read back.
    if (!path.empty() && path.back() == '/') {
      fs::create_directories(file);
      continue;
    }
    fs::create_directories(file.parent_path());
    test::writeHostFile(file.string(), content);
  }
}

FileTree readTree(const std::string& folder) {
  FileTree tree;
  if (!fs::exists(folder)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string relative = fs::relative(entry.path(), folder).generic_string();
    // The simulated registry lives in ".device" below the device root and is compared through
    // registryText instead. The prefix test drops the folder and all below it.
    if (relative.rfind(".device", 0) == 0) continue;
    if (entry.is_regular_file()) {
      tree[relative] = test::readHostFile(entry.path().string());
    } else if (entry.is_directory() && fs::is_empty(entry.path())) {
      tree[relative + "/"] = "";
    }
  }
  return tree;
}

FileTree EngineHarness::installedProgram() const {
  FileTree tree = readTree(device_.host(kInstallHostFolder));
  tree.erase("_install.xml");
  tree.erase("_config.xml");
  return tree;
}

std::string treeSummary(const FileTree& tree) {
  std::string summary;
  for (const auto& [path, content] : tree) {
    // std::hash promises equal values only within one run of the program, so compare two summaries
    // made in the same run and never store one.
    summary += path + " " + std::to_string(content.size()) + " " + std::to_string(std::hash<std::string>()(content)) + "\n";
  }
  return summary;
}

FileTree mergeTrees(const std::vector<FileTree>& trees) {
  FileTree merged;
  for (const FileTree& tree : trees) {
    // Assignment overwrites an entry of an earlier tree; insert would keep the first one.
    for (const auto& [path, content] : tree) merged[path] = content;
  }
  return merged;
}

std::string downloadablePackage(const std::string& folder) {
  test::TempDir work;
  int status = -1;
  // The && keeps xz from running on a stream that was not written, and carries the package tool's
  // failure into status.
  const std::string output =
      test::runCommand(test::shellQuote(test::toolPath("respack")) + " stream " + test::shellQuote(work.file("stream")) +
                           " " + test::shellQuote(folder) + " && xz --format=lzma -c " +
                           test::shellQuote(work.file("stream")) + " > " + test::shellQuote(work.file("package")),
                       &status);
  EXPECT_EQ(0, status) << output;
  return test::readHostFile(work.file("package"));
}

std::string registryText(const test::TempDevice& device) {
  std::string text;
  const fs::path folder = fs::path(device.root()) / ".device";
  if (!fs::exists(folder)) return text;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".reg") files.push_back(entry.path());
  }
  // directory_iterator gives no fixed order, so the files are sorted to make two texts comparable.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) text += file.filename().string() + ":\n" + test::readHostFile(file.string());
  return text;
}

}  // namespace zet::engine
