/*
 * Shows the installer's features as a tree of check boxes and turns the user's toggles into
 * changes of its selection. The dialog keeps no selection of its own: the page walks the features
 * and fills the tree through the listener calls, from beginFill to endFill, while items_ ties each
 * item's data to its feature. A toggle passes from onTreeChanged to applyToggle and on to the
 * page; then the boxes, the space line and the buttons are worked out again from the installer.
 * The flag applying_ tells the user's toggles from the dialog's own updates.
 */
#include "wizard/feature_selection_page_dlg.h"

#include <algorithm>

#include "core/format_text.h"
#include "core/translation_table.h"
#include "engine/page_sequence.h"
#include "os/ui/controls/treeview.h"
#include "platform/file_operations.h"
#include "tfUiUtils/layout.h"
#include "tfUiUtils/message_box.h"
#include "tfUiUtils/theme.h"

namespace zet::wizard {

using os::HTREEITEM;
using os::LPARAM;

BEGIN_MESSAGE_MAP(FeatureSelectionPageDlg, CWizardPageDlg)
  ON_NOTIFY(ui::kFeatureTreeChanged, kFeatureTreeId, onTreeChanged)
  ON_NOTIFY(os::TVN_SELCHANGEDW, kFeatureTreeId, onTreeSelChanged)
END_MESSAGE_MAP()

namespace {

// The node's address serves as item data and as the key of items_. It stays unique because the
// entry holds a shared pointer, which keeps the node alive as long as the key is in the map.
LPARAM dataOf(const FeaturePtr& feature) { return reinterpret_cast<LPARAM>(feature.get()); }

CString displayName(const FeaturePtr& feature) { return core::translateWideKey(feature->displayName().c_str()); }

}  // namespace

FeatureSelectionPageDlg::FeatureSelectionPageDlg(engine::Installer& installer, engine::WizardPage* page,
                                                 os::CWnd* wizard)
    : CWizardPageDlg(ui::makeDialogIdRecord(kFeatureSelectionTemplates[0], kFeatureSelectionTemplates[1],
                                            kFeatureSelectionTemplates[2], kFeatureSelectionTemplates[3]),
                     installer, page, wizard),
      tree_(this) {}

// May follow an earlier detach through releaseHandler: page_ is null by then and the map empty, so
// the second call changes nothing.
FeatureSelectionPageDlg::~FeatureSelectionPageDlg() { detach(); }

// The wizard deletes the page's handler when it moves on, before it
// destroys this dialog: the dialog lets go of it while both exist.
void FeatureSelectionPageDlg::detach() {
  // Must come before page_ is cleared, since featurePage reads page_; otherwise the page would
  // keep a pointer to a dialog that is going away.
  if (FeatureSelectionPage* features = featurePage()) features->setListener(nullptr);
  page_ = nullptr;
  // With the map empty entryOf finds nothing, so a late toggle notification from the tree ends
  // without effect.
  items_.clear();
}

// Null when page_ is null or is a handler of another class, so callers test the result before
// using it.
FeatureSelectionPage* FeatureSelectionPageDlg::featurePage() const { return dynamic_cast<FeatureSelectionPage*>(page_); }

void FeatureSelectionPageDlg::initPage() {
  tree_.SubclassDlgItem(kFeatureTreeId, this);
  tree_.SendMessage(os::TVM_SETBKCOLOR, 0, LPARAM(ui::getThemeColor(2)));
  // The dialog asks and applies the changes itself: the page, not the
  // tree, knows which features follow a change.
  tree_.setPropagation(false);
  setItemText(kFeatureHeadingId, core::translate("Select the features setup will install."));
  setItemText(kFeatureDescriptionLabelId, core::translate("Description"));
  if (FeatureSelectionPage* features = featurePage()) {
    // The listener has to be set before the walk, which fills the tree by calling back into this
    // dialog; when collectSelection returns, the items are in place.
    features->setListener(this);
    features->collectSelection();
  }
  if (auto first = reinterpret_cast<HTREEITEM>(tree_.SendMessage(os::TVM_GETNEXTITEM, os::TVGN_ROOT, 0))) {
    tree_.SendMessage(os::TVM_SELECTITEM, os::TVGN_CARET, reinterpret_cast<LPARAM>(first));
    tree_.SendMessage(os::TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(first));
    showItemInfo(first);
  } else {
    // An empty tree has no item to describe: this blanks the description and hides the note.
    showItemInfo(nullptr);
  }
  CWizardPageDlg::initPage();
  refreshSpaceAndNext();
  tree_.SetFocus();
  if (installer_.getFeaturePageWord() != 0) {
    dialogMessageBox(core::translate("Some features that previously were skipped due to an install/download failure "
                                    "are now preselected to be reinstalled."),
                     installer_.getProgramName(), ui::MB_OK | ui::MB_ICONINFORMATION);
  }
}

CString FeatureSelectionPageDlg::title() { return core::translate("Select Features"); }

// A page with nothing selected is still ready when the installed product has features, so that
// unticking everything can go on as a removal.
bool FeatureSelectionPageDlg::isNextEnabled() { return !page_ || page_->isReady(); }

CString FeatureSelectionPageDlg::nextCaption() {
  const CString caption = CWizardPageDlg::nextCaption();
  // Only a step straight to the installation can read "Uninstall". The answer depends on the page
  // sequence, which refreshSpaceAndNext brings up to date before it refreshes the buttons.
  if (installer_.pageSequence().nextPageKind() != engine::kPageInstallation ||
      installer_.options().configMode == engine::kConfigMake) {
    return caption;
  }
  engine::FeatureSet install;
  engine::FeatureSet remove;
  installer_.splitSelection(install, remove);
  // With install empty and one feature in remove the caption is "Uninstall"; one feature in
  // install as well brings the usual caption back, and so do two empty sets.
  return install.empty() && !remove.empty() ? core::translate("Uninstall") : caption;
}

bool FeatureSelectionPageDlg::onNext() {
  // Checked first because the page's onNext walks the features again, may deselect one and changes
  // the page sequence; a refusal here leaves all that untouched.
  if (!checkInstallSpace(installer_)) return false;
  return !page_ || page_->onNext();
}

// --- the tree as the page fills it -------------------------------------------------

void FeatureSelectionPageDlg::beginFill() {
  // Stays off until endFill, so check changes made during the fill are not taken for the user's
  // toggles.
  applying_ = false;
  tree_.SendMessage(os::TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(os::TVI_ROOT));
  items_.clear();
}

void FeatureSelectionPageDlg::addItem(const FeaturePtr& parent, const FeaturePtr& feature, bool checked) {
  if (!feature) return;
  HTREEITEM parentItem = os::TVI_ROOT;
  // The page adds a parent before its children, so the parent's entry is already there; a null
  // parent leaves the item at the top level.
  if (const Entry* entry = parent ? entryOf(dataOf(parent)) : nullptr) parentItem = entry->item;
  const HTREEITEM item = tree_.insertItem(displayName(feature).c_str(), parentItem);
  if (!item) return;
  tree_.setItemData(item, dataOf(feature));
  items_[dataOf(feature)] = Entry{feature, item};
  tree_.setStateImage(item, checked ? ui::kChecked : ui::kUnchecked);
}

// The page calls this after it has added the feature's children, as an item without children
// cannot expand.
void FeatureSelectionPageDlg::expandItem(const FeaturePtr& feature, bool expand) {
  if (const Entry* entry = entryOf(dataOf(feature))) tree_.expand(entry->item, expand ? os::TVE_EXPAND : os::TVE_COLLAPSE);
}

void FeatureSelectionPageDlg::endFill() {
  // Below the top level features are listed by name; the top level keeps
  // the definition's order.
  for (HTREEITEM top = tree_.getChildItem(os::TVI_ROOT); top; top = tree_.getNextSiblingItem(top)) {
    tree_.SendMessage(os::TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(top));
  }
  // Mixed boxes can be worked out only now that every child is in the tree; addItem sets plain
  // checked or unchecked.
  showSelection();
  applying_ = true;
  if (m_hWnd) refreshSpaceAndNext();
}

// Sets only the plain states. A group's mixed state depends on its children and is left to
// showSelection.
void FeatureSelectionPageDlg::showItemCheck(const FeaturePtr& feature, bool selected) {
  if (const Entry* entry = entryOf(dataOf(feature))) tree_.setStateImage(entry->item, selected ? ui::kChecked : ui::kUnchecked);
}

// The pointer is good only until items_ is cleared, which a refill does; null for data the map
// does not hold.
const FeatureSelectionPageDlg::Entry* FeatureSelectionPageDlg::entryOf(LPARAM data) const {
  const auto found = items_.find(data);
  return found == items_.end() ? nullptr : &found->second;
}

// --- what the tree asks ---------------------------------------------------------------

bool FeatureSelectionPageDlg::isFeatureAvailable(LPARAM data) const {
  const Entry* entry = entryOf(data);
  const FeatureSelectionPage* features = featurePage();
  // A feature the map does not know, or a missing page, counts as available.
  return !entry || !features || features->isFeatureAvailable(entry->feature);
}

bool FeatureSelectionPageDlg::lacksRequiredRights(LPARAM data) const {
  const Entry* entry = entryOf(data);
  return entry && entry->feature->installsAsAdmin() && !installer_.hasAdministrativeRights();
}

int FeatureSelectionPageDlg::featurePreselection(LPARAM data) const {
  const Entry* entry = entryOf(data);
  return entry ? entry->feature->selection() : 0;
}

// --- the user's changes ---------------------------------------------------------------

void FeatureSelectionPageDlg::onTreeChanged(os::NMHDR* header, os::LRESULT* result) {
  *result = 0;
  if (!applying_) return;
  const auto* notify = reinterpret_cast<const ui::FeatureTreeNotify*>(header);
  const Entry* entry = entryOf(notify->feature);
  if (!entry) return;
  // A copy: applying the change may refill the map.
  const Entry toggled = *entry;
  applyToggle(toggled.feature, toggled.item, notify->proposedChecked != 0);
}

void FeatureSelectionPageDlg::applyToggle(const FeaturePtr& feature, HTREEITEM item, bool checked) {
  FeatureSelectionPage* features = featurePage();
  if (!features) return;
  // When the installer already holds the proposed state there is nothing to ask or change, but the
  // boxes are still redrawn below.
  if (checked != installer_.isFeatureSelected(feature)) {
    // If A needs B, ticking A while B is off lists B, and unticking B while A is on lists A.
    const std::vector<FeaturePtr> affected = features->affectedFeatures(feature, checked);
    bool go = true;
    if (!affected.empty()) {
      CString list;
      for (const FeaturePtr& other : affected) list += displayName(other) + u"\n";
      const char* question =
          checked ? "In order to install this feature the following dependent features will also be selected:"
                    "\n\n{1}\nDo you want to continue?"
                  : "This feature is needed by the the following features:\n\n{1}\nDo you want to continue and "
                    "deselect also those features?";
      CString text;
      core::formatText(text, core::translate(question).c_str(), 1, list.c_str());
      // The message box handles messages while it is open, so a toggle arriving meanwhile must not
      // start a second change.
      applying_ = false;
      go = dialogMessageBox(text, installer_.getProgramName(), ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES;
      applying_ = true;
    }
    if (go) {
      applying_ = false;
      // The page reports each changed feature back through showItemCheck; applying_ is off so that
      // these updates do not return as toggles.
      features->setFeatureSelected(feature, checked);
      applying_ = true;
    }
  }
  // On No, or for a change the rules undo (a required feature), the check
  // boxes go back to what the installer holds.
  showSelection();
  // Focus moves to the toggled item, so the description and note shown are those of the feature
  // just changed.
  tree_.SendMessage(os::TVM_SELECTITEM, os::TVGN_CARET, reinterpret_cast<LPARAM>(item));
  refreshSpaceAndNext();
}

void FeatureSelectionPageDlg::showSelection() {
  // Called both during a fill, with the flag off, and after a toggle, with it on, so the earlier
  // value is restored rather than a fixed one.
  const bool was = applying_;
  applying_ = false;
  for (HTREEITEM top = tree_.getChildItem(os::TVI_ROOT); top; top = tree_.getNextSiblingItem(top)) shownState(top);
  applying_ = was;
}

int FeatureSelectionPageDlg::shownState(HTREEITEM item) {
  const Entry* entry = entryOf(tree_.getItemData(item));
  const bool selected = entry && installer_.isFeatureSelected(entry->feature);
  bool anyOff = false;
  for (HTREEITEM child = tree_.getChildItem(item); child; child = tree_.getNextSiblingItem(child)) {
    // No early exit: the call also sets the child's own box. A mixed child counts as not fully on,
    // so one unticked leaf makes each selected group above it mixed.
    if (shownState(child) != ui::kChecked) anyOff = true;
  }
  // A group that is not selected shows unchecked whatever its children hold.
  const int state = !selected ? ui::kUnchecked : anyOff ? ui::kMixed : ui::kChecked;
  tree_.setStateImage(item, state);
  return state;
}

void FeatureSelectionPageDlg::onTreeSelChanged(os::NMHDR* header, os::LRESULT* result) {
  *result = 0;
  // Does not look at applying_: a focus change made by the dialog itself updates the description
  // too. A null item blanks it.
  showItemInfo(reinterpret_cast<const os::NMTREEVIEW*>(header)->itemNew.hItem);
}

// The template's rectangles come back with the new shape: the description
// and its note share the room again.
void FeatureSelectionPageDlg::OnScreenChanged() {
  CWizardPageDlg::OnScreenChanged();
  // The shape may change before initPage has attached the tree; there is no focused item to ask
  // for then.
  if (tree_.m_hWnd) {
    showItemInfo(reinterpret_cast<HTREEITEM>(tree_.SendMessage(os::TVM_GETNEXTITEM, os::TVGN_CARET, 0)));
  }
}

// The description of the focused feature, and the first note that applies
// to it; without a note the description takes the note's room.
void FeatureSelectionPageDlg::showItemInfo(HTREEITEM item) {
  const Entry* entry = item ? entryOf(tree_.getItemData(item)) : nullptr;
  CString note;
  if (entry) {
    const FeatureSelectionPage* features = featurePage();
    // The first match wins, so a feature that needs both administrative rights and a download
    // shows only the note about rights.
    if (lacksRequiredRights(dataOf(entry->feature))) {
      note = core::translate("Requires administrative rights.");
    } else if (features && features->needsDownload(entry->feature)) {
      note = core::translate("Requires Internet connection");
    } else if (!isFeatureAvailable(dataOf(entry->feature))) {
      note = core::translate("Update server is unreachable");
    } else if (featurePreselection(dataOf(entry->feature)) == 2) {
      // Its box is greyed and a tap changes nothing: say why.
      note = core::translate("Required: always installed");
    }
  }
  setItemText(kFeatureDescriptionId, entry ? core::translateWideKey(entry->feature->description().c_str()) : CString());
  setItemText(kFeatureNoteId, note);
  setItemText(kFeatureNoteIconId, note.IsEmpty() ? CString() : CString(u"!"));
  showItem(kFeatureNoteId, !note.IsEmpty());
  showItem(kFeatureNoteIconId, !note.IsEmpty());
  // The description ends above the note's line, or takes it when there is none.
  const os::HWND description = os::getDlgItem(m_hWnd, kFeatureDescriptionId);
  const os::HWND noteLine = os::getDlgItem(m_hWnd, kFeatureNoteId);
  if (description && noteLine) {
    os::RECT r = ui::rectInClient(m_hWnd, description);
    const os::RECT line = ui::rectInClient(m_hWnd, noteLine);
    // With the description at 40 to 100 and the note at 104 to 120, no note stretches the
    // description to 120 and a note ends it at 104. The bottom is set afresh each time, so
    // switching between features does not add up.
    r.bottom = note.IsEmpty() ? std::max(r.bottom, line.bottom) : line.top;
    os::moveWindow(description, r.left, r.top, r.right - r.left, std::max(0, int(r.bottom - r.top)), true);
  }
}

CString FeatureSelectionPageDlg::spaceLine() {
  const InstallSpace space = installSpace(installer_);
  CString figures;
  // Both figures go through one translated pattern, so a translation can place them in its own
  // order.
  core::formatText(figures, core::translate("{1} of {2}").c_str(), 2,
                   platform::formatSize(space.required, 2, true).c_str(),
                   platform::formatSize(space.available, 2, true).c_str());
  return core::translate("Space required:") + u" " + figures;
}

void FeatureSelectionPageDlg::refreshSpaceAndNext() {
  setItemText(kFeatureSpaceId, spaceLine());
  // The selection decides whether the redistributables' page follows, and
  // so Next's caption.
  if (FeatureSelectionPage* features = featurePage()) features->placeRedistributablesPage();
  // Comes last, because nextCaption asks which page follows and the line above may have just
  // inserted or removed one.
  refreshButtons();
}

}  // namespace zet::wizard
