/*
 * Wraps the device's file calls: flag sets are translated into call arguments, and 64-bit
 * positions and sizes are split into or joined from two 32-bit words. The calls that take a handle
 * keep no state, while openWithFlags, closeIfOpen and readOrThrow work on the object's own
 * handle_. Errors come back as -1 or false, except in readOrThrow. The rest converts between file
 * times and Unix seconds, on which the file information and time setting functions build.
 */
#include "core/fs/platform_file.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <stdexcept>
#include <string>

#include "core/log.h"
#include "os/device/clock.h"
#include "os/device/files.h"
#include "os/last_error.h"

namespace zet::core {
namespace {

// Where a failed read is reported from: the file layer's source and the line
// that raised it, as the device build's reports name them.
constexpr char kSourceFile[] = "..\\..\\zetlibs\\zetutils\\fs\\platform_file.cpp";
constexpr int kReadLine = 468;
constexpr int64_t kFileTimeStepsPerSecond = 10000000;
// File times count steps of 100 ns from 1601, and this is the distance in seconds from there to
// the Unix epoch of 1970.
constexpr int64_t kEpochDifferenceSeconds = 11644473600LL;

// Declared apart from its definition to carry the format attribute, which lets the compiler check
// the arguments against the format text.
std::string formatNarrowText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatNarrowText(const char* format, ...) {
  std::string text;
  va_list args;
  va_start(args, format);
  formatNarrow(text, format, args);
  va_end(args);
  return text;
}

// The order is a priority: with several creation flags set, the first match wins, so kCreateAlways
// together with kOpenExisting gives CREATE_ALWAYS. Zero means no creation flag was given, and open
// then refuses.
uint32_t creationOf(uint32_t flags) {
  if (flags & kTruncateExisting) return os::TRUNCATE_EXISTING;
  if (flags & kCreateAlways) return os::CREATE_ALWAYS;
  if (flags & kOpenAlways) return os::OPEN_ALWAYS;
  if (flags & kCreateNew) return os::CREATE_NEW;
  if (flags & kOpenExisting) return os::OPEN_EXISTING;
  return 0;
}

int openErrorOf(uint32_t error) {
  switch (error) {
    case os::ERROR_FILE_NOT_FOUND: return kOpenNotFound;
    case os::ERROR_ACCESS_DENIED: return kOpenAccessDenied;
    case os::ERROR_SHARING_VIOLATION: return kOpenSharingViolation;
    case os::ERROR_FILE_EXISTS: return kOpenFileExists;
    default: return kOpenFailed;
  }
}

// Unsigned 32-bit seconds cover 1970 to early 2106; times outside that range wrap.
uint32_t secondsOf(const os::FileTime& time) { return static_cast<uint32_t>(fileTimeToUnixTime(time)); }

}  // namespace

PlatformFile& PlatformFile::operator=(PlatformFile&& other) noexcept {
  // Without this test a move onto itself would close the handle and lose it. Afterwards the other
  // object holds no handle, so that two objects do not own the same one.
  if (this != &other) {
    closeIfOpen();
    handle_ = other.handle_;
    other.handle_ = os::INVALID_HANDLE_VALUE;
  }
  return *this;
}

// Gives the handle to the caller and leaves handle_ alone; openWithFlags is the variant that
// stores it. Without a creation flag it returns early and does not write *error.
os::Handle PlatformFile::open(const CString& path, uint32_t flags, bool* created, int* error) {
  if (created) *created = false;
  uint32_t creation = creationOf(flags);
  if (creation == 0) return os::INVALID_HANDLE_VALUE;
  uint32_t access = 0;
  if (flags & kAccessRead) access |= os::GENERIC_READ;
  if (flags & kAccessWrite) access |= os::GENERIC_WRITE;
  if (flags & kWriteAttributes) access |= os::FILE_WRITE_ATTRIBUTES;
  // Sharing starts fully open for reading and writing, and the deny flags take rights away:
  // kDenyWrite alone leaves FILE_SHARE_READ.
  uint32_t share = os::FILE_SHARE_READ | os::FILE_SHARE_WRITE;
  if (flags & kDenyRead) share &= ~os::FILE_SHARE_READ;
  if (flags & kDenyWrite) share &= ~os::FILE_SHARE_WRITE;
  if (flags & kShareDelete) share |= os::FILE_SHARE_DELETE;
  uint32_t attributes = 0;
  if (flags & kOverlapped) attributes |= os::FILE_FLAG_OVERLAPPED;
  if (flags & kTemporary) attributes |= os::FILE_ATTRIBUTE_TEMPORARY;
  if (flags & kHidden) attributes |= os::FILE_ATTRIBUTE_HIDDEN;
  if (flags & kDeleteOnClose) attributes |= os::FILE_FLAG_DELETE_ON_CLOSE;
  if (flags & kBackupSemantics) attributes |= os::FILE_FLAG_BACKUP_SEMANTICS;

  os::Handle handle = os::createFile(path, access, share, creation, attributes);
  // Fetched at once, before another call can change it, and needed after a success too:
  // ERROR_ALREADY_EXISTS is how OPEN_ALWAYS tells that it found the file.
  uint32_t lastError = os::getLastError();
  if (handle == os::INVALID_HANDLE_VALUE) {
    if (error) *error = openErrorOf(lastError);
    return handle;
  }
  if (error) *error = kOpenOk;
  // With kCreateAlways this is true even if an older file was replaced.
  if (created) {
    *created = (flags & kOpenAlways) ? lastError != os::ERROR_ALREADY_EXISTS
                                     : (flags & (kCreateNew | kCreateAlways)) != 0;
  }
  return handle;
}

bool PlatformFile::openWithFlags(const CString& path, uint32_t flags, bool* created, int* error) {
  // The old file is closed before the new one is tried, so after a failed open the object holds no
  // file at all.
  closeIfOpen();
  handle_ = open(path, flags, created, error);
  return isOpen();
}

bool PlatformFile::openForReading(const CString& path) { return openWithFlags(path, kModeRead); }

void PlatformFile::closeIfOpen() {
  if (!isOpen()) return;
  close(handle_);
  handle_ = os::INVALID_HANDLE_VALUE;
}

// Zero means the end of the file and -1 an error, so a loop can stop on either. The count should
// stay below 2^31, or a large result would turn negative in the cast.
int32_t PlatformFile::read(os::Handle handle, void* buffer, uint32_t count) {
  if (handle == os::INVALID_HANDLE_VALUE) return -1;
  uint32_t done = 0;
  if (os::readFile(handle, buffer, count, &done)) return static_cast<int32_t>(done);
  return os::getLastError() == os::ERROR_HANDLE_EOF ? 0 : -1;
}

int32_t PlatformFile::readOrThrow(void* buffer, uint32_t count) {
  int32_t done = read(handle_, buffer, count);
  if (done < 0) {
    // Read before the message is formatted, so that formatting cannot change the code being
    // reported.
    int code = static_cast<int>(os::getLastError());
    throw std::runtime_error(formatNarrowText("[%s:%d] %s: %d", kSourceFile, kReadLine, "Read", code));
  }
  return done;
}

int32_t PlatformFile::write(os::Handle handle, const void* buffer, uint32_t count) {
  if (handle == os::INVALID_HANDLE_VALUE) return -1;
  uint32_t done = 0;
  return os::writeFile(handle, buffer, count, &done) ? static_cast<int32_t>(done) : -1;
}

bool PlatformFile::setPointer(os::Handle handle, uint32_t method, int64_t distance, int64_t* position) {
  // The distance travels as two words: 0x100000010 is high 1 and low 0x10, and -1 is all ones in
  // both. The call writes the new position's high word back into high.
  int32_t high = static_cast<int32_t>(static_cast<uint64_t>(distance) >> 32);
  uint32_t low = os::setFilePointer(handle, static_cast<int32_t>(distance), &high, method);
  // The low word 0xFFFFFFFF is also part of real positions such as 0x1FFFFFFFF, so only the last
  // error tells a failure from a success.
  if (low == os::INVALID_SET_FILE_POINTER && os::getLastError() != os::ERROR_SUCCESS) return false;
  if (position) *position = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low);
  return true;
}

// A failed move gives -1, not position 0, so that callers cannot mistake it
// for a move to the start of the file.
int64_t PlatformFile::seek(os::Handle handle, uint32_t method, int64_t distance) {
  if (handle == os::INVALID_HANDLE_VALUE) return -1;
  int64_t position = 0;
  return setPointer(handle, method, distance, &position) ? position : -1;
}

bool PlatformFile::flush(os::Handle handle) {
  return handle != os::INVALID_HANDLE_VALUE && os::flushFileBuffers(handle);
}

bool PlatformFile::close(os::Handle handle) { return os::closeHandle(handle); }

int64_t getFileSizeByName(const char16_t* path) {
  if (!path || !*path) return -1;
  // The size comes from the directory entry, without opening the file. A pattern gives the size of
  // its first match.
  os::FindData data;
  os::Handle search = os::findFirstFile(path, &data);
  if (search == os::INVALID_HANDLE_VALUE) return -1;
  os::findClose(search);
  return static_cast<int64_t>((uint64_t{data.sizeHigh} << 32) | data.sizeLow);
}

// Second 0 becomes 116444736000000000. Seconds before 1601 would be negative and wrap in the
// unsigned cast.
void unixTimeToFileTime(int64_t seconds, os::FileTime* fileTime) {
  *fileTime = os::FileTime::of(static_cast<uint64_t>((seconds + kEpochDifferenceSeconds) * kFileTimeStepsPerSecond));
}

int64_t fileTimeToUnixTime(const os::FileTime& fileTime) {
  // The division drops the fraction towards zero: 1.5 s after 1970 gives 1, and half a second
  // before 1970 gives 0, not -1.
  return (static_cast<int64_t>(fileTime.value()) - kEpochDifferenceSeconds * kFileTimeStepsPerSecond) /
         kFileTimeStepsPerSecond;
}

int64_t currentUnixTime() {
  os::FileTime now;
  os::getSystemTimeAsFileTime(&now);
  return fileTimeToUnixTime(now);
}

bool setFileTimesFromUnixSeconds(os::Handle handle, int64_t accessSeconds, int64_t modificationSeconds) {
  if (handle == os::INVALID_HANDLE_VALUE) return false;
  os::FileTime access, modification;
  unixTimeToFileTime(accessSeconds, &access);
  unixTimeToFileTime(modificationSeconds, &modification);
  // The null pointer leaves the creation time unchanged.
  return os::setFileTime(handle, nullptr, &access, &modification);
}

// The output is written only after the query has succeeded, so on false it keeps its old contents.
bool getFileInfoByHandle(os::Handle handle, FileInfo* info) {
  if (handle == os::INVALID_HANDLE_VALUE || !info) return false;
  os::FileInformation facts;
  if (!os::getFileInformationByHandle(handle, &facts)) return false;
  info->size = (uint64_t{facts.sizeHigh} << 32) | facts.sizeLow;
  info->isFolder = (facts.attributes & os::FILE_ATTRIBUTE_DIRECTORY) != 0;
  info->modificationTime = secondsOf(facts.lastWriteTime);
  info->lastAccessTime = secondsOf(facts.lastAccessTime);
  info->creationTime = secondsOf(facts.creationTime);
  return true;
}

uint32_t getCurrentThreadId() {
  // The system is asked once per thread and the number kept. A child process made by fork inherits
  // the kept value of the thread that called it.
  thread_local const uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
  return id;
}

}  // namespace zet::core
