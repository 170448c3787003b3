// The header of the toolkit's report lists: painted in the theme's colours,
// able to refuse column resizing, sizing a column to its content on a
// divider double-tap, and measuring the width a column title needs. Also the
// horizontal extent of a list box, which the file dialog fits to its items.
#pragma once

#include "os/ui/classlib/controls.h"
#include "os/ui/classlib/wnd.h"

namespace zet::ui {

// What the header needs of the list that owns it (the toolkit's list).
class HeaderOwnerList {
 public:
  // The list view window the header belongs to.
  virtual os::HWND headerListWindow() const = 0;
  // The list's margin around texts, in pixels.
  virtual int headerListMargin() const = 0;
  // Sizes one column by the list's automatic widths; returns the total width.
  virtual int autoSizeColumn(int column, unsigned flags) = 0;

 protected:
  ~HeaderOwnerList() = default;
};

// The automatic-width flags of a divider double-tap: measure the rows,
// starting from the columns' current widths.
constexpr unsigned kHeaderAutoSizeFlags = 3;

class CZetHeaderCtrl : public os::CWnd {
  DECLARE_DYNAMIC(CZetHeaderCtrl)

 public:
  explicit CZetHeaderCtrl(HeaderOwnerList* list);

  // Adds or removes the button style, so that titles can be tapped.
  void setClickable(bool clickable);
  // The width the title of a column needs: its text, its image and the
  // list's margins.
  int titleWidth(int column) const;

  // A locked header refuses every change of column width by the user.
  void setLocked(bool locked) { locked_ = locked; }
  bool isLocked() const { return locked_; }
  // Whether the user has started to resize a column.
  bool userResized() const { return userResized_; }
  int titleMargin() const { return titleMargin_; }

 protected:
  bool OnEraseBkgnd(os::CDC* dc);
  void OnCustomDraw(os::NMHDR* header, os::LRESULT* result);
  bool OnBeginTrack(os::NMHDR* header, os::LRESULT* result);
  bool OnDividerDoubleClick(os::NMHDR* header, os::LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  HeaderOwnerList* list_;
  bool locked_ = false;
  bool userResized_ = false;
  int titleMargin_;
};

// Sets the list box's horizontal extent to its widest item text (in the
// box's font) plus a vertical scroll bar and two edges.
void fitListBoxExtent(os::CListBox* listBox);

}  // namespace zet::ui
