/*
 * Shows the outcome that EndInstallPage words, offers the post-installation action and the launch,
 * and closes the wizard with the matching end code. Pressing Next never moves on directly: onNext
 * either starts the action on a worker thread or posts the done message at once, and both ways
 * meet in OnPostInstallDone. That handler calls the page's finish and picks restart, launch or a
 * plain end. actionRunning_ is set and cleared on the window's thread only and blocks a second
 * start or an exit meanwhile.
 */
#include "wizard/end_page_dlg.h"

#include "core/format_text.h"
#include "core/translation_table.h"
#include "engine/installer_messages.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/messages.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/classlib/dialog.h"

namespace zet::wizard {

BEGIN_MESSAGE_MAP(CEndInstallDlg, CWizardPageDlg)
  ON_WM_LBUTTONDOWN()
  ON_MESSAGE(kMsgPostInstallDone, OnPostInstallDone)
END_MESSAGE_MAP()

CEndInstallDlg::CEndInstallDlg(engine::Installer& installer, EndInstallPage* page, os::CWnd* wizard)
    : CWizardPageDlg(ui::makeDialogIdRecord(kEndTemplates[0], kEndTemplates[1], kEndTemplates[2], kEndTemplates[3]),
                     installer, page, wizard),
      endPage_(page) {}

// The action cannot be stopped half-way; the dialog waits for it rather
// than leave it reporting to a window that is gone.
CEndInstallDlg::~CEndInstallDlg() {
  // OnPostInstallDone may have joined the thread already; joinable is false then, and a second
  // join is avoided.
  if (worker_ && worker_->joinable()) worker_->join();
}

bool CEndInstallDlg::OnInitDialog() {
  const bool result = CWizardPageDlg::OnInitDialog();
  postInstallBox_.SubclassDlgItem(kPostInstallBoxId, this);
  launchBox_.SubclassDlgItem(kLaunchBoxId, this);
  return result;
}

// Reads the control's own style bit, so the answer does not depend on whether the dialog around it
// is shown. A missing control counts as hidden.
bool CEndInstallDlg::isItemVisible(int id) {
  os::CWnd* item = GetDlgItem(id);
  return item && (os::getWindowLong(item->m_hWnd, os::GWL_STYLE) & os::WS_VISIBLE) != 0;
}

bool CEndInstallDlg::isMakingConfig() const { return installer_.options().configMode == engine::kConfigMake; }

CString CEndInstallDlg::title() { return endPage_ ? endPage_->title() : CString(); }

CString CEndInstallDlg::nextCaption() {
  const bool started = installer_.pageSequence().runMode() == engine::kModeNewInstaller &&
                       installer_.getInstallResult() == engine::kResultSuccess;
  return core::translate(started ? "Start" : "Finish");
}

void CEndInstallDlg::initPage() {
  const CString pending = installer_.getPendingMessage();
  if (!pending.IsEmpty()) {
    if (auto messages = installer_.getMessages()) messages->showMessage(pending, engine::kSeverityInfo, true);
  }
  postInstallBox_.SetCheck(0);
  setItemText(kEndResultTextId, endPage_ ? endPage_->resultText() : CString());
  // The post-installation action: offered on the result texts of an
  // installation, never while making a configuration.
  CString caption;
  bool ticked = false;
  const int32_t mode = installer_.pageSequence().runMode();
  const bool installationText = mode == engine::kModeNewInstallation || mode == engine::kModeOlderInstallation;
  const int32_t result = installer_.getInstallResult();
  if (endPage_ && installationText && result == engine::kResultSuccess &&
      endPage_->offeredPostInstallAction(actionName_, caption, ticked)) {
    postInstallBox_.SetWindowText(caption.c_str());
    postInstallBox_.SetCheck(ticked ? 1 : 0);
    showItem(kPostInstallBoxId, true);
  } else {
    // onNext takes an empty name to mean that there is no action, so a name from an earlier visit
    // must not survive here.
    actionName_.Empty();
    showItem(kPostInstallBoxId, false);
  }
  // Without the action the launch offer takes its row.
  if (!isItemVisible(kPostInstallBoxId) && postInstallBox_.m_hWnd && launchBox_.m_hWnd && !launchMoved_) {
    moveLaunchToActionRow();
    launchMoved_ = true;
  }
  if (endPage_ && endPage_->isLaunchOffered()) {
    CString text;
    core::formatText(text, core::translate("Launch {1}").c_str(), 1, installer_.getProgramName().c_str());
    launchBox_.SetWindowText(text.c_str());
    launchBox_.SetCheck(1);
    showItem(kLaunchBoxId, true);
  } else {
    launchBox_.SetCheck(0);
    showItem(kLaunchBoxId, false);
  }
  CWizardPageDlg::initPage();
}

// Window rectangles come in screen coordinates, while MoveWindow wants the dialog's own. Only the
// top changes: an offer at left 10, top 150, sized 200 by 20, with the action at top 120, moves to
// 10, 120 and keeps its size.
void CEndInstallDlg::moveLaunchToActionRow() {
  os::RECT row{};
  postInstallBox_.GetWindowRect(&row);
  ScreenToClient(&row);
  os::RECT launch{};
  launchBox_.GetWindowRect(&launch);
  ScreenToClient(&launch);
  launchBox_.MoveWindow(launch.left, row.top, launch.right - launch.left, launch.bottom - launch.top, false);
}

// The relayout puts every control back on its template row, the launch
// offer too: it takes the action's row again.
void CEndInstallDlg::OnScreenChanged() {
  CWizardPageDlg::OnScreenChanged();
  if (launchMoved_) moveLaunchToActionRow();
}

bool CEndInstallDlg::onNext() {
  if (actionRunning_) return false;
  if (!isMakingConfig() && !actionName_.IsEmpty() && postInstallBox_.m_hWnd && postInstallBox_.isChecked()) {
    if (wizard_ && wizard_->m_hWnd) wizard_->ShowWindow(os::SW_MINIMIZE);
    startPostInstallAction();
  } else {
    // The 1 stands for success: without an action there is no failure for finish to report.
    PostMessage(kMsgPostInstallDone, 1, 0);
  }
  // The wizard moves on from the 1995 handler, once the action is over.
  return false;
}

// While the action runs the request is swallowed; otherwise leaving acts like pressing Next, so
// finish is not bypassed.
bool CEndInstallDlg::onExitRequest() {
  if (actionRunning_) return true;
  PostMessage(os::WM_COMMAND, kPageNextId, 0);
  return true;
}

void CEndInstallDlg::startPostInstallAction() {
  actionRunning_ = true;
  enableItem(kPageNextId, false);
  enableItem(kPostInstallBoxId, false);
  const CString name = actionName_;
  const os::HWND self = m_hWnd;
  EndInstallPage* page = endPage_;
  // The thread works on copies of the name and window handle and on the page, which must outlive
  // it; the destructor's join keeps the dialog alive until then. The result is posted, not sent: a
  // sent message would wait for the window's thread, which may itself be waiting in that join.
  worker_ = std::make_unique<boost::thread>([page, name, self] {
    const bool ok = page->runPostInstallAction(name);
    os::postMessage(self, kMsgPostInstallDone, ok ? 1 : 0, 0);
  });
}

os::LRESULT CEndInstallDlg::OnPostInstallDone(os::WPARAM result, os::LPARAM) {
  // Posting is the worker's last step, so this join is short. Without an action there is no
  // worker.
  if (worker_ && worker_->joinable()) worker_->join();
  actionRunning_ = false;
  if (wizard_ && wizard_->m_hWnd) wizard_->ShowWindow(os::SW_SHOW);
  const int32_t code = endPage_ ? endPage_->finish(result != 0) : 0;
  // A restart takes precedence over a ticked launch box.
  if (code == kEndRestartDevice) {
    endWizard(kEndRestartDevice);
  } else if (isItemVisible(kLaunchBoxId) && launchBox_.isChecked()) {
    endWizard(kEndLaunchProgram);
  } else {
    postToWizard(kMsgWizardNext);
  }
  return 0;
}

// A wizard that is not a dialog, or is null, fails the cast; the code is then kept in endCode_ and
// the wizard is only told to go on.
void CEndInstallDlg::endWizard(intptr_t code) {
  endCode_ = code;
  if (auto* frame = dynamic_cast<os::CDialog*>(wizard_)) {
    frame->EndDialog(code);
    return;
  }
  postToWizard(kMsgWizardNext);
}

// A tap while the action runs sends the wizard back out of the way.
void CEndInstallDlg::OnLButtonDown(os::UINT, os::POINT) {
  if (actionRunning_ && wizard_ && wizard_->m_hWnd) wizard_->ShowWindow(os::SW_MINIMIZE);
}

}  // namespace zet::wizard
