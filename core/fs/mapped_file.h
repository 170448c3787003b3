// A whole file mapped into memory, so that parsers read it in place.
#pragma once

#include <cstdint>

#include "os/cstring.h"
#include "os/device/device_types.h"

namespace zet::core {

// Owns the file, its mapping and the view; closes them when it goes.
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile() { close(); }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the file (read-only unless `write`; created when missing with
  // `create`; a writable file grows to the given size). On failure what was
  // opened is closed again and the object stays closed.
  bool open(const CString& path, bool create = false, bool write = false, uint32_t sizeLow = 0,
            uint32_t sizeHigh = 0);
  // Closes, then maps the file read-only; gives the valid flag.
  bool openPath(const CString& path);
  void close();

  const uint8_t* data() const { return static_cast<const uint8_t*>(view_); }
  uint8_t* writableData() const { return static_cast<uint8_t*>(view_); }
  uint32_t size() const { return size_; }
  // The last open succeeded.
  bool isValid() const { return valid_; }
  // The path did not exist before the last open.
  bool wasCreated() const { return created_; }

 private:
  os::Handle file_ = os::INVALID_HANDLE_VALUE;
  os::Handle mapping_ = os::INVALID_HANDLE_VALUE;
  void* view_ = nullptr;
  uint32_t size_ = 0;
  bool valid_ = false;
  bool created_ = false;
};

}  // namespace zet::core
