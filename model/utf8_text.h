// Long texts kept in UTF-8 rather than UTF-16: for the ASCII most of them
// hold, half the size. Every sequence of UTF-16 units goes through and
// comes back unchanged: a surrogate without its partner keeps its own
// three bytes, as the lenient XML reader would give it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "os/cstring.h"

namespace zet::model {

// The longest form encodeUtf8 writes.
constexpr std::size_t kMaxUtf8Bytes = 4;

// Writes the code point (at most U+10FFFF) and gives the number of bytes.
std::size_t encodeUtf8(uint32_t codePoint, char* out);
std::size_t utf8Length(uint32_t codePoint);

// Appends the code point as one unit, or as a pair beyond U+FFFF.
void appendWide(std::u16string& out, uint32_t codePoint);
inline std::size_t wideLength(uint32_t codePoint) { return codePoint > 0xFFFF ? 2 : 1; }

std::string utf8FromWide(std::u16string_view text);
CString wideFromUtf8(std::string_view text);

// Hands each code point of a text made by encodeUtf8 to `visit`.
template <class Visit>
void forEachCodePoint(std::string_view text, Visit visit) {
  const char* position = text.data();
  const char* const end = position + text.size();
  while (position < end) {
    const auto lead = static_cast<uint8_t>(*position++);
    if (lead < 0x80) {
      visit(uint32_t{lead});
      continue;
    }
    const int further = lead < 0xE0 ? 1 : (lead < 0xF0 ? 2 : 3);
    uint32_t value = lead & ((1u << (6 - further)) - 1);
    for (int i = 0; i < further && position < end; ++i) value = (value << 6) | (static_cast<uint8_t>(*position++) & 0x3Fu);
    visit(value);
  }
}

}  // namespace zet::model
