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
  // A run that died may have left copies under the first numbers.
  for (;;) {
    const CString copy =
        platform::combinePath(folder_, CString::Formatted(u"%u-%s", nextNumber_++, core::getFileName(path)));
    if (services_.pathExists(copy, nullptr)) continue;
    journal_.noteMoved(path, copy);
    if (!services_.moveFile(path, copy)) {
      core::logWide(u"Cannot move %s aside (error %u)", path, services_.getLastError());
      return false;
    }
    saved_.push_back({path, copy});
    return true;
  }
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
    // An uninstall may have removed the folder once it was empty.
    platform::createFolderPath(services_, core::getParentFolder(file.original));
    if (services_.moveFile(file.copy, file.original)) continue;
    // The copy is then the only one left: it stays in the rollback folder.
    core::logWide(u"Cannot put %s back from %s (error %u)", file.original, file.copy, services_.getLastError());
    restored = false;
  }
  return restored;
}

void TargetFileBackup::deleteFolder() {
  deleteSavedFiles();
  platform::deleteFolderTree(services_, folder_, nullptr);
  removeEmptyRollbackFolder(services_, folder_);
}

bool TargetFileBackup::saveInstallerFiles(const CString& dataFolder) {
  if (!platform::createFolderPath(services_, folder_)) {
    core::logWide(u"Cannot create the rollback folder %s", folder_);
    return false;
  }
  dataFolder_ = dataFolder;
  bool saved = true;
  for (const char16_t* name : {u"setup.exe", u"setup.tires"}) {
    const CString path = platform::combinePath(dataFolder, name);
    bool known = false;
    for (const CString& listed : namedFiles_) known = known || listed == name;
    for (const CString& listed : absentFiles_) known = known || listed == name;
    if (known) continue;
    bool isFolder = false;
    if (!services_.pathExists(path, &isFolder)) {
      journal_.noteInstallerFile(path, CString());
      absentFiles_.push_back(name);
      continue;
    }
    if (isFolder) continue;
    const CString copy = platform::combinePath(folder_, name);
    // A copy left by a run that died is older than the file now in place.
    if (!services_.copyFile(path, copy, false)) {
      core::logWide(u"Cannot save %s for a rollback (error %u)", path, services_.getLastError());
      saved = false;
      continue;
    }
    journal_.noteInstallerFile(path, copy);
    namedFiles_.push_back(name);
  }
  return saved;
}

bool TargetFileBackup::restore() {
  bool restored = true;
  for (const CString& name : namedFiles_) {
    const CString path = platform::combinePath(dataFolder_, name);
    services_.deleteFile(path);
    if (!services_.moveFile(platform::combinePath(folder_, name), path)) {
      core::logWide(u"Cannot put %s back (error %u)", path, services_.getLastError());
      restored = false;
    }
  }
  namedFiles_.clear();
  // What the run made where nothing was goes again.
  for (const CString& name : absentFiles_) {
    if (!services_.deleteFile(platform::combinePath(dataFolder_, name))) restored = false;
  }
  absentFiles_.clear();
  return restoreFrom(0) && restored;
}

void TargetFileBackup::deleteSavedFiles() {
  // The journal says so first, so that no later run puts back a part of
  // what is about to go; it goes last, so that a run that dies meanwhile
  // leaves the rest of the copies known to the next.
  if (!saved_.empty() || !namedFiles_.empty()) journal_.noteDone();
  // A copy of a read-only file is read-only too.
  for (const SavedFile& file : saved_) platform::deleteFileClearingReadOnly(services_, file.copy);
  saved_.clear();
  for (const CString& name : namedFiles_) services_.deleteFile(platform::combinePath(folder_, name));
  namedFiles_.clear();
  absentFiles_.clear();
  journal_.discard();
  removeEmptyRollbackFolder(services_, folder_);
}

}  // namespace zet::engine
