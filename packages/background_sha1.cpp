#include "packages/background_sha1.h"

#include <algorithm>
#include <cstring>

#include "core/thread_setup.h"

namespace zet::packages {

BackgroundSha1::BackgroundSha1()
    : buffers_(kBuffers, std::vector<uint8_t>(kBufferSize)), sizes_(kBuffers, 0) {
  core::sha1Init(context_);
  worker_ = core::startGuardedThread([this] { run(); });
}

BackgroundSha1::~BackgroundSha1() {
  {
    boost::lock_guard<boost::mutex> guard(lock_);
    ending_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void BackgroundSha1::update(const uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    std::size_t slot;
    {
      boost::unique_lock<boost::mutex> lock(lock_);
      changed_.wait(lock, [this] { return filled_ < kBuffers; });
      slot = (head_ + filled_) % kBuffers;
    }
    // The worker never touches a slot that is not handed over yet.
    const std::size_t take = std::min(count, kBufferSize);
    std::memcpy(buffers_[slot].data(), bytes, take);
    sizes_[slot] = take;
    {
      boost::lock_guard<boost::mutex> guard(lock_);
      ++filled_;
    }
    changed_.notify_all();
    bytes += take;
    count -= take;
  }
}

CString BackgroundSha1::finish() {
  boost::unique_lock<boost::mutex> lock(lock_);
  changed_.wait(lock, [this] { return filled_ == 0; });
  // sha1DigestText starts the context over.
  return core::sha1DigestText(context_, core::kSha1DigestSize);
}

void BackgroundSha1::run() {
  boost::unique_lock<boost::mutex> lock(lock_);
  for (;;) {
    changed_.wait(lock, [this] { return filled_ > 0 || ending_; });
    if (filled_ == 0) return;
    const std::size_t slot = head_;
    lock.unlock();
    core::sha1Update(context_, sizes_[slot], buffers_[slot].data());
    lock.lock();
    head_ = (head_ + 1) % kBuffers;
    --filled_;
    changed_.notify_all();
  }
}

}  // namespace zet::packages
