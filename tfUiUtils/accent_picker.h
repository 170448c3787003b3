// CAccentPickerDlg: a small popup beside a held key of the soft keyboard
// with the accented variants of that key's letter; a tap on one chooses it.
#pragma once

#include <vector>

#include "os/cstring.h"
#include "os/ui/classlib/dialog.h"

namespace zet::ui {

// Templates per screen type 0, 1, 2, 3; its buttons are 6001 and up.
constexpr int kAccentPickerTemplates[4] = {127, 128, 129, 130};
constexpr int kAccentButtonFirst = 6001;
constexpr int kAccentButtonCount = 7;

class CAccentPickerDlg : public os::CDialog {
  DECLARE_DYNAMIC(CAccentPickerDlg)

 public:
  // `key`: the held key's rectangle in screen coordinates; the picker
  // opens above it when there is room, else below.
  CAccentPickerDlg(std::vector<CString> variants, const os::RECT& key, os::CWnd* parent);
  ~CAccentPickerDlg() override;

  bool OnInitDialog() override;
  bool PreTranslateMessage(os::MSG* msg) override;
  bool OnCommand(os::WPARAM wParam, os::LPARAM lParam) override;
  // The variant chosen; empty when the picker was dismissed.
  const CString& choice() const { return choice_; }

 private:
  std::vector<CString> variants_;
  os::RECT key_;
  CString choice_;
  os::HFONT font_ = nullptr;
};

}  // namespace zet::ui
