#include "packages/extract_sink.h"

#include <algorithm>
#include <new>

namespace zet::packages {
namespace {

// Larger contents grow the vector as they arrive.
constexpr uint64_t kMaxReserve = 4 * 1024 * 1024;

}  // namespace

void BufferSink::begin(uint64_t announcedSize) {
  bytes_.clear();
  expected_ = announcedSize;
  if (announcedSize != kUnknownSize) bytes_.reserve(static_cast<std::size_t>(std::min(announcedSize, kMaxReserve)));
}

bool BufferSink::write(uint32_t count, const uint8_t* bytes) {
  if (expected_ != kUnknownSize && count > expected_ - bytes_.size()) return false;
  try {
    // The vector grows as usual, but never past the announced size: an
    // entry that keeps its word is held at its own size.
    const std::size_t needed = bytes_.size() + count;
    if (expected_ != kUnknownSize && needed > bytes_.capacity()) {
      bytes_.reserve(static_cast<std::size_t>(std::min<uint64_t>(std::max(needed, 2 * bytes_.capacity()), expected_)));
    }
    bytes_.insert(bytes_.end(), bytes, bytes + count);
  } catch (const std::bad_alloc&) {
    return false;  // an entry too large for memory fails like any refused piece
  }
  return true;
}

bool BufferSink::end() { return expected_ == kUnknownSize || bytes_.size() == expected_; }

}  // namespace zet::packages
