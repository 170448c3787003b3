#include "engine/bulletin_checker.h"

#include "core/format_text.h"
#include "engine/installer.h"
#include "model/update_check.h"

namespace zet::engine {

namespace {

// The feature takes the offered package's attributes but keeps its own
// name: the bulletin names it by its path.
void takeOffered(model::FeatureNode& feature, const model::FeatureNode& offered) {
  const CString name = feature.name();
  feature.Package::assign(offered);
  model::assignFromOffered(feature, offered);
  feature.setName(name);
}

}  // namespace

CString bulletinFeaturePath(const Installer& installer, const CString& name) {
  const auto root = installer.getFeaturesRoot();
  const CString rootName = root ? root->name() : CString(u"Feature");
  const CString belowRoot = rootName + u"/" + name;
  const bool rooted = core::compareNoCase(name.Left(rootName.GetLength() + 1), rootName + u"/") == 0;
  if (!rooted || installer.definition().findNodeByPath(name)) return rooted ? name : belowRoot;
  return installer.definition().findNodeByPath(belowRoot) ? belowRoot : name;
}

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
  for (const auto& offered : version->features) {
    if (!model::matchesPackageFilter(bulletin_->status, *offered)) continue;
    const CString path = bulletinFeaturePath(installer_, offered->name());
    auto feature = installer_.definition().findNodeByPath(path);
    if (!feature) {
      feature = installer_.findOrCreateFeaturePath(path);
      if (!feature) continue;
      takeOffered(*feature, *offered);
      continue;
    }
    if (!withUpdates || !model::compareFeatureVersions(0, *feature, *offered)) continue;
    takeOffered(*feature, *offered);
    feature->setStatus(1);
  }
  if (withUpdates) {
    for (int i = 0; i < version->variableCount(); ++i) installer_.definition().addOrReplace(version->variableAt(i));
  }
  return true;
}

}  // namespace zet::engine
