/*
 * Turns the installer's state into what the welcome page offers, and the user's choice back into a
 * page sequence. The run mode is read from the sequence and cached; variant() and several of the
 * tests answer from that cache, and setRunMode() and chooseUninstall() change sequence and cache
 * together. When a restore is chosen, the backup is loaded before the run may move on.
 */
#include "wizard/welcome_page.h"

#include "engine/backup.h"
#include "model/update_bulletin.h"

namespace zet::wizard {

bool WelcomePage::isReady() {
  return !installer_.isRestoreFullBackup() || !installer_.getFullBackupPath().IsEmpty();
}

// The base page is asked first; if it refuses, no backup is loaded and no message appears.
bool WelcomePage::onNext() { return WizardPage::onNext() && validateRestore(); }

bool WelcomePage::validateRestore() {
  if (!installer_.isRestoreFullBackup()) return true;
  engine::FullBackupRestore backup(installer_);
  const int32_t code = backup.load(installer_.getFullBackupPath());
  if (code == engine::kBackupUsable) return true;
  engine::InstallerMessages& messages = *installer_.getMessages();
  switch (code) {
    case engine::kBackupConfigMissing:
      messages.msgBackupMissingConfig();
      break;
    case engine::kBackupConfigInvalid:
      messages.msgBackupInvalidConfig();
      break;
    case engine::kBackupIncompatible:
      messages.msgBackupIncompatible();
      break;
    case engine::kBackupFromFuture:
      messages.msgBackupFromFuture();
      break;
    // Any other code is told as a backup that is not valid, so an unlisted result still stops the
    // run.
    default:
      messages.msgBackupNotValid();
      break;
  }
  return false;
}

bool WelcomePage::canGoBack() { return runMode() != engine::kModeRemoval; }

int32_t WelcomePage::runMode() {
  // Zero stands for not read yet; once another value is kept, the sequence is not asked again.
  if (runMode_ == 0) runMode_ = installer_.pageSequence().runMode();
  return runMode_;
}

WelcomeVariant WelcomePage::variant() {
  switch (runMode()) {
    case engine::kModeUpdate:
    case engine::kModeMaintenance:
      return WelcomeVariant::kUpdate;
    case engine::kModeRemoval:
    case engine::kModeInstalled:
    case engine::kModeRepair:
      return WelcomeVariant::kMaintenance;
    case engine::kModeOlderInstallation:
      return WelcomeVariant::kMaintenanceWithoutRepair;
    case engine::kModeRepairMissing:
      return WelcomeVariant::kBrokenInstallation;
    default:
      return WelcomeVariant::kNewInstallation;
  }
}

void WelcomePage::setRunMode(int32_t mode) {
  installer_.pageSequence().build(mode);
  // The cache must be set here, because runMode() would go on returning the former mode.
  runMode_ = mode;
}

void WelcomePage::chooseUninstall(bool wipe) {
  installer_.pageSequence().build(engine::kModeRemoval);
  installer_.setWipeAndClearSelection(wipe);
  // From here on canGoBack() and canChange() return false.
  runMode_ = engine::kModeRemoval;
}

bool WelcomePage::canRepair() {
  return !installer_.isControllerInstaller() && installer_.getUpdateMode() == engine::kUpdateModeNone &&
         installer_.areInstalledPackagesAvailable();
}

// A broken installation is repaired by installing again the features that
// miss files: their packages must be at hand, the others' need not be.
bool WelcomePage::canRepairBroken() {
  if (runMode() != engine::kModeRepairMissing) return installer_.areInstalledPackagesAvailable();
  return installer_.hasSessionFlaggedFeature() && installer_.areBrokenPackagesAvailable();
}

bool WelcomePage::canChange() {
  const int32_t mode = runMode();
  if (mode == engine::kModeRemoval) return false;
  // Past this line only a web installer is left: in kModeRepair, for instance, it gets false where
  // other installers already got true.
  if (!installer_.isWebInstaller()) return true;
  if (mode != engine::kModeUpdate && mode != engine::kModeMaintenance && mode != engine::kModeInstalled &&
      mode != engine::kModeOlderInstallation) {
    return false;
  }
  // The bulletin is dereferenced only after the version test has passed.
  return installer_.bulletinHasVersion() && installer_.getBulletin()->status != model::kBulletinOutdated;
}

bool WelcomePage::isWipeAllowed() const { return installer_.projectSettings().isWipeAllowed(); }

bool WelcomePage::isRestoreFromBackupAllowed() const { return installer_.projectSettings().isRestoreFromBackupAllowed(); }

}  // namespace zet::wizard
