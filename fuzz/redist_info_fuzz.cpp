// The redistributables' list ("RedistInfo.xml") over arbitrary bytes. The
// text before the first '<' names the redistributables' folders, separated
// by ';', as the package's folders would; the rest is the list. No record
// may name an empty dependency or superseded redistributable.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/text_traits.h"
#include "fuzz/fuzz_device.h"
#include "model/redist_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace zet;
  fuzz::silenceLog();
  const std::string input(data, data + size);
  const std::size_t listAt = std::min(input.find('<'), input.size());
  model::RedistInfo info;
  info.addFolder(u"Redistributables");
  for (std::size_t begin = 0; begin < listAt;) {
    const std::size_t end = std::min(input.find(';', begin), listAt);
    info.addFolder(core::fromUtf8(input.substr(begin, end - begin)));
    begin = end + 1;
  }
  info.parseRedistInfo(std::vector<uint8_t>(data + listAt, data + size));
  for (const auto& [folder, record] : info.catalog()) {
    for (int i = 0; i < record->getDependencyCount(); ++i)
      if (record->getDependency(i).IsEmpty()) std::abort();
    for (int i = 0; i < record->getSupersedeCount(); ++i)
      if (record->getSupersede(i).IsEmpty()) std::abort();
  }
  return 0;
}
