#include "wizard/license_page.h"

namespace zet::wizard {

bool LicensePage::onNext() {
  acceptEula();
  return WizardPage::onNext();
}

}  // namespace zet::wizard
