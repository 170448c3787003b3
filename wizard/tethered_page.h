// The Tethered page: no dialog of its own; it makes sure that a language is
// chosen before the first page the user sees.
#pragma once

#include "engine/installer.h"
#include "engine/wizard_page.h"

namespace zet::wizard {

class TetheredPage : public engine::WizardPage {
 public:
  // Chooses the start-up language when the run has none yet.
  explicit TetheredPage(engine::Installer& installer);

  bool canGoBack() override { return false; }
  CString getName() override { return u"Tethered page"; }

 private:
  engine::Installer& installer_;
};

}  // namespace zet::wizard
