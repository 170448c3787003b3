#include "engine/installed_feature_builder.h"

#include <algorithm>

namespace zet::engine {

void InstalledFeatureBuilder::selectFeature(const std::shared_ptr<model::FeatureNode>& feature) {
  currentFeature_ = feature;
  const CString name = feature->fullName();
  auto found = records_.find(name);
  if (found != records_.end()) {
    current_ = found->second;
    return;
  }
  // An installed record has no parent and is named by the path of the
  // feature it was made from, so that a later run can pair them again.
  // The feature steps add each item as they set it up: an item that could
  // not be set up must not be removed later as if it had been.
  auto record = feature->cloneWithoutSetupItems();
  record->rename(name);
  record->setFailed(false);
  records_.emplace(name, record);
  order_.push_back(record);
  features_.push_back(feature);
  current_ = record;
}

void InstalledFeatureBuilder::setInstalledContent(model::ContentPackage& installed, bool take) {
  if (!current_) return;
  withFolders_.insert(current_.get());
  current_->clearFolders();
  std::vector<std::shared_ptr<model::FolderNode>> folders;
  for (int i = 0; i < installed.rootFolderCount(); ++i) {
    auto folder = std::dynamic_pointer_cast<model::FolderNode>(take ? installed.rootFolderAt(i)
                                                                    : installed.rootFolderAt(i)->clone());
    if (folder) folders.push_back(std::move(folder));
  }
  if (take) installed.clearFolders();
  for (const auto& folder : folders) current_->addRootFolder(folder);
}

void InstalledFeatureBuilder::markCurrentFailed() {
  if (!current_) return;
  current_->setFailed(true);
  // Failed before its package gave the record folders, a feature is
  // recorded with those it was to install.
  if (!currentFeature_ || !withFolders_.insert(current_.get()).second) return;
  for (int i = 0; i < currentFeature_->rootFolderCount(); ++i) {
    if (auto folder = std::dynamic_pointer_cast<model::FolderNode>(currentFeature_->rootFolderAt(i)->clone())) {
      current_->addRootFolder(folder);
    }
  }
}

void InstalledFeatureBuilder::addRegistry(const model::RegistryRoots& registry) {
  if (current_) current_->registry()->assign(registry);
}

void InstalledFeatureBuilder::addShortcut(const model::Shortcut& shortcut) {
  if (current_) current_->addShortcut(shortcut.clone());
}

void InstalledFeatureBuilder::addFileAssociation(const model::FileAssociation& association) {
  if (current_) current_->addFileAssociation(association.clone());
}

void InstalledFeatureBuilder::addFirewallRule(const model::FirewallRule& rule) {
  if (current_) current_->addFirewallRule(rule.clone());
}

void InstalledFeatureBuilder::addFeatureScript(const model::FeatureScript& script) {
  if (current_) current_->addFeatureScript(std::make_shared<model::FeatureScript>(script));
}

void InstalledFeatureBuilder::forget(const std::shared_ptr<model::FeatureNode>& feature) {
  auto found = records_.find(feature->fullName());
  if (found == records_.end()) return;
  const auto record = found->second;
  records_.erase(found);
  withFolders_.erase(record.get());
  const auto at = std::find(order_.begin(), order_.end(), record);
  features_.erase(features_.begin() + (at - order_.begin()));
  order_.erase(at);
  if (current_ == record) {
    current_.reset();
    currentFeature_.reset();
  }
}

void InstalledFeatureBuilder::commit() {
  for (const auto& record : order_) product_->addFeature(record);
}

}  // namespace zet::engine
