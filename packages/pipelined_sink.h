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

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "packages/extract_sink.h"

namespace zet::packages {

class PipelinedSink : public ExtractSink {
 public:
  // The inner sink is not owned and must outlive the pipeline.
  explicit PipelinedSink(ExtractSink& inner);
  ~PipelinedSink() override;
  PipelinedSink(const PipelinedSink&) = delete;
  PipelinedSink& operator=(const PipelinedSink&) = delete;

  void begin(uint64_t announcedSize) override;
  // Copies the bytes; waits only while every buffer is full.
  bool write(uint32_t count, const uint8_t* bytes) override;
  bool end() override;

 private:
  static constexpr std::size_t kBuffers = 4;
  static constexpr std::size_t kBufferSize = 64 * 1024;

  // Hands the buffer being filled to the writer.
  void handOver();
  // Hands over a buffer filled in part, once one is free; false when the writer failed.
  bool handOverRest();
  // Waits until the writer took every buffer handed over; false when it failed.
  bool drain();
  // After the writer failed: an exception it caught is thrown here.
  bool failure();
  void run();

  ExtractSink& inner_;
  boost::mutex lock_;
  boost::condition_variable changed_;
  std::vector<std::vector<uint8_t>> buffers_;
  std::vector<std::size_t> sizes_;
  std::size_t head_ = 0;     // the next buffer to write
  std::size_t filled_ = 0;   // buffers handed over and not written yet
  std::size_t filling_ = 0;  // bytes in the buffer after the handed-over ones
  bool failed_ = false;
  bool ending_ = false;
  std::exception_ptr error_;
  boost::thread worker_;
};

}  // namespace zet::packages
