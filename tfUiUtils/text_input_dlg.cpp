#include "tfUiUtils/text_input_dlg.h"

#include "os/ui/controls/control_messages.h"
#include "os/ui/core/window_tree.h"
#include "tfUiUtils/soft_keyboard.h"
#include "tfUiUtils/toolkit_resources.h"

namespace zet::ui {

using namespace zet::os;

namespace {
constexpr UINT kMsgAutoCompleteStart = 41908;
}  // namespace

IMPLEMENT_DYNAMIC(CTextInputDlg, CDlgBase)

CTextInputDlg::CTextInputDlg(CString* text, const CString& title, CWnd* parent)
    : CDlgBase(withToolkitResources(makeDialogIdRecord(13646, 29002, 13644, 13645)), parent),
      text_(text),
      title_(title) {
  restoreResourcesAfterBase();
  installSoftKeyboard();
  disableBackSoftKey();
  setOkSoftKey();
  setCancelOnRightKey();
  disableMenuSoftKey();
}

intptr_t CTextInputDlg::DoModal() {
  ToolkitResourceScope resources;
  return CDlgBase::DoModal();
}

bool CTextInputDlg::OnInitDialog() {
  CDlgBase::OnInitDialog();
  if (!title_.IsEmpty()) SetWindowText(title_.c_str());
  HWND edit = getDlgItem(m_hWnd, kTextInputEditId);
  if (edit) {
    setWindowText(edit, text_ ? text_->c_str() : u"");
    sendMessage(edit, EM_SETSEL, 0, -1);
    // Auto-completion with 10 entries, as the edit's startAutoComplete asks for it.
    sendMessage(edit, kMsgAutoCompleteStart, 10, 0x7000F);
    setFocus(edit);
  }
  return false;
}

void CTextInputDlg::OnOK() {
  HWND edit = getDlgItem(m_hWnd, kTextInputEditId);
  if (edit && text_) *text_ = CString(windowText(edit));
  CDlgBase::OnOK();
}

bool askTextInput(CString& text, const CString& title, CWnd* parent) {
  CString edited = text;
  CTextInputDlg dialog(&edited, title, parent);
  if (dialog.DoModal() != IDOK) return false;
  text = edited;
  return true;
}

}  // namespace zet::ui
