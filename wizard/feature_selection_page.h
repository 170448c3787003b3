// The feature selection page: the definition's feature tree as the user
// sees it, kept consistent with the definition's rules (required and hidden
// features, platforms, the features each feature needs). The selection
// itself is the installer's; the page only changes it.
#pragma once

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "engine/installer.h"
#include "engine/wizard_page.h"

namespace zet::wizard {

using FeaturePtr = std::shared_ptr<model::FeatureNode>;

// The tree of the dialog, told what to show while the page walks the features.
class FeatureTreeListener {
 public:
  virtual ~FeatureTreeListener() = default;
  virtual void beginFill() = 0;
  // The parent is null for a top-level feature.
  virtual void addItem(const FeaturePtr& parent, const FeaturePtr& feature, bool checked) = 0;
  virtual void expandItem(const FeaturePtr& feature, bool expand) = 0;
  virtual void endFill() = 0;
  virtual void showItemCheck(const FeaturePtr& feature, bool selected) = 0;
};

class FeatureSelectionPage : public engine::WizardPage {
 public:
  // Runs the "FEATSEL-ENTER" hook.
  explicit FeatureSelectionPage(engine::Installer& installer);

  // Something is selected, or something installed may be removed.
  bool isReady() override;
  CString getName() override { return u"Feature selection page"; }
  // Runs the "FEATSEL-EXIT" hook.
  void onLeave(int32_t newKind) override;
  // Settles the selection by the definition's rules and takes out the
  // feature the command line asks to remove.
  bool onNext() override;

  // The dialog's tree; null for none.
  void setListener(FeatureTreeListener* listener) { listener_ = listener; }
  // Walks the feature tree: selects what is required (and, in a new
  // installation, what is preselected) and tells the listener every
  // feature shown.
  void collectSelection() override;
  // The redistributables page follows this one exactly when the selection
  // requires a redistributable that is not present (and the run does not
  // only make a configuration file).
  void placeRedistributablesPage();
  // Selects or deselects the feature with the features linked to it and
  // its available children; a deselection that takes the run's language
  // away applies the language again. Runs the "FEATSEL-CHANGE" hook.
  void setFeatureSelected(const FeaturePtr& feature, bool selected);
  // The features that a change of the feature drags along: selecting it,
  // the unselected features it needs; deselecting it, the selected
  // features that need it.
  std::vector<FeaturePtr> affectedFeatures(const FeaturePtr& feature, bool selected) const;
  // A feature with a package is available when the run has its package; a
  // group when it has no children or an available child.
  bool isFeatureAvailable(const FeaturePtr& feature) const;
  // Whether installing the feature needs a package from the update server:
  // it or a descendant has a package that only the bulletin offers.
  bool needsDownload(const FeaturePtr& feature) const;

 private:
  void collectFeature(const FeaturePtr& root, const FeaturePtr& feature);
  // A variant of a language feature for a language other than the run's,
  // where the run installs its own language's variant only.
  bool isOtherLanguageVariant(const FeaturePtr& feature) const;
  void applyState(const FeaturePtr& feature, bool selected);
  // Every feature shown gets the check of its selection.
  void showSelection();

  engine::Installer& installer_;
  FeatureTreeListener* listener_ = nullptr;
  // Platform features below a required parent, which follow their parent.
  std::set<FeaturePtr> requiredChildren_;
  // A feature and one of the features it needs.
  std::set<std::pair<FeaturePtr, FeaturePtr>> componentLinks_;
  // The run's language in the "AdditionalLanguages" group: always
  // installed, so never offered in the tree.
  FeaturePtr languageNode_;
  // Set after the first walk, which alone applies the default preselection.
  bool walked_ = false;
  // The features the last walk showed, in order.
  std::vector<FeaturePtr> shown_;
};

}  // namespace zet::wizard
