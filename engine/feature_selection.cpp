// The features the run installs: the selection with the component features
// each selected feature names, and the features that the target platform
// takes out of the tree.
#include "core/format_text.h"
#include "core/version.h"
#include "engine/installer.h"
#include "model/platform_id.h"
#include "model/update_check.h"

namespace zet::engine {
namespace {

// The features a feature names as components, those that exist.
std::vector<std::shared_ptr<model::FeatureNode>> componentFeatures(const model::InstallDataDocument& definition,
                                                                   const model::FeatureNode& feature) {
  std::vector<std::shared_ptr<model::FeatureNode>> components;
  for (int i = 0; i < feature.componentFeatureCount(); ++i) {
    if (auto component = definition.findNodeByPath(feature.componentFeatureAt(i))) components.push_back(component);
  }
  return components;
}

// The feature or one of its ancestors is among the removed features.
bool isRemovedFromTree(const std::shared_ptr<model::FeatureNode>& feature, const FeatureMap& removed) {
  if (removed.empty()) return false;
  for (auto node = feature; node; node = node->parent()) {
    if (removed.count(node) != 0) return true;
  }
  return false;
}

// A path at or below a feature taken out of the tree for the platform.
bool namesRemovedFeature(const CString& path, const FeatureMap& removed) {
  for (const auto& entry : removed) {
    const CString removedPath = entry.first->fullName();
    if (core::compareNoCase(path, removedPath) == 0 ||
        core::compareNoCase(path.Left(removedPath.GetLength() + 1), removedPath + u"/") == 0) {
      return true;
    }
  }
  return false;
}

// The record's attributes, requirements and items go into the feature; the
// feature keeps its own name, since a record is named by its whole path,
// and its download address, which no record keeps: the package the update
// server offers for it can still be fetched. A failed record's feature is
// installed again, not skipped.
void copyRecordInto(model::FeatureNode& feature, const model::FeatureNode& record) {
  const CString name = feature.name();
  const CString url = feature.url();
  feature.assignFrom(record);
  feature.setName(name);
  if (feature.url().IsEmpty()) feature.setUrl(url);
  feature.setFailed(false);
}

int32_t signOf(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

}  // namespace

bool isNewerThanOffered(const model::FeatureNode& record, const model::FeatureNode& feature) {
  if (record.hasFailed() || record.version().IsEmpty() || feature.version().IsEmpty()) return false;
  return core::Version::fromText(record.version()).compare(core::Version::fromText(feature.version())) > 0;
}

void Installer::pairInstalledFeatures() {
  installedState_ = signOf(installedProduct_->getProgramVersion().compare(projectSettings().programVersion()));
  recordToFeature_.clear();
  featureToRecord_.clear();
  for (int i = 0; i < installedProduct_->getFeatureCount(); ++i) {
    const auto record = installedProduct_->getFeature(i);
    const CString& path = record->name();
    auto feature = findDefinitionFeature(path);
    if (!feature) {
      // A feature of another platform is not made again from its record.
      if (installedState_ != 0 || namesRemovedFeature(path, removedFeatures_)) continue;
      feature = findOrCreateFeaturePath(path);
      if (!feature) continue;
      copyRecordInto(*feature, *record);
    }
    if (recordToFeature_.count(record) != 0 || featureToRecord_.count(feature) != 0) continue;
    recordToFeature_[record] = feature;
    featureToRecord_[feature] = record;
  }
  rebuildSelection();
}

void Installer::rebuildSelection() {
  selection_.clear();
  failedFeatureCount_ = 0;
  for (const auto& pair : recordToFeature_) {
    selectFeature(pair.second);
    if (pair.first->hasFailed()) ++failedFeatureCount_;
  }
  if (languageId_ != 0) applyLanguage(languageId_, languageName_);
}

void Installer::splitSelection(FeatureSet& install, FeatureSet& remove) {
  versionConflict_.Empty();
  keptNewerRecords_.clear();
  const int32_t mode = pageSequence_->runMode();
  if (mode == kModeRepairMissing || mode == kModeRepair) {
    splitForRepair(mode, install, remove);
    return;
  }
  if (options_.uninstallFeature.IsEmpty()) {
    const int32_t comparison = revisionAccepted_ ? model::kCompareIgnoringTimestamps : (installedState_ != 0 ? 2 : 1);
    for (const auto& feature : selection_) {
      auto paired = featureToRecord_.find(feature);
      if (paired == featureToRecord_.end()) {
        install.insert(feature);
        continue;
      }
      const auto& record = paired->second;
      // A feature that lost files is installed again, whatever its version.
      if (tasks_.empty() && !hasMissingFiles(record) &&
          !model::compareFeatureVersions(comparison, *record, *feature)) {
        continue;
      }
      // An older version never takes the place of the installed one
      // unasked (a newer program was confirmed on the prerequisites page):
      // the installed feature stays, and one that lost files cannot be
      // repaired from here.
      if (installedState_ != 1 && isNewerThanOffered(*record, *feature)) {
        keptNewerRecords_.push_back(record);
        if (hasMissingFiles(record)) noteVersionConflict(*record, *feature);
        continue;
      }
      install.insert(feature);
      remove.insert(record);
    }
  }
  for (const auto& pair : recordToFeature_) {
    if (!isFeatureSelected(pair.second)) remove.insert(pair.first);
  }
  if (installedState_ == 0) return;
  for (int i = 0; i < installedProduct_->getFeatureCount(); ++i) {
    const auto record = installedProduct_->getFeature(i);
    if (recordToFeature_.count(record) == 0) remove.insert(record);
  }
}

// Each installed feature is installed again from its own record: all of
// them in a full repair, those with missing files otherwise.
void Installer::splitForRepair(int32_t mode, FeatureSet& install, FeatureSet& remove) {
  for (int i = 0; i < installedProduct_->getFeatureCount(); ++i) {
    const auto record = installedProduct_->getFeature(i);
    if (mode == kModeRepairMissing && !hasMissingFiles(record)) continue;
    auto feature = findFeatureRecord(record);
    // The package at hand holds the definition's version of the feature; a
    // repair from an older one (an update installed a newer one) would put
    // back files the record does not list and leave it saying otherwise.
    if (feature && isNewerThanOffered(*record, *feature)) noteVersionConflict(*record, *feature);
    if (!feature && !namesRemovedFeature(record->name(), removedFeatures_)) {
      feature = findOrCreateFeaturePath(record->name());
    }
    if (!feature) continue;
    copyRecordInto(*feature, *record);
    remove.insert(record);
    install.insert(feature);
  }
}

void Installer::noteVersionConflict(const model::FeatureNode& record, const model::FeatureNode& feature) {
  if (!versionConflict_.IsEmpty()) return;
  versionConflict_ =
      record.name() + u" " + record.version() + u" is installed, and this installer holds version " + feature.version() +
      u" of it";
}

// Only a feature below the root of all features: a record never stands for
// the root itself, nor for a node outside the features.
std::shared_ptr<model::FeatureNode> Installer::findDefinitionFeature(const CString& path) const {
  const auto root = getFeaturesRoot();
  const auto node = definition_->findNodeByPath(path);
  for (auto ancestor = node ? node->parent() : nullptr; ancestor; ancestor = ancestor->parent()) {
    if (ancestor == root) return node;
  }
  return nullptr;
}

std::shared_ptr<model::FeatureNode> Installer::findFeatureRecord(const std::shared_ptr<model::FeatureNode>& record) const {
  auto found = recordToFeature_.find(record);
  return found == recordToFeature_.end() ? nullptr : found->second;
}

void Installer::selectFeature(const std::shared_ptr<model::FeatureNode>& feature) {
  if (!feature || isRemovedFromTree(feature, removedFeatures_)) return;
  selection_.insert(feature);
  for (const auto& component : componentFeatures(*definition_, *feature)) {
    if (!isFeatureSelected(component)) selectFeature(component);
  }
}

void Installer::deselectFeatureTree(const std::shared_ptr<model::FeatureNode>& feature) {
  if (!feature) return;
  selection_.erase(feature);
  for (const auto& component : componentFeatures(*definition_, *feature)) {
    if (isFeatureSelected(component) && !isFeatureAvailable(component)) deselectFeatureTree(component);
  }
  const FeatureSet remaining = selection_;
  for (const auto& selected : remaining) {
    for (const auto& component : componentFeatures(*definition_, *selected)) {
      if (!isFeatureSelected(component)) selectFeature(component);
    }
  }
}

bool Installer::isFeatureSelected(const std::shared_ptr<model::FeatureNode>& feature) const {
  return feature && selection_.count(feature) != 0;
}

bool Installer::isFeatureSelected(const model::FeatureNode& feature) const {
  for (const auto& selected : selection_) {
    if (selected.get() == &feature) return true;
  }
  return false;
}

bool Installer::isFeatureAvailable(const std::shared_ptr<model::FeatureNode>& feature) const {
  if (!feature) return false;
  const auto root = getFeaturesRoot();
  auto node = feature;
  if (feature->platforms() != model::kAllPlatformsMask) {
    auto parent = feature->parent();
    if (parent && parent != root) node = parent;
  }
  // The root of all features is hidden itself; it does not count.
  for (; node && node != root; node = node->parent()) {
    if (node->visibility() == model::kVisibilityHidden) return false;
  }
  return true;
}

void Installer::setWipeAndClearSelection(bool wipe) {
  wipeOldInstallation_ = wipe;
  selection_.clear();
}

// A removed feature also leaves the selection, with everything below it,
// so that nothing of it is planned for installation.
void Installer::restrictFeaturesToPlatform() {
  const auto root = getFeaturesRoot();
  if (!root) return;
  const int32_t targetMask = getTargetPlatformMask();
  std::vector<std::shared_ptr<model::FeatureNode>> pending{root};
  while (!pending.empty()) {
    const auto node = pending.back();
    pending.pop_back();
    for (int i = node->getChildCount() - 1; i >= 0; --i) {
      const auto child = node->getChild(i);
      const int32_t mask = child->platforms();
      if (mask != model::kAllPlatformsMask && (mask & targetMask) == 0) {
        removedFeatures_[child] = node;
        node->removeChild(child);
      } else {
        pending.push_back(child);
      }
    }
  }
  for (auto it = selection_.begin(); it != selection_.end();) {
    it = isRemovedFromTree(*it, removedFeatures_) ? selection_.erase(it) : std::next(it);
  }
}

std::shared_ptr<model::FeatureNode> Installer::findOrCreateFeaturePath(const CString& path) {
  auto node = getFeaturesRoot();
  int separator = path.Find(u'/');
  // Without a component below the root nothing is named: the root itself
  // must never be taken for an installed feature and overwritten.
  if (!node || separator < 0) return nullptr;
  while (separator >= 0) {
    const int start = separator + 1;
    separator = path.Find(u'/', start);
    const CString name = path.Mid(start, (separator < 0 ? path.GetLength() : separator) - start);
    auto child = node->findChild(name);
    if (!child) {
      child = std::make_shared<model::FeatureNode>();
      if (!child->setName(name) || !node->addChild(child)) return nullptr;
    }
    node = child;
  }
  return node;
}

}  // namespace zet::engine
