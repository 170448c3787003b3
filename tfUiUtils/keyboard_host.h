// CKeyboardHostDlg: a full-screen dialog without keys that runs keyboards
// for one edit, one after another, while the user switches between the
// letter keyboard and the pads or to the next layout, until one ends with
// OK or Cancel.
#pragma once

#include "os/cstring.h"
#include "tfUiUtils/dlg_base.h"

namespace zet::ui {

// The edit's answer to it is its field type.
constexpr os::UINT kMsgFieldTypeQuery = 41909;
// Posted to itself to start the keyboards once the host is shown.
constexpr os::UINT kMsgRunKeyboards = 41785;

class CKeyboardHostDlg : public CDlgBase {
  DECLARE_DYNAMIC(CKeyboardHostDlg)

 public:
  // `fieldType` -1: asked from the edit (1 without an edit). With result 1
  // the typed text is written to `text`, which must outlive the dialog.
  CKeyboardHostDlg(os::HWND edit, CString* text, int fieldType = -1, os::CWnd* parent = nullptr);

  intptr_t DoModal() override;
  bool OnInitDialog() override;
  // The keyboards run so far, for tests.
  int keyboardsRun() const { return keyboardsRun_; }
  int lastInputKind() const { return lastInputKind_; }
  unsigned lastLayout() const { return lastLayout_; }

 protected:
  os::LRESULT OnRunKeyboards(os::WPARAM, os::LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  intptr_t runKeyboards();

  os::HWND edit_;
  CString* text_;
  int fieldType_;
  int keyboardsRun_ = 0;
  int lastInputKind_ = -1;
  unsigned lastLayout_ = 0;
};

// The field type an edit reports (41909), 1 without an edit or answer.
int fieldTypeOfEdit(os::HWND edit);

}  // namespace zet::ui
