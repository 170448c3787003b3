// The package's "TranslationMap" over arbitrary bytes. Whatever it keeps is
// a version that can become part of a language file's name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "engine/language_files.h"
#include "fuzz/fuzz_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  zet::fuzz::silenceLog();
  std::map<uint16_t, CString> versions;
  zet::engine::readTranslationMap(std::vector<uint8_t>(data, data + size), versions);
  for (const auto& [id, version] : versions) {
    if (!zet::engine::isSafeLanguageFilePart(version)) std::abort();
  }
  return 0;
}
