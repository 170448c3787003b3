// Feeds arbitrary bytes (after a first byte that chooses the reader) to the
// definition reader, to the section readers of feature packages or to the
// length-prefixed text reader. A definition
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
  if (size == 0) return 0;
  // The first byte chooses the reader, so each input is parsed once by one
  // reader instead of by all of them: the fuzzer learns which byte reaches
  // which reader, and every input runs several times faster.
  const uint8_t choice = data[0];
  const std::vector<uint8_t> bytes(data + 1, data + size);

  using SectionReader = bool (*)(const std::shared_ptr<FeatureNode>&, const std::vector<uint8_t>&);
  static constexpr SectionReader kSectionReaders[] = {
      parseEnvironmentVarsXml,       parseFileActionsXml,   parseFeatureScriptsXml, parseShortcutsXml,
      parseInternetInformationServicesXml, parseFirewallRulesXml};
  constexpr unsigned kReaders = sizeof(kSectionReaders) / sizeof(kSectionReaders[0]);

  switch (choice % (kReaders + 2)) {
    case kReaders: {
      InstallDataDocument first;
      if (!first.parseXml(bytes)) break;
      // No text that was read holds a NUL, so whatever was read writes a
      // document that reads back; from the second write on nothing changes.
      const std::vector<uint8_t> once = written(first);
      InstallDataDocument second;
      if (!second.parseXml(once)) abort();
      // Reading and writing are deterministic: once the second write is the
      // first, a third is the same too.
      const std::vector<uint8_t> twice = written(second);
      if (twice == once) break;
      InstallDataDocument third;
      if (!third.parseXml(twice) || written(third) != twice) abort();
      break;
    }
    case kReaders + 1: {
      MemoryStream stream(bytes);
      CString text;
      while (readLengthPrefixedString(stream, text)) {
      }
      break;
    }
    default:
      kSectionReaders[choice % (kReaders + 2)](std::make_shared<FeatureNode>(), bytes);
  }
  return 0;
}
