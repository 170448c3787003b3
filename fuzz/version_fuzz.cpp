// The version parser and its printing over arbitrary UTF-16 text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_device.h"
#include "core/version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  zet::fuzz::silenceLog();
  std::u16string text(size / 2, u'\0');
  // Copied with memcpy because data need not be aligned for char16_t; size / 2 drops an odd last
  // byte, so 5 bytes give 2 units.
  if (!text.empty()) std::memcpy(&text[0], data, text.size() * 2);
  zet::core::Version version;
  if (version.parse(text.c_str()) && zet::core::Version::fromText(version.toString()) != version) __builtin_trap();
  return 0;
}
