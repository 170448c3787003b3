// The installed log ("InstalledLog.xml") over arbitrary bytes. A record that
// was read must write a document that reads back, and whose output then no
// longer changes: what a run saved is what the next run finds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_device.h"
#include "model/installed_product.h"

namespace {

std::vector<uint8_t> written(const zet::model::InstalledProduct& product) {
  std::vector<uint8_t> bytes;
  product.writeXml(bytes);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using zet::model::InstalledProduct;
  zet::fuzz::silenceLog();
  InstalledProduct first;
  if (!first.load(std::vector<uint8_t>(data, data + size))) return 0;
  const std::vector<uint8_t> once = written(first);
  InstalledProduct second;
  if (!second.load(once)) std::abort();
  // Reading and writing are deterministic: once the second write is the
  // first, a third is the same too.
  const std::vector<uint8_t> twice = written(second);
  if (twice == once) return 0;
  InstalledProduct third;
  if (!third.load(twice) || written(third) != twice) std::abort();
  return 0;
}
