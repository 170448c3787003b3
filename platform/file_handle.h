// An open file on the target system, reached through the platform services
// that opened it: the handle is always closed by that same object, and at
// the latest when the FileHandle goes.
#pragma once

#include <cstdint>
#include <memory>

#include "os/cstring.h"
#include "platform/platform_services.h"

namespace zet::platform {

class FileHandle {
 public:
  FileHandle() = default;
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // Each closes a file still open, keeps the services and asks them for the
  // handle; false when no file opened (or the services pointer is empty).
  bool open(const std::shared_ptr<PlatformServices>& services, const CString& path, uint32_t flags,
            bool* created = nullptr);
  bool openForRead(const std::shared_ptr<PlatformServices>& services, const CString& path);
  // Creates or truncates the file for writing.
  bool openForWrite(const std::shared_ptr<PlatformServices>& services, const CString& path);

  bool isOpen() const { return handle_ != os::INVALID_HANDLE_VALUE; }
  FileHandleValue get() const { return handle_; }

  // Byte counts; 0 when no file is open.
  uint32_t read(void* buffer, uint32_t count);
  uint32_t write(const void* buffer, uint32_t count);
  // Origin 0 begin, 1 current, 2 end; false when no file is open.
  bool seek(int origin, int64_t distance, uint64_t* position = nullptr);
  bool seekToBegin(uint64_t* position = nullptr);
  bool seekToEnd(uint64_t* position = nullptr);
  // The low 32 bits of the size; 0 when no file is open.
  uint32_t getSize();
  // True for a handle that is not open; otherwise the result of closeFile.
  bool close();

 private:
  FileHandleValue handle_ = os::INVALID_HANDLE_VALUE;
  std::shared_ptr<PlatformServices> services_;
};

}  // namespace zet::platform
