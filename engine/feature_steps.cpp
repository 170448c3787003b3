// What follows the copy of the files: each installed feature's settings
// (shortcuts, file associations, registry, registrations, firewall rules,
// feature scripts), the device policy around the installation, and the
// actions after a successful installation.
//
// Only the frame is in place yet: the listener hears the steps begin and
// end and the hooks between them run, but no item of a feature is applied
// to the target, the device policy is left as it is and no action follows
// the installation.
#include "engine/install_engine.h"

#include "engine/installer.h"

namespace zet::engine {

void InstallEngine::executeFeatureSteps() {
  if (listener_) listener_->onFeatureStepsBegin();
  installer_.runCustomActionHook(u"INSTALL-REGISTRY", true);
  installer_.runCustomActionHook(u"INSTALL-SCRIPT", true);
  installer_.runCustomActionHook(u"INSTALL-IIS", true);
  if (listener_) listener_->onFeatureStepsEnd();
}

void InstallEngine::registerComponents(const model::ContentPackage&, bool) {}

void InstallEngine::removeFileAssociations(const model::FeatureNode&) {}

bool InstallEngine::relaxDevicePolicy() { return false; }

void InstallEngine::restoreDevicePolicy() {}

void InstallEngine::runPostInstallActions() {}

}  // namespace zet::engine
