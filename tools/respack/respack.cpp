// respack: the developer tool that builds resource packages for tests,
// fixtures and demos, lists them and takes entries out of them.
//
//   respack create OUT [--stored NAME=FILE | --lzma NAME=FILE | --zlib NAME=FILE]...
//   respack list PKG
//   respack extract PKG NAME OUT
//   respack stream OUT FOLDER [--feature NAME] [--sections FILE]
//
// PKG may be a package file or an executable with a package appended. The
// tool reads and writes packages with the installer's own reader and writer;
// the whole host file system serves as their device.
//
// `stream` writes the (uncompressed) package stream of a folder tree; the
// tree becomes the feature's "<TARGETDIR>". Its XML sections come from FILE:
// with --feature, FILE is an installer definition ("data.xml") and NAME the
// feature's path in it ("Feature/Program", or "Program" below "Feature");
// without, FILE holds the item sections of one feature ("Registry",
// "Shortcuts", ...) under any root element. Packed with
//   respack create PKG --lzma "Feature/Program=OUT"
// the stream is the feature package the installer unpacks.

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/text_traits.h"
#include "model/feature_section_readers.h"
#include "model/install_data.h"
#include "os/device/device_root.h"
#include "packages/entry_encoders.h"
#include "packages/extract_sink.h"
#include "packages/package_archive.h"
#include "packages/package_archive_writer.h"
#include "packages/package_streams.h"
#include "platform/ce_platform_services.h"
#include "platform/file_handle.h"
#include "package_stream_writer.h"

namespace {

using namespace zet;
using packages::PackageMethod;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int usage() {
  std::fprintf(stderr,
               "usage: respack create OUT [--stored NAME=FILE | --lzma NAME=FILE | --zlib NAME=FILE]...\n"
               "       respack list PKG\n"
               "       respack extract PKG NAME OUT\n"
               "       respack stream OUT FOLDER [--feature NAME] [--sections FILE]\n");
  return kExitUsage;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "respack: %s\n", message.c_str());
  return kExitFailure;
}

// Host paths are device paths once the host's root is the device's.
CString devicePath(const std::string& hostPath) {
  if (!hostPath.empty() && hostPath[0] == '/') return core::fromUtf8(hostPath);
  char cwd[PATH_MAX];
  return core::fromUtf8(std::string(getcwd(cwd, sizeof cwd) ? cwd : "") + "/" + hostPath);
}

const char* methodName(uint32_t method) {
  switch (static_cast<PackageMethod>(method)) {
    case PackageMethod::Stored:
      return "stored";
    case PackageMethod::Lzma:
      return "lzma";
    case PackageMethod::Zlib:
      return "zlib";
  }
  return nullptr;
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The output is written under a temporary name beside the target and takes
// the target's name only once complete: a failed or killed run never leaves
// a partial file under the final name, nor removes a file that had it.
class PendingOutput {
 public:
  PendingOutput(std::shared_ptr<platform::PlatformServices> services, const std::string& out)
      : services_(std::move(services)),
        target_(devicePath(out)),
        temporary_(devicePath(out + ".respack-" + std::to_string(getpid()) + ".tmp")) {}
  ~PendingOutput() {
    if (!committed_) services_->deleteFile(temporary_);
  }
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;

  // Where the output is written meanwhile.
  const CString& path() const { return temporary_; }
  // Makes an empty file under the temporary name.
  bool create() {
    platform::FileHandle created;
    return created.openForWrite(services_, temporary_) && created.close();
  }
  // Replaces the target in one step.
  bool commit() {
    committed_ = std::rename(core::toUtf8(temporary_.c_str()).c_str(), core::toUtf8(target_.c_str()).c_str()) == 0;
    return committed_;
  }

 private:
  std::shared_ptr<platform::PlatformServices> services_;
  CString target_;
  CString temporary_;
  bool committed_ = false;
};

struct EntrySpec {
  PackageMethod method;
  std::string name;
  std::string file;
};

bool parseEntrySpec(const std::string& option, const std::string& value, EntrySpec& spec) {
  if (option == "--stored")
    spec.method = PackageMethod::Stored;
  else if (option == "--lzma")
    spec.method = PackageMethod::Lzma;
  else if (option == "--zlib")
    spec.method = PackageMethod::Zlib;
  else
    return false;
  const auto equals = value.find('=');
  if (equals == std::string::npos) return false;
  spec.name = value.substr(0, equals);
  spec.file = value.substr(equals + 1);
  return true;
}

int create(const std::shared_ptr<platform::PlatformServices>& services, const std::string& out,
           const std::vector<std::string>& arguments) {
  std::vector<EntrySpec> specs;
  for (std::size_t i = 0; i < arguments.size(); i += 2) {
    EntrySpec spec;
    if (i + 1 >= arguments.size() || !parseEntrySpec(arguments[i], arguments[i + 1], spec)) return usage();
    specs.push_back(spec);
  }
  PendingOutput pending(services, out);
  if (!pending.create()) return fail("cannot create " + out);
  auto output = std::make_shared<packages::FileOutputStream>();
  if (!output->open(services, pending.path())) return fail("cannot open " + out);
  packages::PackageArchiveWriter writer(output, output->position());
  int error = 0;
  for (const auto& spec : specs) {
    std::vector<uint8_t> content;
    if (!readWholeFile(spec.file, content)) return fail("cannot read " + spec.file);
    std::vector<uint8_t> packed;
    bool encoded = true;
    if (spec.method == PackageMethod::Lzma)
      encoded = packages::encodeLzma(content.data(), content.size(), packed);
    else if (spec.method == PackageMethod::Zlib)
      encoded = packages::encodeZlib(content.data(), content.size(), packed);
    else
      packed.swap(content);
    if (!encoded) return fail("cannot compress " + spec.file);
    const uint64_t unpackedSize = spec.method == PackageMethod::Stored ? packed.size() : content.size();
    packages::MemoryInputStream source(packed);
    if (!writer.addEntry(core::fromUtf8(spec.name), static_cast<uint32_t>(spec.method), source, unpackedSize,
                         error)) {
      return fail("cannot write " + out + " (error " + std::to_string(error) + ")");
    }
  }
  if (!writer.finish(error)) return fail("cannot write " + out + " (error " + std::to_string(error) + ")");
  if (!output->close() || !pending.commit()) return fail("cannot write " + out);
  return 0;
}

bool openPackage(packages::PackageArchive& archive, const std::string& path, std::string& message) {
  int error = 0;
  if (archive.open(devicePath(path), error)) return true;
  message = error == packages::kPackageCannotOpen ? "cannot open " + path
                                                  : path + ": not a valid resource package (error " +
                                                        std::to_string(error) + ")";
  return false;
}

int list(platform::PlatformServices& services, const std::string& path) {
  packages::PackageArchive archive(services);
  std::string message;
  if (!openPackage(archive, path, message)) return fail(message);
  for (std::size_t i = 0; i < archive.entryCount(); ++i) {
    const packages::PackageEntry& entry = archive.entryAt(i);
    const char* method = methodName(entry.method);
    std::string methodText = method ? method : std::to_string(entry.method);
    std::printf("%s\t%s\t%llu\t%llu\t%08x\n", core::toUtf8(entry.name.c_str()).c_str(), methodText.c_str(),
                static_cast<unsigned long long>(entry.packedSize), static_cast<unsigned long long>(entry.unpackedSize),
                entry.checksum);
  }
  return 0;
}

// Writes each decoded piece straight to the output file.
class FileSink : public packages::ExtractSink {
 public:
  explicit FileSink(platform::FileHandle& file) : file_(file) {}
  void begin(uint64_t) override {}
  bool write(uint32_t count, const uint8_t* bytes) override {
    for (uint32_t done = 0; done < count;) {
      uint32_t written = file_.write(bytes + done, count - done);
      if (written == 0) return false;
      done += written;
    }
    return true;
  }
  bool end() override { return true; }

 private:
  platform::FileHandle& file_;
};

int extract(const std::shared_ptr<platform::PlatformServices>& services, const std::string& path,
            const std::string& name, const std::string& out) {
  packages::PackageArchive archive(*services);
  std::string message;
  if (!openPackage(archive, path, message)) return fail(message);
  const CString entryName = core::fromUtf8(name);
  if (archive.findEntry(entryName) < 0) return fail("no entry \"" + name + "\" in " + path);
  PendingOutput pending(services, out);
  platform::FileHandle file;
  if (!file.openForWrite(services, pending.path())) return fail("cannot create " + out);
  FileSink sink(file);
  const bool extracted = archive.extractEntry(entryName, sink);
  if (!file.close() || !extracted || !pending.commit()) {
    return fail(extracted ? "cannot write " + out : "entry \"" + name + "\" of " + path + " is damaged");
  }
  return 0;
}

// A feature's items from a sections file, or from a feature of a definition.
bool readSections(const std::string& file, const std::string& featurePath, model::FeatureNode& feature,
                  std::string& message) {
  std::vector<uint8_t> bytes;
  if (!readWholeFile(file, bytes)) {
    message = "cannot read " + file;
    return false;
  }
  if (!featurePath.empty()) {
    model::InstallData definition;
    if (!definition.parseXml(bytes)) {
      message = file + ": not an installer definition";
      return false;
    }
    const CString path = core::fromUtf8(featurePath);
    auto found = definition.findNodeByPath(path);
    if (!found) found = definition.findNodeByPath(u"Feature/" + path);
    if (!found) {
      message = "no feature \"" + featurePath + "\" in " + file;
      return false;
    }
    feature.assignFrom(*found);
    return true;
  }
  auto items = std::make_shared<model::FeatureNode>();
  // Each reader takes its own elements and passes over the others.
  const bool read = items->registry()->readXml(bytes.data(), bytes.size()) &&
                    model::parseEnvironmentVarsXml(items, bytes) && model::parseFileActionsXml(items, bytes) &&
                    model::parseFeatureScriptsXml(items, bytes) && model::parseShortcutsXml(items, bytes) &&
                    model::parseInternetInformationServicesXml(items, bytes) &&
                    model::parseFirewallRulesXml(items, bytes);
  if (!read) {
    message = file + ": the sections do not parse";
    return false;
  }
  feature.assignFrom(*items);
  return true;
}

int stream(const std::shared_ptr<platform::PlatformServices>& services, const std::string& out,
           const std::string& folder, const std::vector<std::string>& options) {
  std::string featurePath;
  std::string sectionsFile;
  for (std::size_t i = 0; i < options.size(); i += 2) {
    if (i + 1 >= options.size()) return usage();
    if (options[i] == "--feature") {
      featurePath = options[i + 1];
    } else if (options[i] == "--sections") {
      sectionsFile = options[i + 1];
    } else {
      return usage();
    }
  }
  if (!featurePath.empty() && sectionsFile.empty()) return usage();

  tools::PackageStreamWriter writer(*services);
  std::string message;
  if (!writer.addFolderTree(devicePath(folder), message)) return fail(message);
  if (!sectionsFile.empty()) {
    model::FeatureNode feature;
    if (!readSections(sectionsFile, featurePath, feature, message)) return fail(message);
    writer.addSections(feature);
  }
  PendingOutput pending(services, out);
  if (!pending.create()) return fail("cannot create " + out);
  packages::FileOutputStream output;
  if (!output.open(services, pending.path())) return fail("cannot open " + out);
  const bool written = writer.write(output, message);
  if (!output.close() || !written || !pending.commit()) return fail(written ? "cannot write " + out : message);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.empty()) return usage();
  os::setDeviceRoot("/");
  auto services = std::make_shared<platform::CePlatformServices>();
  const std::string& command = arguments[0];
  if (command == "create" && arguments.size() >= 2) {
    return create(services, arguments[1], std::vector<std::string>(arguments.begin() + 2, arguments.end()));
  }
  if (command == "list" && arguments.size() == 2) return list(*services, arguments[1]);
  if (command == "extract" && arguments.size() == 4) return extract(services, arguments[1], arguments[2], arguments[3]);
  if (command == "stream" && arguments.size() >= 3) {
    return stream(services, arguments[1], arguments[2], std::vector<std::string>(arguments.begin() + 3, arguments.end()));
  }
  return usage();
}
