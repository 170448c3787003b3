// The byte layout of the resource package: the entries' bytes one after the
// other, then a directory of variable-length records, then a 48-byte trailer
// that ends the package. The trailer is found from the end because the
// package is appended to an executable whose size the reader does not know.
// All integers are little-endian; names are UTF-16LE without terminator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "os/cstring.h"

namespace zet::packages {

constexpr uint32_t kPackageMagic = 0x1CA9999E;
constexpr std::size_t kTrailerSize = 48;
// The trailer checksum covers the directory and the trailer up to here.
constexpr std::size_t kTrailerChecksummedSize = 40;
// A directory record without its name.
constexpr std::size_t kEntryRecordFixedSize = 34;
constexpr std::size_t kMaxEntryNameLength = 0xFFFF;

// Result codes of the reader and the writer (0: no error).
constexpr int kPackageOk = 0;
constexpr int kPackageCannotOpen = 100;
constexpr int kPackageWriteFailed = 101;
constexpr int kPackageNoSuchEntry = 200;
constexpr int kPackageChecksumMismatch = 201;
constexpr int kPackageBadFormat = 202;

// How an entry's bytes are stored; any other value is read as stored.
enum class PackageMethod : uint32_t { Stored = 0, Lzma = 1, Zlib = 2 };

// A directory record. The offset is relative to the data area.
struct PackageEntry {
  CString name;
  uint32_t method = 0;
  uint64_t offset = 0;
  uint64_t packedSize = 0;
  // What the writer's caller recorded: the content's length, or for a
  // feature package stream the total of its files' sizes.
  uint64_t unpackedSize = 0;
  uint32_t checksum = 0;  // Adler-32 variant of the stored bytes
};

struct PackageTrailer {
  uint32_t magic = 0;
  uint32_t entryCount = 0;
  uint64_t dataOffset = 0;
  uint64_t dataSize = 0;
  uint64_t directoryOffset = 0;
  uint64_t directorySize = 0;
  uint32_t checksum = 0;
  uint32_t endMagic = 0;
};

// Little-endian access to byte buffers.
uint16_t readLe16(const uint8_t* bytes);
uint32_t readLe32(const uint8_t* bytes);
uint64_t readLe64(const uint8_t* bytes);
void appendLe16(std::vector<uint8_t>& out, uint16_t value);
void appendLe32(std::vector<uint8_t>& out, uint32_t value);
void appendLe64(std::vector<uint8_t>& out, uint64_t value);

// The trailer from its 48 bytes, and back.
PackageTrailer parseTrailer(const uint8_t* bytes);
void appendTrailer(std::vector<uint8_t>& out, const PackageTrailer& trailer);
// Both magic numbers in place.
bool hasTrailerMagic(const PackageTrailer& trailer);

// Appends the entry's directory record; false (nothing appended) for a name
// longer than 65535 code units.
bool appendEntryRecord(std::vector<uint8_t>& out, const PackageEntry& entry);
// Parses one record at `position` of the directory bytes and moves the
// position past it; false when the record runs past `size`. The name ends
// at its first zero code unit.
bool parseEntryRecord(const uint8_t* directory, std::size_t size, std::size_t& position, PackageEntry& entry);

}  // namespace zet::packages
