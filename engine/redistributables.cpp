// The redistributables a run requires: gathered from the selection and the
// custom actions, checked for availability when the run is planned and
// installed before the features.
#include "engine/install_engine.h"

#include "engine/admin_log.h"
#include "engine/installer.h"
#include "engine/redist_catalog.h"

namespace zet::engine {
namespace {

void addRequiredOf(const model::ContentPackage& package, RedistCatalog& catalog) {
  for (int i = 0; i < package.requiredRedistCount(); ++i) catalog.addRequired(package.requiredRedistAt(i));
}

}  // namespace

void Installer::collectRequiredRedistributables() {
  redistCatalog_->clearRequired();
  for (const auto& feature : selection_) addRequiredOf(*feature, *redistCatalog_);
  CustomActionList actions;
  customActions_->collectAll(actions);
  for (const auto& action : actions) addRequiredOf(*action, *redistCatalog_);
  redistCatalog_->checkAll();
}

bool InstallEngine::checkRedistributablesAvailable() {
  // The selection is final now; the pages may have gathered an older one.
  installer_.collectRequiredRedistributables();
  return installer_.redistCatalog().checkAvailability();
}

int32_t InstallEngine::installRedistributables() { return installer_.redistCatalog().installAll(listener_); }

}  // namespace zet::engine
