// respack: the tool that builds resource packages for installers, tests,
// fixtures and demos, lists them and takes entries out of them.
//
//   respack create OUT [--stored NAME=FILE | --lzma NAME=FILE | --zlib NAME=FILE]...
//   respack list PKG
//   respack extract PKG NAME OUT
//   respack stream OUT FOLDER [--feature NAME] [--sections FILE]
//
// PKG may be a package file or an executable with a package appended. The
// tool reads and writes packages with the installer's own reader and writer;
// the whole host file system serves as their device. Entries are read and
// compressed in pieces, so that an entry of any size takes the same memory.
//
// `stream` writes the (uncompressed) package stream of a folder tree; the
// tree becomes the feature's "<TARGETDIR>". Its XML sections come from FILE:
// with --feature, FILE is an installer definition ("data.xml") and NAME the
// feature's path in it ("Feature/Program", or "Program" below "Feature");
// without, FILE holds the item sections of one feature ("Registry",
// "Shortcuts", ...) under any root element. Packed with
//   respack create PKG --lzma "Feature/Program=OUT"
// the stream is the feature package the installer unpacks.
//
// What would make a wrong output is refused with its path and the reason,
// and nothing is written: an input that is not a regular file, an output
// that is one of the inputs or lies in the folder `stream` packs, a tree the
// device could not install as it is, a definition with the items of
// features given to `stream` without --feature. Slips that leave a package
// the installer reads are warned about: entries of one name or without a
// name, a feature stream without the items the definition gives its
// feature, a shortcut to a file no stream holds.

#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/text_traits.h"
#include "definition_items.h"
#include "host_files.h"
#include "os/device/device_root.h"
#include "os/device/device_types.h"
#include "package_review.h"
#include "package_stream_writer.h"
#include "packages/entry_encoders.h"
#include "packages/extract_sink.h"
#include "packages/package_archive.h"
#include "packages/package_archive_writer.h"
#include "packages/package_streams.h"
#include "platform/ce_platform_services.h"

namespace {

using namespace zet;
using packages::PackageMethod;
using tools::HostInputFile;
using tools::PendingOutput;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr std::size_t kReadPiece = 1 << 20;

int usage() {
  std::fprintf(stderr,
               "usage: respack create OUT [--stored NAME=FILE | --lzma NAME=FILE | --zlib NAME=FILE]...\n"
               "       respack list PKG\n"
               "       respack extract PKG NAME OUT\n"
               "       respack stream OUT FOLDER [--feature NAME] [--sections FILE]\n");
  return kExitUsage;
}

// The message on one line, whatever the names in it hold.
std::string oneLine(const std::string& message) {
  std::string line;
  for (const char unit : message) {
    if (unit == '\n') {
      line += "\\n";
    } else if (unit == '\t') {
      line += "\\t";
    } else if (static_cast<unsigned char>(unit) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(unit));
      line += escaped;
    } else {
      line += unit;
    }
  }
  return line;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "respack: %s\n", oneLine(message).c_str());
  return kExitFailure;
}

void warn(const std::string& message) { std::fprintf(stderr, "respack: warning: %s\n", oneLine(message).c_str()); }

// The device's services over the host's root; long lists of records go to
// the host's temporary folder rather than to a "\Temp" below the root.
class HostServices : public platform::CePlatformServices {
 public:
  bool getTempPath(CString& path) override {
    const char* folder = std::getenv("TMPDIR");
    path = core::fromUtf8(folder && *folder ? folder : "/tmp");
    return true;
  }
};

// Host paths are device paths once the host's root is the device's.
CString devicePath(const std::string& hostPath) {
  if (!hostPath.empty() && hostPath[0] == '/') return core::fromUtf8(hostPath);
  char cwd[PATH_MAX];
  return core::fromUtf8(std::string(getcwd(cwd, sizeof cwd) ? cwd : "") + "/" + hostPath);
}

bool isSameFile(const std::string& first, const std::string& second) {
  tools::FileIdentity one;
  tools::FileIdentity other;
  return tools::identityOf(first, one) && tools::identityOf(second, other) && one == other;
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

// Refuses what would make a wrong package before anything is written, and
// warns about names the installer would never look up.
bool checkEntries(const std::string& out, const std::vector<EntrySpec>& specs, std::string& error) {
  std::set<std::string> names;
  for (const EntrySpec& spec : specs) {
    const CString name = core::fromUtf8(spec.name);
    if (name.IsEmpty() != spec.name.empty()) {
      error = "the entry name \"" + spec.name + "\" is not UTF-8 text";
      return false;
    }
    if (name.GetLength() > static_cast<int>(packages::kMaxEntryNameLength)) {
      error = "the name of the entry from " + spec.file + " is longer than 65535 characters";
      return false;
    }
    HostInputFile input;
    if (!input.open(spec.file, error)) return false;
    if (isSameFile(out, spec.file)) {
      error = "the output " + out + " is the input " + spec.file + ": the package would take its place";
      return false;
    }
    if (spec.name.empty()) {
      warn("the entry from " + spec.file + " has no name: the installer looks up none without one");
    } else if (!names.insert(spec.name).second) {
      warn("two entries named \"" + spec.name + "\": the installer reads only the first, the one from " +
           spec.file + " never");
    }
  }
  return true;
}

// Reads the entry's file in pieces, each encoded and written at once: the
// memory taken does not grow with the entry.
bool packEntry(packages::PackageArchiveWriter& writer, const EntrySpec& spec, PendingOutput& output,
               tools::PackageReview& review, std::string& error) {
  HostInputFile input;
  if (!input.open(spec.file, error)) return false;
  const uint64_t size = input.size();
  const auto encoder = packages::EntryEncoder::create(spec.method, size);
  std::vector<uint8_t> piece(kReadPiece);
  std::vector<uint8_t> encoded;
  review.beginEntry(spec.name, spec.file, size);
  const auto emit = [&](std::size_t count, bool last, packages::OutputStream& destination) {
    review.take(piece.data(), count);
    encoded.clear();
    if (!encoder->encode(piece.data(), count, last, encoded)) {
      error = "cannot compress " + spec.file;
      return false;
    }
    if (encoded.empty() || destination.write(static_cast<uint32_t>(encoded.size()), encoded.data())) return true;
    error = output.failure();
    return false;
  };
  const auto write = [&](packages::OutputStream& destination) {
    uint64_t done = 0;
    while (done < size) {
      std::size_t got = 0;
      if (!input.read(piece.data(), std::min<uint64_t>(piece.size(), size - done), got)) {
        error = "cannot read " + spec.file + ": " + tools::systemReason();
        return false;
      }
      // The LZMA header holds the size the file had when it was opened.
      if (got == 0) break;
      done += got;
      if (!emit(got, done == size, destination)) return false;
    }
    if (size == 0 && !emit(0, true, destination)) return false;
    std::size_t more = 0;
    if (done == size && input.read(piece.data(), 1, more) && more == 0) return true;
    error = "cannot read " + spec.file + ": its size changed while it was packed";
    return false;
  };
  int code = 0;
  const bool added =
      writer.addEntry(core::fromUtf8(spec.name), static_cast<uint32_t>(spec.method), size, write, code);
  review.endEntry();
  return added;
}

int create(platform::PlatformServices& services, const std::string& out, const std::vector<std::string>& arguments) {
  std::vector<EntrySpec> specs;
  for (std::size_t i = 0; i < arguments.size(); i += 2) {
    EntrySpec spec;
    if (i + 1 >= arguments.size() || !parseEntrySpec(arguments[i], arguments[i + 1], spec)) return usage();
    specs.push_back(spec);
  }
  std::string error;
  if (!checkEntries(out, specs, error)) return fail(error);
  auto output = std::make_shared<PendingOutput>(out);
  if (!output->open(error)) return fail(error);
  // The output is a new file: the data area starts at its first byte.
  packages::PackageArchiveWriter writer(output, 0);
  tools::PackageReview review(services);
  for (const EntrySpec& spec : specs) {
    if (!packEntry(writer, spec, *output, review, error)) return fail(error);
  }
  int code = 0;
  if (!writer.finish(code)) return fail(output->failure());
  if (!output->commit(error)) return fail(error);
  for (const std::string& finding : review.findings()) warn(finding);
  return 0;
}

bool openPackage(packages::PackageArchive& archive, const std::string& path, std::string& message) {
  HostInputFile file;
  if (!file.open(path, message, "open")) return false;
  int error = 0;
  const CString device = devicePath(path);
  if (archive.open(device, error)) return true;
  if (error != packages::kPackageCannotOpen) {
    message = path + ": not a valid resource package (error " + std::to_string(error) + ")";
  } else if (device.GetLength() >= static_cast<int>(os::MAX_PATH)) {
    message = "cannot open " + path + ": the package reader takes paths of at most " +
              std::to_string(os::MAX_PATH - 1) + " characters";
  } else {
    message = "cannot open " + path;
  }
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

// Writes each decoded piece straight to the output.
class OutputSink : public packages::ExtractSink {
 public:
  explicit OutputSink(packages::OutputStream& output) : output_(output) {}
  void begin(uint64_t) override {}
  bool write(uint32_t count, const uint8_t* bytes) override { return output_.write(count, bytes); }
  bool end() override { return true; }

 private:
  packages::OutputStream& output_;
};

int extract(platform::PlatformServices& services, const std::string& path, const std::string& name,
            const std::string& out) {
  packages::PackageArchive archive(services);
  std::string message;
  if (!openPackage(archive, path, message)) return fail(message);
  if (isSameFile(out, path)) {
    return fail("the output " + out + " is the package " + path + ": the entry would take its place");
  }
  const CString entryName = core::fromUtf8(name);
  if (archive.findEntry(entryName) < 0) return fail("no entry \"" + name + "\" in " + path);
  PendingOutput output(out);
  if (!output.open(message)) return fail(message);
  OutputSink sink(output);
  if (!archive.extractEntry(entryName, sink)) {
    return fail(output.failed() ? output.failure() : "entry \"" + name + "\" of " + path + " is damaged");
  }
  if (!output.commit(message)) return fail(message);
  return 0;
}

int stream(const std::string& out, const std::string& folder, const std::vector<std::string>& options) {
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
  if (tools::liesInFolder(out, folder)) {
    return fail("the output " + out + " lies in the folder " + folder + " that the stream packs");
  }
  if (!sectionsFile.empty() && isSameFile(out, sectionsFile)) {
    return fail("the output " + out + " is the sections file " + sectionsFile + ": the stream would take its place");
  }

  tools::PackageStreamWriter writer;
  std::string message;
  if (!writer.addFolderTree(folder, message)) return fail(message);
  if (!sectionsFile.empty()) {
    model::FeatureNode feature;
    if (!tools::readStreamItems(sectionsFile, featurePath, feature, message)) return fail(message);
    writer.addSections(feature);
  }
  for (const std::string& warning : writer.warnings()) warn(warning);
  PendingOutput output(out);
  if (!output.open(message)) return fail(message);
  if (!writer.write(output, message)) return fail(output.failed() ? output.failure() : message);
  if (!output.commit(message)) return fail(message);
  return 0;
}

int run(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return usage();
  // The installer's log lines are not the tool's messages.
  core::setLogSink([](unsigned, const CString&) {});
  os::setDeviceRoot("/");
  HostServices services;
  const std::string& command = arguments[0];
  if (command == "create" && arguments.size() >= 2) {
    return create(services, arguments[1], std::vector<std::string>(arguments.begin() + 2, arguments.end()));
  }
  if (command == "list" && arguments.size() == 2) return list(services, arguments[1]);
  if (command == "extract" && arguments.size() == 4) return extract(services, arguments[1], arguments[2], arguments[3]);
  if (command == "stream" && arguments.size() >= 3) {
    return stream(arguments[1], arguments[2], std::vector<std::string>(arguments.begin() + 3, arguments.end()));
  }
  return usage();
}

}  // namespace

int main(int argc, char** argv) {
  // Whatever fails on the way unwinds, so that the temporary output goes.
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  } catch (const std::exception& failure) {
    return fail(failure.what());
  }
}
