// The files an installation replaces. Before a new file takes the place of
// an existing one, the old file is moved aside into the run's rollback
// folder, under its number in the list and its name ("3-app.exe"); a
// failed feature or a rollback moves it back, a run that ends well deletes
// the saved copies. The installer's own files in the program's data folder
// ("setup.exe", "setup.tires") are copied there under their own names
// before a run replaces them, and a rollback puts them back too.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/rollback_journal.h"
#include "os/cstring.h"
#include "platform/platform_services.h"

namespace zet::engine {

class TargetFileBackup {
 public:
  // The folder is made when the first file is saved. The services are not
  // owned and outlive the backup. With an installed log, every change is
  // written to the folder's journal first, so that the next run can undo
  // what this one did should it die (see RollbackJournal).
  TargetFileBackup(platform::PlatformServices& services, const CString& folder,
                   const CString& workingFolder = CString(), const CString& installedLog = CString())
      : services_(services), folder_(folder), journal_(services, folder, workingFolder, installedLog) {}
  // Deletes the saved copies that were neither restored nor kept.
  ~TargetFileBackup();
  TargetFileBackup(const TargetFileBackup&) = delete;
  TargetFileBackup& operator=(const TargetFileBackup&) = delete;

  // Moves the file aside; false, with the file where it was, when it
  // cannot be moved.
  bool save(const CString& path);
  // How many files are saved now; restoreFrom takes it.
  std::size_t mark() const { return saved_.size(); }
  // Puts the files saved since the mark back in their places, the latest
  // first; whatever stands in a place now is deleted. True when every file
  // came back; a copy that could not be put back stays in the folder for good.
  bool restoreFrom(std::size_t mark);
  // Puts the named installer files back into the data folder (deleting
  // those that were not there), then every saved target file; a failure
  // does not stop the others.
  bool restore();
  // Copies the installer's files that exist in the data folder into the
  // backup folder (an older copy there is kept); false when one of them
  // could not be copied.
  bool saveInstallerFiles(const CString& dataFolder);
  // Deletes every saved copy and the journal; the originals are gone for
  // good. The folder goes when empty, and so do the data folder above it
  // and that folder's parent.
  void deleteSavedFiles();
  // Once a run has committed, nothing in the folder is needed: the copies
  // go with whatever runs that died left there.
  void deleteFolder();

  const CString& folder() const { return folder_; }
  RollbackJournal& journal() { return journal_; }

 private:
  struct SavedFile {
    CString original;
    CString copy;
  };

  platform::PlatformServices& services_;
  const CString folder_;
  RollbackJournal journal_;
  std::vector<SavedFile> saved_;
  // The installer files saved by name, and the data folder they belong in.
  std::vector<CString> namedFiles_;
  // The installer files that were not there, which a rollback deletes.
  std::vector<CString> absentFiles_;
  CString dataFolder_;
  // Numbers are never reused, so that a copy that could not be put back
  // never stands in the way of a later one.
  unsigned nextNumber_ = 0;
};

}  // namespace zet::engine
