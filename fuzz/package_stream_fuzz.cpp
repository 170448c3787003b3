// The package stream parser over arbitrary streams, into each kind of
// extraction target. The first input byte chooses the target (bits 0-1) and
// the size of the pieces the stream arrives in (the rest); the other bytes
// are the stream. A failed run is resumed once after keepVerifiedFiles;
// every run is rolled back at the end. Nothing may ever appear on the
// device outside the folder the package is unpacked into, and no file may
// survive the roll-back.
//
// Seeds: fuzz/corpus/package_stream (streams of small trees written by
// `respack stream`, with and without XML sections, behind each first byte).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz/fuzz_device.h"
#include "packages/extract_targets.h"
#include "packages/package_stream_parser.h"
#include "platform/ce_platform_services.h"

namespace {

using namespace zet;
namespace fs = std::filesystem;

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
  packages::FolderTargetContext context(u"\\t\\in");
  packages::PackageStreamParser parser(&context, target, services);
  if (!expand) parser.disablePathExpansion();
  uint64_t total = 0;
  if (!feed(parser, data, size, piece)) {
    parser.keepVerifiedFiles(total);
    feed(parser, data, size, size + 1);
  }
  parser.discardWrittenFiles(total);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string& root = fuzz::fuzzDeviceRoot();
  const unsigned mode = data[0] & 3;
  const std::size_t piece = data[0] >> 2 == 0 ? size : data[0] >> 2;
  platform::CePlatformServices services;
  if (mode == 2) {
    packages::RedistInfoCollector collector;
    exercise(collector, false, services, data + 1, size - 1, piece);
  } else if (mode == 3) {
    packages::TextCollector collector;
    exercise(collector, false, services, data + 1, size - 1, piece);
  } else {
    packages::ExtractToFolderCallback target(services);
    exercise(target, true, services, data + 1, size - 1, piece);
  }

  // Whatever the stream held, only folders below "t/in" may be left (beside
  // the simulated device's own state folder).
  std::error_code error;
  for (auto entry = fs::recursive_directory_iterator(root, error); entry != fs::recursive_directory_iterator();
       entry.increment(error)) {
    const std::string relative = fs::relative(entry->path(), root, error).string();
    if (relative == ".device") {
      entry.disable_recursion_pending();
      continue;
    }
    if (relative != "t" && relative != "t/in" && relative.rfind("t/in/", 0) != 0) std::abort();
    if (!entry->is_directory()) std::abort();
  }
  fs::remove_all(root + "/t", error);
  return 0;
}
