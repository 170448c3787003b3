// The device's constants and records, as its core library defines them, for
// the calls of os/device. The numbers are the device's own; the record
// layouts match the device's so that callers can keep their sizes.
#pragma once

#include <cstdint>

namespace zet::os {

// A handle of an open file, search, mapping, process or library; -1 is none.
using Handle = int32_t;
constexpr Handle INVALID_HANDLE_VALUE = -1;

constexpr uint32_t MAX_PATH = 260;

// Access rights.
constexpr uint32_t GENERIC_READ = 0x80000000;
constexpr uint32_t GENERIC_WRITE = 0x40000000;
constexpr uint32_t FILE_WRITE_ATTRIBUTES = 0x100;

// Sharing modes.
constexpr uint32_t FILE_SHARE_READ = 0x1;
constexpr uint32_t FILE_SHARE_WRITE = 0x2;
constexpr uint32_t FILE_SHARE_DELETE = 0x4;

// Creation dispositions.
constexpr uint32_t CREATE_NEW = 1;
constexpr uint32_t CREATE_ALWAYS = 2;
constexpr uint32_t OPEN_EXISTING = 3;
constexpr uint32_t OPEN_ALWAYS = 4;
constexpr uint32_t TRUNCATE_EXISTING = 5;

// File attributes.
constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x1;
constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr uint32_t FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr uint32_t FILE_ATTRIBUTE_TEMPORARY = 0x100;
// A symbolic link inside the root: the entry is the link, whatever it points to.
constexpr uint32_t FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// Flags that go with the attributes of createFile.
constexpr uint32_t FILE_FLAG_WRITE_THROUGH = 0x80000000;
constexpr uint32_t FILE_FLAG_OVERLAPPED = 0x40000000;
constexpr uint32_t FILE_FLAG_RANDOM_ACCESS = 0x10000000;
constexpr uint32_t FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;
constexpr uint32_t FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;

// Seek origins and the failure values of setFilePointer and getFileSize.
constexpr uint32_t FILE_BEGIN = 0;
constexpr uint32_t FILE_CURRENT = 1;
constexpr uint32_t FILE_END = 2;
constexpr uint32_t INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
constexpr uint32_t INVALID_FILE_SIZE = 0xFFFFFFFF;

// A point in time: 100-nanosecond steps since 1601-01-01 00:00 UTC, split
// into two 32-bit halves as the device stores it.
struct FileTime {
  uint32_t low = 0;
  uint32_t high = 0;

  uint64_t value() const { return (uint64_t{high} << 32) | low; }
  static FileTime of(uint64_t value) {
    return FileTime{static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
  }
};

// One entry of a folder search (560 bytes, as on the device).
struct FindData {
  uint32_t attributes = 0;
  FileTime creationTime;
  FileTime lastAccessTime;
  FileTime lastWriteTime;
  uint32_t sizeHigh = 0;
  uint32_t sizeLow = 0;
  uint32_t objectId = 0;
  char16_t fileName[MAX_PATH] = {};
};
static_assert(sizeof(FindData) == 560, "the device's find record is 560 bytes");

// The facts of an open file.
struct FileInformation {
  uint32_t attributes = 0;
  FileTime creationTime;
  FileTime lastAccessTime;
  FileTime lastWriteTime;
  uint32_t volumeSerialNumber = 0;
  uint32_t sizeHigh = 0;
  uint32_t sizeLow = 0;
  uint32_t numberOfLinks = 0;
  uint32_t indexHigh = 0;
  uint32_t indexLow = 0;
  uint32_t objectId = 0;
};

}  // namespace zet::os
