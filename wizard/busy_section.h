// Work the wizard does on its user-interface thread (the scripts, checks
// and hooks of a page move, a download a page waits for) keeps the screen
// still; the busy indicator says so when it takes long.
#pragma once

#include "core/message_hooks.h"

namespace zet::wizard {

// Asks for the busy indicator while it lives, through the hook the
// application installs for the wizard's run (nothing without one): the
// indicator comes up once the work has kept this thread for the wait
// cursor's idle time, and goes when the section ends.
class BusySection {
 public:
  BusySection() : hook_(core::getUiServiceHook()) {
    if (hook_) hook_->beginBusy();
  }
  ~BusySection() {
    if (hook_) hook_->Show(false, true);
  }
  BusySection(const BusySection&) = delete;
  BusySection& operator=(const BusySection&) = delete;

 private:
  core::UiServiceHook* hook_;
};

}  // namespace zet::wizard
