/*
 * Builds a runnable installer for a test product: the product becomes an XML definition, the
 * respack tool packs it with the product's entries, and the package is appended to the setup
 * program. Callers can use productFeature to write the feature text that goes into a Product, and
 * writeFiles to lay out folders for its entries. The definition, streams and package are made in a
 * temporary directory, and the target path is written only after each tool run has succeeded.
 */
#include "tests/wizard/product_installer.h"

#include <sys/stat.h>

#include <filesystem>

#include "tests/support/test_support.h"

namespace zet::test {
namespace {

namespace fs = std::filesystem;

// Values are pasted in unescaped, so they must already be valid XML: a name with & or a quote
// would break the definition. The ExtraData feature appears only when the product has such data.
std::string definitionOf(const Product& product) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data>\n <Version>3</Version>\n"
         " <SupportedPlatforms><Platform Type=\"Wm6\"/></SupportedPlatforms>\n <Variables>\n"
         "  <Variable Type=\"ProgramName\" Value=\"" + product.name + "\"/>\n"
         "  <Variable Type=\"ProgramUuid\" Value=\"" + product.uuid + "\"/>\n"
         "  <Variable Type=\"ProgramVersion\" Value=\"" + product.version + "\"/>\n"
         "  <Variable Type=\"AvailablePlatforms\" Value=\"1\"/>\n"
         "  <Variable Type=\"InstallFolderMobile\" Value=\"" + product.name + "\"/>\n </Variables>\n <Features>\n"
         "  <Feature Name=\"Feature\" Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Timestamp=\"0\" "
         "Version=\"\" Desc=\"\" Presel=\"Not preselected\" Mode=\"Not visible\" LocaleId=\"0\">\n   <SubFeatures>\n" +
         product.features + "   </SubFeatures>\n  </Feature>\n" +
         (product.extraData.empty()
              ? std::string()
              : "  <Feature Name=\"ExtraData\" Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Timestamp=\"0\" "
                "Version=\"\" Desc=\"\" Presel=\"Not preselected\" Mode=\"Not visible\" LocaleId=\"0\">\n"
                "   <SubFeatures>\n" + product.extraData + "   </SubFeatures>\n  </Feature>\n") +
         " </Features>\n" + product.extra + "</data>\n";
}

}  // namespace

// Makes a leaf feature whose name is also its prompt.
std::string productFeature(const std::string& name, const std::string& presel) {
  return "<Feature Name=\"" + name + "\" Prompt=\"" + name +
         "\" FullInst=\"Yes\" ReqSpace=\"1024\" Digest=\"\" Timestamp=\"0\" Version=\"1.0.0\" Desc=\"\" Presel=\"" +
         presel + "\" Mode=\"Expanded\" LocaleId=\"0\"><SubFeatures/></Feature>\n";
}

// On false, message holds the output of the command that failed, and path has not been written.
bool makeProductInstaller(const Product& product, const std::string& path, std::string& message) {
  TempDir work;
  const std::string definition = work.file("data.xml");
  writeHostFile(definition, definitionOf(product));
  writeHostFile(work.file("info.xml"),
                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                "<InstallerConfiguration InstallerType=\"Full\" InstallerPlat=\"Controller\" TargetPlatMask=\"Wm6\"/>\n");
  const std::string respack = shellQuote(toolPath("respack"));
  std::string create = respack + " create " + shellQuote(work.file("package")) + " --lzma " +
                       shellQuote("Data=" + definition) + " --stored " + shellQuote("InstallerInfo=" + work.file("info.xml"));
  for (const auto& [name, file] : product.storedFiles) create += " --stored " + shellQuote(name + "=" + file);
  // Streams are numbered (entry0, entry1) because an entry name such as "Feature/Maps" contains a
  // slash and cannot be a plain file name.
  int index = 0;
  for (const ProductEntry& entry : product.entries) {
    const std::string stream = work.file("entry" + std::to_string(index++));
    std::string command = respack + " stream " + shellQuote(stream) + " " + shellQuote(entry.folder);
    // True only for a name that begins with "Feature/"; "ExtraData/Marker" gets no section
    // arguments. The definition passed along must already be on disk, so it is written first.
    if (entry.name.rfind("Feature/", 0) == 0) {
      command += " --feature " + shellQuote(entry.name) + " --sections " + shellQuote(definition);
    }
    int status = -1;
    message = runCommand(command + " 2>&1", &status);
    if (status != 0) return false;
    // The create command only grows here; it runs once, after the last stream exists.
    create += " --lzma " + shellQuote(entry.name + "=" + stream);
  }
  int status = -1;
  message = runCommand(create + " 2>&1", &status);
  if (status != 0) return false;
  // The program's bytes come first so that the file still starts as a program, with the package
  // behind them.
  writeHostFile(path, readHostFile(toolPath("setup")) + readHostFile(work.file("package")));
  chmod(path.c_str(), 0755);
  return true;
}

// Keys are paths relative to folder, and missing parent folders are made on the way. An empty map
// creates nothing, not even folder.
void writeFiles(const std::string& folder, const std::map<std::string, std::string>& files) {
  for (const auto& [relative, content] : files) {
    const fs::path file = fs::path(folder) / relative;
    fs::create_directories(file.parent_path());
    writeHostFile(file.string(), content);
  }
}

}  // namespace zet::test
