// One installable feature and the tree the features form: the product
// itself, optional sub-features, language features and grouping nodes.
// The same class holds the features of the definition, of the update
// bulletin and of the installed log.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/content_package.h"
#include "model/feature_items.h"
#include "model/iis_settings.h"
#include "model/registry_model.h"
#include "model/requirement_map.h"
#include "os/cstring.h"

namespace zet::model {

// "Presel".
enum FeatureSelection : int32_t {
  kNotPreselected = 0,
  kPreselectedDefault = 1,
  kPreselectedRequired = 2,
};

// "Mode".
enum FeatureVisibility : int32_t {
  kVisibilityExpanded = 0,
  kVisibilityCollapsed = 1,
  kVisibilityHidden = 2,
};

// Both parsers compare the whole text exactly; unknown texts give value 0,
// and values outside the table are written as the text of value 0.
int32_t parseSelection(const CString& text);
CString selectionText(int32_t selection);
int32_t parseVisibility(const CString& text);
CString visibilityText(int32_t visibility);

// How well a candidate language id serves a requested one (primary language
// in the low 10 bits, sublanguage above): 1 (worst) to 6 (best).
int matchLanguageId(uint16_t requested, uint16_t candidate);

class FeatureNode : public ContentPackage, public std::enable_shared_from_this<FeatureNode> {
 public:
  FeatureNode();
  ~FeatureNode() override;

  int32_t packageKind() const override { return kPackageFeature; }
  // Refuses an empty name and one a sibling has (ignoring case); a change of
  // letter case only succeeds without storing anything.
  bool rename(const CString& name) override;
  // The names of the named ancestors and this node's, joined by "/".
  CString fullName() const override;
  // Whether installing the feature does anything at all.
  virtual bool hasContent() const;

  // --- the tree -----------------------------------------------------------
  // False for an empty name or one a child already has (ignoring case); the
  // node must be held by a shared pointer, since children reach their parent
  // through it.
  bool addChild(const std::shared_ptr<FeatureNode>& child);
  // False unless the child has a named parent and is a child of this node.
  // The child keeps its parent link (as long as the parent lives), so its
  // full name does not change.
  bool removeChild(const std::shared_ptr<FeatureNode>& child);
  void clearChildren() { children_.clear(); }
  bool hasNamedParent() const;
  // Empty when the node has no parent or the parent no longer exists.
  std::shared_ptr<FeatureNode> parent() const { return parent_.lock(); }
  int getChildCount() const { return static_cast<int>(children_.size()); }
  // i must be below the count.
  std::shared_ptr<FeatureNode> getChild(int index) const { return children_.at(static_cast<std::size_t>(index)); }
  std::shared_ptr<FeatureNode> findChild(const CString& name) const;
  std::shared_ptr<FeatureNode> findChildByLocaleId(uint16_t id) const;
  // The child of exactly that language, else the best match by
  // matchLanguageId (the earlier child on equal ranks).
  std::shared_ptr<FeatureNode> findChildForLanguage(uint16_t id) const;

  // A new node with this one's attributes, requirements and items (the
  // run-time marks, file count and equivalent space keep their defaults);
  // with deep, the whole subtree. The copy has no parent.
  std::shared_ptr<FeatureNode> clone(bool deep) const;
  // The same without the items an installation sets up one by one (registry,
  // shortcuts, file associations, firewall rules, feature scripts) and
  // without folders: the start of a feature's installed record, which gets
  // each item once it is set up and the folders its package installed.
  std::shared_ptr<FeatureNode> cloneWithoutSetupItems() const;
  // Copies the attributes, requirements and items of another node into this
  // one (the name through rename); the children stay as they are.
  using ContentPackage::assignFrom;
  void assignFrom(const FeatureNode& other);

  // --- attributes ---------------------------------------------------------
  // The description is kept in UTF-8 (see utf8_text.h); its UTF-16 form is
  // made on each call, for the places that show it whole.
  CString description() const;
  const std::string& descriptionUtf8() const;
  bool hasDescription() const { return !descriptionUtf8().empty(); }
  void setDescription(const CString& text);
  void setDescriptionUtf8(std::string text) { description_ = std::make_shared<const std::string>(std::move(text)); }
  // Takes the other node's description without copying it.
  void shareDescription(const FeatureNode& other) { description_ = other.description_; }
  int32_t selection() const { return selection_; }
  void setSelection(int32_t selection) { selection_ = selection; }
  int32_t visibility() const { return visibility_; }
  void setVisibility(int32_t visibility) { visibility_ = visibility; }
  bool installsAsAdmin() const { return installsAsAdmin_; }
  void setInstallsAsAdmin(bool admin) { installsAsAdmin_ = admin; }
  uint16_t localeId() const { return localeId_; }
  void setLocaleId(uint16_t id) { localeId_ = id; }
  bool hasLocaleId() const { return localeId_ != 0; }
  // Run-time marks of the installer; never written, never cloned. Status 2
  // marks a node the installer copied and attached under another parent.
  int32_t status() const { return status_; }
  void setStatus(int32_t status) { status_ = status; }
  bool runFlag() const { return runFlag_; }
  void setRunFlag(bool flag) { runFlag_ = flag; }
  bool hasFailed() const { return failed_; }
  void setFailed(bool failed) { failed_ = failed; }
  bool isSkippable() const { return skippable_; }
  void setSkippable(bool skippable) { skippable_ = skippable; }
  bool storesFileTimes() const { return storeFileTimes_; }
  void setStoreFileTimes(bool store) { storeFileTimes_ = store; }
  int32_t totalFiles() const { return totalFiles_; }
  void setTotalFiles(int32_t count) { totalFiles_ = count; }
  int64_t equivalentRequiredSpace() const { return equivalentRequiredSpace_; }
  void setEquivalentRequiredSpace(int64_t bytes) { equivalentRequiredSpace_ = bytes; }

  RequirementMap& requirements() { return requirements_; }
  const RequirementMap& requirements() const { return requirements_; }
  std::shared_ptr<RegistryRoots> registry() const { return registry_; }
  bool hasRegistryEntries() const { return registry_->hasEntries(); }
  IisSettings* iisSettings() const { return iisSettings_.get(); }
  // A file of the content tree carries flag 8 (a component to register).
  bool hasFlaggedFile() const;

  // --- item lists (indexes must be below the counts) -----------------------
  int componentFeatureCount() const { return static_cast<int>(componentFeatures_.size()); }
  const CString& componentFeatureAt(int index) const { return componentFeatures_.at(static_cast<std::size_t>(index)); }
  // False for an empty name (ignored) and for a new name (inserted at its
  // sorted place); true when the name was already there.
  bool addComponentFeature(const CString& name);
  void clearComponentFeatures() { componentFeatures_.clear(); }

  int shortcutCount() const { return static_cast<int>(shortcuts_.size()); }
  std::shared_ptr<Shortcut> shortcutAt(int index) const { return shortcuts_.at(static_cast<std::size_t>(index)); }
  // False for an entry without a name.
  bool addShortcut(const std::shared_ptr<Shortcut>& shortcut);
  void clearShortcuts() { shortcuts_.clear(); }

  int environmentVariableCount() const { return static_cast<int>(environmentVariables_.size()); }
  std::shared_ptr<EnvironmentVar> environmentVariableAt(int index) const {
    return environmentVariables_.at(static_cast<std::size_t>(index));
  }
  // A null entry is ignored, as by the other adders.
  void addEnvironmentVariable(const std::shared_ptr<EnvironmentVar>& variable) {
    if (variable) environmentVariables_.push_back(variable);
  }
  void clearEnvironmentVariables() { environmentVariables_.clear(); }

  int fileAssociationCount() const { return static_cast<int>(fileAssociations_.size()); }
  std::shared_ptr<FileAssociation> fileAssociationAt(int index) const {
    return fileAssociations_.at(static_cast<std::size_t>(index));
  }
  void addFileAssociation(const std::shared_ptr<FileAssociation>& association) {
    if (association) fileAssociations_.push_back(association);
  }
  void clearFileAssociations() { fileAssociations_.clear(); }

  int featureScriptCount() const { return static_cast<int>(featureScripts_.size()); }
  std::shared_ptr<FeatureScript> featureScriptAt(int index) const {
    return featureScripts_.at(static_cast<std::size_t>(index));
  }
  void addFeatureScript(const std::shared_ptr<FeatureScript>& script) {
    if (script) featureScripts_.push_back(script);
  }
  void clearFeatureScripts() { featureScripts_.clear(); }

  int firewallRuleCount() const { return static_cast<int>(firewallRules_.size()); }
  std::shared_ptr<FirewallRule> firewallRuleAt(int index) const {
    return firewallRules_.at(static_cast<std::size_t>(index));
  }
  // False for a rule without a name.
  bool addFirewallRule(const std::shared_ptr<FirewallRule>& rule);
  void clearFirewallRules() { firewallRules_.clear(); }

 private:
  RequirementMap requirements_;
  // Weak, so that a removed child that outlives its old parent finds no
  // parent rather than a destroyed one.
  std::weak_ptr<FeatureNode> parent_;
  // Without `whole`: none of the folders and items an installation gives a record.
  void assignFrom(const FeatureNode& other, bool whole);

  std::vector<std::shared_ptr<FeatureNode>> children_;
  // Never changed in place, so that copies (the installed record of a
  // feature) share a long description rather than hold it again.
  std::shared_ptr<const std::string> description_;
  int32_t selection_ = kNotPreselected;
  int32_t visibility_ = kVisibilityCollapsed;
  bool installsAsAdmin_ = false;
  uint16_t localeId_ = 0;
  int32_t status_ = 0;
  bool runFlag_ = false;
  bool failed_ = false;
  bool skippable_ = false;
  bool storeFileTimes_ = true;
  std::vector<CString> componentFeatures_;  // sorted by code units, unique
  std::vector<std::shared_ptr<Shortcut>> shortcuts_;
  std::vector<std::shared_ptr<EnvironmentVar>> environmentVariables_;
  std::vector<std::shared_ptr<FileAssociation>> fileAssociations_;
  std::shared_ptr<RegistryRoots> registry_;
  std::vector<std::shared_ptr<FeatureScript>> featureScripts_;
  std::unique_ptr<IisSettings> iisSettings_;
  std::vector<std::shared_ptr<FirewallRule>> firewallRules_;
  int32_t totalFiles_ = 0;
  int64_t equivalentRequiredSpace_ = 0;
};

}  // namespace zet::model
