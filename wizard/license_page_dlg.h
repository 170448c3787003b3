// The license page's dialog: the agreement's text, taken from the package or
// downloaded from the update server, and the check box that accepts it; Next
// is on only while the agreement is accepted.
#pragma once

#include <cstdint>

#include "os/ui/classlib/gdi_objects.h"
#include "tfUiUtils/check_button.h"
#include "wizard/license_page.h"
#include "wizard/wizard_page_dlg.h"

namespace zet::wizard {

// The templates by screen type: PPC, PPC wide, QVGA, IC.
constexpr uint32_t kLicensePageTemplates[4] = {31311, 31312, 31313, 31314};

constexpr int kLicenseHeadingId = 1026;
constexpr int kLicenseAcceptId = 1027;
constexpr int kLicenseTextId = 1028;
constexpr int kLicensePrintId = 1091;
// Posted by the download's thread: wParam the result.
constexpr os::UINT kMsgLicenseDownloadEnded = 1924;

class CLicensePageDlg : public CWizardPageDlg, private LicenseDownloadListener {
 public:
  CLicensePageDlg(engine::Installer& installer, engine::WizardPage* page, os::CWnd* wizard);
  ~CLicensePageDlg() override;

  int GetPageKind() override;
  bool OnInitDialog() override;
  void initPage() override;
  CString title() override;
  bool isNextEnabled() override;
  bool isBackVisible() override;
  bool onNext() override;
  bool allowExit() override;

 protected:
  void releaseHandler() override { letDownloadGo(); }
  os::LRESULT WindowProc(os::UINT message, os::WPARAM wParam, os::LPARAM lParam) override;
  void onAcceptClicked();
  os::LRESULT onDownloadEnded(os::WPARAM result, os::LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  LicensePage* license() const;
  void licenseDownloadEnded(uint32_t result) override;
  void showLicenseText(const CString& text);
  // Stops a download still under way, without asking, and takes the dialog
  // off the page, so that nothing reaches the dialog once it is left.
  void letDownloadGo();

  ui::CZetCheckRadioButton acceptBox_;
  os::CFont textFont_;
  // Set once the download was let go: the page handler may be gone after.
  bool left_ = true;
};

}  // namespace zet::wizard
