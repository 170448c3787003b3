/*
 * Keeps the feature tree and the items of each feature: naming, linking and removing children,
 * choosing a child by language, and copying nodes. A parent owns its children through shared
 * pointers, and addChild gives the child a weak link back, which fullName and rename follow
 * upwards. Both kinds of clone go through the private assignFrom, which either copies everything
 * or leaves out the setup items.
 */
#include "model/feature_node.h"

#include <algorithm>

#include "core/format_text.h"
#include "model/utf8_text.h"

namespace zet::model {
namespace {

bool equalsNoCase(const CString& first, const CString& second) { return core::compareNoCase(first, second) == 0; }

constexpr uint16_t kPrimaryLanguageMask = 0x3FF;
constexpr int kSublanguageShift = 10;
constexpr uint16_t kEnglishUs = 1033;
// The content-tree flag of a component the installer registers.
constexpr uint32_t kRegisterFileFlag = 8;

class FlaggedFileFinder : public FileSystemVisitor {
 public:
  void visitFile(FileNode& file) override { found = found || (file.flags() & kRegisterFileFlag) != 0; }
  void visitFolder(FolderNode& folder) override {
    for (int i = 0; i < folder.childCount() && !found; ++i) folder.childAt(i)->accept(*this);
  }
  bool found = false;
};

}  // namespace

int32_t parseSelection(const CString& text) {
  if (text == u"Default" || text == u"Unattended only") return kPreselectedDefault;
  if (text == u"Required") return kPreselectedRequired;
  return kNotPreselected;
}

CString selectionText(int32_t selection) {
  switch (selection) {
    case kPreselectedDefault:
      return u"Default";
    case kPreselectedRequired:
      return u"Required";
    default:
      return u"Not preselected";
  }
}

int32_t parseVisibility(const CString& text) {
  if (text == u"Collapsed") return kVisibilityCollapsed;
  if (text == u"Not visible") return kVisibilityHidden;
  return kVisibilityExpanded;
}

CString visibilityText(int32_t visibility) {
  switch (visibility) {
    case kVisibilityCollapsed:
      return u"Collapsed";
    case kVisibilityHidden:
      return u"Not visible";
    default:
      return u"Expanded";
  }
}

// For a different primary language, US English ranks 3, a candidate of 0 ranks 2 and the rest 1.
// Within the same one, sublanguage 1 ranks 6, 0 ranks 5 and others 4. With 0x0C07 requested,
// 0x0407 gives 6 and 0x0807 gives 4. The requested sublanguage plays no part, so the caller has to
// test for an exact match first: 0x0807 against itself gives only 4.
int matchLanguageId(uint16_t requested, uint16_t candidate) {
  if ((requested & kPrimaryLanguageMask) != (candidate & kPrimaryLanguageMask)) {
    if (candidate == kEnglishUs) return 3;
    return candidate != 0 ? 1 : 2;
  }
  const int sublanguage = candidate >> kSublanguageShift;
  if (sublanguage == 0) return 5;
  return sublanguage == 1 ? 6 : 4;
}

FeatureNode::FeatureNode()
    : registry_(std::make_shared<RegistryRoots>()), iisSettings_(std::make_unique<IisSettings>()) {}

FeatureNode::~FeatureNode() = default;

bool FeatureNode::rename(const CString& name) {
  if (name.IsEmpty()) return false;
  // This must come before the sibling test, since findChild would find this very node under its
  // old name.
  if (equalsNoCase(name, this->name())) return true;
  const auto owner = parent();
  if (owner && owner->findChild(name)) return false;
  return setName(name);
}

CString FeatureNode::fullName() const {
  CString result = name();
  for (auto ancestor = parent(); ancestor; ancestor = ancestor->parent()) {
    // Unnamed ancestors leave no empty part: "Docs" below an unnamed node below "Suite" gives
    // "Suite/Docs".
    if (ancestor->name().IsEmpty()) continue;
    CString joined;
    core::formatText2(joined, u"{1}/{2}", ancestor->name(), result);
    result = joined;
  }
  return result;
}

bool FeatureNode::hasFlaggedFile() const {
  FlaggedFileFinder finder;
  content()->accept(finder);
  return finder.found;
}

bool FeatureNode::hasContent() const {
  if (hasRegistryEntries() || !environmentVariables_.empty() || !shortcuts_.empty() ||
      !fileAssociations_.empty() || !featureScripts_.empty() || hasFlaggedFile() || !firewallRules_.empty()) {
    return true;
  }
  return hasFolderContent();
}

bool FeatureNode::addChild(const std::shared_ptr<FeatureNode>& child) {
  if (!child || child->name().IsEmpty() || findChild(child->name())) return false;
  // Checked before anything changes: an expired pointer means that no shared pointer holds this
  // node, so the child could not be linked back.
  auto self = weak_from_this();
  if (self.expired()) return false;
  children_.push_back(child);
  child->parent_ = self;
  return true;
}

bool FeatureNode::removeChild(const std::shared_ptr<FeatureNode>& child) {
  if (!child || !child->hasNamedParent()) return false;
  const auto found = std::find(children_.begin(), children_.end(), child);
  if (found == children_.end()) return false;
  children_.erase(found);
  return true;
}

bool FeatureNode::hasNamedParent() const {
  const auto owner = parent();
  return owner && !owner->name().IsEmpty();
}

std::shared_ptr<FeatureNode> FeatureNode::findChild(const CString& name) const {
  for (const auto& child : children_) {
    if (equalsNoCase(child->name(), name)) return child;
  }
  return nullptr;
}

std::shared_ptr<FeatureNode> FeatureNode::findChildByLocaleId(uint16_t id) const {
  for (const auto& child : children_) {
    if (child->localeId() == id) return child;
  }
  return nullptr;
}

std::shared_ptr<FeatureNode> FeatureNode::findChildForLanguage(uint16_t id) const {
  std::shared_ptr<FeatureNode> best;
  // Ranks start at 1, so any child beats this, and the result is null only without children. With
  // 1031 requested and children 0, 1036 and 1033, the ranks are 2, 1 and 3, and the last one wins.
  int bestRank = 0;
  for (const auto& child : children_) {
    if (child->localeId() == id) return child;
    const int rank = matchLanguageId(id, child->localeId());
    if (rank > bestRank) {
      bestRank = rank;
      best = child;
    }
  }
  return best;
}

CString FeatureNode::description() const { return wideFromUtf8(descriptionUtf8()); }

const std::string& FeatureNode::descriptionUtf8() const {
  static const std::string none;
  return description_ ? *description_ : none;
}

void FeatureNode::setDescription(const CString& text) { setDescriptionUtf8(utf8FromWide(text.view())); }

void FeatureNode::assignFrom(const FeatureNode& other) { assignFrom(other, true); }

void FeatureNode::assignFrom(const FeatureNode& other, bool whole) {
  // Without this test the clears below would empty the very lists being copied.
  if (&other == this) return;
  ContentPackage::assignFrom(other, whole);
  requirements_ = other.requirements_;
  description_ = other.description_;
  selection_ = other.selection_;
  visibility_ = other.visibility_;
  skippable_ = other.skippable_;
  storeFileTimes_ = other.storeFileTimes_;
  failed_ = other.failed_;
  installsAsAdmin_ = other.installsAsAdmin_;
  localeId_ = other.localeId_;

  clearComponentFeatures();
  for (const CString& name : other.componentFeatures_) addComponentFeature(name);
  clearEnvironmentVariables();
  for (const auto& variable : other.environmentVariables_) addEnvironmentVariable(variable->clone());
  // The old settings object is destroyed, so a pointer taken earlier from iisSettings() must not
  // be used after this.
  iisSettings_ = other.iisSettings_->clone();
  clearShortcuts();
  clearFileAssociations();
  firewallRules_.clear();
  clearFeatureScripts();
  // The lists are already empty here, so a partial copy also drops this node's own earlier items.
  // Environment variables and IIS settings are copied in both cases.
  if (!whole) {
    // Replaces the contents and keeps the object, so holders of the pointer from registry() go on
    // seeing this node's registry.
    registry_->assign(RegistryRoots());
    return;
  }
  for (const auto& shortcut : other.shortcuts_) addShortcut(shortcut->clone());
  for (const auto& association : other.fileAssociations_) addFileAssociation(association->clone());
  for (const auto& rule : other.firewallRules_) addFirewallRule(rule->clone());
  for (const auto& script : other.featureScripts_) addFeatureScript(std::make_shared<FeatureScript>(*script));
  registry_->assign(*other.registry_);
}

std::shared_ptr<FeatureNode> FeatureNode::clone(bool deep) const {
  auto copy = std::make_shared<FeatureNode>();
  copy->assignFrom(*this);
  if (deep) {
    // The child's clone already has its name from assignFrom, which addChild needs, and the copy
    // is held by make_shared, so the link back works.
    for (const auto& child : children_) copy->addChild(child->clone(true));
  }
  return copy;
}

std::shared_ptr<FeatureNode> FeatureNode::cloneWithoutSetupItems() const {
  auto copy = std::make_shared<FeatureNode>();
  copy->assignFrom(*this, false);
  return copy;
}

bool FeatureNode::addComponentFeature(const CString& name) {
  if (name.IsEmpty()) return false;
  // The binary search relies on the list being sorted, so names may enter only through this
  // method. Adding "Docs" twice gives false, then true.
  const auto place = std::lower_bound(componentFeatures_.begin(), componentFeatures_.end(), name);
  if (place != componentFeatures_.end() && *place == name) return true;
  componentFeatures_.insert(place, name);
  return false;
}

bool FeatureNode::addShortcut(const std::shared_ptr<Shortcut>& shortcut) {
  if (!shortcut || shortcut->name().IsEmpty()) return false;
  // Names are not compared, so two shortcuts of one name are both kept.
  shortcuts_.push_back(shortcut);
  return true;
}

bool FeatureNode::addFirewallRule(const std::shared_ptr<FirewallRule>& rule) {
  if (!rule || rule->displayName().IsEmpty()) return false;
  firewallRules_.push_back(rule);
  return true;
}

}  // namespace zet::model
