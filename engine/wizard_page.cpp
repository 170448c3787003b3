/*
 * Gates the unattended advance on virtual isReady, so overriding that alone changes the outcome.
 */
#include "engine/wizard_page.h"

#include "engine/admin_log.h"

namespace zet::engine {

bool WizardPage::onNext() {
  if (isReady()) return true;
  adminLogSection(u"Cannot advance to next page");
  return false;
}

}  // namespace zet::engine
