// Language files for the tests: UTF-16LE text as the translators' tools
// write it, placed on the test's device.
#pragma once

#include <string>

#include "core/text_traits.h"
#include "os/cstring.h"
#include "tests/support/temp_device.h"

namespace zet::test {

inline std::string utf16leBytes(const std::u16string& text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

// Writes the file at the root of the device and gives its device path.
inline CString writeLngFile(const TempDevice& device, const std::string& name, const std::u16string& text) {
  writeHostFile(device.host(name), utf16leBytes(text));
  return u"\\" + core::fromUtf8(name);
}

}  // namespace zet::test
