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
#include <string>
#include <vector>

#include "fuzz/fuzz_device.h"
#include "packages/entry_decoders.h"
#include "packages/package_archive.h"
#include "platform/ce_platform_services.h"

namespace {

using namespace zet;

constexpr uint64_t kOutputCap = 1 << 20;
constexpr std::size_t kEntriesTried = 16;

class CappedBufferSink : public packages::ExtractSink {
 public:
  void begin(uint64_t size) override {
    received_ = 0;
    buffer_.begin(size);
  }
  bool write(uint32_t count, const uint8_t* bytes) override {
    received_ += count;
    return received_ <= kOutputCap && buffer_.write(count, bytes);
  }
  bool end() override { return buffer_.end(); }

 private:
  std::vector<uint8_t> bytes_;
  packages::BufferSink buffer_{bytes_};
  uint64_t received_ = 0;
};


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string path = fuzz::fuzzDeviceRoot() + "/fuzz.pkg";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  platform::CePlatformServices services;
  packages::PackageArchive archive(services);
  int error = 0;
  if (archive.open(u"\\fuzz.pkg", error)) {
    for (std::size_t i = 0; i < archive.entryCount() && i < kEntriesTried; ++i) {
      const CString name = archive.entryAt(i).name;
      CappedBufferSink sink;
      archive.extractEntry(name, sink);
      uint64_t unpacked = 0;
      uint32_t method = 0;
      archive.copyRawEntry(name, sink, unpacked, method);
      archive.verifyEntry(name, error);
    }
  }

  const std::vector<uint8_t> bytes(data, data + size);
  CappedBufferSink lzma;
  packages::decodeLzmaBuffer(bytes, 0, lzma);
  packages::MemoryInputStream input(bytes);
  CappedBufferSink zlib;
  packages::inflateZlib(input, size * 4, zlib);
  return 0;
}
