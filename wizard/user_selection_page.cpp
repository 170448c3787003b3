/*
 * Writes the pending user choice into the installer on Next.
 */
#include "wizard/user_selection_page.h"

namespace zet::wizard {

bool UserSelectionPage::onNext() {
  installer_.setForAnyone(pendingForAnyone_);
  return true;
}

}  // namespace zet::wizard
