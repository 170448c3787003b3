/*
 * Drives a dialog that draws nothing itself and reports to its parent: activation and Escape are
 * sent on as messages. Initialisation pauses 3D, readies the hidden window and hands it to the
 * soft-key bar, then leaves the remaining work to a timer. One hook repeats the pause and another
 * resumes 3D.
 */
#include "os/ui/core/message_queue.h"
#include "os/ui/core/paint.h"
#include "tfUiUtils/dialog_font.h"
#include "tfUiUtils/dialog_stack.h"
#include "tfUiUtils/dlg_base.h"
#include "tfUiUtils/shell_utils.h"
#include "tfUiUtils/soft_key_bar.h"
#include "tfUiUtils/translatable_window.h"

namespace zet::ui {

IMPLEMENT_DYNAMIC(CTimerDlg, CDlgBase)

BEGIN_MESSAGE_MAP(CTimerDlg, CDlgBase)
  ON_WM_PAINT()
  ON_WM_ACTIVATE()
  ON_WM_SETTINGCHANGE()
  ON_MESSAGE(kMsgScreenCheck, OnScreenCheck)
END_MESSAGE_MAP()

CTimerDlg::CTimerDlg(const DialogIdRecord& record, os::CWnd* parent) : CDlgBase(record, parent, false) {
  menuKey_ = false;
  titleOnBar_ = false;
}

bool CTimerDlg::OnInitDialog() {
  // Calls the class library's dialog directly, going past CDlgBase, so the handle, translation,
  // font and timer are set up here.
  os::CDialog::OnInitDialog();
  SendPause3D(1);
  windowHandle_ = std::make_shared<CWindowHandle>(m_hWnd);
  translateWindow(m_hWnd);
  applyDialogFont(m_hWnd, dialogFontIsBold(), false);
  ShowWindow(os::SW_HIDE);
  softKeyBar_->ShowOwner(this, true);
  SetTimer(kDeferredInitTimer, 0);
  return true;
}

// Validating the whole client area ends the paint request; left invalid, the window would keep
// receiving WM_PAINT.
void CTimerDlg::OnPaint() { ValidateRect(nullptr); }

void CTimerDlg::OnActivate(os::UINT state, os::CWnd* other, bool minimized) {
  CDlgBase::OnActivate(state, other, minimized);
  if (state != os::WA_INACTIVE) {
    setShellFullScreen(m_hWnd, false);
    pushDialog(m_hWnd);
  }
  if (os::CWnd* parent = GetParent()) {
    parent->SendMessage(kMsgTimerDlgActivated, state, reinterpret_cast<os::LPARAM>(this));
  }
}

int CTimerDlg::OnEscapeKey() {
  if (os::CWnd* parent = GetParent()) parent->SendMessage(os::WM_COMMAND, 0x10002, 0);
  return 1;
}

void CTimerDlg::OnScreenChanged() {
  const uint32_t type = getScreenType();
  // An unchanged type stops here, so repeated notifications cause no second layout.
  if (type == screenType_) return;
  screenType_ = type;
  relayoutForScreen();
}

void CTimerDlg::OnDeferredInit() {
  CDlgBase::OnDeferredInit();
  UpdateWindow();
}

int CTimerDlg::OnSpareHook25() {
  SendResume3D();
  return 1;
}

os::SIZE CTimerDlg::GetRequiredSize() { return sizeForScreen({137, 168}, {183, 122}, {315, 153}); }

int CTimerDlg::OnTimerHook2() {
  SendPause3D(1);
  return 1;
}

int CTimerDlg::OnTimerHook4() {
  Invalidate(true);
  return 0;
}

}  // namespace zet::ui
