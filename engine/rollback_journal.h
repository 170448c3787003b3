// The journal of what a run has set aside for a rollback. Each change that
// a rollback would have to undo is written down before it is made: a file
// moved aside, a new file put in place, an installer file saved, a registry
// value, key, folder or shortcut removed. A run that ends, however it ends,
// deletes the journal; one that dies leaves it in the rollback folder, and
// the next run puts the device back as it was from it, unless the dead run
// had written (or removed) its installed log by then: its work was complete,
// and the next run finishes what it had left to remove.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/cstring.h"
#include "platform/platform_services.h"

namespace zet::engine {

// The folder of the program's data folder that holds what runs set aside.
constexpr char16_t kRollbackFolderName[] = u"Rollback";

class RollbackJournal {
 public:
  // Nothing is written without an installed log path. `owner` is the run's
  // working folder, whose mark tells the next run whether this one lives.
  // The services are not owned and outlive the journal.
  RollbackJournal(platform::PlatformServices& services, const CString& folder, const CString& owner,
                  const CString& installedLog);
  ~RollbackJournal();
  RollbackJournal(const RollbackJournal&) = delete;
  RollbackJournal& operator=(const RollbackJournal&) = delete;

  // The file at `original` is about to be moved to `copy`.
  void noteMoved(const CString& original, const CString& copy);
  // A file of the run is about to take the place `path`. With `batched`
  // the entry may wait in memory: the file is in a folder that takes its
  // place only after a flush.
  void noteMade(const CString& path, bool batched);
  // A folder the run makes where there was none, which goes again when it
  // is empty; `batched` as for a file.
  void noteMadeFolder(const CString& path, bool batched);
  // Writes the entries waiting in memory, before what they name appears.
  void flush();
  // An installer file saved as `copy` before the run replaces `path`; with
  // an empty copy, one the run makes where there was none.
  void noteInstallerFile(const CString& path, const CString& copy);
  // Written before each removal of the uninstall.
  void noteRemovedValue(platform::RegistryKey root, const CString& keyPath, const CString& name, uint32_t type,
                        const std::vector<uint8_t>& data);
  void noteRemovedKey(platform::RegistryKey root, const CString& keyPath);
  // The key with every value and sub-key below it, as it stands now.
  void noteRemovedTree(platform::RegistryKey root, const CString& keyPath);
  void noteRemovedFolder(const CString& path);
  void noteRemovedShortcut(const platform::ShortcutPlacement& shortcut, bool allUsers, const CString& target);
  // What goes for good once the installed log is gone: a file, an empty
  // folder, or with `tree` a folder with all it holds. Written before the
  // log goes, so that a run that dies after it has the rest done by the next.
  void noteDropped(const CString& path, bool tree);
  // The copies set aside are about to go: the run is over with them.
  void noteDone();

  // The run committed or was rolled back: the journal goes.
  void discard();

 private:
  // `mayWait`: the entry may wait in memory for the next ones.
  void write(const std::vector<CString>& fields, bool mayWait = false);

  platform::PlatformServices& services_;
  const CString path_;
  const CString owner_;
  const CString installedLog_;
  platform::FileHandleValue file_;
  std::string pending_;
  bool failed_ = false;
};

// Deletes a file, or a folder when it is empty, or with `tree` a folder
// with all it holds; nothing when the path is not there.
void dropPath(platform::PlatformServices& services, const CString& path, bool tree);

// Removes the rollback folder, then the data folder holding it and the
// installers' folder above, each only when empty: nothing records an empty
// folder.
void removeEmptyRollbackFolder(platform::PlatformServices& services, const CString& folder);

// Puts back what a dead run of the program had changed, from the journal in
// the rollback folder, when the installed log is still the one that run
// started from and the run was not over with its copies; otherwise the
// copies go, with what the dead run had left to drop. In every case but a
// living run's journal, the journal goes, and the rollback folder and the
// data folder above it go when they are empty. True when there was nothing
// to put back or all of it came back.
bool recoverAbandonedRun(platform::PlatformServices& services, const CString& folder, const CString& installedLog);

}  // namespace zet::engine
