#include "wizard/redistributables_page.h"

#include "engine/admin_log.h"

namespace zet::wizard {

RedistributablesPage::RedistributablesPage(engine::Installer& installer) : installer_(installer) {
  installer_.collectRequiredRedistributables();
}

bool RedistributablesPage::onNext() {
  if (!installer_.hasMissingRedistributables()) return true;
  engine::adminLogSection(u"Some required redistributable is not available");
  return false;
}

}  // namespace zet::wizard
