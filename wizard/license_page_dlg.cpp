#include "wizard/license_page_dlg.h"

#include "core/translation_table.h"
#include "engine/page_sequence.h"
#include "os/ui/controls/control_messages.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/gdi/gdi.h"
#include "tfUiUtils/dialog_font.h"

namespace zet::wizard {

namespace {
constexpr uint8_t kFixedPitch = 1;
}  // namespace

BEGIN_MESSAGE_MAP(CLicensePageDlg, CWizardPageDlg)
  ON_BN_CLICKED(kLicenseAcceptId, onAcceptClicked)
  ON_MESSAGE(kMsgLicenseDownloadEnded, onDownloadEnded)
END_MESSAGE_MAP()

CLicensePageDlg::CLicensePageDlg(engine::Installer& installer, engine::WizardPage* page, os::CWnd* wizard)
    : CWizardPageDlg(ui::makeDialogIdRecord(kLicensePageTemplates[0], kLicensePageTemplates[1],
                                            kLicensePageTemplates[2], kLicensePageTemplates[3]),
                     installer, page, wizard) {}

// The page handler may be gone by now (the wizard replaces it as it moves):
// the download was let go when the dialog was left.
CLicensePageDlg::~CLicensePageDlg() = default;

void CLicensePageDlg::letDownloadGo() {
  if (left_) return;
  left_ = true;
  if (LicensePage* page = license()) {
    page->stopDownload(true);
    page->setListener(nullptr);
  }
}

int CLicensePageDlg::GetPageKind() { return engine::kPageLicense; }

LicensePage* CLicensePageDlg::license() const { return dynamic_cast<LicensePage*>(page_); }

// The check box is the page's own object, taken before the dialog base
// gives the template's other controls the toolkit's classes.
bool CLicensePageDlg::OnInitDialog() {
  const bool result = CWizardPageDlg::OnInitDialog();
  acceptBox_.SubclassDlgItem(kLicenseAcceptId, this);
  return result;
}

void CLicensePageDlg::initPage() {
  setItemText(kLicenseHeadingId, core::translate("Please read the following license agreement carefully."));
  setItemText(kLicenseAcceptId, core::translate("I accept the license agreement"));
  showItem(kLicensePrintId, false);
  // An agreement reads as its author laid it out: in a fixed-pitch face.
  if (!textFont_.m_hObject) {
    os::LOGFONT font = ui::getDialogLogFont();
    font.lfWeight = 400;
    font.lfPitchAndFamily = kFixedPitch;
    const char16_t face[] = u"Courier";
    std::copy(std::begin(face), std::end(face), font.lfFaceName);
    textFont_.CreateFontIndirect(&font);
  }
  if (os::CWnd* box = GetDlgItem(kLicenseTextId)) {
    box->SendMessage(os::WM_SETFONT, reinterpret_cast<os::WPARAM>(textFont_.m_hObject), 1);
  }
  // Back on the page after accepting, the acceptance stands.
  acceptBox_.SetCheck(installer_.getEula() ? 1 : 0);
  acceptBox_.fitToText(false);
  LicensePage* page = license();
  CString url;
  if (page && page->prepareLicenseText(url)) {
    showLicenseText(core::translate("Downloading license agreement..."));
    enableItem(kLicenseAcceptId, false);
    left_ = false;
    page->setListener(this);
    page->startDownload(url);
  } else {
    const CString text = page ? page->licenseText() : CString();
    showLicenseText(text);
    enableItem(kLicenseAcceptId, !text.IsEmpty());
  }
  CWizardPageDlg::initPage();
}

void CLicensePageDlg::showLicenseText(const CString& text) { setItemText(kLicenseTextId, text); }

CString CLicensePageDlg::title() { return core::translate("License Agreement"); }

bool CLicensePageDlg::isNextEnabled() { return installer_.getEula() != nullptr; }

bool CLicensePageDlg::isBackVisible() { return installer_.pageSequence().currentIndex() != 0; }

// The text was taken when the page came up; a second download is not needed.
bool CLicensePageDlg::onNext() {
  LicensePage* page = license();
  if (!page || !installer_.getEula()) return false;
  letDownloadGo();
  page->acceptEula();
  return true;
}

// A wizard closed with the page up leaves it without Next, Back or exit.
os::LRESULT CLicensePageDlg::WindowProc(os::UINT message, os::WPARAM wParam, os::LPARAM lParam) {
  if (message == os::WM_DESTROY) letDownloadGo();
  // The read-only box would draw as a disabled one: the agreement is to be
  // read, so it keeps the colours of a window's text.
  if (message == os::WM_CTLCOLORSTATIC && 
      static_cast<os::HWND>(lParam) == os::getDlgItem(m_hWnd, kLicenseTextId)) {
    const os::HDC dc = reinterpret_cast<os::HDC>(wParam);
    os::setTextColor(dc, os::getSysColor(os::COLOR_WINDOWTEXT));
    os::setBkColor(dc, os::getSysColor(os::COLOR_WINDOW));
    return reinterpret_cast<os::LRESULT>(os::getSysColorBrush(os::COLOR_WINDOW));
  }
  return CWizardPageDlg::WindowProc(message, wParam, lParam);
}

bool CLicensePageDlg::allowExit() {
  letDownloadGo();
  return true;
}

void CLicensePageDlg::onAcceptClicked() {
  LicensePage* page = license();
  if (!page) return;
  if (acceptBox_.isChecked()) {
    page->acceptEula();
  } else {
    page->clearAcceptance();
  }
  refreshButtons();
}

// On the download queue's thread: the window takes it from there.
void CLicensePageDlg::licenseDownloadEnded(uint32_t result) {
  if (const ui::WindowHandlePtr& handle = windowHandle()) {
    handle->PostMessage(kMsgLicenseDownloadEnded, result, 0);
  }
}

os::LRESULT CLicensePageDlg::onDownloadEnded(os::WPARAM result, os::LPARAM) {
  LicensePage* page = license();
  if (!page) return 0;
  if (result == kLicenseDownloaded) {
    const CString text = page->licenseText();
    showLicenseText(text);
    enableItem(kLicenseAcceptId, !text.IsEmpty());
  } else {
    showLicenseText(licenseDownloadResultText(static_cast<uint32_t>(result)));
  }
  return 0;
}

}  // namespace zet::wizard
