// Bytes handed from the caller's thread to a worker thread of their own
// through a small ring of buffers: the caller copies into the buffer being
// filled and goes on while the worker consumes the buffers handed over
// before it; it waits only while every buffer is full. The memory taken is
// the same for any amount of bytes.
//
// The consumer sees the bytes in order, in pieces of at most a buffer.
// Once it refuses a piece (returns false) or throws, the pieces after it
// are dropped and `write` and `drain` return false; `failure` then throws
// the exception again. The worker starts with the first bytes; the
// destructor hands over what was written, lets the worker consume it and
// stops the worker.
#pragma once

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

namespace zet::packages {

class BufferRing {
 public:
  using Consumer = std::function<bool(const uint8_t* bytes, std::size_t count)>;

  BufferRing(std::size_t buffers, std::size_t bufferSize, Consumer consumer);
  ~BufferRing();
  BufferRing(const BufferRing&) = delete;
  BufferRing& operator=(const BufferRing&) = delete;

  // Copies the bytes; false once the consumer failed.
  bool write(const uint8_t* bytes, std::size_t count);
  // Hands over the buffer being filled and waits until the consumer took
  // every byte written; false when it failed.
  bool drain();
  // After a failure: throws the consumer's exception, if it threw one (once);
  // else false.
  bool failure();

 private:
  // Hands the buffer being filled to the worker.
  void handOver();
  // Hands over a buffer filled in part, once one is free; false when the consumer failed.
  bool handOverRest();
  void run();

  const std::size_t bufferSize_;
  const Consumer consumer_;
  boost::mutex lock_;
  boost::condition_variable changed_;
  std::vector<std::vector<uint8_t>> buffers_;
  std::vector<std::size_t> sizes_;
  std::size_t head_ = 0;     // the next buffer to consume
  std::size_t filled_ = 0;   // buffers handed over and not consumed yet
  std::size_t filling_ = 0;  // bytes in the buffer after the handed-over ones
  bool failed_ = false;
  bool ending_ = false;
  std::exception_ptr error_;
  boost::thread worker_;
};

}  // namespace zet::packages
