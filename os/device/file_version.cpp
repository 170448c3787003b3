#include "os/device/file_version.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "os/device/files.h"
#include "os/device/handle.h"
#include "os/last_error.h"

namespace zet::os {
namespace {

constexpr uint32_t kRtVersion = 16;
// Version resources are a few kilobytes; anything far larger is damage.
constexpr uint32_t kMaxVersionBlock = 1u << 20;
constexpr uint32_t kSubdirectoryBit = 0x80000000;

bool fail(uint32_t error) {
  setLastError(error);
  return false;
}

uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t read32(const uint8_t* p) { return read16(p) | (uint32_t{read16(p + 2)} << 16); }

// Random access to the bytes of an open file.
class FileBytes {
 public:
  explicit FileBytes(Handle file) : file_(file) {
    uint32_t high = 0;
    uint32_t low = getFileSize(file, &high);
    size_ = low == INVALID_FILE_SIZE && getLastError() != ERROR_SUCCESS ? 0 : (uint64_t{high} << 32) | low;
  }

  // False unless all `count` bytes at `offset` lie in the file and were read.
  bool read(uint64_t offset, uint32_t count, void* out) const {
    if (offset > size_ || count > size_ - offset) return false;
    int32_t high = static_cast<int32_t>(offset >> 32);
    if (setFilePointer(file_, static_cast<int32_t>(offset), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
        getLastError() != ERROR_SUCCESS) {
      return false;
    }
    uint32_t done = 0;
    return readFile(file_, out, count, &done) && done == count;
  }

 private:
  Handle file_;
  uint64_t size_ = 0;
};

struct Section {
  uint32_t virtualAddress;
  uint32_t virtualSize;
  uint32_t rawSize;
  uint32_t rawOffset;
};

// The file offset of `count` bytes at a relative virtual address; false
// when they do not lie whole in one section's file data.
bool offsetOfRva(const std::vector<Section>& sections, uint32_t rva, uint32_t count, uint64_t& offset) {
  for (const Section& section : sections) {
    if (rva < section.virtualAddress) continue;
    uint64_t into = rva - section.virtualAddress;
    if (into + count > section.rawSize) continue;
    offset = uint64_t{section.rawOffset} + into;
    return true;
  }
  return false;
}

// An entry of a resource directory that begins at `directory` within the
// resource data: the entry with the id, or the first entry for id 0.
bool findResourceEntry(const std::vector<uint8_t>& resources, uint32_t directory, uint32_t id, uint32_t& target) {
  if (directory > resources.size() || resources.size() - directory < 16) return false;
  const uint8_t* header = resources.data() + directory;
  uint32_t named = read16(header + 12), ids = read16(header + 14);
  uint64_t entries = uint64_t{named} + ids;
  if (entries * 8 > resources.size() - directory - 16) return false;
  for (uint64_t i = 0; i < entries; ++i) {
    const uint8_t* entry = header + 16 + i * 8;
    uint32_t name = read32(entry);
    if (id != 0 && (i < named || name != id)) continue;
    target = read32(entry + 4);
    return true;
  }
  return false;
}

// Reads the first version resource of a PE file; the last error tells why not.
bool readVersionBlock(const char16_t* path, std::vector<uint8_t>& block) {
  UniqueHandle file(createFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0));
  if (!file.valid()) return false;
  FileBytes bytes(file.get());

  uint8_t dos[64];
  if (!bytes.read(0, sizeof dos, dos) || dos[0] != 'M' || dos[1] != 'Z') return fail(ERROR_BAD_EXE_FORMAT);
  uint32_t peOffset = read32(dos + 0x3C);
  uint8_t pe[24];
  if (!bytes.read(peOffset, sizeof pe, pe) || std::memcmp(pe, "PE\0\0", 4) != 0) {
    return fail(ERROR_BAD_EXE_FORMAT);
  }
  uint32_t sectionCount = read16(pe + 6), optionalSize = read16(pe + 20);
  std::vector<uint8_t> optional(optionalSize);
  if (optionalSize < 2 || !bytes.read(uint64_t{peOffset} + 24, optionalSize, optional.data())) {
    return fail(ERROR_BAD_EXE_FORMAT);
  }
  // The data directories follow the fields of PE32 or of PE32+.
  uint16_t magic = read16(optional.data());
  uint32_t countAt = magic == 0x20B ? 108 : magic == 0x10B ? 92 : 0;
  if (countAt == 0 || optionalSize < countAt + 4) return fail(ERROR_BAD_EXE_FORMAT);
  uint32_t directoryCount = read32(optional.data() + countAt);
  uint32_t resourceAt = countAt + 4 + 2 * 8;
  if (directoryCount <= 2 || optionalSize < resourceAt + 8) return fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
  uint32_t resourceRva = read32(optional.data() + resourceAt), resourceSize = read32(optional.data() + resourceAt + 4);
  if (resourceRva == 0 || resourceSize == 0) return fail(ERROR_RESOURCE_TYPE_NOT_FOUND);

  std::vector<Section> sections;
  uint64_t tableAt = uint64_t{peOffset} + 24 + optionalSize;
  for (uint32_t i = 0; i < sectionCount; ++i) {
    uint8_t header[40];
    if (!bytes.read(tableAt + i * 40ull, sizeof header, header)) return fail(ERROR_BAD_EXE_FORMAT);
    sections.push_back({read32(header + 12), read32(header + 8), read32(header + 16), read32(header + 20)});
  }

  uint64_t resourceOffset = 0;
  if (resourceSize > kMaxVersionBlock * 64 || !offsetOfRva(sections, resourceRva, resourceSize, resourceOffset)) {
    return fail(ERROR_RESOURCE_DATA_NOT_FOUND);
  }
  std::vector<uint8_t> resources(resourceSize);
  if (!bytes.read(resourceOffset, resourceSize, resources.data())) return fail(ERROR_RESOURCE_DATA_NOT_FOUND);

  // Type, then name, then language: the first name and language of the
  // version type, as the device's version calls take them.
  uint32_t target = 0;
  if (!findResourceEntry(resources, 0, kRtVersion, target) || !(target & kSubdirectoryBit)) {
    return fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
  }
  if (!findResourceEntry(resources, target & ~kSubdirectoryBit, 0, target) || !(target & kSubdirectoryBit) ||
      !findResourceEntry(resources, target & ~kSubdirectoryBit, 0, target) || (target & kSubdirectoryBit) ||
      target > resources.size() || resources.size() - target < 16) {
    return fail(ERROR_RESOURCE_DATA_NOT_FOUND);
  }
  uint32_t dataRva = read32(resources.data() + target), dataSize = read32(resources.data() + target + 4);
  uint64_t dataOffset = 0;
  if (dataSize == 0 || dataSize > kMaxVersionBlock || !offsetOfRva(sections, dataRva, dataSize, dataOffset)) {
    return fail(ERROR_RESOURCE_DATA_NOT_FOUND);
  }
  block.resize(dataSize);
  if (!bytes.read(dataOffset, dataSize, block.data())) return fail(ERROR_RESOURCE_DATA_NOT_FOUND);
  setLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace

uint32_t getFileVersionInfoSize(const char16_t* path, uint32_t* handle) {
  if (handle) *handle = 0;
  std::vector<uint8_t> block;
  if (!readVersionBlock(path, block)) return 0;
  return static_cast<uint32_t>(block.size());
}

bool getFileVersionInfo(const char16_t* path, uint32_t, uint32_t size, void* data) {
  std::vector<uint8_t> block;
  if (!data) return fail(ERROR_INVALID_PARAMETER);
  if (!readVersionBlock(path, block)) return false;
  std::memcpy(data, block.data(), std::min<std::size_t>(size, block.size()));
  return true;
}

bool verQueryValue(const void* block, uint32_t blockSize, const char16_t* subBlock, const void** buffer,
                   uint32_t* length) {
  static const char16_t kKey[] = u"VS_VERSION_INFO";
  // wLength, wValueLength, wType, the key with its terminator, then the
  // value on the next 4-byte boundary.
  constexpr uint32_t kKeyAt = 6, kValueAt = (kKeyAt + sizeof kKey + 3) & ~3u;
  const uint8_t* bytes = static_cast<const uint8_t*>(block);
  if (!bytes || !subBlock || !buffer || !length) return fail(ERROR_INVALID_PARAMETER);
  bool root = subBlock[0] == u'\\' && subBlock[1] == 0;
  if (!root || blockSize < kValueAt + sizeof(VsFixedFileInfo)) return fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
  uint32_t total = read16(bytes), valueLength = read16(bytes + 2);
  bool keyMatches = true;
  for (uint32_t i = 0; i < sizeof kKey / 2; ++i) keyMatches = keyMatches && read16(bytes + kKeyAt + 2 * i) == kKey[i];
  if (!keyMatches || total > blockSize || total < kValueAt + sizeof(VsFixedFileInfo) ||
      valueLength < sizeof(VsFixedFileInfo) || read32(bytes + kValueAt) != VS_FFI_SIGNATURE) {
    return fail(ERROR_RESOURCE_DATA_NOT_FOUND);
  }
  *buffer = bytes + kValueAt;
  *length = sizeof(VsFixedFileInfo);
  setLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace zet::os
