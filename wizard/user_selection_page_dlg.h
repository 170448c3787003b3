// The user selection page's dialog: whether the program is installed for
// every user of the computer or for the current one.
#pragma once

#include "tfUiUtils/check_button.h"
#include "wizard/user_selection_page.h"
#include "wizard/wizard_page_dlg.h"

namespace zet::wizard {

constexpr uint32_t kUserSelectionTemplates[4] = {31421, 31422, 31423, 31424};

constexpr int kUserSelectionTextId = 1013;
constexpr int kUserSelectionAnyoneId = 1014;
constexpr int kUserSelectionOnlyMeId = 1015;

class UserSelectionPageDlg : public CWizardPageDlg {
 public:
  UserSelectionPageDlg(engine::Installer& installer, engine::WizardPage* page, os::CWnd* wizard);

  int GetPageKind() override { return engine::kPageUsers; }
  void initPage() override;
  CString title() override;
  bool onNext() override;

 protected:
  void onChoice();
  DECLARE_MESSAGE_MAP()

 private:
  UserSelectionPage* userPage() const { return dynamic_cast<UserSelectionPage*>(page_); }

  ui::CZetCheckRadioButton anyone_;
  ui::CZetCheckRadioButton onlyMe_;
};

}  // namespace zet::wizard
