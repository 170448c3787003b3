// The toolkit's check boxes and radio buttons: the template's buttons made
// owner-drawn and drawn with the toolkit's bitmaps, each sized to its text.
#pragma once

#include "os/ui/classlib/controls.h"

namespace zet::ui {

// wParam: the buddy window told of the button's new size.
constexpr os::UINT kMsgSetBuddy = 41970;

class CZetCheckRadioButton : public os::CButton {
  DECLARE_DYNAMIC(CZetCheckRadioButton)

 public:
  enum Kind : int { kUnknown = -1, kCheckBox = 0, kRadioButton = 4 };

  CZetCheckRadioButton() = default;
  ~CZetCheckRadioButton() override;

  void PreSubclassWindow() override;
  void DrawItem(os::DRAWITEMSTRUCT* item) override;
  // 1 checks; an automatic radio button then unchecks the rest of its group.
  virtual void SetCheck(int state);
  // Makes the window as wide as bitmap and text; the buddy is told the new
  // size when it changed or when `notify` is set.
  virtual void fitToText(bool notify);

  int kind() const { return kind_; }
  bool isChecked() const { return checked_; }
  const os::RECT& hitRect() const { return hitRect_; }

 protected:
  bool OnClicked();
  void OnLButtonDown(os::UINT flags, os::POINT point);
  bool OnEraseBkgnd(os::CDC* dc);
  DECLARE_MESSAGE_MAP()

 private:
  void loadBitmaps();
  void uncheckGroup();

  int kind_ = kUnknown;
  os::UINT templateType_ = 0;
  os::HBITMAP bitmaps_[6] = {};
  int bitmapWidth_ = 0;
  int bitmapHeight_ = 0;
  uint32_t bitmapsScreenType_ = 0;
  os::RECT hitRect_{0, 0, 0, 0};
  bool checked_ = false;
  os::HWND buddy_ = 0;
};

// Auto-deleting form, for the template's check boxes and radio buttons the
// dialog base wraps.
class CZetAutoCheckRadioButton : public CZetCheckRadioButton {
 public:
  void PostNcDestroy() override { delete this; }
};

// Fits every check box and radio button of the dialog to its text again,
// after a layout gave them the template's (or a scaled) width.
void fitCheckButtonsToText(os::HWND dialog);

}  // namespace zet::ui
