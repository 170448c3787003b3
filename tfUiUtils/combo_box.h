// The toolkit's combo box: a drop-down with its own arrow button, a
// drop-down list that always fits on the screen, and for editable combos an
// edit that carries the auto-completion dictionary.
#pragma once

#include <memory>

#include "os/ui/classlib/controls.h"
#include "tfUiUtils/auto_complete.h"
#include "tfUiUtils/zet_button.h"

namespace zet::ui {

// The edit child of an editable combo box, with its word store.
class CZetComboEdit : public os::CEdit, public AutoCompleteDictionary {
  DECLARE_DYNAMIC(CZetComboEdit)
};

// The combo's arrow: a button of the menu-down kind drawn as the flat
// chevron the other fields of a page show.
class CZetComboArrow : public CZetButton {
 public:
  void DrawItem(os::DRAWITEMSTRUCT* item) override;
};

// The subclassed drop-down list: a frame, and kept on the screen.
class CZetComboList : public os::CWnd {
  DECLARE_DYNAMIC(CZetComboList)

 public:
  explicit CZetComboList(os::CComboBox* combo) : combo_(combo) {}
  // Places the open list inside the usable screen area; true when it moved.
  bool keepOnScreen();

 protected:
  void OnPaint();
  void OnMove(int x, int y);
  DECLARE_MESSAGE_MAP()

 private:
  os::CComboBox* combo_;
  bool placing_ = false;
};

// The area an open list may use: below the title bar, above the soft keys.
constexpr int kListAreaTop = 16;
constexpr int kListAreaBottomMargin = 10;

class CZetComboBox : public os::CComboBox {
  DECLARE_DYNAMIC(CZetComboBox)

 public:
  CZetComboBox();
  ~CZetComboBox() override;

  void PreSubclassWindow() override;
  bool PreTranslateMessage(os::MSG* msg) override;

  void getItemText(int index, CString& text) const;

  void setWidenList(bool on) { widenList_ = on; }
  void setReturnOpensList(bool on) { returnOpensList_ = on; }
  void setFrameByEmptiness(bool on) { frameByEmptiness_ = on; }

  CZetButton* arrowButton() const { return arrow_.get(); }
  CZetComboEdit* companionEdit() const { return edit_.get(); }
  int savedSelection() const { return savedSelection_; }

  // Whether any combo box of the process has its list open (dialogs then
  // leave the keys to it).
  static bool isAnyListOpen();

 protected:
  bool OnDropDownReflect();
  bool OnCloseUpReflect();
  void OnSize(os::UINT type, int width, int height);
  void OnKeyDown(os::UINT key, os::UINT repeat, os::UINT flags);
  void OnPaint();
  os::HBRUSH CtlColor(os::CDC* dc, os::UINT kind);
  os::HBRUSH OnCtlColor(os::CDC* dc, os::CWnd* control, os::UINT kind);
  void OnArrow();
  DECLARE_MESSAGE_MAP()

 private:
  void placeChildren();
  void fitFieldToFont();
  // Closes the list and puts back the selection it had when it opened
  // (only a real one unless `always`).
  void closeAndRestore(bool always);

  std::unique_ptr<CZetComboArrow> arrow_;
  std::unique_ptr<CZetComboEdit> edit_;
  std::unique_ptr<CZetComboList> list_;
  os::CBrush brush_;
  int savedSelection_ = -1;
  os::UINT lastKey_ = 0;
  bool widenList_ = true;
  bool returnOpensList_ = true;
  bool frameByEmptiness_ = false;
  bool listOpen_ = false;
  // The open list withdrew a request for the busy indicator.
  bool busyWithdrawn_ = false;
};

}  // namespace zet::ui
