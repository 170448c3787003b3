// Feeds arbitrary bytes to the 7z reader as an archive file: open, list,
// extract everything, and extract one member into memory. Nothing may
// crash, and no member may hand out more bytes than its listed size.
//
// An input that starts with the 7z signature is the archive itself. Any
// other input is wrapped: its first two bytes give the length of the packed
// data that follows, the rest is the next header, and the start header with
// the right CRCs is put in front. Mutations then reach the database parser
// instead of stopping at the start header's CRCs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_device.h"
#include "packages/archive_7z.h"
#include "packages/archive_7z_format.h"
#include "platform/ce_platform_services.h"

namespace {

using namespace zet;

// Serves the input as the one file there is, without touching a device.
class MemoryFileServices : public platform::CePlatformServices {
 public:
  MemoryFileServices(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  platform::FileHandleValue openFileForRead(const CString&) override {
    position_ = 0;
    return 1;
  }
  uint32_t readFile(platform::FileHandleValue, void* buffer, uint32_t count) override {
    uint64_t left = position_ < size_ ? size_ - position_ : 0;
    uint32_t served = static_cast<uint32_t>(left < count ? left : count);
    if (served > 0) std::memcpy(buffer, data_ + position_, served);
    position_ += served;
    return served;
  }
  bool seekFile(platform::FileHandleValue, int origin, int64_t distance, uint64_t* position) override {
    int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(position_) : static_cast<int64_t>(size_);
    if (distance < -base) return false;
    position_ = static_cast<uint64_t>(base + distance);
    if (position) *position = position_;
    return true;
  }
  bool closeFile(platform::FileHandleValue) override { return true; }

 private:
  const uint8_t* data_;
  std::size_t size_;
  uint64_t position_ = 0;
};

// Takes every member and checks that its bytes stay within its size.
class CheckingOutput : public packages::Archive7zOutput {
 public:
  int beginMember(const CString& name, uint64_t size) override {
    if (name.IsEmpty()) std::abort();
    left_ = size;
    return first_++ % 2 == 0 ? packages::kMemberExtract : packages::kMemberSkip;
  }
  int writeMember(uint32_t count, const uint8_t* bytes) override {
    if (count > left_) std::abort();
    left_ -= count;
    sum_ += count > 0 ? bytes[0] + bytes[count - 1] : 0;
    return 0;
  }
  int endMember(const packages::Archive7zFile& member, bool) override {
    if (left_ != 0 || member.isFolder) std::abort();
    return 0;
  }

 private:
  uint64_t left_ = 0;
  unsigned first_ = 0;
  unsigned sum_ = 0;
};

std::vector<uint8_t> wrap(const uint8_t* data, std::size_t size) {
  std::size_t packSize = size < 2 ? 0 : std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
  const uint8_t* pack = data + (size < 2 ? size : 2);
  const uint8_t* header = pack + packSize;
  std::size_t headerSize = static_cast<std::size_t>(data + size - header);
  packages::sevenz::StartHeader start;
  start.nextHeaderOffset = packSize;
  start.nextHeaderSize = headerSize;
  start.nextHeaderCrc = packages::sevenz::crc32Update(0, header, headerSize);
  uint8_t startBytes[packages::sevenz::kStartHeaderSize];
  packages::sevenz::encodeStartHeader(start, startBytes);
  std::vector<uint8_t> archive(startBytes, startBytes + sizeof startBytes);
  archive.insert(archive.end(), pack, data + size);
  return archive;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  zet::fuzz::silenceLog();
  std::vector<uint8_t> wrapped;
  if (size < sizeof packages::sevenz::kSignature ||
      std::memcmp(data, packages::sevenz::kSignature, sizeof packages::sevenz::kSignature) != 0) {
    wrapped = wrap(data, size);
    data = wrapped.data();
    size = wrapped.size();
  }
  auto services = std::make_shared<MemoryFileServices>(data, size);
  packages::Archive7z archive;
  if (!archive.open(services, u"\\fuzz.7z")) return 0;
  std::vector<packages::Archive7zFile> files;
  archive.listFiles(files);
  CheckingOutput output;
  archive.extract(output);
  if (!files.empty()) {
    // Of several members with one name, the first with data is the one extracted.
    const CString& name = files.back().name;
    auto member = std::find_if(files.begin(), files.end(),
                               [&](const auto& file) { return file.name == name && file.size > 0; });
    std::vector<uint8_t> bytes;
    if (archive.extractToMemory(name, bytes) && (member == files.end() || bytes.size() != member->size)) std::abort();
  }
  return 0;
}
