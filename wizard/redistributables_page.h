// The Redistributables page: no dialog of its own; it makes sure that each
// redistributable the installation needs is in the installer's payload or
// can be downloaded.
//
// The run holds no redistributables catalogue yet (nothing is required and
// nothing is missing), so the page sequence never lists this page and the
// page passes at once when it is reached.
#pragma once

#include "engine/installer.h"
#include "engine/wizard_page.h"
#include "os/cstring.h"

namespace zet::wizard {

class RedistributablesPage : public engine::WizardPage {
 public:
  explicit RedistributablesPage(engine::Installer& installer);

  CString getName() override { return u"Redistributables page"; }
  // Passes when nothing required is missing; otherwise logs and refuses.
  bool onNext() override;

 private:
  engine::Installer& installer_;
};

}  // namespace zet::wizard
