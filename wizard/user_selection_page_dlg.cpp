/*
 * Shows the two install scopes as radios and carries the choice to the page. Each click stores it
 * as the page's pending value, and Next stores it once more before the page hands it to the
 * installer. The dialog can therefore be filled again from the pending value.
 */
#include "wizard/user_selection_page_dlg.h"

#include "core/format_text.h"
#include "core/translation_table.h"

namespace zet::wizard {

BEGIN_MESSAGE_MAP(UserSelectionPageDlg, CWizardPageDlg)
  ON_BN_CLICKED(kUserSelectionAnyoneId, onChoice)
  ON_BN_CLICKED(kUserSelectionOnlyMeId, onChoice)
END_MESSAGE_MAP()

UserSelectionPageDlg::UserSelectionPageDlg(engine::Installer& installer, engine::WizardPage* page, os::CWnd* wizard)
    : CWizardPageDlg(ui::makeDialogIdRecord(kUserSelectionTemplates[0], kUserSelectionTemplates[1],
                                            kUserSelectionTemplates[2], kUserSelectionTemplates[3]),
                     installer, page, wizard) {}

CString UserSelectionPageDlg::title() { return core::translate("Select users"); }

void UserSelectionPageDlg::initPage() {
  anyone_.SubclassDlgItem(kUserSelectionAnyoneId, this);
  onlyMe_.SubclassDlgItem(kUserSelectionOnlyMeId, this);
  CString text;
  core::formatText(text, core::translate("Install {1} for:").c_str(), 1, installer_.getProgramName().c_str());
  setItemText(kUserSelectionTextId, text);
  setItemText(kUserSelectionAnyoneId, core::translate("Anyone who uses this computer"));
  setItemText(kUserSelectionOnlyMeId, core::translate("Only for me"));
  // userPage() is null without a page of the right type; the installer's current setting is shown
  // then.
  const bool forAnyone = userPage() ? userPage()->pendingForAnyone() : installer_.isForAnyone();
  anyone_.SetCheck(forAnyone ? 1 : 0);
  onlyMe_.SetCheck(forAnyone ? 0 : 1);
  CWizardPageDlg::initPage();
}

void UserSelectionPageDlg::onChoice() {
  // Just the first radio is read: if it is unchecked, the choice counts as the current user only.
  if (UserSelectionPage* page = userPage()) page->setPendingForAnyone(isItemChecked(kUserSelectionAnyoneId));
}

bool UserSelectionPageDlg::onNext() {
  onChoice();
  return !page_ || page_->onNext();
}

}  // namespace zet::wizard
