#include "wizard/redistributables_page.h"

#include "engine/admin_log.h"

namespace zet::wizard {

RedistributablesPage::RedistributablesPage(engine::Installer& installer) : installer_(installer) {
  installer_.collectRequiredRedistributables();
  const engine::RedistCatalog& catalog = installer_.redistCatalog();
  for (const CString& name : catalog.requiredNames()) {
    if (catalog.status(name) != engine::kRedistPresent) toInstall_.push_back(name);
  }
}

// The update bulletin's redistributables are not downloaded by this
// installer: one missing from the payload keeps the run here.
bool RedistributablesPage::onNext() {
  engine::RedistCatalog& catalog = installer_.redistCatalog();
  for (const CString& name : toInstall_) {
    if (!catalog.payloadEntry(name).IsEmpty()) continue;
    CString message;
    catalog.worstStatus(message);
    installer_.getMessages()->msgError(message.IsEmpty() ? u"The " + name + u" redistributable is not available"
                                                         : message);
    engine::adminLogSection(u"Some required redistributable is not available");
    return false;
  }
  return true;
}

}  // namespace zet::wizard
