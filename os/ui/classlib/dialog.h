// The dialog object: a dialog of a resource module's template, run modally
// (DoModal gives the EndDialog value) or made modeless (Create). Its window
// is attached as soon as it is made, so the message map sees WM_INITDIALOG
// and everything after; keys go through PreTranslateMessage before the
// dialog navigation.
#pragma once

#include "os/ui/classlib/wnd.h"

namespace zet::os {

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)

 public:
  // `module` null: the thread's default resource module (setDefaultResourceModule).
  CDialog() = default;
  explicit CDialog(UINT templateId, CWnd* parent = nullptr, HINSTANCE module = nullptr);

  virtual intptr_t DoModal();
  bool Create(UINT templateId, CWnd* parent = nullptr);
  virtual bool OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  void EndDialog(intptr_t result);
  bool PreTranslateMessage(MSG* msg) override;
  void NextDlgCtrl() const { sendMessage(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
  void PrevDlgCtrl() const { sendMessage(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
  void GotoDlgCtrl(CWnd* control) const {
    if (control) sendMessage(m_hWnd, WM_NEXTDLGCTL, control->m_hWnd, 1);
  }
  void SetDefID(UINT id) { sendMessage(m_hWnd, DM_SETDEFID, id, 0); }
  DWORD GetDefID() const { return static_cast<DWORD>(sendMessage(m_hWnd, DM_GETDEFID, 0, 0)); }
  bool MapDialogRect(RECT* rect) const { return mapDialogRect(m_hWnd, rect); }

  HINSTANCE m_hResource = nullptr;
  UINT m_nIDHelp = 0;
  UINT m_lpszTemplateName = 0;
  CWnd* m_pParentWnd = nullptr;

  DECLARE_MESSAGE_MAP()

 private:
  HWND makeWindow(UINT templateId, CWnd* parent);
};

void setDefaultResourceModule(HINSTANCE module);
HINSTANCE defaultResourceModule();

}  // namespace zet::os
