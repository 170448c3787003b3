// The welcome page greets a new installation; over an installed program it
// is the maintenance page, whose choice (change, repair, removal, update)
// chooses the pages that follow.
#pragma once

#include <cstdint>

#include "engine/installer.h"
#include "engine/wizard_page.h"

namespace zet::wizard {

// What the page offers, by run mode.
enum class WelcomeVariant {
  kNewInstallation = 0,
  kMaintenance = 1,
  kMaintenanceWithoutRepair = 2,
  kUpdate = 3,
  kBrokenInstallation = 4,
};

class WelcomePage : public engine::WizardPage {
 public:
  explicit WelcomePage(engine::Installer& installer) : installer_(installer) {}

  // A full-backup restore needs the backup's path.
  bool isReady() override;
  // A removal, once chosen, is not taken back.
  bool canGoBack() override;
  CString getName() override { return u"Welcome page"; }
  // Without a user the page moves on only with a sound backup, when a
  // restore is chosen.
  bool onNext() override;

  // The run mode shown, taken from the page sequence the first time.
  int32_t runMode();
  WelcomeVariant variant();
  // Lists the pages of the mode and keeps it.
  void setRunMode(int32_t mode);
  // The removal of the whole program; with `wipe` its data goes as well.
  void chooseUninstall(bool wipe);
  bool isWipeAllowed() const;
  bool isRestoreFromBackupAllowed() const;
  // A repair reinstalls what the installed log lists from this installer's
  // own packages: not for a controller installer, nor in an update run, nor
  // when a package of an installed feature is not at hand.
  bool canRepair();
  // Every installed feature's package is at hand; in the broken
  // installation's mode, some feature is found damaged and the packages of
  // the damaged ones are at hand.
  bool canRepairBroken();
  // Not once the removal is chosen. A web installer changes the
  // installation only from the update server's current version, so it
  // needs a bulletin that is not out of date.
  bool canChange();
  // True when no restore is chosen or the chosen backup can be restored;
  // otherwise the problem is told through the run's prompts.
  bool validateRestore();

 private:
  engine::Installer& installer_;
  int32_t runMode_ = 0;
};

}  // namespace zet::wizard
