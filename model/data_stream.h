// The byte stream that XML documents are written through, and its form over
// a byte vector. Documents are built in memory; the caller then stores the
// bytes in a file or a package entry.
#pragma once

#include <cstdint>
#include <vector>

#include "core/object_base.h"

namespace zet::model {

class DataStream : public core::ObjectBase {
 public:
  // Copies up to count bytes from the position; adds the number copied to
  // *total when given. False when nothing was copied.
  virtual bool read(void* buffer, uint32_t count, uint32_t* total) = 0;
  // Writes count bytes at the position; adds the number written to
  // *written when given. True on success.
  virtual bool write(const void* data, uint32_t count, uint32_t* written) = 0;
  virtual bool size(uint32_t& out) const = 0;
  virtual void rewind() = 0;
};

// A stream over a byte vector that the caller keeps alive.
class MemoryStream : public DataStream {
 public:
  // A writable stream, as the XML writer needs, at position 0.
  explicit MemoryStream(std::vector<uint8_t>& bytes);
  // A read-only stream over bytes the caller only reads.
  explicit MemoryStream(const std::vector<uint8_t>& bytes);

  bool read(void* buffer, uint32_t count, uint32_t* total) override;
  // Overwrites from the position to the end of the vector and appends the
  // rest; refused on a read-only stream.
  bool write(const void* data, uint32_t count, uint32_t* written) override;
  bool size(uint32_t& out) const override;
  void rewind() override { position_ = 0; }

  uint32_t position() const { return position_; }
  bool isReadOnly() const { return writable_ == nullptr; }

 private:
  const std::vector<uint8_t>* bytes_;
  std::vector<uint8_t>* writable_;  // null for a read-only stream
  uint32_t position_ = 0;
};

}  // namespace zet::model
