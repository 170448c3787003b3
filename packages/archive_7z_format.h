// The pieces of the 7z archive format that the backup archive writer and
// reader share: record ids, the variable-length numbers and bit vectors of
// the database, the 32-byte start header, the LZMA coder's property bytes
// and the test that keeps a member name inside its extraction folder.
#pragma once

#include <lzma.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "os/cstring.h"

namespace zet::packages::sevenz {

// Record ids of the database.
enum RecordId : uint8_t {
  kEnd = 0x00,
  kHeader = 0x01,
  kArchiveProperties = 0x02,
  kAdditionalStreamsInfo = 0x03,
  kMainStreamsInfo = 0x04,
  kFilesInfo = 0x05,
  kPackInfo = 0x06,
  kUnpackInfo = 0x07,
  kSubStreamsInfo = 0x08,
  kSize = 0x09,
  kCrc = 0x0A,
  kFolder = 0x0B,
  kCodersUnpackSize = 0x0C,
  kNumUnpackStream = 0x0D,
  kEmptyStream = 0x0E,
  kEmptyFile = 0x0F,
  kName = 0x11,
  kMTime = 0x14,
  kWinAttributes = 0x15,
  kEncodedHeader = 0x17,
};

constexpr std::size_t kStartHeaderSize = 32;
constexpr uint8_t kSignature[6] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
constexpr uint8_t kVersionMajor = 0;
constexpr uint8_t kVersionMinor = 4;

// Coder method ids and the coder flag byte of the LZMA coder: a three-byte
// id followed by properties.
constexpr uint8_t kLzmaMethod[3] = {0x03, 0x01, 0x01};
constexpr uint8_t kCopyMethod = 0x00;
constexpr uint8_t kLzma2Method = 0x21;
// Property byte 40 stands for a dictionary of 4 GiB - 1; higher values are invalid.
constexpr uint8_t kLzma2MaxDictionaryProperty = 40;
constexpr uint8_t kLzmaCoderFlags = 0x23;  // id size 3, with properties
constexpr uint8_t kCopyCoderFlags = 0x01;  // id size 1
constexpr std::size_t kLzmaPropertiesSize = 5;

// The CRC-32 that every 7z checksum uses, continued from `crc`.
uint32_t crc32Update(uint32_t crc, const void* data, std::size_t size);

// The fields of the start header after its own CRC.
struct StartHeader {
  uint64_t nextHeaderOffset = 0;  // from the end of the start header
  uint64_t nextHeaderSize = 0;
  uint32_t nextHeaderCrc = 0;
};

void encodeStartHeader(const StartHeader& header, uint8_t (&bytes)[kStartHeaderSize]);
// Null on success, otherwise what is wrong with the bytes.
const char16_t* decodeStartHeader(const uint8_t (&bytes)[kStartHeaderSize], StartHeader& header);

// LZMA coder properties: lc, lp, pb and the dictionary size.
struct LzmaProperties {
  uint32_t lc = 3;
  uint32_t lp = 0;
  uint32_t pb = 2;
  uint32_t dictionarySize = 0;
};

void encodeLzmaProperties(const LzmaProperties& properties, uint8_t (&bytes)[kLzmaPropertiesSize]);
// False when the first byte names no valid lc/lp/pb combination.
bool decodeLzmaProperties(const uint8_t* bytes, LzmaProperties& properties);

// The dictionary size of an LZMA2 property byte (at most 40).
inline uint64_t lzma2DictionarySize(uint8_t property) {
  if (property >= kLzma2MaxDictionaryProperty) return 0xFFFFFFFFu;
  return uint64_t{2u | (property & 1u)} << (property / 2 + 11);
}

// A liblzma coder, ended whatever way the coding leaves.
class LzmaStream {
 public:
  LzmaStream() = default;
  ~LzmaStream() { lzma_end(&stream_); }
  LzmaStream(const LzmaStream&) = delete;
  LzmaStream& operator=(const LzmaStream&) = delete;
  lzma_stream& get() { return stream_; }

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
};

// Appends database records to a byte vector.
class RecordWriter {
 public:
  void byte(uint8_t value) { bytes_.push_back(value); }
  // The 7z number: the leading one bits of the first byte count the bytes
  // that follow, the rest of the first byte holds the highest bits.
  void number(uint64_t value);
  void u32(uint32_t value);
  void u64(uint64_t value);
  void raw(const void* data, std::size_t size);
  // Most significant bit first, padded to whole bytes.
  void bits(const std::vector<bool>& vector);

  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Reads database records, never past the end of its bytes. Each read is
// false when the bytes run out.
class RecordReader {
 public:
  RecordReader(const uint8_t* data, std::size_t size) : position_(data), end_(data + size) {}

  std::size_t remaining() const { return static_cast<std::size_t>(end_ - position_); }
  const uint8_t* position() const { return position_; }

  bool byte(uint8_t& value);
  bool number(uint64_t& value);
  bool u32(uint32_t& value);
  bool u64(uint64_t& value);
  bool skip(uint64_t count);
  // A reader over the next `count` bytes, which this one passes over.
  bool split(uint64_t count, RecordReader& part);
  bool bits(std::size_t count, std::vector<bool>& vector);
  // An "all defined" byte, and the bit vector when it is 0.
  bool definedVector(std::size_t count, std::vector<bool>& vector);

 private:
  const uint8_t* position_;
  const uint8_t* end_;
};

// False for names that could leave the folder they are extracted into or
// name nothing: empty, absolute, with a drive letter, or with an empty or
// ".." part. Both separators count, as the device turns '/' into '\'.
bool isSafeMemberName(const CString& name);

}  // namespace zet::packages::sevenz
