#include "tfUiUtils/text_input_dlg.h"

#include <algorithm>
#include <mutex>

#include "os/ui/controls/control_messages.h"
#include "os/ui/core/window_tree.h"
#include "tfUiUtils/soft_key_bar.h"
#include "tfUiUtils/soft_keyboard.h"
#include "tfUiUtils/toolkit_resources.h"

namespace zet::ui {

using namespace zet::os;

namespace {

constexpr int kCompletionCandidates = 10;

// The words of the text input dialogs, from one to the next in this run.
struct SavedWords {
  std::mutex lock;
  CString text;
  AutoCompleteRankTable ranks;
};

SavedWords& savedWords() {
  static SavedWords words;
  return words;
}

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
  SavedWords& saved = savedWords();
  std::lock_guard<std::mutex> hold(saved.lock);
  completion_.loadWords(saved.ranks, saved.text);
}

CTextInputDlg::~CTextInputDlg() {
  SavedWords& saved = savedWords();
  std::lock_guard<std::mutex> hold(saved.lock);
  completion_.saveWords(saved.text, saved.ranks);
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
    if (edit_.SubclassWindow(edit)) {
      // Any name is taken as typed: the frame never shows an error.
      edit_.setValidator(&anyTextValidator());
      edit_.setAutoCompletion(&completion_);
    }
    setWindowText(edit, text_ ? text_->c_str() : u"");
    sendMessage(edit, EM_SETSEL, 0, -1);
    CZetEdit::startAutoComplete(this, kTextInputEditId, kCompletionCandidates);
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
  // A name the user confirmed is offered again by the next prompt.
  if (edit) completion_.recordUse(CString(windowText(edit)));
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
