// The text readers and the INI parser over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_device.h"
#include "core/ini_file.h"
#include "core/text_file.h"

// Parses the bytes as INI through a text reader, then reads each value back as an integer; results
// are dropped, so only a crash or hang counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  zet::fuzz::silenceLog();
  std::vector<uint8_t> bytes(data, data + size);
  uint32_t encoding = 0;
  auto reader = zet::core::createTextReader(bytes.data(), bytes.size(), encoding);
  // Without a reader the dereference below would be undefined.
  if (!reader) return 0;
  zet::core::IniFile ini;
  ini.parse(*reader);
  for (const auto& [name, section] : ini.sections())
    for (const auto& [key, value] : section.values) ini.getInt(name, key, 0);
  return 0;
}
