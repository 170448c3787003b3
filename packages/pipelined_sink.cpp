/*
 * Queues decoded pieces in a ring that writes them to the inner sink, and drains it before begin
 * or end is passed on.
 */
#include "packages/pipelined_sink.h"

namespace zet::packages {

namespace {

constexpr std::size_t kBuffers = 4;
constexpr std::size_t kBufferSize = 64 * 1024;

}  // namespace

PipelinedSink::PipelinedSink(ExtractSink& inner)
    : inner_(inner), ring_(kBuffers, kBufferSize, [this](const uint8_t* bytes, std::size_t count) {
        return inner_.write(static_cast<uint32_t>(count), bytes);
      }) {}

void PipelinedSink::begin(uint64_t announcedSize) {
  ring_.drain();
  inner_.begin(announcedSize);
}

bool PipelinedSink::write(uint32_t count, const uint8_t* bytes) {
  return ring_.write(bytes, count) || ring_.failure();
}

bool PipelinedSink::end() {
  // After a refused piece the inner sink's end is not called, so an entry with bytes missing is
  // not finished.
  if (!ring_.drain()) return ring_.failure();
  return inner_.end();
}

}  // namespace zet::packages
