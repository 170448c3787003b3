// The license page: the wizard goes on only once the run holds an accepted
// license agreement. Without a user, moving on accepts the agreement of the
// run's language, as an unattended installation is taken to agree to it.
#pragma once

#include "engine/installer.h"
#include "engine/wizard_page.h"

namespace zet::wizard {

class LicensePage : public engine::WizardPage {
 public:
  explicit LicensePage(engine::Installer& installer) : installer_(installer) {}

  bool isReady() override { return installer_.getEula() != nullptr; }
  CString getName() override { return u"License page"; }
  // Accepts the agreement and moves on; a run whose definition has no
  // agreement for its language cannot.
  bool onNext() override;

  // The check box of the dialog.
  void acceptEula() { installer_.setEula(installer_.eulaItems()); }
  void clearAcceptance() { installer_.setEula(nullptr); }

 private:
  engine::Installer& installer_;
};

}  // namespace zet::wizard
