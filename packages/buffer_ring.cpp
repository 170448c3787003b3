#include "packages/buffer_ring.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/thread_setup.h"

namespace zet::packages {

BufferRing::BufferRing(std::size_t buffers, std::size_t bufferSize, Consumer consumer)
    : bufferSize_(bufferSize), consumer_(std::move(consumer)), buffers_(buffers), sizes_(buffers, 0) {}

BufferRing::~BufferRing() {
  if (!worker_.joinable()) return;
  // What the caller handed over is consumed, as it would have been at once.
  handOverRest();
  {
    boost::lock_guard<boost::mutex> guard(lock_);
    ending_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

bool BufferRing::write(const uint8_t* bytes, std::size_t count) {
  if (count > 0 && !worker_.joinable()) worker_ = core::startGuardedThread([this] { run(); });
  while (count > 0) {
    std::size_t slot;
    {
      boost::unique_lock<boost::mutex> lock(lock_);
      // The buffer being filled is the one after those handed over; it is
      // free once fewer than all of them wait for the worker.
      changed_.wait(lock, [this] { return filled_ < buffers_.size() || failed_; });
      if (failed_) return false;
      slot = (head_ + filled_) % buffers_.size();
    }
    // The worker never touches a buffer that is not handed over yet.
    std::vector<uint8_t>& buffer = buffers_[slot];
    if (buffer.empty()) buffer.resize(bufferSize_);
    const std::size_t take = std::min(count, bufferSize_ - filling_);
    std::memcpy(buffer.data() + filling_, bytes, take);
    filling_ += take;
    bytes += take;
    count -= take;
    if (filling_ == bufferSize_) handOver();
  }
  return true;
}

bool BufferRing::drain() {
  if (!handOverRest()) return false;
  boost::unique_lock<boost::mutex> lock(lock_);
  changed_.wait(lock, [this] { return filled_ == 0 || failed_; });
  return !failed_;
}

bool BufferRing::failure() {
  std::exception_ptr error;
  {
    boost::lock_guard<boost::mutex> guard(lock_);
    std::swap(error, error_);
  }
  if (error) std::rethrow_exception(error);
  return false;
}

void BufferRing::handOver() {
  {
    boost::lock_guard<boost::mutex> guard(lock_);
    sizes_[(head_ + filled_) % buffers_.size()] = filling_;
    ++filled_;
  }
  filling_ = 0;
  changed_.notify_all();
}

bool BufferRing::handOverRest() {
  if (filling_ == 0) return true;
  {
    boost::unique_lock<boost::mutex> lock(lock_);
    changed_.wait(lock, [this] { return filled_ < buffers_.size() || failed_; });
    if (failed_) return false;
  }
  handOver();
  return true;
}

void BufferRing::run() {
  boost::unique_lock<boost::mutex> lock(lock_);
  for (;;) {
    changed_.wait(lock, [this] { return filled_ > 0 || ending_; });
    if (filled_ == 0) return;
    const std::size_t slot = head_;
    bool consumed = false;
    if (!failed_) {
      lock.unlock();
      std::exception_ptr error;
      try {
        consumed = consumer_(buffers_[slot].data(), sizes_[slot]);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      if (error) error_ = error;
    }
    // Once a piece is refused, the pieces after it are dropped.
    if (!consumed) failed_ = true;
    head_ = (head_ + 1) % buffers_.size();
    --filled_;
    changed_.notify_all();
  }
}

}  // namespace zet::packages
