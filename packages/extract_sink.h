// The receiver of an entry's decoded bytes. Decoders call `begin` once with
// the size they announce, then `write` with each piece as it is decoded, and
// `end` once the stream is complete; a failed extraction stops without `end`.
#pragma once

#include <cstdint>
#include <vector>

namespace zet::packages {

// The announced size of an LZMA stream whose header gives none.
constexpr uint64_t kUnknownSize = UINT64_MAX;

class ExtractSink {
 public:
  virtual ~ExtractSink() = default;
  virtual void begin(uint64_t announcedSize) = 0;
  // False refuses the bytes, which ends the extraction with failure.
  virtual bool write(uint32_t count, const uint8_t* bytes) = 0;
  // True when the sink is content with what it received.
  virtual bool end() = 0;
};

// Collects the bytes in the caller's vector: exactly the announced size, or
// any amount when the size is unknown. Room is reserved only up to a bound,
// so that a damaged size costs nothing until bytes really arrive.
class BufferSink : public ExtractSink {
 public:
  explicit BufferSink(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  void begin(uint64_t announcedSize) override;
  // Refuses bytes beyond the announced size.
  bool write(uint32_t count, const uint8_t* bytes) override;
  bool end() override;

 private:
  std::vector<uint8_t>& bytes_;
  uint64_t expected_ = 0;
};

}  // namespace zet::packages
