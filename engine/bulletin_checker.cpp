/*
 * Holds the bulletin last read and merges its latest version into the installer's definition.
 * Offered names are first resolved to definition paths; an offer then creates a feature, replaces
 * its package, or only supplies a download source for the package it already has.
 * deselectRetiredFeatures resolves names the same way to find installed features that the version
 * no longer names. readBulletin has to come first, as the other steps work on the bulletin it
 * stores.
 */
#include "engine/bulletin_checker.h"

#include <algorithm>
#include <set>

#include "core/format_text.h"
#include "core/log.h"
#include "core/version.h"
#include "engine/available_packages.h"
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
  // Restored last, after both assignments, so that neither can leave the bulletin's path as the
  // name.
  feature.setName(name);
}

}  // namespace

// The server offers the very package of a feature whose package is not at
// hand (one an earlier update installed, which the kept copy of the
// installer lacks): a repair can fetch it from there.
void BulletinChecker::offerSamePackage(model::FeatureNode& feature, const model::FeatureNode& offered) {
  // A download needs an address, a digest and a size; the positive size also keeps the unsigned
  // cast below from wrapping.
  if (offered.url().IsEmpty() || offered.digest().IsEmpty() || offered.compressedSize() <= 0) return;
  if (offered.version() != feature.version() || offered.digest().CompareNoCase(feature.digest()) != 0) return;
  // A package already at hand keeps its source.
  if (installer_.availablePackages().has(feature)) return;
  feature.setUrl(offered.url());
  feature.setCompressedSize(offered.compressedSize());
  installer_.availablePackages().add(feature, kSourceDownload, offered.url(),
                                     static_cast<uint64_t>(offered.compressedSize()));
}

bool isExtraDataPath(const Installer& installer, const CString& path) {
  const auto extraData = installer.definition().getExtraDataNode();
  if (!extraData) return false;
  // The slash belongs to the prefix, so a node whose name merely begins with the same letters does
  // not count.
  const CString prefix = extraData->name() + u"/";
  return core::compareNoCase(path.Left(prefix.GetLength()), prefix) == 0;
}

CString bulletinFeaturePath(const Installer& installer, const CString& name) {
  if (isExtraDataPath(installer, name)) return name;
  const auto root = installer.getFeaturesRoot();
  const CString rootName = root ? root->name() : CString(u"Feature");
  const CString belowRoot = rootName + u"/" + name;
  const bool rooted = core::compareNoCase(name.Left(rootName.GetLength() + 1), rootName + u"/") == 0;
  // With the root "Feature", "Program/WM6" becomes "Feature/Program/WM6". A name that already
  // starts with the root is kept when the definition has it.
  if (!rooted || installer.definition().findNodeByPath(name)) return rooted ? name : belowRoot;
  // A child may bear the root's own name: "Feature/X" then means "Feature/Feature/X", but only if
  // that node exists.
  return installer.definition().findNodeByPath(belowRoot) ? belowRoot : name;
}

BulletinChecker::BulletinChecker(Installer& installer) : installer_(installer) {}

bool BulletinChecker::readBulletin(const std::vector<uint8_t>& bytes) {
  // A fresh object for each read: a caller still holding the earlier bulletin keeps it unchanged.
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
      if (isExtraDataPath(installer_, path)) continue;
      feature = installer_.findOrCreateFeaturePath(path);
      if (!feature) continue;
      // A feature made here takes the offer even when withUpdates is false.
      takeOffered(*feature, *offered);
      continue;
    }
    // The feature keeps its own package here, so the offer can serve only as a source for that
    // same package.
    if (!withUpdates || !model::compareFeatureVersions(0, *feature, *offered)) {
      offerSamePackage(*feature, *offered);
      continue;
    }
    takeOffered(*feature, *offered);
    feature->setStatus(1);
    // The resource package holds the older package: the feature is fetched.
    if (!offered->url().IsEmpty()) {
      // Comes after takeOffered, so that the entry is made for the feature with its new
      // attributes. A negative size is raised to 0, as the cast would turn -1 into a huge number.
      installer_.availablePackages().replace(*feature, kSourceDownload, offered->url(),
                                             static_cast<uint64_t>(std::max<int64_t>(0, offered->compressedSize())));
    }
  }
  if (withUpdates) {
    for (int i = 0; i < version->variableCount(); ++i) installer_.definition().addOrReplace(version->variableAt(i));
  }
  return true;
}

void BulletinChecker::deselectRetiredFeatures() {
  const std::shared_ptr<model::BulletinVersion> version = bulletin_->latestVersion();
  if (!version || version->features.empty()) return;
  const auto installed = installer_.getInstalledProduct();
  // Nothing is retired without an installed product, or when the offered version is equal or
  // older.
  if (!installed || version->ver <= installed->getProgramVersion()) return;
  std::set<CString> named;
  // The package filter is not applied here: a feature whose offer applyLatestVersion skips still
  // counts as named and is not retired.
  for (const auto& offered : version->features) {
    CString path = bulletinFeaturePath(installer_, offered->name());
    // Both sides are lowered before they are compared, so a difference in letter case alone does
    // not retire a feature.
    named.insert(path.MakeLower());
  }
  for (int i = 0; i < installed->getFeatureCount(); ++i) {
    const auto feature = installer_.findFeatureRecord(installed->getFeature(i));
    // Installed features without a record, or already deselected, are passed over.
    if (!feature || !installer_.isFeatureSelected(feature)) continue;
    CString path = feature->fullName();
    if (named.count(path.MakeLower()) != 0) continue;
    core::logWide(u"The feature %s is retired by version %s", path, version->ver.toString());
    installer_.deselectFeatureTree(feature);
  }
}

}  // namespace zet::engine
