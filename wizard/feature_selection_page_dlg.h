// The feature selection page's dialog: the definition's features as a tree
// of check boxes, the focused feature's description and note, and the space
// the selection needs against what the destination offers.
#pragma once

#include <map>

#include "tfUiUtils/check_tree.h"
#include "wizard/feature_selection_page.h"
#include "wizard/wizard_page_dlg.h"

namespace zet::wizard {

constexpr uint32_t kFeatureSelectionTemplates[4] = {31401, 31402, 31403, 31404};

// Controls of the page.
constexpr int kFeatureHeadingId = 1018;
constexpr int kFeatureTreeId = 1017;
constexpr int kFeatureDescriptionLabelId = 1092;
constexpr int kFeatureDescriptionId = 1093;
constexpr int kFeatureNoteId = 1094;
constexpr int kFeatureNoteIconId = 1072;
constexpr int kFeatureSpaceId = 1022;

class FeatureSelectionPageDlg : public CWizardPageDlg, public FeatureTreeListener, public ui::FeatureTreeModel {
 public:
  FeatureSelectionPageDlg(engine::Installer& installer, engine::WizardPage* page, os::CWnd* wizard);
  ~FeatureSelectionPageDlg() override;

  int GetPageKind() override { return engine::kPageFeatureSelection; }
  void initPage() override;
  CString title() override;
  // The redistributables page is put in place first, so that the caption
  // reads "Install" exactly when the installation page follows.
  bool isNextEnabled() override;
  bool onNext() override;
  // A change that only takes installed features away installs nothing:
  // Next reads "Uninstall" then.
  CString nextCaption() override;

  // FeatureTreeListener
  void beginFill() override;
  void addItem(const FeaturePtr& parent, const FeaturePtr& feature, bool checked) override;
  void expandItem(const FeaturePtr& feature, bool expand) override;
  void endFill() override;
  void showItemCheck(const FeaturePtr& feature, bool selected) override;

  // ui::FeatureTreeModel
  bool isFeatureAvailable(os::LPARAM feature) const override;
  bool lacksRequiredRights(os::LPARAM feature) const override;
  int featurePreselection(os::LPARAM feature) const override;

  // "Space required: X of Y".
  CString spaceLine();

 protected:
  void releaseHandler() override { detach(); }
  void OnScreenChanged() override;
  void onTreeChanged(os::NMHDR* header, os::LRESULT* result);
  void onTreeSelChanged(os::NMHDR* header, os::LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  struct Entry {
    FeaturePtr feature;
    os::HTREEITEM item = nullptr;
  };
  FeatureSelectionPage* featurePage() const;
  void detach();
  const Entry* entryOf(os::LPARAM data) const;
  // The user's toggle of the item: asks when other features follow, then
  // applies the change or puts the check box back.
  void applyToggle(const FeaturePtr& feature, os::HTREEITEM item, bool checked);
  // The check boxes show the installer's selection; a selected group with
  // an unselected child shows as mixed.
  void showSelection();
  int shownState(os::HTREEITEM item);
  void showItemInfo(os::HTREEITEM item);
  void refreshSpaceAndNext();

  ui::CFeatureTreeCtrl tree_;
  std::map<os::LPARAM, Entry> items_;
  // Tree notifications are ignored while the tree is filled or the dialog
  // sets check boxes itself.
  bool applying_ = false;
};

}  // namespace zet::wizard
