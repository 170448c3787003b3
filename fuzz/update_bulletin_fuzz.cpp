// Feeds arbitrary bytes to the update bulletin reader, with the flags taken
// from the first byte. Whatever it accepts must hold no name, version or
// digest that could steer a file out of its folder (a feature's name may be
// its path, each of whose parts is a safe name), and each version's
// language ids must be ascending and unique.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_device.h"
#include "model/safe_file_name.h"
#include "model/update_bulletin.h"

namespace {

using namespace zet::model;

void checkFeatures(const std::vector<std::shared_ptr<FeatureNode>>& features) {
  for (const auto& feature : features) {
    if (!isSafeFeaturePath(feature->name()) || !isSafeFileName(feature->version()) ||
        !isSafeFileName(feature->digest())) {
      abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  zet::fuzz::silenceLog();
  if (size == 0) return 0;
  const std::vector<uint8_t> bytes(data + 1, data + size);
  UpdateBulletin bulletin;
  if (!bulletin.readFromBuffer(bytes, u"http://updates.example/a/bulletin.xml", (data[0] & 1) != 0,
                               (data[0] & 2) != 0)) {
    return 0;
  }
  for (const auto& version : bulletin.versions) {
    checkFeatures(version->features);
    for (const auto& project : version->mergeProjects) checkFeatures(project->features);
    for (std::size_t i = 1; i < version->languageIds.size(); ++i) {
      if (version->languageIds[i - 1] >= version->languageIds[i]) abort();
    }
  }
  for (const auto& installer : bulletin.emptyInstallers) {
    if (!isSafeFileName(installer->digest)) abort();
  }
  for (const auto& language : bulletin.languages) {
    if (!isSafeFileName(language->digest)) abort();
  }
  return 0;
}
