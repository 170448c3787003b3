#include "engine/target_file_backup.h"

#include "core/log.h"
#include "core/path_text.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"

namespace zet::engine {

TargetFileBackup::~TargetFileBackup() { deleteSavedFiles(); }

bool TargetFileBackup::save(const CString& path) {
  if (!platform::createFolderPath(services_, folder_)) {
    core::logWide(u"Cannot create the rollback folder %s", folder_);
    return false;
  }
  const CString copy = platform::combinePath(folder_, CString::Formatted(u"%u-%s", nextNumber_, core::getFileName(path)));
  if (!services_.moveFile(path, copy)) {
    core::logWide(u"Cannot move %s aside (error %u)", path, services_.getLastError());
    return false;
  }
  ++nextNumber_;
  saved_.push_back({path, copy});
  return true;
}

bool TargetFileBackup::restoreFrom(std::size_t mark) {
  bool restored = true;
  while (saved_.size() > mark) {
    SavedFile file = saved_.back();
    saved_.pop_back();
    // The saved file is the one to keep: what stands in its place now is
    // the run's own.
    bool isFolder = false;
    if (services_.pathExists(file.original, &isFolder) && !isFolder) services_.deleteFile(file.original);
    if (services_.moveFile(file.copy, file.original)) continue;
    // The copy is then the only one left: it stays in the rollback folder.
    core::logWide(u"Cannot put %s back from %s (error %u)", file.original, file.copy, services_.getLastError());
    restored = false;
  }
  return restored;
}

void TargetFileBackup::deleteSavedFiles() {
  for (const SavedFile& file : saved_) services_.deleteFile(file.copy);
  saved_.clear();
  services_.removeDirectory(folder_);
}

}  // namespace zet::engine
