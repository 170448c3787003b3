// Closing device handles, and an owner that closes one when it goes.
#pragma once

#include "os/device/device_types.h"
#include "os/last_error.h"

namespace zet::os {

// Closes a file, mapping, process or thread handle; false with
// ERROR_INVALID_HANDLE for anything else.
bool closeHandle(Handle handle);

// Owns one handle and closes it (closeHandle) when destroyed. Closing keeps
// the last error, so that cleanup never hides the failure being reported.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(Handle handle) : handle_(handle) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  Handle get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  Handle release() {
    Handle handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  void reset(Handle handle = INVALID_HANDLE_VALUE) {
    if (handle_ != INVALID_HANDLE_VALUE) {
      uint32_t error = getLastError();
      closeHandle(handle_);
      setLastError(error);
    }
    handle_ = handle;
  }

 private:
  Handle handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace zet::os
