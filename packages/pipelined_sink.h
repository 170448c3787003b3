// Hands an entry's decoded bytes to another sink on a thread of its own, so
// that decoding the next bytes and writing the last ones (files created,
// written, closed and renamed) go on side by side. The bytes are copied into
// a small ring of buffers: the memory it takes is the same for any entry.
//
// The inner sink sees the same calls in the same order as without the
// pipeline: `begin` and `end` run on the caller's thread once every piece
// before them was written. A piece the inner sink refuses ends the pipeline:
// later pieces are dropped, and the caller's next `write` (or `end`) returns
// false. An exception thrown by the inner sink is thrown again to the caller.
// The destructor writes the pieces already handed over and stops the thread,
// so a decoder that gives up in the middle leaves the inner sink as it would
// without the pipeline.
#pragma once

#include <cstdint>

#include "packages/buffer_ring.h"
#include "packages/extract_sink.h"

namespace zet::packages {

class PipelinedSink : public ExtractSink {
 public:
  // The inner sink is not owned and must outlive the pipeline.
  explicit PipelinedSink(ExtractSink& inner);

  void begin(uint64_t announcedSize) override;
  // Copies the bytes; waits only while every buffer is full.
  bool write(uint32_t count, const uint8_t* bytes) override;
  bool end() override;

 private:
  ExtractSink& inner_;
  BufferRing ring_;
};

}  // namespace zet::packages
