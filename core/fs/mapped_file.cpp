/*
 * Maps a file in three steps, each needing the one before: file handle, mapping, view. A failed
 * step calls close(), which returns the object to its empty state, and valid_ is set only once all
 * three hold.
 */
#include "core/fs/mapped_file.h"

#include "core/fs/file_operations.h"
#include "os/device/files.h"
#include "os/device/mapping.h"
#include "os/last_error.h"

namespace zet::core {

bool MappedFile::open(const CString& path, bool create, bool write, uint32_t sizeLow, uint32_t sizeHigh) {
  close();
  // Must be asked before the file is opened, because OPEN_ALWAYS creates a missing file and the
  // answer would then be true every time.
  bool existed = pathExists(path);
  uint32_t access = write ? (os::GENERIC_READ | os::GENERIC_WRITE) : os::GENERIC_READ;
  file_ = os::createFileForMapping(path, access, os::FILE_SHARE_READ, create ? os::OPEN_ALWAYS : os::OPEN_EXISTING,
                                   os::FILE_ATTRIBUTE_NORMAL);
  if (file_ == os::INVALID_HANDLE_VALUE) return false;
  if (write) {
    int32_t high = static_cast<int32_t>(sizeHigh);
    if (os::setFilePointer(file_, static_cast<int32_t>(sizeLow), &high, os::FILE_BEGIN) == os::INVALID_SET_FILE_POINTER &&
        os::getLastError() != os::ERROR_SUCCESS) {
      close();
      return false;
    }
  }
  mapping_ = os::createFileMapping(file_, write ? os::PAGE_READWRITE : os::PAGE_READONLY, sizeHigh, sizeLow);
  if (mapping_ == os::INVALID_HANDLE_VALUE) {
    close();
    return false;
  }
  view_ = os::mapViewOfFile(mapping_, write ? os::FILE_MAP_WRITE : os::FILE_MAP_READ, 0, 0, 0);
  if (!view_) {
    close();
    return false;
  }
  size_ = os::getFileSize(file_, nullptr);
  created_ = !existed;
  valid_ = true;
  return true;
}

bool MappedFile::openPath(const CString& path) {
  close();
  return open(path);
}

void MappedFile::close() {
  // These two let go of the handles when the function returns, so the view is unmapped first, then
  // the mapping closes, then the file.
  os::UniqueHandle file(file_), mapping(mapping_);
  if (view_) os::unmapViewOfFile(view_);
  file_ = mapping_ = os::INVALID_HANDLE_VALUE;
  view_ = nullptr;
  size_ = 0;
  valid_ = created_ = false;
}

}  // namespace zet::core
