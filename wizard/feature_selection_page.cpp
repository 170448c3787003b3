#include "wizard/feature_selection_page.h"

#include "core/format_text.h"
#include "engine/admin_log.h"

namespace zet::wizard {
namespace {

bool hasPackageData(const model::FeatureNode& feature) {
  return feature.requiredSpace() != 0 || feature.compressedSize() != 0 || feature.hasContent();
}

// "Maps", "Feature/Maps" and "Feature/Maps/Europe" all name a feature.
FeaturePtr findFeature(const engine::Installer& installer, const CString& name) {
  if (FeaturePtr found = installer.definition().findNodeByPath(name)) return found;
  const FeaturePtr root = installer.getFeaturesRoot();
  return root ? installer.definition().findNodeByPath(root->name() + u"/" + name) : nullptr;
}

// A removal of one feature takes only what it names from what is
// installed: a feature that is not installed, or one the program cannot
// do without, is refused with the reason. Empty when the removal may go on.
CString removalRefusal(const engine::Installer& installer, const FeaturePtr& feature) {
  const auto product = installer.getInstalledProduct();
  if (product->getFeatureCount() == 0) return installer.getMissingRecordReason();
  const CString path = feature->fullName();
  bool installed = false;
  for (int i = 0; i < product->getFeatureCount() && !installed; ++i) {
    const CString& name = product->getFeature(i)->name();
    installed = core::compareNoCase(name, path) == 0 ||
                core::compareNoCase(name.Left(path.GetLength() + 1), path + u"/") == 0;
  }
  if (!installed) return path + u" is not installed: nothing was removed";
  std::vector<FeaturePtr> pending = {feature};
  while (!pending.empty()) {
    const FeaturePtr node = pending.back();
    pending.pop_back();
    if (node->selection() == model::kPreselectedRequired) {
      return node->fullName() + u" is required by " + installer.getProgramName() +
             u": it is removed only with the whole program (uninstall_mode)";
    }
    for (int i = 0; i < node->getChildCount(); ++i) pending.push_back(node->getChild(i));
  }
  return CString();
}

}  // namespace

FeatureSelectionPage::FeatureSelectionPage(engine::Installer& installer) : installer_(installer) {
  installer_.setInstallOnFeatureSelection(true);
  installer_.runCustomActionHook(u"FEATSEL-ENTER", false);
}

bool FeatureSelectionPage::isReady() {
  return !installer_.selectedFeatures().empty() || installer_.getInstalledProduct()->getFeatureCount() > 0;
}

void FeatureSelectionPage::onLeave(int32_t /*newKind*/) { installer_.runCustomActionHook(u"FEATSEL-EXIT", false); }

bool FeatureSelectionPage::onNext() {
  collectSelection();
  const CString& removal = installer_.options().uninstallFeature;
  if (!removal.IsEmpty()) {
    const FeaturePtr feature = findFeature(installer_, removal);
    const CString refusal = feature ? removalRefusal(installer_, feature) : u"Feature not found: " + removal;
    if (!refusal.IsEmpty()) {
      engine::adminLogSection(refusal);
      installer_.noteFailureReason(refusal);
      return false;
    }
    setFeatureSelected(feature, false);
  }
  placeRedistributablesPage();
  return WizardPage::onNext();
}

void FeatureSelectionPage::placeRedistributablesPage() {
  installer_.collectRequiredRedistributables();
  if (installer_.options().configMode != engine::kConfigMake && installer_.hasMissingRedistributables()) {
    installer_.pageSequence().insertAfterCurrent(engine::kPageRedistributables);
  } else {
    installer_.pageSequence().removePage(engine::kPageRedistributables);
  }
}

void FeatureSelectionPage::collectSelection() {
  requiredChildren_.clear();
  componentLinks_.clear();
  languageNode_ = installer_.currentAdditionalLanguage();
  if (listener_) listener_->beginFill();
  shown_.clear();
  if (const FeaturePtr root = installer_.getFeaturesRoot()) {
    for (int i = 0; i < root->getChildCount(); ++i) collectFeature(root, root->getChild(i));
  }
  if (listener_) {
    // A feature shown early may have been selected since, as a component
    // of a later one: the tree shows the selection as the walk left it.
    showSelection();
    listener_->endFill();
  }
  walked_ = true;
}

void FeatureSelectionPage::collectFeature(const FeaturePtr& root, const FeaturePtr& feature) {
  if (feature == languageNode_) return;
  if (feature->visibility() == model::kVisibilityHidden) {
    if (feature->selection() == model::kPreselectedRequired) setFeatureSelected(feature, true);
    return;
  }
  const FeaturePtr parent = feature->parent();
  if (feature->platforms() != -1) {
    if (parent && parent != root && parent->selection() == model::kPreselectedRequired) {
      requiredChildren_.insert(feature);
      if (installer_.isFeatureSelected(parent)) installer_.selectFeature(feature);
      return;
    }
    if ((feature->platforms() & installer_.getTargetPlatformMask()) == 0) return;
  }
  const int32_t mode = installer_.pageSequence().runMode();
  // A configuration file's selection is not overridden by the preselection,
  // nor is the user's: only the page's first walk applies it, and Next's
  // walk keeps what the user unticked. Of a language's variants, the run's
  // language (the user's choice) decides which installs: the preselection
  // adds no other.
  const bool preselected = !walked_ && feature->selection() == model::kPreselectedDefault &&
                           (mode == engine::kModeNewInstallation || mode == engine::kModeOlderInstallation) &&
                           installer_.options().configMode != engine::kConfigUse && !isOtherLanguageVariant(feature);
  bool checked = installer_.isFeatureSelected(feature);
  if (feature->selection() == model::kPreselectedRequired || preselected) {
    installer_.selectFeature(feature);
    checked = true;
  }
  if (listener_) listener_->addItem(parent == root ? nullptr : parent, feature, checked);
  shown_.push_back(feature);
  for (int i = 0; i < feature->componentFeatureCount(); ++i) {
    const FeaturePtr component = installer_.definition().findNodeByPath(feature->componentFeatureAt(i));
    if (component && installer_.isFeatureAvailable(component)) componentLinks_.insert({feature, component});
  }
  for (int i = 0; i < feature->getChildCount(); ++i) collectFeature(root, feature->getChild(i));
  if (listener_) listener_->expandItem(feature, feature->visibility() != model::kVisibilityCollapsed);
}

bool FeatureSelectionPage::isOtherLanguageVariant(const FeaturePtr& feature) const {
  if (installer_.getLanguageId() == 0) return false;
  for (const auto& [languageFeature, entry] : installer_.languageTemplatePairs()) {
    if (feature->parent() != languageFeature || entry->selectionMode() == model::kInstallAll) continue;
    return languageFeature->findChildForLanguage(installer_.getLanguageId()) != feature;
  }
  return false;
}

void FeatureSelectionPage::showSelection() {
  if (!listener_) return;
  for (const FeaturePtr& feature : shown_) listener_->showItemCheck(feature, installer_.isFeatureSelected(feature));
}

std::vector<FeaturePtr> FeatureSelectionPage::affectedFeatures(const FeaturePtr& feature, bool selected) const {
  std::vector<FeaturePtr> affected;
  for (const auto& link : componentLinks_) {
    if (selected && link.first == feature && !installer_.isFeatureSelected(link.second)) {
      affected.push_back(link.second);
    } else if (!selected && link.second == feature && installer_.isFeatureSelected(link.first)) {
      affected.push_back(link.first);
    }
  }
  return affected;
}

void FeatureSelectionPage::setFeatureSelected(const FeaturePtr& feature, bool selected) {
  const std::vector<FeaturePtr> affected = affectedFeatures(feature, selected);
  // The features that need a deselected one go first, or the selection
  // they leave would select it again.
  if (selected) applyState(feature, selected);
  for (const FeaturePtr& other : affected) applyState(other, selected);
  if (!selected) applyState(feature, selected);
  // The run's language is always installed: taking its node (or the group
  // that holds it) away brings its variants back.
  if (!selected && languageNode_ && (feature == languageNode_ || feature == languageNode_->parent())) {
    installer_.applyLanguage(installer_.getLanguageId(), installer_.getLanguageName());
    showSelection();
  }
  installer_.runCustomActionHook(u"FEATSEL-CHANGE", false);
}

// The feature with its available children; a deselection takes every
// selected descendant with it.
void FeatureSelectionPage::applyState(const FeaturePtr& feature, bool selected) {
  if (selected) {
    installer_.selectFeature(feature);
  } else {
    installer_.deselectFeatureTree(feature);
  }
  if (listener_) listener_->showItemCheck(feature, selected);
  for (int i = 0; i < feature->getChildCount(); ++i) {
    const FeaturePtr child = feature->getChild(i);
    if (selected ? isFeatureAvailable(child) : installer_.isFeatureSelected(child)) applyState(child, selected);
  }
}

bool FeatureSelectionPage::isFeatureAvailable(const FeaturePtr& feature) const {
  if (hasPackageData(*feature)) return installer_.availablePackages().has(*feature);
  if (feature->getChildCount() == 0) return true;
  for (int i = 0; i < feature->getChildCount(); ++i) {
    if (isFeatureAvailable(feature->getChild(i))) return true;
  }
  return false;
}

bool FeatureSelectionPage::needsDownload(const FeaturePtr& feature) const {
  if (hasPackageData(*feature)) {
    const engine::AvailablePackages& packages = installer_.availablePackages();
    engine::PackageSource local;
    if (packages.hasSourceOfKind(*feature, engine::kSourceDownload) &&
        !packages.first(*feature, local, engine::kSourceDownload))
      return true;
  }
  for (int i = 0; i < feature->getChildCount(); ++i) {
    if (needsDownload(feature->getChild(i))) return true;
  }
  return false;
}

}  // namespace zet::wizard
