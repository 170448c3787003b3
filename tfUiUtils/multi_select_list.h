// CZetListCtrl: the toolkit's report-style list (the file dialog derives
// its list from it). It adds theme colours, check boxes that behave as one
// choice, a tap-and-hold context menu with multi-selection commands, column
// sorting with header arrows, and column widths measured from the rows that
// are visible. The decisions are plain functions below, so that they can be
// checked without a window.
#pragma once

#include <cstdint>
#include <vector>

#include "os/ui/controls/listview.h"
#include "os/ui/controls/menu.h"
#include "os/ui/classlib/wnd.h"
#include "tfUiUtils/list_header.h"

namespace zet::ui {

// Re-measure the rows now visible; posted by the list to itself. With
// wParam 1 it is ignored when the top row has not changed.
constexpr os::UINT kMsgRemeasureRows = 41971;
// The start timer (10 ms): the first sizing of the columns.
constexpr uintptr_t kListStartTimer = 180907;
constexpr os::UINT kListStartTimerMs = 10;

// Commands of the context menu.
constexpr int kCmdSelectAll = 10;
constexpr int kCmdSelectAllBelow = 11;
constexpr int kCmdSelectMultiple = 12;
constexpr int kCmdCancelSelection = 13;
// A separator in the lists below.
constexpr int kMenuSeparator = 0;

// Sort modes of sortByColumn.
enum SortMode { kSortAscending = 0, kSortDescending = 1, kSortToggle = 2, kSortStored = 3 };

// Flags of the automatic widths.
constexpr uint32_t kAutoMeasureRows = 0x1;
constexpr uint32_t kAutoFromCurrentWidths = 0x2;
constexpr uint32_t kAutoLastColumnGrows = 0x4;  // autoSizeColumn only
constexpr uint32_t kAutoGrow = 0x100;
constexpr uint32_t kAutoShrink = 0x200;
constexpr uint32_t kAutoFitMask = 0xFF00;
constexpr uint32_t kAutoScaleGrowing = 0x10000;
constexpr uint32_t kAutoScaleShrinking = 0x20000;

// The direction (0 ascending, 1 descending) a sort request gives.
int sortDirectionFor(int mode, int column, int sortColumn, const std::vector<int>& directions);

// The rows measured for the widths: all of them in a short list, else a
// window around the visible rows. `last` is inclusive; empty when first > last.
struct RowRange {
  int first = 0;
  int last = -1;
};
RowRange rowsToMeasure(int itemCount, int topRow, int rowsPerPage);

// Step 5 of the automatic widths: the columns made to fill the client width
// when the flags allow. Gives the total width.
int fitWidthsToClient(std::vector<int>& widths, int clientWidth, uint32_t flags, int growColumn, int shrinkColumn);

// The selection commands the context menu appends (kMenuSeparator for a
// separator, the first one only when the menu already has items).
std::vector<int> selectionCommands(bool multipleAllowed, int itemCount, int selectedCount, bool multiCommands,
                                   bool selectable, bool multiSelectMode, bool menuHasItems);

// Theme colour indexes of an item's background and text.
struct ItemColorIndexes {
  int background;
  int text;
};
ItemColorIndexes itemColorIndexes(bool listEnabled, bool selected, bool selectable, bool cut);

// The owner's side of sorting.
class ListSorter {
 public:
  virtual ~ListSorter() = default;
  // Gives the compare function and its parameter, or false to refuse the sort.
  virtual bool prepareSort(os::DWORD listStyle, int column, bool ascending, os::PFNLVCOMPARE* compare,
                           os::LPARAM* parameter) = 0;
  virtual void sortEnded(int /*column*/, bool /*ascending*/) {}
};

class CZetListCtrl : public os::CWnd, public HeaderOwnerList {
 public:
  explicit CZetListCtrl(bool checkBoxes = false);
  ~CZetListCtrl() override;

  bool ownCheckImages = false;
  bool multiSelectMode = false;
  bool multiCommands = true;
  bool contextMenu = true;
  bool selectable = true;
  int plainColumn = -1;
  bool autoSizeAtStart = true;
  int columnPadding = 30;
  ListSorter* sorter = nullptr;

  bool sortByColumn(int column, int mode);
  int autoSizeColumn(int column, unsigned flags) override;
  int autoSizeAllColumns(uint32_t flags, int growColumn, int shrinkColumn);
  void setMinColumnWidth(int column, int width);
  void clearSelection();
  void setRedraw(bool redraw);
  int rowHeight();
  // State images from the two bitmaps of `instance`; false when one fails to load.
  bool buildStateImages(os::HINSTANCE instance, int checkedBitmap, int uncheckedBitmap);

  // Column and item helpers the owner uses.
  int insertColumn(int column, const CString& heading, int format, int width);
  bool deleteColumn(int column);
  int insertItem(int item, const CString& text, os::LPARAM data = 0);
  bool setItemText(int item, int subItem, const CString& text);
  CString getItemText(int item, int subItem) const;
  int itemCount() const;
  int columnCount() const;
  int columnWidth(int column) const;
  bool isChecked(int item) const;
  bool setChecked(int item, bool checked);
  bool isSelected(int item) const;
  int sortColumn() const { return sortColumn_; }
  int sortDirection(int column) const;
  bool redrawOff() const { return redrawOff_; }
  CZetHeaderCtrl& header() { return header_; }

  // What the header asks of its list.
  os::HWND headerListWindow() const override { return m_hWnd; }
  int headerListMargin() const override;

 protected:
  void PreSubclassWindow() override;
  os::LRESULT WindowProc(os::UINT message, os::WPARAM wParam, os::LPARAM lParam) override;
  bool OnChildNotify(os::UINT message, os::WPARAM wParam, os::LPARAM lParam, os::LRESULT* result) override;
  // The owner's entries of the context menu, and its commands.
  virtual void fillContextMenu(os::HMENU /*menu*/) {}
  virtual void onContextCommand(int /*command*/) {}

 private:
  os::LRESULT onCustomDraw(os::NMLVCUSTOMDRAW* draw);
  bool vetoItemChange(const os::NMLISTVIEW* change);
  bool holdBackPress(os::WPARAM keys, os::LPARAM point);
  void releaseHeldPress();
  void openContextMenu(os::POINT clientPoint);
  void runSelectionCommand(int command);
  void selectFrom(int first);
  void postRemeasure(bool onlyWhenScrolled);
  int measureAndFit(int firstColumn, int lastColumn, uint32_t flags, int growColumn, int shrinkColumn);
  bool isReport() const;

  CZetHeaderCtrl header_{this};
  bool checkBoxes_;
  bool redrawOff_ = false;
  std::vector<int> minWidths_;
  std::vector<int> measured_;
  RowRange measuredRows_;
  int lastTopRow_ = -1;
  int sortColumn_ = -1;
  std::vector<int> directions_;
  os::HIMAGELIST stateImages_ = nullptr;
  // A press the list handles only once it proves to be no hold.
  bool pressHeld_ = false;
  os::WPARAM heldKeys_ = 0;
  os::LPARAM heldPoint_ = 0;
};

}  // namespace zet::ui
