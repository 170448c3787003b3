/*
 * Reads and writes a byte vector that the caller owns, without copying it. One position serves
 * both directions, so what was just written can be read back only after rewind(). Both
 * constructors set bytes_, while writable_ is set only for a non-const vector, and write() refuses
 * when it is null.
 */
#include "model/data_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace zet::model {

MemoryStream::MemoryStream(std::vector<uint8_t>& bytes) : bytes_(&bytes), writable_(&bytes) {}

MemoryStream::MemoryStream(const std::vector<uint8_t>& bytes) : bytes_(&bytes), writable_(nullptr) {}

bool MemoryStream::read(void* buffer, uint32_t count, uint32_t* total) {
  const std::size_t size = bytes_->size();
  const std::size_t left = position_ < size ? size - position_ : 0;
  const uint32_t copied = static_cast<uint32_t>(std::min<std::size_t>(count, left));
  if (copied != 0) {
    std::memcpy(buffer, bytes_->data() + position_, copied);
    position_ += copied;
  }
  if (total != nullptr) *total += copied;
  return copied != 0;
}

bool MemoryStream::write(const void* data, uint32_t count, uint32_t* written) {
  if (writable_ == nullptr) return false;
  // The position is 32-bit: a write that would carry it past that is refused.
  if (count > std::numeric_limits<uint32_t>::max() - position_) return false;
  std::vector<uint8_t>& bytes = *writable_;
  // Pads with zeros when the vector is shorter than the position, so the subtraction below cannot
  // wrap.
  if (bytes.size() < position_) bytes.resize(position_);
  const auto* source = static_cast<const uint8_t*>(data);
  // With 10 bytes, position 8 and count 5, two bytes are overwritten and three appended.
  const std::size_t overwrite = std::min<std::size_t>(count, bytes.size() - position_);
  std::copy(source, source + overwrite, bytes.begin() + position_);
  bytes.insert(bytes.end(), source + overwrite, source + count);
  position_ += count;
  if (written != nullptr) *written += count;
  return true;
}

bool MemoryStream::size(uint32_t& out) const {
  out = static_cast<uint32_t>(bytes_->size());
  return true;
}

}  // namespace zet::model
