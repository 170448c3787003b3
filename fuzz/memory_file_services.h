// Platform services whose one readable file is a buffer in memory: a fuzz
// target reads its input as a package without writing it to disk, so that
// each input costs only the reading itself.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/ce_platform_services.h"

namespace zet::fuzz {

class MemoryFileServices : public platform::CePlatformServices {
 public:
  MemoryFileServices(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // Any path opens the buffer; one reader at a time.
  platform::FileHandleValue openFileForRead(const CString&) override {
    if (open_) return os::INVALID_HANDLE_VALUE;
    open_ = true;
    position_ = 0;
    return kHandle;
  }
  uint32_t readFile(platform::FileHandleValue handle, void* buffer, uint32_t count) override {
    if (handle != kHandle || !open_ || position_ >= size_) return 0;
    const auto take = static_cast<uint32_t>(std::min<uint64_t>(count, size_ - position_));
    std::memcpy(buffer, data_ + position_, take);
    position_ += take;
    return take;
  }
  bool seekFile(platform::FileHandleValue handle, int origin, int64_t distance, uint64_t* position) override {
    if (handle != kHandle || !open_ || origin < 0 || origin > 2) return false;
    const int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(position_) : static_cast<int64_t>(size_);
    if (distance < -base) return false;
    position_ = static_cast<uint64_t>(base + distance);
    if (position) *position = position_;
    return true;
  }
  bool getOpenFileSize(platform::FileHandleValue handle, uint64_t& size) override {
    if (handle != kHandle || !open_) return false;
    size = size_;
    return true;
  }
  bool closeFile(platform::FileHandleValue handle) override {
    if (handle != kHandle || !open_) return false;
    open_ = false;
    return true;
  }

 private:
  static constexpr platform::FileHandleValue kHandle = 7;
  const uint8_t* data_;
  std::size_t size_;
  uint64_t position_ = 0;
  bool open_ = false;
};

}  // namespace zet::fuzz
