// Small companions of the installation engine: what a rollback of the run
// needs, the session that releases files held by running programs, and the
// listener told about every folder and file the engine copies or removes.
#pragma once

#include <vector>

#include "engine/target_file_backup.h"
#include "model/file_tree.h"
#include "os/cstring.h"
#include "platform/platform_services.h"

namespace zet::engine {

class RollbackData {
 public:
  RollbackData(platform::PlatformServices& services, const CString& folder) : targetFiles_(services, folder) {}

  // The files this run replaced can be put back until a rollback ran.
  bool isAvailable() const { return !rolledBack_; }
  bool hasRolledBack() const { return rolledBack_; }
  void markRolledBack() { rolledBack_ = true; }
  TargetFileBackup& targetFiles() { return targetFiles_; }

 private:
  TargetFileBackup targetFiles_;
  bool rolledBack_ = false;
};

// Programs that hold target files are released on desktop targets only;
// on the device nothing holds a file that the installer cannot replace
// once it is moved aside.
class LockedFileSession {
 public:
  bool releaseFiles(const std::vector<CString>& /*programs*/) { return true; }
  void endSession() {}
};

// Told about every folder and file the engine copies, and asked before a
// file is removed or a component unregistered.
class EngineFileListener {
 public:
  virtual ~EngineFileListener() = default;
  virtual void onFolder(const model::FolderNode* /*folder*/, const CString& /*path*/) {}
  virtual void onFolderDone(const model::FolderNode* /*folder*/, const CString& /*path*/) {}
  virtual bool onFile(const model::FileNode* /*file*/, const CString& /*path*/, bool /*flag*/) { return true; }
};

}  // namespace zet::engine
