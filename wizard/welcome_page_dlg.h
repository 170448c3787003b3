// The welcome page's dialog: a greeting with the restore of a full backup
// for a new installation, or the maintenance choices (change, repair,
// removal, update) over an installed program; the chosen mode rebuilds the
// pages that follow.
#pragma once

#include <array>
#include <cstdint>

#include "tfUiUtils/check_button.h"
#include "tfUiUtils/picture_control.h"
#include "wizard/welcome_page.h"
#include "wizard/wizard_page_dlg.h"

namespace zet::wizard {

// The templates by screen type: PPC, PPC wide, QVGA, IC.
constexpr uint32_t kWelcomePageTemplates[4] = {31301, 31302, 31303, 31304};

constexpr int kWelcomeTextId = 1013;
constexpr int kWelcomePictureId = 1011;
constexpr int kWelcomeFirstRadioId = 1066;
constexpr int kWelcomeUnusedRadioId = 1067;
constexpr int kWelcomeSecondRadioId = 1068;
constexpr int kWelcomeWipeId = 1069;
constexpr int kWelcomeDetailsId = 1010;
constexpr int kWelcomeRestoreId = 1122;
constexpr int kWelcomePathLabelId = 1124;
constexpr int kWelcomePathId = 1125;
constexpr int kWelcomeBrowseId = 1126;

// A choice of the page: the run mode it takes (0: not offered), its text
// and how it is shown.
struct WelcomeOption {
  enum State { kShown = 0, kDisabled = 1, kHidden = 2 };
  int32_t mode = 0;
  CString text;
  State state = kShown;
};

class CWelcomePageDlg : public CWizardPageDlg {
 public:
  CWelcomePageDlg(engine::Installer& installer, engine::WizardPage* page, os::CWnd* wizard);

  int GetPageKind() override;
  bool OnInitDialog() override;
  void initPage() override;
  CString title() override;
  CString nextCaption() override;
  bool isNextEnabled() override;
  bool isBackVisible() override;
  bool onNext() override;
  bool onBackKey() override;
  void OnScreenChanged() override;

  // The options of the variant and the mode preselected among them.
  const std::array<WelcomeOption, 3>& options() const { return options_; }
  int32_t preselectedMode() const { return preselected_; }

 protected:
  void onFirstRadio();
  void onSecondRadio();
  void rememberChoice();
  void onRestoreClicked();
  void onPathChanged();
  void onBrowse();
  void onDetails();
  DECLARE_MESSAGE_MAP()

 private:
  WelcomePage* welcome() const;
  void buildOptions();
  void showOptions();
  void showRestore(bool allowed);
  void updateRestoreControls();
  void showBanner();
  // The options on the two radios: the first, and the second or else the third.
  const WelcomeOption& firstShown() const { return options_[0]; }
  const WelcomeOption& secondShown() const { return options_[1].mode != 0 ? options_[1] : options_[2]; }
  bool optionsShown() const;
  int32_t checkedMode();

  ui::CZetCheckRadioButton firstRadio_;
  ui::CZetCheckRadioButton unusedRadio_;
  ui::CZetCheckRadioButton secondRadio_;
  ui::CZetCheckRadioButton wipeBox_;
  ui::CZetCheckRadioButton restoreBox_;
  ui::CPictureCtrl picture_;
  std::array<WelcomeOption, 3> options_;
  int32_t preselected_ = 0;
  bool wipeShown_ = false;
};

}  // namespace zet::wizard
