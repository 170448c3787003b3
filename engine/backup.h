// The backup of the program's data that a run may make before it installs,
// and the restore of a full backup chosen on the welcome page. Backups are
// not made by this installer yet: a backup run reports failure rather than
// a backup that does not exist, and a chosen restore is marked failed.
#pragma once

#include <atomic>
#include <cstdint>

#include "os/cstring.h"

namespace zet::engine {

class InstallListener;

// Results of BackupCreator::run.
constexpr int32_t kBackupOk = 0;
constexpr int32_t kBackupNotMade = 1;
constexpr int32_t kBackupCancelled = 5;

class BackupCreator {
 public:
  int32_t run(InstallListener* /*listener*/) { return stopped_ ? kBackupCancelled : kBackupNotMade; }
  void stop() { stopped_ = true; }

 private:
  std::atomic<bool> stopped_{false};
};

class FullBackupRestore {
 public:
  // False: no backup can be read yet.
  bool load(const CString& /*path*/) { return false; }
  bool restore(InstallListener* /*listener*/) { return false; }
  void stop() {}
};

}  // namespace zet::engine
