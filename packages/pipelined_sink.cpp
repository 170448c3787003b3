#include "packages/pipelined_sink.h"

#include <algorithm>
#include <cstring>

#include "core/thread_setup.h"

namespace zet::packages {

PipelinedSink::PipelinedSink(ExtractSink& inner)
    : inner_(inner), buffers_(kBuffers), sizes_(kBuffers, 0) {}

PipelinedSink::~PipelinedSink() {
  if (!worker_.joinable()) return;
  // What the caller handed over is written, as it would have been at once.
  handOverRest();
  {
    boost::lock_guard<boost::mutex> guard(lock_);
    ending_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void PipelinedSink::begin(uint64_t announcedSize) {
  if (worker_.joinable()) drain();
  inner_.begin(announcedSize);
}

bool PipelinedSink::write(uint32_t count, const uint8_t* bytes) {
  if (!worker_.joinable()) worker_ = core::startGuardedThread([this] { run(); });
  while (count > 0) {
    std::size_t slot;
    {
      boost::unique_lock<boost::mutex> lock(lock_);
      // The buffer being filled is the one after those handed over; it is
      // free once fewer than all of them wait for the writer.
      changed_.wait(lock, [this] { return filled_ < kBuffers || failed_; });
      if (failed_) {
        lock.unlock();
        return failure();
      }
      slot = (head_ + filled_) % kBuffers;
    }
    // The writer never touches a buffer that is not handed over yet.
    std::vector<uint8_t>& buffer = buffers_[slot];
    if (buffer.empty()) buffer.resize(kBufferSize);
    const std::size_t take = std::min<std::size_t>(count, kBufferSize - filling_);
    std::memcpy(buffer.data() + filling_, bytes, take);
    filling_ += take;
    bytes += take;
    count -= static_cast<uint32_t>(take);
    if (filling_ == kBufferSize) handOver();
  }
  return true;
}

bool PipelinedSink::end() {
  if (worker_.joinable() && !drain()) return failure();
  return inner_.end();
}

void PipelinedSink::handOver() {
  {
    boost::lock_guard<boost::mutex> guard(lock_);
    sizes_[(head_ + filled_) % kBuffers] = filling_;
    ++filled_;
  }
  filling_ = 0;
  changed_.notify_all();
}

bool PipelinedSink::handOverRest() {
  if (filling_ == 0) return true;
  {
    boost::unique_lock<boost::mutex> lock(lock_);
    changed_.wait(lock, [this] { return filled_ < kBuffers || failed_; });
    if (failed_) return false;
  }
  handOver();
  return true;
}

bool PipelinedSink::drain() {
  if (!handOverRest()) return false;
  boost::unique_lock<boost::mutex> lock(lock_);
  changed_.wait(lock, [this] { return filled_ == 0 || failed_; });
  return !failed_;
}

bool PipelinedSink::failure() {
  std::exception_ptr error;
  {
    boost::lock_guard<boost::mutex> guard(lock_);
    std::swap(error, error_);
  }
  if (error) std::rethrow_exception(error);
  return false;
}

void PipelinedSink::run() {
  boost::unique_lock<boost::mutex> lock(lock_);
  for (;;) {
    changed_.wait(lock, [this] { return filled_ > 0 || ending_; });
    if (filled_ == 0) return;
    const std::size_t slot = head_;
    bool written = false;
    if (!failed_) {
      lock.unlock();
      std::exception_ptr error;
      try {
        written = inner_.write(static_cast<uint32_t>(sizes_[slot]), buffers_[slot].data());
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      if (error) error_ = error;
    }
    // Once a piece is refused, the pieces after it are dropped.
    if (!written) failed_ = true;
    head_ = (head_ + 1) % kBuffers;
    --filled_;
    changed_.notify_all();
  }
}

}  // namespace zet::packages
