// The package stream parser over arbitrary streams, into each kind of
// extraction target. The first input byte chooses the target (bits 0-1) and
// the size of the pieces the stream arrives in (the rest); the other bytes
// are the stream. A failed run that wrote files is resumed once after
// keepVerifiedFiles; every run is rolled back at the end. Nothing may ever
// be placed outside the folder the package is unpacked into, and no file
// may survive the roll-back.
//
// Files are "extracted" into memory: the target keeps each file's checksum
// and size, and the services answer the parser's checksum and delete calls
// from that record, so an input costs no file system work.
//
// Seeds: fuzz/corpus/package_stream (streams of small trees written by
// `respack stream`, with and without XML sections, behind each first byte).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string_view>
#include <vector>

#include "core/checksum.h"
#include "fuzz/fuzz_device.h"
#include "packages/extract_targets.h"
#include "packages/package_stream_parser.h"
#include "platform/ce_platform_services.h"

namespace {

using namespace zet;

const char16_t kFolder[] = u"\\t\\in";

// True for kFolder and paths inside it with no "." or ".." component; the
// device takes "/" as a separator too.
bool staysInside(const CString& path) {
  const std::u16string_view text = path.str();
  const std::u16string_view folder = kFolder;
  if (text == folder) return true;
  const std::size_t folderLength = folder.size();
  if (text.substr(0, folderLength) != folder || (text[folderLength] != u'\\' && text[folderLength] != u'/')) {
    return false;
  }
  std::size_t begin = folderLength + 1;
  for (;;) {
    const std::size_t end = std::min(text.find_first_of(u"\\/", begin), text.size());
    const std::u16string_view part = text.substr(begin, end - begin);
    if (part.empty() || part == std::u16string_view(u".") || part == std::u16string_view(u"..")) return false;
    if (end == text.size()) return true;
    begin = end + 1;
  }
}

// The files of one run, by path: what the parser wrote, as the device
// would report it.
using MemoryFiles = std::map<CString, platform::FileChecksum>;

class MemoryTarget : public packages::ExtractTarget {
 public:
  explicit MemoryTarget(MemoryFiles& files) : files_(files) {}

  bool createFolder(const model::FolderNode*, const CString& path) override {
    if (!staysInside(path)) std::abort();
    return true;
  }
  bool createFile(const model::FileNode*, const CString& path) override {
    if (!staysInside(path) || open_) std::abort();
    open_ = &files_[path];
    *open_ = {};
    core::adler32Init(sum_);
    return true;
  }
  bool writeFile(uint32_t count, const uint8_t* bytes) override {
    if (!open_) std::abort();
    core::adler32Update(sum_, count, bytes);
    open_->size += count;
    return true;
  }
  bool closeFile() override {
    if (!open_) std::abort();
    open_->checksum = core::adler32Final(sum_);
    open_ = nullptr;
    return true;
  }

 private:
  MemoryFiles& files_;
  platform::FileChecksum* open_ = nullptr;
  core::Adler32 sum_{};
};

class MemoryServices : public platform::CePlatformServices {
 public:
  explicit MemoryServices(MemoryFiles& files) : files_(files) {}

  bool deleteFile(const CString& path) override { return files_.erase(path) != 0; }
  bool getFileChecksums(const std::vector<CString>& paths, std::vector<platform::FileChecksum>& checksums) override {
    checksums.clear();
    for (const CString& path : paths) {
      const auto found = files_.find(path);
      checksums.push_back(found == files_.end() ? platform::FileChecksum{} : found->second);
    }
    return true;
  }

 private:
  MemoryFiles& files_;
};

bool feed(packages::PackageStreamParser& parser, const uint8_t* data, std::size_t size, std::size_t piece) {
  parser.begin(size);
  for (std::size_t done = 0; done < size;) {
    const std::size_t count = std::min(piece, size - done);
    if (!parser.write(static_cast<uint32_t>(count), data + done)) return false;
    done += count;
  }
  return parser.end();
}

// Runs the stream into the target, resuming a failed run once, and rolls it back.
void exercise(packages::ExtractTarget& target, bool expand, platform::PlatformServices& services,
              const uint8_t* data, std::size_t size, std::size_t piece) {
  packages::FolderTargetContext context(kFolder);
  packages::PackageStreamParser parser(&context, target, services);
  if (!expand) parser.disablePathExpansion();
  uint64_t total = 0;
  // A resume after a run that wrote nothing is that run again.
  if (!feed(parser, data, size, piece) && parser.writtenCount() != 0) {
    parser.keepVerifiedFiles(total);
    feed(parser, data, size, size + 1);
  }
  parser.discardWrittenFiles(total);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::silenceLog();
  const unsigned mode = data[0] & 3;
  const std::size_t piece = data[0] >> 2 == 0 ? size : data[0] >> 2;
  MemoryFiles files;
  MemoryServices services(files);
  if (mode == 2) {
    packages::RedistInfoCollector collector;
    exercise(collector, false, services, data + 1, size - 1, piece);
  } else if (mode == 3) {
    packages::TextCollector collector;
    exercise(collector, false, services, data + 1, size - 1, piece);
  } else {
    MemoryTarget target(files);
    exercise(target, true, services, data + 1, size - 1, piece);
  }
  // The roll-back deletes every file the run wrote.
  if (!files.empty()) std::abort();
  return 0;
}
