// Feeds arbitrary bytes to the definition reader, to the section readers of
// feature packages and to the length-prefixed text reader. A definition
// that was read must write a document that reads back, and whose output
// then no longer changes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz/fuzz_device.h"
#include "model/feature_section_readers.h"
#include "model/install_data.h"

namespace {

using namespace zet::model;

std::vector<uint8_t> written(InstallData& definition) {
  std::vector<uint8_t> bytes;
  MemoryStream stream(bytes);
  if (!definition.writeXml(stream, false)) abort();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  zet::fuzz::silenceLog();
  const std::vector<uint8_t> bytes(data, data + size);

  InstallDataDocument first;
  if (first.parseXml(bytes)) {
    // No text that was read holds a NUL, so whatever was read writes a
    // document that reads back; from the second write on nothing changes.
    const std::vector<uint8_t> once = written(first);
    InstallDataDocument second;
    if (!second.parseXml(once)) abort();
    const std::vector<uint8_t> twice = written(second);
    InstallDataDocument third;
    if (!third.parseXml(twice) || written(third) != twice) abort();
  }

  // One feature takes every section, as a package's feature does: a new
  // feature for each reader cost more than the readers themselves.
  using SectionReader = bool (*)(const std::shared_ptr<FeatureNode>&, const std::vector<uint8_t>&);
  const auto feature = std::make_shared<FeatureNode>();
  for (SectionReader reader : {parseEnvironmentVarsXml, parseFileActionsXml, parseFeatureScriptsXml, parseShortcutsXml,
                               parseInternetInformationServicesXml, parseFirewallRulesXml}) {
    reader(feature, bytes);
  }

  MemoryStream stream(bytes);
  CString text;
  while (readLengthPrefixedString(stream, text)) {
  }
  return 0;
}
