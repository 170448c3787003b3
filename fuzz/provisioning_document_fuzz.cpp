// The application manager's provisioning document over arbitrary bytes, in
// UTF-8 or UTF-16: the paths a CAB installation put on the device.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_device.h"
#include "model/provisioning_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  zet::fuzz::silenceLog();
  std::vector<CString> paths;
  zet::model::readProvisioningFiles(std::vector<uint8_t>(data, data + size), paths);
  return 0;
}
