#include "tfUiUtils/text_input_dlg.h"

#include <algorithm>

#include "os/ui/controls/control_messages.h"
#include "os/ui/core/window_tree.h"
#include "tfUiUtils/soft_key_bar.h"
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
  placeEdit();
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

// The edit spans the screen just below the soft-key bar: dialog units
// alone leave it short of the right edge where the font does not scale
// with the screen.
void CTextInputDlg::placeEdit() {
  HWND edit = getDlgItem(m_hWnd, kTextInputEditId);
  if (!edit) return;
  RECT client{};
  getClientRect(m_hWnd, &client);
  RECT r{};
  getWindowRect(edit, &r);
  const int height = r.bottom - r.top;
  const int margin = std::max(4, static_cast<int>(client.right / 40));
  const int top = std::max(static_cast<int>(softKeyBar().barRect().bottom), softKeyBarHeight()) + 2 * margin;
  if (client.right - 2 * margin <= 0) return;
  setWindowPos(edit, 0, margin, top, client.right - 2 * margin, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CTextInputDlg::OnScreenChanged() {
  CDlgBase::OnScreenChanged();
  placeEdit();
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
