/*
 * Converts package trailers and directory records between structs and little-endian bytes. The
 * wider integer helpers are built from the 16-bit ones, and each parse function reads the fields
 * in the order its append counterpart writes them, so the two must change together. Only the
 * record parser checks bounds; the integer and trailer readers rely on the caller for enough
 * bytes.
 */
#include "packages/package_format.h"

namespace zet::packages {

uint16_t readLe16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

uint32_t readLe32(const uint8_t* bytes) {
  // The halves are widened before the shift: a 16-bit value would otherwise be promoted to signed
  // int, where a high half of 0x8000 or more shifts into the sign bit.
  return static_cast<uint32_t>(readLe16(bytes)) | static_cast<uint32_t>(readLe16(bytes + 2)) << 16;
}

uint64_t readLe64(const uint8_t* bytes) {
  return static_cast<uint64_t>(readLe32(bytes)) | static_cast<uint64_t>(readLe32(bytes + 4)) << 32;
}

void appendLe16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void appendLe32(std::vector<uint8_t>& out, uint32_t value) {
  appendLe16(out, static_cast<uint16_t>(value));
  appendLe16(out, static_cast<uint16_t>(value >> 16));
}

void appendLe64(std::vector<uint8_t>& out, uint64_t value) {
  appendLe32(out, static_cast<uint32_t>(value));
  appendLe32(out, static_cast<uint32_t>(value >> 32));
}

PackageTrailer parseTrailer(const uint8_t* bytes) {
  PackageTrailer trailer;
  trailer.magic = readLe32(bytes);
  trailer.entryCount = readLe32(bytes + 4);
  trailer.dataOffset = readLe64(bytes + 8);
  trailer.dataSize = readLe64(bytes + 16);
  trailer.directoryOffset = readLe64(bytes + 24);
  trailer.directorySize = readLe64(bytes + 32);
  trailer.checksum = readLe32(bytes + 40);
  trailer.endMagic = readLe32(bytes + 44);
  return trailer;
}

void appendTrailer(std::vector<uint8_t>& out, const PackageTrailer& trailer) {
  appendLe32(out, trailer.magic);
  appendLe32(out, trailer.entryCount);
  appendLe64(out, trailer.dataOffset);
  appendLe64(out, trailer.dataSize);
  appendLe64(out, trailer.directoryOffset);
  appendLe64(out, trailer.directorySize);
  appendLe32(out, trailer.checksum);
  appendLe32(out, trailer.endMagic);
}

bool hasTrailerMagic(const PackageTrailer& trailer) {
  return trailer.magic == kPackageMagic && trailer.endMagic == kPackageMagic;
}

bool appendEntryRecord(std::vector<uint8_t>& out, const PackageEntry& entry) {
  const std::u16string& name = entry.name.str();
  // Checked before the first append, so a refused name leaves no partial record and an accepted
  // length fits its 16-bit prefix.
  if (name.size() > kMaxEntryNameLength) return false;
  appendLe16(out, static_cast<uint16_t>(name.size()));
  for (char16_t unit : name) appendLe16(out, unit);
  appendLe32(out, entry.method);
  appendLe64(out, entry.offset);
  appendLe64(out, entry.packedSize);
  appendLe64(out, entry.unpackedSize);
  appendLe32(out, entry.checksum);
  return true;
}

bool parseEntryRecord(const uint8_t* directory, std::size_t size, std::size_t& position, PackageEntry& entry) {
  // The first test keeps the unsigned subtraction from wrapping when the position is past the end.
  if (position > size || size - position < 2) return false;
  const std::size_t nameLength = readLe16(directory + position);
  // The fixed 34 bytes include the 2-byte length, so a name of two code units gives 34 + 4 = 38.
  const std::size_t recordSize = kEntryRecordFixedSize + 2 * nameLength;
  if (size - position < recordSize) return false;
  const uint8_t* record = directory + position + 2;
  std::u16string name;
  for (std::size_t i = 0; i < nameLength; ++i) {
    char16_t unit = readLe16(record + 2 * i);
    if (unit == 0) break;
    name.push_back(unit);
  }
  // Placed by the stored length, not by where a zero ended the name, so the fields are still read
  // from their right place.
  const uint8_t* fields = record + 2 * nameLength;
  entry.name = CString(std::move(name));
  entry.method = readLe32(fields);
  entry.offset = readLe64(fields + 4);
  entry.packedSize = readLe64(fields + 12);
  entry.unpackedSize = readLe64(fields + 20);
  entry.checksum = readLe32(fields + 28);
  position += recordSize;
  return true;
}

}  // namespace zet::packages
