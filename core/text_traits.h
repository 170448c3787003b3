// Text encodings: the program's own UTF-8/UTF-16 codec, the code-page
// conversions of the string type, and byte-order marks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "os/code_page.h"
#include "os/cstring.h"

namespace zet {

// A code page number: 0 is the device's default narrow code page, 65001 is
// UTF-8 (served by our own codec); every other value goes to the platform.
using CodePageEnum = uint32_t;
using os::CP_ACP;
using os::CP_UTF8;

namespace text_traits {

// Number of wide characters the narrow text gives (-1: up to its NUL, which
// the platform then counts too).
int getConvertedLengthImpl(const char* source, int length, CodePageEnum codePage);
// Number of bytes the wide text gives.
int getConvertedLengthImpl(const char16_t* source, int length, CodePageEnum codePage);
// Converts into a buffer of the given capacity; the number written, without
// a terminator.
int convertFromOtherTypeImpl(char16_t* destination, int capacity, const char* source, int length,
                             CodePageEnum codePage);
int convertFromOtherTypeImpl(char* destination, int capacity, const char16_t* source, int length,
                             CodePageEnum codePage);

}  // namespace text_traits

namespace core {

// Ids of the byte-order marks; 0 is no mark.
enum BomEncoding : uint32_t {
  kBomNone = 0,
  kBomUtf8 = 1,
  kBomUtf16BE = 2,
  kBomUtf16LE = 3,
  kBomUtf32BE = 4,
  kBomUtf32LE = 5,
  kBomScsu = 6,
  kBomUtf7 = 7,
  kBomUtfEbcdic = 8,
  kBomBocu1 = 9,
};

// The encodings the text readers handle.
enum TextEncoding : uint32_t {
  kTextUnsupported = 0,
  kTextAnsi = 1,
  kTextUtf16LE = 2,
  kTextUtf8 = 3,
};

// The mark at the start of the bytes; *markLength is set only when one matched.
uint32_t detectBom(const void* bytes, std::size_t length, uint32_t* markLength);
uint32_t detectTextEncoding(const void* bytes, std::size_t length, uint32_t* markLength);
// The bytes of a mark (at most 4) and their number; false for an unknown id.
bool copyBom(uint32_t id, uint8_t* bytes, uint32_t* length);

// Whole-text conversions of our own codec. A source length of -1 reads up
// to the NUL; a null destination asks for the length only. The result is the
// number of units written or needed, or -1 for invalid input: ill-formed
// text is never repaired, and overlong UTF-8 forms count as ill-formed.
int utf8ToUtf16(const char* source, int length, char16_t* destination, int capacity);
int utf16ToUtf8(const char16_t* source, int length, char* destination, int capacity);

// UTF-8 form of a NUL-terminated wide text (null and invalid text give "").
std::string toUtf8(const char16_t* text);

// The string conversions: empty when the text cannot be converted.
CString wideFromNarrow(const char* text, int length, CodePageEnum codePage);
std::string narrowFromWide(const char16_t* text, int length, CodePageEnum codePage);
inline CString fromUtf8(const std::string& text) {
  return wideFromNarrow(text.c_str(), static_cast<int>(text.size()), CP_UTF8);
}

}  // namespace core
}  // namespace zet
