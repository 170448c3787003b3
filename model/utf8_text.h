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

inline bool isHighSurrogate(uint32_t value) { return value >= 0xD800 && value <= 0xDBFF; }
inline bool isLowSurrogate(uint32_t value) { return value >= 0xDC00 && value <= 0xDFFF; }
inline uint32_t joinSurrogates(uint32_t high, uint32_t low) { return (((high & 0x3FFu) << 10) | (low & 0x3FFu)) + 0x10000; }

// Calls visit with each code point of the units: a pair joined, any other
// unit (a surrogate without its partner too) on its own.
template <class Visit>
void forEachWideCodePoint(std::u16string_view text, Visit visit) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      visit(joinSurrogates(unit, text[++i]));
    } else {
      visit(uint32_t{unit});
    }
  }
}

// The code point that starts at the position, which it passes.
uint32_t decodeUtf8(const char*& position, const char* end);

// Hands each code point of a text made by encodeUtf8 to `visit`. Two
// surrogates kept on their own that form a pair are handed over joined, as
// their UTF-16 units would be read.
template <class Visit>
void forEachCodePoint(std::string_view text, Visit visit) {
  const char* position = text.data();
  const char* const end = position + text.size();
  while (position < end) {
    uint32_t value = decodeUtf8(position, end);
    if (isHighSurrogate(value) && position < end) {
      const char* next = position;
      const uint32_t low = decodeUtf8(next, end);
      if (isLowSurrogate(low)) {
        value = joinSurrogates(value, low);
        position = next;
      }
    }
    visit(value);
  }
}

}  // namespace zet::model
