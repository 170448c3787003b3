/*
 * Converts between UTF-16 and UTF-8 one code point at a time. Both whole-text conversions walk the
 * input twice, first to count the output and then to fill it, so the result is allocated once at
 * its size.
 */
#include "model/utf8_text.h"

namespace zet::model {

std::size_t utf8Length(uint32_t codePoint) {
  if (codePoint <= 0x7F) return 1;
  if (codePoint <= 0x7FF) return 2;
  return codePoint <= 0xFFFF ? 3 : 4;
}

std::size_t encodeUtf8(uint32_t codePoint, char* out) {
  const std::size_t length = utf8Length(codePoint);
  if (length == 1) {
    out[0] = static_cast<char>(codePoint);
    return 1;
  }
  // The lead carries the length in its high bits, each further byte six bits.
  static constexpr uint8_t kLeadMarks[] = {0, 0, 0xC0, 0xE0, 0xF0};
  // Filled from the last byte back, as the low bits come off first: U+20AC gives AC, then 82, and
  // the remaining 2 joins the mark E0 as E2.
  for (std::size_t i = length - 1; i > 0; --i) {
    out[i] = static_cast<char>(0x80 | (codePoint & 0x3F));
    codePoint >>= 6;
  }
  out[0] = static_cast<char>(kLeadMarks[length] | codePoint);
  return length;
}

// The position must be before the end, as the lead byte is read unchecked. A sequence cut short
// yields the bits read so far.
uint32_t decodeUtf8(const char*& position, const char* end) {
  const auto lead = static_cast<uint8_t>(*position++);
  if (lead < 0x80) return lead;
  const int further = lead < 0xE0 ? 1 : (lead < 0xF0 ? 2 : 3);
  uint32_t value = lead & ((1u << (6 - further)) - 1);
  for (int i = 0; i < further && position < end; ++i) value = (value << 6) | (static_cast<uint8_t>(*position++) & 0x3Fu);
  return value;
}

void appendWide(std::u16string& out, uint32_t codePoint) {
  if (codePoint <= 0xFFFF) {
    out.push_back(static_cast<char16_t>(codePoint));
    return;
  }
  // Leaves 20 bits, ten for each surrogate: U+1F600 becomes 0xF600, giving D83D and DE00.
  codePoint -= 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 | (codePoint >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 | (codePoint & 0x3FF)));
}

std::string utf8FromWide(std::u16string_view text) {
  std::size_t bytes = 0;
  forEachWideCodePoint(text, [&bytes](uint32_t codePoint) { bytes += utf8Length(codePoint); });
  std::string result(bytes, '\0');
  std::size_t at = 0;
  // Writes straight into the string, which holds only because both passes see the same code
  // points.
  forEachWideCodePoint(text, [&](uint32_t codePoint) { at += encodeUtf8(codePoint, &result[at]); });
  return result;
}

CString wideFromUtf8(std::string_view text) {
  std::size_t units = 0;
  forEachCodePoint(text, [&units](uint32_t codePoint) { units += wideLength(codePoint); });
  std::u16string result;
  result.reserve(units);
  forEachCodePoint(text, [&result](uint32_t codePoint) { appendWide(result, codePoint); });
  return CString(std::move(result));
}

}  // namespace zet::model
