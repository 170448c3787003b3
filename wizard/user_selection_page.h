// The user selection page of a desktop target: whether the program is
// installed for every user of the computer or for the current one.
#pragma once

#include "engine/installer.h"
#include "engine/wizard_page.h"

namespace zet::wizard {

class UserSelectionPage : public engine::WizardPage {
 public:
  explicit UserSelectionPage(engine::Installer& installer)
      : installer_(installer), pendingForAnyone_(installer.isForAnyone()) {}

  CString getName() override { return u"User selection page"; }
  // The choice takes effect when the run moves on.
  bool onNext() override;

  bool pendingForAnyone() const { return pendingForAnyone_; }
  void setPendingForAnyone(bool forAnyone) { pendingForAnyone_ = forAnyone; }

 private:
  engine::Installer& installer_;
  bool pendingForAnyone_;
};

}  // namespace zet::wizard
