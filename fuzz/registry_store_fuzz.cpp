// The device registry's text store over arbitrary text, read as the file of
// the local machine's root. What it reads must save as a text that reads
// back, and from then on saving must not change it: a registry that went
// through one save never changes by being read and saved again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "os/device/registry_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace zet::os;
  const std::u16string& root = registryRootName(2);
  RegKey keys;
  std::string problem;
  if (!parseRegistryText(std::string(data, data + size), root, keys, problem)) return 0;
  const std::string saved = formatRegistryText(root, keys);
  RegKey again;
  if (!parseRegistryText(saved, root, again, problem) || formatRegistryText(root, again) != saved) std::abort();
  return 0;
}
