#include "wizard/wizard_page_dlg.h"

#include "core/translation_table.h"
#include "engine/installer_messages.h"
#include "engine/page_sequence.h"
#include "os/ui/controls/control_messages.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/dialog/dialog.h"
#include "platform/storages.h"
#include "tfUiUtils/check_button.h"
#include "tfUiUtils/dialog_font.h"
#include "tfUiUtils/layout.h"
#include "tfUiUtils/message_box.h"
#include "tfUiUtils/screen_type.h"
#include "wizard/busy_section.h"

namespace zet::wizard {

namespace {
// WM_SYSKEYDOWN's context bit: Alt is held.
constexpr os::LPARAM kAltContextBit = 1 << 29;
}  // namespace

using ui::CTimerDlg;
IMPLEMENT_DYNAMIC(CWizardPageDlg, CTimerDlg)

BEGIN_MESSAGE_MAP(CWizardPageDlg, CTimerDlg)
  ON_WM_PAINT()
  ON_COMMAND(kPageBackId, onBackClicked)
  ON_COMMAND(kPageNextId, onNextClicked)
END_MESSAGE_MAP()

CWizardPageDlg::CWizardPageDlg(const ui::DialogIdRecord& record, engine::Installer& installer,
                               engine::WizardPage* page, os::CWnd* wizard)
    : CTimerDlg(record, wizard), installer_(installer), page_(page), wizard_(wizard) {
  // The page scales its template to the room the wizard gives it (fitToWindow).
  setRelayoutUnscaled();
}

bool CWizardPageDlg::createPage() { return Create(currentDialogId(), wizard_) && m_hWnd; }

void CWizardPageDlg::initPage() {
  if (os::CWnd* titleControl = GetDlgItem(kPageTitleId)) {
    titleControl->SendMessage(os::WM_SETFONT, reinterpret_cast<os::WPARAM>(ui::getBoldFont()), 1);
  }
  setItemText(kPageTitleId, title());
  refreshButtons();
  Invalidate(true);
}

CString CWizardPageDlg::nextCaption() { return nextCaptionBefore(installer_.pageSequence().nextPageKind()); }

CString CWizardPageDlg::nextCaptionBefore(int32_t nextKind) const {
  if (nextKind == engine::kPageInstallation) {
    return core::translate(installer_.options().configMode == engine::kConfigMake ? "Create" : "Install");
  }
  return core::translate("Next");
}

CString CWizardPageDlg::backCaption() { return core::translate("Back"); }

void CWizardPageDlg::refreshButtons() {
  showItem(kPageBackId, isBackVisible());
  showItem(kPageNextId, isNextVisible());
  enableItem(kPageBackId, isBackEnabled());
  enableItem(kPageNextId, isNextEnabled());
  setItemText(kPageNextId, nextCaption());
  setItemText(kPageBackId, backCaption());
  // Next enabled at last takes a focus that had nowhere to go before.
  if (IsWindowVisible()) takeFocusIfAdrift();
}

namespace {

// A read-only text box is there to be read: given the focus, the dialog
// would select all of its text.
bool isReadOnlyText(os::HWND control) {
  return (os::sendMessage(control, os::WM_GETDLGCODE, 0, 0) & os::DLGC_HASSETSEL) &&
         (os::getWindowLong(control, os::GWL_STYLE) & os::ES_READONLY);
}

}  // namespace

os::HWND CWizardPageDlg::initialFocus() const {
  // Its own style: the first page is made before the wizard window shows.
  const os::HWND next = os::getDlgItem(m_hWnd, kPageNextId);
  if (next && (os::getWindowLong(next, os::GWL_STYLE) & os::WS_VISIBLE) && os::isWindowEnabled(next)) return next;
  const os::HWND first = os::getNextDlgTabItem(m_hWnd, 0, false);
  for (os::HWND item = first; item;) {
    if (!isReadOnlyText(item)) return item;
    item = os::getNextDlgTabItem(m_hWnd, item, false);
    if (item == first) break;
  }
  return first ? first : m_hWnd;
}

void CWizardPageDlg::takeFocusIfAdrift() {
  if (!m_hWnd || !wizard_ || !wizard_->m_hWnd) return;
  const os::HWND focus = os::getFocus();
  const os::HWND frame = wizard_->m_hWnd;
  const bool adrift = !focus || focus == m_hWnd ||
                      ((focus == frame || os::isChild(frame, focus)) && !os::isChild(m_hWnd, focus));
  if (!adrift) return;
  const os::HWND target = initialFocus();
  if (target && target != focus) os::sendMessage(frame, os::WM_NEXTDLGCTL, target, 1);
}

bool CWizardPageDlg::onBackKey() {
  if (!isBackVisible() || !isBackEnabled()) return false;
  PostMessage(os::WM_COMMAND, kPageBackId, 0);
  return true;
}

int CWizardPageDlg::OnEnterKey() {
  // Enter presses the button the ring is on (Back, or a button of the
  // page's own); with the focus elsewhere it is Next.
  if (pressFocusedPushButton()) return 1;
  if (isNextVisible() && isNextEnabled()) PostMessage(os::WM_COMMAND, kPageNextId, 0);
  return 1;
}

bool CWizardPageDlg::PreTranslateMessage(os::MSG* msg) {
  const bool keyDown = msg->message == os::WM_KEYDOWN ||
                       (msg->message == os::WM_SYSKEYDOWN && (msg->lParam & kAltContextBit) == 0);
  if (keyDown && msg->wParam == os::VK_BACK && (msg->hwnd == m_hWnd || os::isChild(m_hWnd, msg->hwnd))) {
    if (onBackKey()) return true;
  }
  return CTimerDlg::PreTranslateMessage(msg);
}

void CWizardPageDlg::OnScreenChanged() {
  CTimerDlg::OnScreenChanged();
  // The controls were laid out anew from the template.
  laidOutSize_ = os::SIZE{};
  fitToWindow();
  Invalidate(true);
}

void CWizardPageDlg::OnPaint() { CDlgBase::OnPaint(); }

void CWizardPageDlg::fitToWindow() {
  // The controls stand where the last fit put them: scaling from the
  // template's size again would scale them twice.
  const os::SIZE from = laidOutSize_.cx > 0 && laidOutSize_.cy > 0
                            ? laidOutSize_
                            : ui::getTemplatePixelSize(resourceInstance(), currentDialogId(), m_hWnd);
  os::RECT client{};
  os::getClientRect(m_hWnd, &client);
  const os::SIZE size{client.right - client.left, client.bottom - client.top};
  if (from.cx <= 0 || from.cy <= 0 || size.cx <= 0 || size.cy <= 0) return;
  if (from.cx == size.cx && from.cy == size.cy) return;
  ui::scaleChildren(m_hWnd, size, from);
  laidOutSize_ = size;
  ui::fitCheckButtonsToText(m_hWnd);
}

// Code may post a click of a hidden or disabled button; the page ignores it.
void CWizardPageDlg::onBackClicked() {
  if (!isBackVisible() || !isBackEnabled()) return;
  BusySection busy;
  if (!onBack()) return;
  releaseHandler();
  postToWizard(kMsgWizardBack);
}

void CWizardPageDlg::onNextClicked() {
  if (!isNextVisible() || !isNextEnabled()) return;
  BusySection busy;
  if (!onNext()) return;
  releaseHandler();
  postToWizard(kMsgWizardNext);
}

bool CWizardPageDlg::askUnderWizardCaption(os::HWND owner, const CString& question) {
  CString caption;
  if (wizard_ && wizard_->m_hWnd) wizard_->GetWindowText(caption);
  return ui::showMessageBox(owner, question, caption, ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES;
}

void CWizardPageDlg::postToWizard(os::UINT message) {
  if (wizard_ && wizard_->m_hWnd) os::postMessage(wizard_->m_hWnd, message, 0, 0);
}

// --- free space ------------------------------------------------------------------

InstallSpace installSpace(engine::Installer& installer) {
  InstallSpace space;
  auto services = installer.getPlatformServices();
  const CString root = platform::storageRootOfPath(*services, installer.getTargetFolder(), false);
  space.rootName = platform::storageRootOfPath(*services, installer.getTargetFolder(), true);
  if (space.rootName.IsEmpty()) space.rootName = root;
  uint64_t total = 0;
  uint64_t freeBytes = 0;
  // A storage whose space cannot be read has none to offer.
  if (root.IsEmpty() || !services->getDiskFreeSpace(root, total, freeBytes)) freeBytes = 0;
  space.available = freeBytes + installer.getInstallSize();
  space.required = installer.computeRequiredSpace(true);
  return space;
}

bool checkInstallSpace(engine::Installer& installer) {
  const InstallSpace space = installSpace(installer);
  if (space.required <= space.available) return true;
  if (auto messages = installer.getMessages()) {
    messages->msgNotEnoughSpace(space.required - space.available, space.rootName);
  }
  return false;
}

bool checkDestinationSpace(engine::Installer& installer) {
  if (installer.hasVisibleFeatures()) return true;
  return checkInstallSpace(installer);
}

}  // namespace zet::wizard
