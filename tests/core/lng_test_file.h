// Language files for the tests: UTF-16LE text as the translators' tools
// write it.
#pragma once

#include <string>

#include "core/text_traits.h"
#include "os/cstring.h"
#include "tests/support/test_support.h"

namespace zet::test {

inline std::string utf16leBytes(const std::u16string& text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

// Writes the text to the file and gives the path to load it from.
inline CString writeLngFile(const std::string& path, const std::u16string& text) {
  writeHostFile(path, utf16leBytes(text));
  return core::fromUtf8(path);
}

}  // namespace zet::test
