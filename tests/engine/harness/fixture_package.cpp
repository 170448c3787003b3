/*
 * Turns a list of features into a resource package on the host and carries an installer through
 * the stages of a run over it. The definition comes first, because the package tool reads it while
 * it streams each folder, and the resulting streams are then packed under the same feature paths
 * that the definition lists. The later stages share one Installer, which must be opened, then
 * prepared, then run: the feature lookup needs its loaded definition and the engine takes its
 * resource package. Failures come back as a false or null result, with details in an output
 * parameter where the function has one.
 */
#include "tests/engine/harness/fixture_package.h"

#include <filesystem>

#include "core/text_traits.h"
#include "engine/page_sequence.h"
#include "model/installer_info.h"
#include "model/platform_id.h"
#include "tests/support/respack_tool.h"
#include "tests/support/test_support.h"

namespace zet::engine {
namespace {

namespace fs = std::filesystem;

// Works in one pass over the input, so the ampersands it writes itself are not escaped again.
// Apostrophes pass unchanged, which is enough because the attributes built below use double
// quotes.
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

// Gives the ReqSpace value of a feature. The empty name returns before the iterator is made, as
// recursive_directory_iterator throws for a path that does not exist. Folders count nothing, so a
// tree of empty folders gives 0.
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
    // Splits at the last slash: "Maps/Europe" gives the parent "Maps" and the name "Europe", while
    // "Program" has no slash and gets the empty parent that the outermost call asks for.
    const auto slash = feature.path.rfind('/');
    const std::string parentPath = slash == std::string::npos ? "" : feature.path.substr(0, slash);
    // Each call writes just the direct children of its parent and recurses for theirs. A feature
    // whose parent is not itself in the list is therefore never reached and does not appear in the
    // definition.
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

// The version and the extra XML go in as they are, unlike the feature names, so callers must pass
// text that is already valid at that place.
std::string fixtureDefinition(const std::vector<FixtureFeature>& features, const std::string& definitionExtra,
                              const std::string& programVersion) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data>\n<Version>3</Version>\n"
         "<SupportedPlatforms><Platform Type=\"Qr4Tz4\"/></SupportedPlatforms>\n<Variables>\n"
         "<Variable Type=\"ProgramName\" Value=\"Field Survey\"/>\n"
         "<Variable Type=\"ProgramUuid\" Value=\"6f1c2a52-8d0e-4b7a-9a51-2f3c4d5e6f70\"/>\n"
         "<Variable Type=\"ProgramVersion\" Value=\"" + programVersion + "\"/>\n"
         "<Variable Type=\"AvailablePlatforms\" Value=\"18\"/>\n</Variables>\n<Features>\n"
         "<Feature Name=\"Feature\" Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Timestamp=\"0\" Version=\"\" "
         "Desc=\"\" Presel=\"Not preselected\" Mode=\"Not visible\" LocaleId=\"0\">\n<SubFeatures>\n" +
         featureElements(features, "") + "</SubFeatures>\n</Feature>\n</Features>\n" + definitionExtra + "</data>\n";
}

bool writeFixturePackage(const std::vector<FixtureFeature>& features, const std::string& definitionExtra,
                         const std::vector<test::PackedEntry>& extraEntries, const std::string& packageHostPath,
                         std::string& message, const std::string& programVersion) {
  test::TempDir work;
  const std::string definition = fixtureDefinition(features, definitionExtra, programVersion);
  // Must be on disk before the loop below, whose commands name this file after --sections.
  test::writeHostFile(work.file("data.xml"), definition);

  model::InstallerInfo info;
  info.setInstallerPlatform(model::kInstallerPlatformController);
  info.setTargetPlatforms(model::platformMask(model::kPlatformQr4Tz4));
  std::vector<uint8_t> infoBytes;
  info.save(infoBytes);
  test::writeHostFile(work.file("info"), std::string(infoBytes.begin(), infoBytes.end()));
  std::vector<test::PackedFile> entries = {{"Data", work.file("data.xml"), true}, {"InstallerInfo", work.file("info")}};
  for (std::size_t i = 0; i < features.size(); ++i) {
    const FixtureFeature& feature = features[i];
    // A feature skipped here still stands in the definition. With packaged set to false this gives
    // a feature that is listed but has no entry in the package.
    if (feature.folder.empty() || !feature.packaged) continue;
    // The index keeps the stream names distinct and free of slashes, which a feature path such as
    // "Maps/Europe" would bring in.
    const std::string stream = work.file("stream" + std::to_string(i));
    int status = -1;
    // The redirection at the end adds the tool's error output to the captured text. Each round
    // overwrites the message, so after a failure it holds the output of the feature that failed.
    message = test::runCommand(test::shellQuote(test::toolPath("respack")) + " stream " + test::shellQuote(stream) +
                                   " " + test::shellQuote(feature.folder) + " --feature " +
                                   test::shellQuote("Feature/" + feature.path) + " --sections " +
                                   test::shellQuote(work.file("data.xml")) + " 2>&1",
                               &status);
    if (status != 0) return false;
    entries.push_back({"Feature/" + feature.path, stream, true});
  }
  for (std::size_t i = 0; i < extraEntries.size(); ++i) {
    const std::string file = work.file("extra" + std::to_string(i));
    test::writeHostFile(file, extraEntries[i].bytes);
    entries.push_back({extraEntries[i].name, file, extraEntries[i].lzma});
  }
  return test::packFilesWithRespack(entries, packageHostPath, &message);
}

std::unique_ptr<Installer> openFixtureInstaller(const CString& packagePath, const InstallerOptions& options,
                                                const std::shared_ptr<platform::PlatformServices>& services,
                                                int32_t& error) {
  auto installer = std::make_unique<Installer>(options, services, services);
  // Initialization is tried only after the package was read, so the error belongs to the first
  // step that failed.
  if (!installer->readInstallerInfo(packagePath, error) || !installer->initialize(error)) return nullptr;
  return installer;
}

bool prepareFixtureRun(Installer& installer, const CString& installFolder, const std::vector<std::string>& selected,
                       int32_t runMode, std::string& unknownPath) {
  installer.pageSequence().build(runMode);
  installer.setTargetFolder(installFolder);
  // Stops at the first unknown path. The features before it stay selected, so an installer that
  // got false here is only partly prepared.
  for (const std::string& path : selected) {
    auto node = installer.definition().findNodeByPath(u"Feature/" + core::fromUtf8(path));
    if (!node) {
      unknownPath = path;
      return false;
    }
    installer.selectFeature(node);
  }
  return true;
}

bool runFixtureEngine(Installer& installer, InstallListener* listener,
                      const std::function<void(InstallEngine&)>& whileRunning, uint32_t timeoutMs) {
  // The engine is local to this call, so the callback must not keep the reference it gets beyond
  // its own return.
  InstallEngine engine(installer, installer.resourcePackage(), listener);
  engine.start();
  if (whileRunning) whileRunning(engine);
  return engine.waitUntilDone(timeoutMs);
}

}  // namespace zet::engine
