// respack: the tool that builds resource packages for installers, tests,
// fixtures and demos, lists them and takes entries out of them.
//
//   respack create OUT [--partial] [--stored NAME=FILE | --lzma NAME=FILE | --zlib NAME=FILE]...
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
// features given to `stream` without --feature, and a package the installer
// refuses: one without "Data" or "InstallerInfo", with an empty
// "InstallerInfo", with a definition it refuses or without the stream of a
// feature that has something to install. --partial packs a package that is
// not a whole installer's (a piece for a test, a kept copy) without those
// last checks. Slips that leave a package the installer reads are warned
// about: entries of one name or without a name, a feature stream without
// the items the definition gives its feature, a shortcut to a file no
// stream holds, an entry named as a feature but for letter case or
// separators.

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
               "usage: respack create OUT [--partial] [--stored NAME=FILE | --lzma NAME=FILE | --zlib NAME=FILE]...\n"
               "       respack list PKG\n"
               "       respack extract PKG NAME OUT\n"
               "       respack stream OUT FOLDER [--feature NAME] [--sections FILE]\n");
  return kExitUsage;
}

// The length of the well-formed UTF-8 sequence at `at`, else 0.
std::size_t utf8SequenceAt(const std::string& text, std::size_t at) {
  const auto byte = [&text](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  const unsigned lead = byte(at);
  std::size_t length = 0;
  unsigned low = 0x80;  // the least second byte, which keeps out overlong forms
  unsigned high = 0xBF;  // and the greatest, which keeps out surrogates and what lies beyond U+10FFFF
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

// The message on one line of UTF-8 text, whatever the names in it hold: a
// control character or a byte of no UTF-8 sequence is shown escaped.
std::string oneLine(const std::string& message) {
  std::string line;
  for (std::size_t at = 0; at < message.size();) {
    const char unit = message[at];
    const std::size_t length = utf8SequenceAt(message, at);
    if (unit == '\n') {
      line += "\\n";
    } else if (unit == '\t') {
      line += "\\t";
    } else if (length == 0 || static_cast<unsigned char>(unit) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(unit)));
      line += escaped;
    } else {
      line.append(message, at, length);
      at += length;
      continue;
    }
    ++at;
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

constexpr char kDefinitionEntry[] = "Data";
constexpr char kInstallerInfoEntry[] = "InstallerInfo";

// Refuses what would make a wrong package before anything is written, and
// notes in `warnings` the names the installer would never look up. A
// `whole` package must also hold what the installer reads first.
bool checkEntries(const std::string& out, const std::vector<EntrySpec>& specs, bool whole,
                  std::vector<std::string>& warnings, std::string& error) {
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
      warnings.push_back("the entry from " + spec.file + " has no name: the installer looks up none without one");
    } else if (!names.insert(spec.name).second) {
      warnings.push_back("two entries named \"" + spec.name + "\": the installer reads only the first, the one from " +
                         spec.file + " never");
    } else if (whole && spec.name == kInstallerInfoEntry && input.size() == 0) {
      error = "the entry \"InstallerInfo\" from " + spec.file + " is empty: the installer refuses the package";
      return false;
    }
  }
  for (const char* needed : {kDefinitionEntry, kInstallerInfoEntry}) {
    if (whole && names.count(needed) == 0) {
      error = "no entry \"" + std::string(needed) + "\" for " + out +
              ": the installer refuses a package without one (--partial packs a piece of a package)";
      return false;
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
  bool whole = true;
  for (std::size_t i = 0; i < arguments.size();) {
    if (arguments[i] == "--partial") {
      whole = false;
      ++i;
      continue;
    }
    EntrySpec spec;
    if (i + 1 >= arguments.size() || !parseEntrySpec(arguments[i], arguments[i + 1], spec)) return usage();
    specs.push_back(spec);
    i += 2;
  }
  std::string error;
  // Warnings come once the package is made: a refused run says one thing.
  std::vector<std::string> warnings;
  if (!checkEntries(out, specs, whole, warnings, error)) return fail(error);
  auto output = std::make_shared<PendingOutput>(out);
  if (!output->open(error)) return fail(error);
  // The output is a new file: the data area starts at its first byte.
  packages::PackageArchiveWriter writer(output, 0);
  tools::PackageReview review(services);
  for (const EntrySpec& spec : specs) {
    if (!packEntry(writer, spec, *output, review, error)) return fail(error);
  }
  const std::string refusal = whole ? review.refusal() : std::string();
  if (!refusal.empty()) return fail(refusal);
  int code = 0;
  if (!writer.finish(code)) return fail(output->failure());
  if (!output->commit(error)) return fail(error);
  for (const std::string& warning : warnings) warn(warning);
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
