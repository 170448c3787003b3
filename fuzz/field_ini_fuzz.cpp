// The platform's INI readers over arbitrary bytes in any of the encodings
// the files come in: every value of the field application's settings file
// read as each type a setting is taken as, and the debug options
// ("debug_mode.ini").
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/ini_file.h"
#include "core/text_file.h"
#include "fuzz/fuzz_device.h"
#include "platform/debug_options.h"
#include "platform/field_ini.h"
#include "platform/ini_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace zet;
  fuzz::silenceLog();
  std::vector<uint8_t> bytes(data, data + size);
  uint32_t encoding = 0;
  auto reader = core::createTextReader(bytes.data(), bytes.size(), encoding);
  if (!reader) return 0;
  core::IniFile ini;
  ini.parse(*reader);
  // Every value read as each type a setting is taken as; the ids' keys
  // find the values that the input names.
  for (const auto& [name, section] : ini.sections()) {
    for (const auto& [key, value] : section.values) {
      // The integer readers of every width share one scan.
      platform::readIniBool(ini, name, key, false);
      platform::readIniInt64(ini, name, key, platform::kNotSetInt64);
      ini.getInt(name, key, platform::kNotSetInt);
      platform::readIniDouble(ini, name, key, platform::kNotSetDouble);
    }
  }
  CString section, key;
  for (int32_t id : {2, 2017, 2054, 2086}) platform::fieldSettingKey(id, section, key);
  // The debug options read a hundred keys of four sections: an input that
  // has none of them would only pay for finding none.
  for (const char16_t* name : {u"Settings", u"ExcavatorDimensions", u"BLE", u"HostStartup"}) {
    if (ini.sections().count(CString(name))) {
      platform::DebugOptions::fromIni(ini);
      break;
    }
  }
  return 0;
}
