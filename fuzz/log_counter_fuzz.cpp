// The application log's rotation counter (the ".seq.ini" beside the logs)
// over arbitrary text: the next log is always one of the rotation's names.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/logger.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // The logger reads at most the file's first 31 bytes.
  const std::string text(data, data + std::min<std::size_t>(size, 31));
  for (uint32_t count : {1u, 10u}) {
    const uint32_t next = zet::core::nextRotationNumber(text, count);
    if (next < 1 || next > count) std::abort();
  }
  return 0;
}
