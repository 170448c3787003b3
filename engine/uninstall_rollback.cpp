// Removing installed features, cleaning the installation folder, and
// rolling a failed run back.
//
// The removal of installed features is not carried out yet: the run
// replaces their files as it installs (moving the old ones aside) and
// records the new state, but files of a feature that is only removed stay.
// The rollback undoes what this run copied: the files it wrote go and the
// files it replaced come back.
#include "engine/install_engine.h"

#include "core/log.h"
#include "core/path_text.h"
#include "engine/admin_log.h"
#include "engine/engine_helpers.h"
#include "engine/installer.h"
#include "model/path_macros.h"
#include "platform/file_operations.h"

namespace zet::engine {

bool InstallEngine::uninstall(bool) {
  if (installer_.getCheckFailure() != 0) return false;
  if (featuresToUninstall_.empty()) {
    adminLog(u"Nothing to remove");
    return true;
  }
  for (const auto& feature : featuresToUninstall_) {
    core::logWide(u"The files of %s are not removed: removing features is not available", feature->name());
  }
  return false;
}

void InstallEngine::cleanInstallationFolder() {
  const model::ProjectSettings& settings = installer_.projectSettings();
  if (!installer_.getWipeOldInstallation() || !settings.isWipeAllowed()) return;
  adminLog(u"Cleaning installation folder");
  if (listener_) listener_->onCleaningFolder();
  std::vector<CString> folders = {core::removeTrailingSeparator(installer_.getTargetFolder())};
  for (const CString& extra : settings.wipeExtraFolders()) {
    CString folder;
    if (!model::expandMacrosForDevice(extra, &installer_.definition(), installer_.isForAnyone(), *targetServices_,
                                      installer_.getTargetFolder(), folder)) {
      continue;
    }
    folder = core::removeTrailingSeparator(folder);
    bool known = false;
    for (const CString& listed : folders) known = known || core::isSamePath(listed, folder);
    if (!known) folders.push_back(folder);
  }
  platform::cleanFolders(*targetServices_, folders, settings.wipeExceptions(), nullptr);
}

void InstallEngine::rollback() {
  {
    boost::lock_guard<boost::mutex> lock(mutex_);
    if (state_ == kEngineCancelled) state_ = kEngineRunning;
    aborted_ = false;
  }
  featureSteps_.clear();
  bool removed = true;
  for (auto file = installedFiles_.rbegin(); file != installedFiles_.rend(); ++file) {
    if (!targetServices_->deleteFile(*file)) removed = false;
  }
  installedFiles_.clear();
  adminLog(u"Rollback - New files removed");
  copiedBytes_ = 0;
  lastReportedBytes_ = 0;
  if (listener_) listener_->onRollbackRestore();
  const bool restored = rollbackData_->targetFiles().restore();
  if (listener_) listener_->onProgress(CString(), copiedBytes_);
  if (restored) {
    adminLog(u"Rollback - Contents files restored");
  } else {
    adminLogSection(u"Rollback - Failed to restore contents file");
  }
  rollbackData_->markRolledBack();
  installer_.setInstallResult(removed && restored ? kResultRolledBack : kResultRollbackFailed);
  adminLog(u"Rollback prcoedure completed");
}

}  // namespace zet::engine
