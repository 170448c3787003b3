// A download's file while it arrives: received under a temporary name
// beside its target, and given the target's name only once it is whole and
// verified, so that a failed download never leaves a partial file under the
// target name.
#pragma once

#include <cstdint>
#include <memory>

#include "os/cstring.h"
#include "platform/file_handle.h"
#include "platform/platform_services.h"

namespace zet::packages {

class PartialFile {
 public:
  PartialFile(const std::shared_ptr<platform::PlatformServices>& services, const CString& target);

  const CString& target() const { return target_; }
  // The name the file is received under.
  const CString& path() const { return path_; }
  bool isOpen() const { return file_.isOpen(); }
  // Creates the file, or empties it when it exists; false (logged) when it cannot.
  bool open();
  // True when every byte was written to the open file.
  bool write(uint64_t count, const uint8_t* bytes);
  // True when no file is open afterwards.
  bool close() { return file_.close(); }
  // Closes the file and gives it the target's name, replacing an older file
  // there; false (logged) when either fails.
  bool commit();
  // Closes and deletes the file; the target is left as it is.
  void discard();

 private:
  const std::shared_ptr<platform::PlatformServices> services_;
  const CString target_;
  const CString path_;
  platform::FileHandle file_;
};

}  // namespace zet::packages
