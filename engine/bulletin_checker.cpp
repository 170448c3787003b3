#include "engine/bulletin_checker.h"

#include "engine/installer.h"
#include "model/update_check.h"

namespace zet::engine {

BulletinChecker::BulletinChecker(Installer& installer) : installer_(installer) {}

bool BulletinChecker::readBulletin(const std::vector<uint8_t>& bytes) {
  auto bulletin = std::make_shared<model::UpdateBulletin>();
  const bool read = bulletin->readFromBuffer(bytes, installer_.projectSettings().liveUpdateUrl(), false, false);
  // A partly read bulletin is dropped, so that nothing of it is offered.
  bulletin_ = read ? bulletin : std::make_shared<model::UpdateBulletin>();
  return read;
}

bool BulletinChecker::hasLatestVersion() const { return bulletin_->latestVersion() != nullptr; }

bool BulletinChecker::applyLatestVersion(bool withUpdates) {
  const std::shared_ptr<model::BulletinVersion> version = bulletin_->latestVersion();
  if (!version) return false;
  const CString rootName = installer_.getFeaturesRoot() ? installer_.getFeaturesRoot()->name() : CString(u"Feature");
  for (const auto& offered : version->features) {
    if (!model::matchesPackageFilter(bulletin_->status, *offered)) continue;
    auto feature = installer_.definition().findNodeByPath(rootName + u"/" + offered->name());
    if (!feature) {
      feature = installer_.findOrCreateFeaturePath(rootName + u"/" + offered->name());
      if (!feature) continue;
      feature->Package::assign(*offered);
      model::assignFromOffered(*feature, *offered);
      continue;
    }
    if (!withUpdates || !model::compareFeatureVersions(0, *feature, *offered)) continue;
    feature->Package::assign(*offered);
    model::assignFromOffered(*feature, *offered);
    feature->setStatus(1);
  }
  if (withUpdates) {
    for (int i = 0; i < version->variableCount(); ++i) installer_.definition().addOrReplace(version->variableAt(i));
  }
  return true;
}

}  // namespace zet::engine
