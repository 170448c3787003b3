/*
 * Receives bytes into a ".part" file beside the target through one handle, opened first, then
 * either committed under the target's name or discarded.
 */
#include "packages/partial_file.h"

#include <algorithm>

#include "core/log.h"

namespace zet::packages {

PartialFile::PartialFile(const std::shared_ptr<platform::PlatformServices>& services, const CString& target)
    : services_(services), target_(target), path_(target + u".part") {}

bool PartialFile::open() {
  if (file_.openForWrite(services_, path_)) return true;
  core::logWide(u"Cannot create the download file %s", path_);
  return false;
}

bool PartialFile::write(uint64_t count, const uint8_t* bytes) {
  while (count > 0) {
    // A file handle writes fewer than 4 GiB at a time.
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(count, 0x40000000));
    // A short write fails at once; 2.5 GiB would go as pieces of 1, 1 and 0.5 GiB.
    if (file_.write(bytes, piece) != piece) return false;
    bytes += piece;
    count -= piece;
  }
  return true;
}

bool PartialFile::commit() {
  // The handle must be closed before the rename, and the target removed so that its name is free.
  if (file_.close() && services_->deleteFile(target_) && services_->moveFile(path_, target_)) return true;
  core::logWide(u"Cannot store the download %s as %s", path_, target_);
  return false;
}

void PartialFile::discard() {
  file_.close();
  services_->deleteFile(path_);
}

}  // namespace zet::packages
