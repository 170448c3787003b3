#include "tests/engine/engine_harness.h"

#include <algorithm>
#include <filesystem>

#include "core/log.h"
#include "core/text_traits.h"
#include "model/installer_info.h"
#include "model/platform_id.h"
#include "tests/support/respack_tool.h"
#include "tests/support/test_support.h"

namespace zet::engine {
namespace {

namespace fs = std::filesystem;

// Every line of the application log, from whichever thread writes it.
std::mutex logLock;
std::vector<std::string> logLines;

void captureLine(unsigned, const CString& text) {
  std::lock_guard<std::mutex> lock(logLock);
  logLines.push_back(core::toUtf8(text.c_str()));
}

std::string xmlEscaped(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '&') escaped += "&amp;";
    else if (c == '<') escaped += "&lt;";
    else if (c == '>') escaped += "&gt;";
    else if (c == '"') escaped += "&quot;";
    else escaped += c;
  }
  return escaped;
}

uint64_t treeBytes(const std::string& folder) {
  uint64_t total = 0;
  if (folder.empty()) return 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) total += entry.file_size();
  }
  return total;
}

// The features' elements, children below their parents.
std::string featureElements(const std::vector<FixtureFeature>& features, const std::string& parent) {
  std::string xml;
  for (const FixtureFeature& feature : features) {
    const auto slash = feature.path.rfind('/');
    const std::string parentPath = slash == std::string::npos ? "" : feature.path.substr(0, slash);
    if (parentPath != parent) continue;
    const std::string name = slash == std::string::npos ? feature.path : feature.path.substr(slash + 1);
    xml += "<Feature Name=\"" + xmlEscaped(name) + "\" Prompt=\"" + xmlEscaped(name) +
           "\" FullInst=\"Yes\" ReqSpace=\"" + std::to_string(treeBytes(feature.folder)) +
           "\" Digest=\"\" Timestamp=\"0\" Version=\"" + feature.version + "\" Desc=\"\" Presel=\"Default\" Mode=\"Expanded\" LocaleId=\"0\"" +
           (feature.skippable ? " Skippable=\"yes\"" : "") + ">\n<SubFeatures>\n" +
           featureElements(features, feature.path) + "</SubFeatures>\n" + feature.items + "</Feature>\n";
  }
  return xml;
}

}  // namespace

// The listener ------------------------------------------------------------------

void RecordingListener::note(const std::string& event, int status) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    events_.push_back(event);
    if (status >= 0) statuses_.push_back(status);
  }
  if (onEvent) onEvent(event);
}

std::vector<std::string> RecordingListener::events() const {
  std::lock_guard<std::mutex> lock(lock_);
  return events_;
}

std::vector<int> RecordingListener::statuses() const {
  std::lock_guard<std::mutex> lock(lock_);
  return statuses_;
}

std::vector<uint64_t> RecordingListener::progress() const {
  std::lock_guard<std::mutex> lock(lock_);
  return progress_;
}

bool RecordingListener::saw(const std::string& event) const {
  const auto all = events();
  return std::find(all.begin(), all.end(), event) != all.end();
}

void RecordingListener::onProgress(const CString&, uint64_t bytes) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    progress_.push_back(bytes);
  }
  note("onProgress");
}

bool RecordingListener::askRetryFeature() {
  bool answer = false;
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (!retryAnswers.empty()) {
      answer = retryAnswers.front();
      retryAnswers.pop_front();
    }
  }
  note("askRetryFeature");
  return answer;
}

bool RecordingListener::askSkipSkippableFeatures(const CString&) {
  note("askSkipSkippableFeatures");
  return skipAnswer;
}

bool RecordingListener::askRollback() {
  note("askRollback");
  return rollbackAnswer;
}

bool RecordingListener::askRetryDownload(const CString&) {
  note("askRetryDownload");
  return retryDownloadAnswer;
}

bool RecordingListener::askSkipSkippableDownloads(const CString&) {
  note("askSkipSkippableDownloads");
  return skipAnswer;
}

// The harness -------------------------------------------------------------------

EngineHarness::EngineHarness() {
  {
    std::lock_guard<std::mutex> lock(logLock);
    logLines.clear();
  }
  core::setLogSink(captureLine);
}

EngineHarness::~EngineHarness() {
  installer_.reset();
  core::setLogSink(nullptr);
}

void EngineHarness::buildPackage(const std::vector<FixtureFeature>& features, const InstallerOptions& options,
                                 const std::string& definitionExtra) {
  test::TempDir work;
  const std::string definition =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data>\n<Version>3</Version>\n"
      "<SupportedPlatforms><Platform Type=\"Qr4Tz4\"/></SupportedPlatforms>\n<Variables>\n"
      "<Variable Type=\"ProgramName\" Value=\"Field Survey\"/>\n"
      "<Variable Type=\"ProgramUuid\" Value=\"6f1c2a52-8d0e-4b7a-9a51-2f3c4d5e6f70\"/>\n"
      "<Variable Type=\"ProgramVersion\" Value=\"" + programVersion_ + "\"/>\n"
      "<Variable Type=\"AvailablePlatforms\" Value=\"18\"/>\n</Variables>\n<Features>\n"
      "<Feature Name=\"Feature\" Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Timestamp=\"0\" Version=\"\" "
      "Desc=\"\" Presel=\"Not preselected\" Mode=\"Not visible\" LocaleId=\"0\">\n<SubFeatures>\n" +
      featureElements(features, "") + "</SubFeatures>\n</Feature>\n</Features>\n" + definitionExtra + "</data>\n";
  test::writeHostFile(work.file("data.xml"), definition);

  model::InstallerInfo info;
  info.setInstallerPlatform(model::kInstallerPlatformController);
  info.setTargetPlatforms(model::platformMask(model::kPlatformQr4Tz4));
  std::vector<uint8_t> infoBytes;
  info.save(infoBytes);
  std::vector<test::PackedEntry> entries = {{"Data", definition, true},
                                            {"InstallerInfo", std::string(infoBytes.begin(), infoBytes.end())}};
  for (const FixtureFeature& feature : features) {
    if (feature.folder.empty() || !feature.packaged) continue;
    const std::string stream = work.file("stream");
    int status = -1;
    const std::string output = test::runCommand(
        test::shellQuote(test::toolPath("respack")) + " stream " + test::shellQuote(stream) + " " +
            test::shellQuote(feature.folder) + " --feature " + test::shellQuote("Feature/" + feature.path) +
            " --sections " + test::shellQuote(work.file("data.xml")) + " 2>&1",
        &status);
    ASSERT_EQ(0, status) << output;
    entries.push_back({"Feature/" + feature.path, test::readHostFile(stream), true});
  }
  entries.insert(entries.end(), extraEntries_.begin(), extraEntries_.end());
  const std::string package = test::packWithRespack(entries);
  ASSERT_FALSE(package.empty());
  test::writeHostFile(device_.host("package.tires"), package);

  installer_ = std::make_unique<Installer>(options, services_, services_);
  int32_t error = 0;
  ASSERT_TRUE(installer_->readInstallerInfo(u"\\package.tires", error)) << error;
  ASSERT_TRUE(installer_->initialize(error)) << error;
}

std::shared_ptr<model::FeatureNode> EngineHarness::feature(const std::string& path) const {
  return installer_->definition().findNodeByPath(u"Feature/" + core::fromUtf8(path));
}

void EngineHarness::prepareRun(const std::vector<std::string>& selected, int32_t runMode) {
  installer_->pageSequence().build(runMode);
  installer_->setTargetFolder(kInstallFolder);
  for (const std::string& path : selected) {
    auto node = feature(path);
    ASSERT_TRUE(node) << path;
    installer_->selectFeature(node);
  }
}

int32_t EngineHarness::runEngine(RecordingListener& listener, const std::function<void(InstallEngine&)>& whileRunning) {
  InstallEngine engine(*installer_, installer_->resourcePackage(), &listener);
  engine.start();
  if (whileRunning) whileRunning(engine);
  EXPECT_TRUE(engine.waitUntilDone(60000));
  return installer_->getInstallResult();
}

std::vector<std::string> EngineHarness::adminLines() const {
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
    summary += path + " " + std::to_string(content.size()) + " " + std::to_string(std::hash<std::string>()(content)) + "\n";
  }
  return summary;
}

FileTree mergeTrees(const std::vector<FileTree>& trees) {
  FileTree merged;
  for (const FileTree& tree : trees) {
    for (const auto& [path, content] : tree) merged[path] = content;
  }
  return merged;
}

std::string downloadablePackage(const std::string& folder) {
  test::TempDir work;
  int status = -1;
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
  std::sort(files.begin(), files.end());
  for (const auto& file : files) text += file.filename().string() + ":\n" + test::readHostFile(file.string());
  return text;
}

}  // namespace zet::engine
