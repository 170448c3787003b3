#include "wizard/welcome_page.h"

namespace zet::wizard {

bool WelcomePage::isReady() {
  return !installer_.isRestoreFullBackup() || !installer_.getFullBackupPath().IsEmpty();
}

bool WelcomePage::canGoBack() { return runMode() != engine::kModeRemoval; }

int32_t WelcomePage::runMode() {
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
  runMode_ = mode;
}

void WelcomePage::chooseUninstall(bool wipe) {
  installer_.pageSequence().build(engine::kModeRemoval);
  installer_.setWipeAndClearSelection(wipe);
  runMode_ = engine::kModeRemoval;
}

bool WelcomePage::isWipeAllowed() const { return installer_.projectSettings().isWipeAllowed(); }

bool WelcomePage::isRestoreFromBackupAllowed() const { return installer_.projectSettings().isRestoreFromBackupAllowed(); }

}  // namespace zet::wizard
