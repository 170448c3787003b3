// The text input dialog: asks for one line of text (a new file name, a
// folder name), with auto-completion on its edit. OK hands the edited text
// back; Cancel leaves the caller's text alone.
#pragma once

#include "os/cstring.h"
#include "tfUiUtils/dlg_base.h"
#include "tfUiUtils/edit_completion.h"
#include "tfUiUtils/zet_edit.h"

namespace zet::ui {

// The edit of the text input dialog.
constexpr int kTextInputEditId = 20085;

class CTextInputDlg : public CDlgBase {
  DECLARE_DYNAMIC(CTextInputDlg)

 public:
  // `text` is shown in the edit and, on OK, replaced by what was typed; it
  // must outlive the dialog. An empty title keeps the template's.
  CTextInputDlg(CString* text, const CString& title, os::CWnd* parent = nullptr);
  // Keeps the words of its edit for the next text input dialog.
  ~CTextInputDlg() override;

  intptr_t DoModal() override;
  bool OnInitDialog() override;
  void OnOK() override;
  void OnScreenChanged() override;

 private:
  void placeEdit();

  CString* text_;
  CString title_;
  // The words typed in the text input dialogs of this run, asked by the
  // keyboard's suggestion keys; the edit goes before its completion.
  EditCompletion completion_;
  CZetEdit edit_;
};

// Runs the text input dialog modally. On OK `text` holds the typed text and
// true is returned; otherwise `text` is unchanged.
bool askTextInput(CString& text, const CString& title, os::CWnd* parent = nullptr);

}  // namespace zet::ui
