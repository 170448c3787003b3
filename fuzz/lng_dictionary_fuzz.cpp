// The .lng parser and the dictionary lookup over arbitrary UTF-16 text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_device.h"
#include "core/lng_dictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  zet::fuzz::silenceLog();
  // A buffer of exactly the input's units, so that a read past the end is caught.
  std::vector<char16_t> text(size / 2);
  if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
  zet::core::LngEntryList entries;
  zet::core::parseLngEntries(text.data(), text.data() + text.size(), entries);
  for (const zet::core::LngEntry& entry : entries) {
    zet::core::stripKeyContext(entry.translation());
  }
  return 0;
}
