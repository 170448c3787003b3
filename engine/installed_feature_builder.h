// The installed-product record of the features a run installs, built while
// the run copies them: each feature gets a record on first use, a copy of
// the definition's feature named by its path, whose content becomes what
// its package really installed (a feature that failed first keeps the
// definition's: no record copies a tree it would drop again). The records
// join the installed product only when the run commits.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "model/feature_node.h"
#include "model/installed_product.h"
#include "os/cstring.h"

namespace zet::engine {

class InstalledFeatureBuilder {
 public:
  explicit InstalledFeatureBuilder(std::shared_ptr<model::InstalledProduct> product)
      : product_(std::move(product)) {}

  // Makes the feature current, creating its record on first use; a new
  // record holds no folders and none of the items that the feature steps
  // set up.
  void selectFeature(const std::shared_ptr<model::FeatureNode>& feature);
  // Null before the first selectFeature.
  std::shared_ptr<model::FeatureNode> currentRecord() const { return current_; }
  // The folders and files the current feature's package installed: copied,
  // or with `take` moved out of `installed`, which is then left empty.
  void setInstalledContent(model::ContentPackage& installed, bool take);
  // The current feature failed (or was skipped): its record says so.
  void markCurrentFailed();
  // What the feature steps set up for the current feature, so that its
  // record lists exactly that: the registry tree, or a copy of the item.
  void addRegistry(const model::RegistryRoots& registry);
  void addShortcut(const model::Shortcut& shortcut);
  void addFileAssociation(const model::FileAssociation& association);
  void addFirewallRule(const model::FirewallRule& rule);
  void addFeatureScript(const model::FeatureScript& script);
  // The feature gets no record after all: the installed one stays.
  void forget(const std::shared_ptr<model::FeatureNode>& feature);
  // Adds every record to the installed product, replacing an older record
  // of the same feature.
  void commit();
  // The definition features this run made records for, in the order of
  // their first selection.
  const std::vector<std::shared_ptr<model::FeatureNode>>& features() const { return features_; }
  // The records made, in the same order.
  const std::vector<std::shared_ptr<model::FeatureNode>>& records() const { return order_; }

 private:
  std::shared_ptr<model::InstalledProduct> product_;
  std::shared_ptr<model::FeatureNode> current_;
  std::shared_ptr<model::FeatureNode> currentFeature_;
  // The records that were given their folders.
  std::set<const model::FeatureNode*> withFolders_;
  std::vector<std::shared_ptr<model::FeatureNode>> features_;
  std::map<CString, std::shared_ptr<model::FeatureNode>> records_;
  std::vector<std::shared_ptr<model::FeatureNode>> order_;
};

}  // namespace zet::engine
