// The backup definition ("settings.xml", a file a person may have written)
// over arbitrary bytes, then the name filters of every rule it gives,
// matched against the rule's own texts as file names.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/backup_definition.h"
#include "fuzz/fuzz_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace zet::engine;
  zet::fuzz::silenceLog();
  BackupDefinition definition;
  if (!parseBackupDefinition(std::vector<uint8_t>(data, data + size), definition)) return 0;
  for (const BackupOption& option : definition) {
    for (std::size_t i = 0; i < option.rules.size(); ++i) {
      const BackupRule& rule = option.rules[i];
      archiveFolderName(option, i);
      const std::vector<CString> includes = splitFilter(rule.includeFilter);
      const std::vector<CString> excludes = splitFilter(rule.excludeFilter);
      for (const CString& name : {rule.origin, rule.mobileFolder, rule.desktopFolder, rule.actionIfPresent}) {
        passesFilters(includes, excludes, name);
      }
    }
  }
  return 0;
}
