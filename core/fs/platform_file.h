// The core library's file handle: the device's file calls with the
// library's own open-mode flags and plain integer results. Every file user
// of the system goes through it.
#pragma once

#include <cstdint>

#include "os/cstring.h"
#include "os/device/device_types.h"

namespace zet::core {

// Open-mode flags; the bits combine. Of the creation bits the highest wins.
constexpr uint32_t kOpenExisting = 0x1;
constexpr uint32_t kCreateNew = 0x2;
constexpr uint32_t kOpenAlways = 0x4;
constexpr uint32_t kCreateAlways = 0x8;
constexpr uint32_t kTruncateExisting = 0x10;
constexpr uint32_t kAccessRead = 0x20;
constexpr uint32_t kAccessWrite = 0x40;
constexpr uint32_t kDenyRead = 0x100;
constexpr uint32_t kDenyWrite = 0x200;
constexpr uint32_t kOverlapped = 0x400;
constexpr uint32_t kTemporary = 0x800;
constexpr uint32_t kHidden = 0x1000;
constexpr uint32_t kDeleteOnClose = 0x2000;
constexpr uint32_t kWriteAttributes = 0x4000;
constexpr uint32_t kShareDelete = 0x8000;
constexpr uint32_t kBackupSemantics = 0x20000;

// Common combinations.
constexpr uint32_t kModeRead = kOpenExisting | kAccessRead;                       // 33
constexpr uint32_t kModeWriteNew = kCreateAlways | kAccessWrite;                   // 72
constexpr uint32_t kModeReadWriteNew = kCreateAlways | kAccessRead | kAccessWrite;  // 104

// Results of PlatformFile::open in its error output.
constexpr int kOpenOk = 0;
constexpr int kOpenFailed = -1;
constexpr int kOpenSharingViolation = -2;
constexpr int kOpenFileExists = -3;
constexpr int kOpenNotFound = -4;
constexpr int kOpenAccessDenied = -5;

// The facts of an open file; times in seconds since 1970 (UTC).
struct FileInfo {
  uint64_t size = 0;
  bool isFolder = false;
  uint32_t modificationTime = 0;
  uint32_t lastAccessTime = 0;
  uint32_t creationTime = 0;

  void clear() { *this = FileInfo(); }
};

// Owns one handle (-1: none). The handle is closed by closeIfOpen or when
// the object goes; it can be moved, not copied.
class PlatformFile {
 public:
  PlatformFile() = default;
  ~PlatformFile() { closeIfOpen(); }
  PlatformFile(PlatformFile&& other) noexcept : handle_(other.handle_) { other.handle_ = os::INVALID_HANDLE_VALUE; }
  PlatformFile& operator=(PlatformFile&& other) noexcept;
  PlatformFile(const PlatformFile&) = delete;
  PlatformFile& operator=(const PlatformFile&) = delete;

  os::Handle handle() const { return handle_; }
  bool isOpen() const { return handle_ != os::INVALID_HANDLE_VALUE; }

  // Opens with the library's flags; -1 on failure. `created` tells whether
  // the file was made by this call; `error` receives one of the kOpen codes.
  // Flags without a creation bit fail at once, leaving `error` untouched.
  static os::Handle open(const CString& path, uint32_t flags, bool* created = nullptr, int* error = nullptr);
  // open into this object (closing what it held); true when a file is open.
  bool openWithFlags(const CString& path, uint32_t flags, bool* created = nullptr, int* error = nullptr);
  // openWithFlags with kModeRead.
  bool openForReading(const CString& path);
  void closeIfOpen();

  // Bytes read; 0 at the end of the file; -1 for handle -1 or a failure.
  static int32_t read(os::Handle handle, void* buffer, uint32_t count);
  // read on this file; a failure other than the end of the file raises
  // std::runtime_error "[<source>:468] Read: <device error>".
  int32_t readOrThrow(void* buffer, uint32_t count);
  // Bytes written; -1 for handle -1 or a failure.
  static int32_t write(os::Handle handle, const void* buffer, uint32_t count);
  // The new position after moving by `distance` from os::FILE_BEGIN,
  // FILE_CURRENT or FILE_END; -1 for handle -1 or a failed move.
  static int64_t seek(os::Handle handle, uint32_t method, int64_t distance);
  // The move itself; false only when the device confirms a failure.
  static bool setPointer(os::Handle handle, uint32_t method, int64_t distance, int64_t* position);
  static bool flush(os::Handle handle);
  static bool close(os::Handle handle);

  int32_t read(void* buffer, uint32_t count) const { return read(handle_, buffer, count); }
  int32_t write(const void* buffer, uint32_t count) const { return write(handle_, buffer, count); }
  int64_t seek(uint32_t method, int64_t distance) const { return seek(handle_, method, distance); }
  bool flush() const { return flush(handle_); }

 private:
  os::Handle handle_ = os::INVALID_HANDLE_VALUE;
};

// Size through a one-entry search; -1 for a null or empty path or when
// nothing is found.
int64_t getFileSizeByName(const char16_t* path);

// (seconds + 11644473600) x 10^7, and back (signed division).
void unixTimeToFileTime(int64_t seconds, os::FileTime* fileTime);
int64_t fileTimeToUnixTime(const os::FileTime& fileTime);
// Now, in seconds since 1970-01-01 UTC, by the device's clock.
int64_t currentUnixTime();

// Sets the last-access and modification times; the creation time stays.
bool setFileTimesFromUnixSeconds(os::Handle handle, int64_t accessSeconds, int64_t modificationSeconds);
// False for handle -1, a null record or a failure.
bool getFileInfoByHandle(os::Handle handle, FileInfo* info);

// Id of the calling thread.
uint32_t getCurrentThreadId();

}  // namespace zet::core
