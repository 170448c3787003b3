/*
 * Binds a CDialog object to the window built from its template. Creation leaves the object in a
 * per-thread slot, the first message to reach the dialog procedure attaches it, and WM_INITDIALOG
 * then calls OnInitDialog. Modal and modeless dialogs share this path; only DoModal goes on to run
 * a loop.
 */
#include "os/ui/classlib/dialog.h"

namespace zet::os {
namespace {

// Per thread: a module set on one thread is not seen by dialogs made on another.
thread_local HINSTANCE defaultModule = nullptr;
thread_local CDialog* creatingDialog = nullptr;

// Only WM_INITDIALOG is answered here: every other message already went
// through the object's map before the dialog's default procedure called us.
intptr_t dialogObjectProc(HWND hwnd, UINT message, WPARAM, LPARAM) {
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  if (!wnd && creatingDialog) {
    CDialog* dialog = creatingDialog;
    // Emptied before anything else runs, so that another dialog made while this one initialises
    // cannot claim the same object.
    creatingDialog = nullptr;
    dialog->attachForCreation(hwnd);
    wnd = dialog;
  }
  if (message != WM_INITDIALOG) return 0;
  auto* dialog = dynamic_cast<CDialog*>(wnd);
  // Nonzero lets the dialog code set the initial focus; an OnInitDialog that set the focus itself
  // returns false.
  return dialog ? dialog->OnInitDialog() : 1;
}

}  // namespace

void setDefaultResourceModule(HINSTANCE module) { defaultModule = module; }
HINSTANCE defaultResourceModule() { return defaultModule; }

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent, HINSTANCE module)
    : m_hResource(module), m_nIDHelp(templateId), m_lpszTemplateName(templateId), m_pParentWnd(parent) {}

HWND CDialog::makeWindow(UINT templateId, CWnd* parent) {
  // One object serves one window at a time.
  if (m_hWnd) return 0;
  // The fallback is stored, so later changes of the thread's default do not affect this object.
  if (!m_hResource) m_hResource = defaultModule;
  installPreTranslateChain();
  CDialog* const outer = creatingDialog;
  creatingDialog = this;
  HWND hwnd = createDialogParam(m_hResource, static_cast<int>(templateId), parent ? parent->m_hWnd : 0,
                                dialogObjectProc, reinterpret_cast<LPARAM>(this));
  // Restores the outer creation's slot, also when this one failed before any message arrived.
  creatingDialog = outer;
  return hwnd && m_hWnd == hwnd ? hwnd : 0;
}

intptr_t CDialog::DoModal() {
  HWND hwnd = makeWindow(m_lpszTemplateName, m_pParentWnd);
  // -1 tells a dialog that was never made from one closed with a result.
  if (!hwnd) return -1;
  // The chain calls isDialogMessage through PreTranslateMessage.
  return runModalDialog(hwnd, false);
}

bool CDialog::Create(UINT templateId, CWnd* parent) {
  // Replaces the template given to the constructor.
  m_lpszTemplateName = templateId;
  if (!m_pParentWnd) m_pParentWnd = parent;
  return makeWindow(templateId, parent) != 0;
}

bool CDialog::OnInitDialog() { return true; }

// An override that does not call this keeps the dialog open, for instance after failed validation.
void CDialog::OnOK() { EndDialog(IDOK); }

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(intptr_t result) { endDialog(m_hWnd, result); }

bool CDialog::PreTranslateMessage(MSG* msg) {
  // Mouse, paint and other messages outside the key range skip the navigation and are dispatched
  // as usual.
  if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return false;
  return isDialogMessage(m_hWnd, msg);
}

}  // namespace zet::os
