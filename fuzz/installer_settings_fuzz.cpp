// The settings of the previous run ("PreviousSettings.xml") and the
// installed program's "_config.xml" over arbitrary bytes. Settings that
// were read must write a document that reads back, and whose output then
// no longer changes; a configuration that was read names a known theme.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/installer.h"
#include "fuzz/fuzz_device.h"
#include "model/installer_settings.h"
#include "platform/ce_platform_services.h"
#include "platform/themes.h"

namespace {

using zet::model::InstallerSettings;

std::vector<uint8_t> written(const InstallerSettings& settings) {
  std::vector<uint8_t> bytes;
  if (!settings.writeXml(bytes)) std::abort();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace zet;
  fuzz::silenceLog();
  const std::vector<uint8_t> bytes(data, data + size);

  uint16_t language = 0;
  int32_t theme = 0;
  if (engine::Installer::readThemeAndLanguage(bytes, language, theme) && !platform::isKnownTheme(theme)) std::abort();

  // The services are never called: the settings are read and written in memory.
  platform::CePlatformServices services;
  InstallerSettings first(services);
  if (!first.parse(bytes)) return 0;
  const std::vector<uint8_t> once = written(first);
  InstallerSettings second(services);
  if (!second.parse(once)) std::abort();
  // Reading and writing are deterministic: once the second write is the
  // first, a third is the same too.
  const std::vector<uint8_t> twice = written(second);
  if (twice == once) return 0;
  InstallerSettings third(services);
  if (!third.parse(twice) || written(third) != twice) std::abort();
  return 0;
}
