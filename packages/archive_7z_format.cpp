/*
 * Turns the structures of a 7z archive into bytes and back: the 32-byte start header, the LZMA
 * property bytes and the records of the database. Encoding and decoding mirror each other through
 * one pair of little-endian helpers, so a change of layout on one side needs the same change on
 * the other. RecordWriter grows a vector of bytes, while RecordReader moves a position towards a
 * fixed end. The last function judges a member name part by part.
 */
#include "packages/archive_7z_format.h"

#include <zlib.h>

#include <cstring>

namespace zet::packages::sevenz {

namespace {

void putLittleEndian(uint8_t* bytes, uint64_t value, int count) {
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t getLittleEndian(const uint8_t* bytes, int count) {
  uint64_t value = 0;
  // Widened before the shift: a plain int could not hold bytes shifted by 32 or more.
  for (int i = 0; i < count; ++i) value |= uint64_t{bytes[i]} << (8 * i);
  return value;
}

bool isSeparator(char16_t unit) { return unit == u'/' || unit == u'\\'; }

}  // namespace

uint32_t crc32Update(uint32_t crc, const void* data, std::size_t size) {
  // zlib takes at most a uInt at a time.
  const auto* bytes = static_cast<const Bytef*>(data);
  // A size of 0 returns crc as it came, without handing the pointer to zlib. A new checksum starts
  // from 0.
  while (size > 0) {
    uInt piece = size > 0x40000000 ? 0x40000000 : static_cast<uInt>(size);
    crc = static_cast<uint32_t>(crc32(crc, bytes, piece));
    bytes += piece;
    size -= piece;
  }
  return crc;
}

void encodeStartHeader(const StartHeader& header, uint8_t (&bytes)[kStartHeaderSize]) {
  std::memcpy(bytes, kSignature, sizeof kSignature);
  bytes[6] = kVersionMajor;
  bytes[7] = kVersionMinor;
  putLittleEndian(bytes + 12, header.nextHeaderOffset, 8);
  putLittleEndian(bytes + 20, header.nextHeaderSize, 8);
  putLittleEndian(bytes + 28, header.nextHeaderCrc, 4);
  // Comes last because it covers the 20 bytes of offset, size and CRC just written at 12 to 31.
  putLittleEndian(bytes + 8, crc32Update(0, bytes + 12, 20), 4);
}

const char16_t* decodeStartHeader(const uint8_t (&bytes)[kStartHeaderSize], StartHeader& header) {
  if (std::memcmp(bytes, kSignature, sizeof kSignature) != 0) return u"not a 7z archive";
  if (bytes[6] != kVersionMajor || bytes[7] != kVersionMinor) return u"unsupported format version";
  // Checked before any field is stored, so header keeps its former values on every failure.
  if (getLittleEndian(bytes + 8, 4) != crc32Update(0, bytes + 12, 20)) return u"start header CRC mismatch";
  header.nextHeaderOffset = getLittleEndian(bytes + 12, 8);
  header.nextHeaderSize = getLittleEndian(bytes + 20, 8);
  header.nextHeaderCrc = static_cast<uint32_t>(getLittleEndian(bytes + 28, 4));
  return nullptr;
}

void encodeLzmaProperties(const LzmaProperties& properties, uint8_t (&bytes)[kLzmaPropertiesSize]) {
  // Three values share one byte: lc 3, lp 0 and pb 2 give (2 * 5 + 0) * 9 + 3 = 93.
  bytes[0] = static_cast<uint8_t>((properties.pb * 5 + properties.lp) * 9 + properties.lc);
  putLittleEndian(bytes + 1, properties.dictionarySize, 4);
}

bool decodeLzmaProperties(const uint8_t* bytes, LzmaProperties& properties) {
  uint32_t first = bytes[0];
  // The highest valid byte is (4 * 5 + 4) * 9 + 8 = 224. Taking 93 apart gives lc 93 % 9 = 3, lp
  // 10 % 5 = 0 and pb 93 / 45 = 2.
  if (first >= 9 * 5 * 5) return false;
  properties.lc = first % 9;
  properties.lp = first / 9 % 5;
  properties.pb = first / 45;
  properties.dictionarySize = static_cast<uint32_t>(getLittleEndian(bytes + 1, 4));
  return true;
}

void RecordWriter::number(uint64_t value) {
  uint8_t first = 0;
  uint8_t mask = 0x80;
  int extra = 0;
  for (; extra < 8; ++extra) {
    // With extra bytes following, 7 * (extra + 1) bits fit. 300 needs more than 7 bits but fits in
    // 14, so it becomes 0x80 | (300 >> 8) = 0x81, then 0x2C. From 2^56 on the loop runs out: the
    // first byte is 0xFF and all eight bytes follow.
    if (value < (uint64_t{1} << (7 * (extra + 1)))) {
      first |= static_cast<uint8_t>(value >> (8 * extra));
      break;
    }
    first |= mask;
    mask >>= 1;
  }
  bytes_.push_back(first);
  for (int i = 0; i < extra; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void RecordWriter::u32(uint32_t value) {
  uint8_t bytes[4];
  putLittleEndian(bytes, value, 4);
  raw(bytes, 4);
}

void RecordWriter::u64(uint64_t value) {
  uint8_t bytes[8];
  putLittleEndian(bytes, value, 8);
  raw(bytes, 8);
}

void RecordWriter::raw(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), bytes, bytes + size);
}

void RecordWriter::bits(const std::vector<bool>& vector) {
  uint8_t current = 0;
  std::size_t i = 0;
  for (; i < vector.size(); ++i) {
    if (vector[i]) current |= static_cast<uint8_t>(0x80 >> (i % 8));
    if (i % 8 == 7) {
      bytes_.push_back(current);
      current = 0;
    }
  }
  // Ten flags give one full byte and this one, whose low six bits stay 0.
  if (i % 8 != 0) bytes_.push_back(current);
}

bool RecordReader::byte(uint8_t& value) {
  if (position_ == end_) return false;
  value = *position_++;
  return true;
}

bool RecordReader::number(uint64_t& value) {
  uint8_t first;
  if (!byte(first)) return false;
  value = 0;
  uint8_t mask = 0x80;
  for (int i = 0; i < 8; ++i) {
    if ((first & mask) == 0) {
      // The bits below the first zero bit are the highest of the value: 0x81 0x2C gives 0x2C + (1
      // << 8) = 300.
      value |= uint64_t{static_cast<uint8_t>(first & (mask - 1))} << (8 * i);
      return true;
    }
    uint8_t next;
    // The bytes taken so far stay consumed and value holds only a part, unlike u32 and u64, which
    // change nothing when they fail.
    if (!byte(next)) return false;
    value |= uint64_t{next} << (8 * i);
    mask >>= 1;
  }
  return true;
}

bool RecordReader::u32(uint32_t& value) {
  if (remaining() < 4) return false;
  value = static_cast<uint32_t>(getLittleEndian(position_, 4));
  position_ += 4;
  return true;
}

bool RecordReader::u64(uint64_t& value) {
  if (remaining() < 8) return false;
  value = getLittleEndian(position_, 8);
  position_ += 8;
  return true;
}

bool RecordReader::skip(uint64_t count) {
  if (count > remaining()) return false;
  position_ += count;
  return true;
}

bool RecordReader::split(uint64_t count, RecordReader& part) {
  if (count > remaining()) return false;
  // The part points into the same bytes without copying them, so they must outlive it.
  part = RecordReader(position_, static_cast<std::size_t>(count));
  position_ += count;
  return true;
}

bool RecordReader::bits(std::size_t count, std::vector<bool>& vector) {
  if ((count + 7) / 8 > remaining()) return false;
  vector.assign(count, false);
  for (std::size_t i = 0; i < count; ++i) vector[i] = (position_[i / 8] & (0x80 >> (i % 8))) != 0;
  position_ += (count + 7) / 8;
  return true;
}

bool RecordReader::definedVector(std::size_t count, std::vector<bool>& vector) {
  uint8_t allDefined;
  if (!byte(allDefined)) return false;
  if (allDefined == 0) return bits(count, vector);
  vector.assign(count, true);
  return true;
}

bool isSafeMemberName(const CString& name) {
  int length = name.GetLength();
  if (length == 0 || isSeparator(name[0])) return false;
  if (length >= 2 && name[1] == u':') return false;
  int start = 0;
  // Runs to length itself, so that the end closes the last part as a separator would. A trailing
  // separator thus leaves an empty part, and "a/" is refused like "a//b".
  for (int i = 0; i <= length; ++i) {
    if (i < length && !isSeparator(name[i])) continue;
    int partLength = i - start;
    if (partLength == 0) return false;
    if (partLength == 2 && name[start] == u'.' && name[start + 1] == u'.') return false;
    start = i + 1;
  }
  return true;
}

}  // namespace zet::packages::sevenz
