// The resource package reader over arbitrary files: open (trailer search in
// PE images and at the end, placement, checksum, directory), then every entry
// extracted, copied raw and verified. The same bytes also go straight to the
// LZMA and zlib decoders. Decoded output is capped so that a small stream
// announcing a huge content costs no more than the cap.
//
// Seeds: fuzz/corpus/package_reader (packages made by respack, and one
// inside a minimal signed PE image).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_device.h"
#include "fuzz/memory_file_services.h"
#include "packages/entry_decoders.h"
#include "packages/package_archive.h"

namespace {

using namespace zet;

// The dictionary follows the announced size, and under the address checker
// every allocation costs work in proportion to its size: a small cap keeps
// the target fast while streams longer than it still run every decoder path
// up to the point where the sink refuses.
constexpr uint64_t kOutputCap = 1 << 16;
constexpr std::size_t kEntriesTried = 16;

// Counts what the decoders hand out and checks it against what they
// announced, without keeping it: a buffer of the announced size would
// cost more than the decoding.
class CappedSink : public packages::ExtractSink {
 public:
  void begin(uint64_t size) override {
    received_ = 0;
    announced_ = size;
  }
  bool write(uint32_t count, const uint8_t*) override {
    received_ += count;
    return received_ <= kOutputCap && (announced_ == packages::kUnknownSize || received_ <= announced_);
  }
  bool end() override { return announced_ == packages::kUnknownSize || received_ == announced_; }

 private:
  uint64_t received_ = 0;
  uint64_t announced_ = 0;
};


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::silenceLog();
  fuzz::MemoryFileServices services(data, size);
  packages::PackageArchive archive(services);
  int error = 0;
  if (archive.open(u"\\fuzz.pkg", error)) {
    for (std::size_t i = 0; i < archive.entryCount() && i < kEntriesTried; ++i) {
      const CString name = archive.entryAt(i).name;
      CappedSink sink;
      archive.extractEntry(name, sink);
      uint64_t unpacked = 0;
      uint32_t method = 0;
      archive.copyRawEntry(name, sink, unpacked, method);
      archive.verifyEntry(name, error);
    }
  }

  std::vector<uint8_t> bytes(data, data + size);
  // Straight to the decoders. An LZMA header announcing no size (or a
  // larger one than the cap) would make the decoder take its dictionary,
  // up to 256 MB, for every input; announcing the cap bounds it there and
  // still decodes every stream.
  std::vector<uint8_t> capped = bytes;
  if (capped.size() >= 13) {
    uint64_t announced = 0;
    for (int i = 0; i < 8; ++i) announced |= static_cast<uint64_t>(capped[5 + i]) << (8 * i);
    for (int i = 0; i < 8 && announced > kOutputCap; ++i) capped[5 + i] = static_cast<uint8_t>(kOutputCap >> (8 * i));
  }
  CappedSink lzma;
  packages::decodeLzmaBuffer(capped, 0, lzma);
  packages::MemoryInputStream input(bytes);
  CappedSink zlib;
  packages::inflateZlib(input, size * 4, zlib);
  return 0;
}
