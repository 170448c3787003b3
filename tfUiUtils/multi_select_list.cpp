/*
 * Subclasses a report-style list view to add theme colours, single-choice check boxes,
 * click-to-sort headers, automatic column widths and a tap-and-hold menu for selecting several
 * rows. The free functions at the top hold the pure decisions (sort direction, rows to measure,
 * width fitting, menu commands, colours); the control gathers live values by window messages and
 * applies the answers. WindowProc sees input first and may delay a press or post a remeasure,
 * while OnChildNotify answers the list's own notifications for drawing, state changes and header
 * clicks. Measured widths are cached per column together with the row range they came from, and
 * clearing the list resets both.
 */
#include "tfUiUtils/multi_select_list.h"

#include <algorithm>
#include <atomic>

#include "os/ui/core/message_queue.h"
#include "os/ui/core/paint.h"
#include "os/ui/core/screen.h"
#include "os/ui/core/scroll_bar.h"
#include "os/ui/gdi/gdi.h"
#include "os/ui/gdi/image_list.h"
#include "os/ui/shell/gesture.h"
#include "core/translation_table.h"
#include "tfUiUtils/drawing.h"
#include "tfUiUtils/popup_menu.h"
#include "tfUiUtils/screen_type.h"
#include "tfUiUtils/theme.h"

namespace zet::ui {

using namespace os;

namespace {

// The bitmaps of the check boxes by screen type {type 1, types 0 and 3, type 2}.
constexpr ResourceTriple kUncheckedBitmaps{15785, 15786, 15787};
constexpr ResourceTriple kCheckedBitmaps{15788, 15789, 15790};
// This pair replaces the one above when ownCheckImages is set; PreSubclassWindow reads the flag
// once, while attaching, so a later change does not swap the images.
constexpr ResourceTriple kOwnUncheckedBitmaps{13730, 13731, 13732};
constexpr ResourceTriple kOwnCheckedBitmaps{13733, 13734, 13735};

// Checking one item unchecks the others; those unchecks are not vetoed.
// Used on the user-interface thread only, as the lists are.
std::atomic<bool> uncheckingOthers{false};

// The check state held in the state-image bits: image 2 is checked.
bool checkedState(UINT state) { return ((state & LVIS_STATEIMAGEMASK) >> 12) == 2; }

// Theme colours of the list (indexes of the colour scheme).
constexpr int kColorDisabledBack = 0;
constexpr int kColorBack = 2;
constexpr int kColorText = 3;
constexpr int kColorSelectedBack = 11;
constexpr int kColorSelectedText = 12;
constexpr int kColorGreyText = 30;

// Margin for measured text while the list shows its column header; headerListMargin derives
// another one from the system edge width when the header is hidden.
constexpr int kMeasureMargin = 6;

// The theme's edge colours of the list's 3D border.
constexpr int kEdgeOuterTopLeft = 29;
constexpr int kEdgeOuterBottomRight = 27;
constexpr int kEdgeInnerTopLeft = 28;
constexpr int kEdgeInnerBottomRight = 26;

// One ring of a 3D frame: top and left in one colour, bottom and right in another.
void drawFrameRing(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
  // A line leaves out its end pixel, so the corners are split: the bottom-left pixel comes from
  // the first pen, the top-right one from the second, which starts where the first stopped.
  HPEN light = createPen(PS_SOLID, 1, topLeft);
  HPEN dark = createPen(PS_SOLID, 1, bottomRight);
  HGDIOBJ old = selectObject(dc, light);
  moveToEx(dc, r.left, r.bottom - 1, nullptr);
  lineTo(dc, r.left, r.top);
  lineTo(dc, r.right - 1, r.top);
  selectObject(dc, dark);
  lineTo(dc, r.right - 1, r.bottom - 1);
  lineTo(dc, r.left, r.bottom - 1);
  // The old pen goes back first because a pen must not be deleted while it is selected into a
  // device context.
  selectObject(dc, old);
  deleteObject(light);
  deleteObject(dark);
}

}  // namespace

// Returns 0 for ascending or 1 for descending. A toggle flips the direction only on the column
// already sorted; another column comes back with the direction it had last. With column 2 sorted
// and directions {0, 1, 0}, toggling column 2 gives 1, while toggling column 1 gives its stored 1.
// A column outside the vector counts as 0.
int sortDirectionFor(int mode, int column, int sortColumn, const std::vector<int>& directions) {
  const int stored = column >= 0 && column < static_cast<int>(directions.size()) ? directions[column] : 0;
  switch (mode) {
    case kSortAscending:
      return 0;
    case kSortDescending:
      return 1;
    case kSortToggle:
      if (sortColumn < 0) return 0;
      return column == sortColumn ? 1 - stored : stored;
    default:
      return stored;
  }
}

// Bounds the measuring cost on long lists: up to the limit every row is taken, beyond it a window
// around the visible page. With 1000 items, 20 rows per page and top row 500 the limit is max(200,
// 300) = 300, giving rows 350 to 670. An empty list yields {0, -1}, a range whose first exceeds
// its last, which callers must treat as nothing to measure.
RowRange rowsToMeasure(int itemCount, int topRow, int rowsPerPage) {
  RowRange range{0, itemCount - 1};
  const int limit = std::max(10 * rowsPerPage, 300);
  if (itemCount <= limit) return range;
  range.first = std::max(0, topRow - limit / 2);
  range.last = std::min(itemCount - 1, topRow + rowsPerPage + limit / 2);
  return range;
}

// Changes the widths in place and returns the resulting total. Nothing moves unless a fit flag is
// set and the flag for the needed direction, growing or shrinking, is present too.
int fitWidthsToClient(std::vector<int>& widths, int clientWidth, uint32_t flags, int growColumn, int shrinkColumn) {
  int total = 0;
  for (int w : widths) total += w;
  if (widths.empty() || total == clientWidth || !(flags & kAutoFitMask)) return total;
  const bool growing = clientWidth > total;
  if (growing && !(flags & kAutoGrow)) return total;
  if (!growing && !(flags & kAutoShrink)) return total;
  const int last = static_cast<int>(widths.size()) - 1;
  const bool proportional = (flags & (growing ? kAutoScaleGrowing : kAutoScaleShrinking)) != 0;
  if (!proportional) {
    // A single column absorbs the whole difference, and an index out of range, such as the -1
    // callers pass, means the last column. Widths {50, 60} in a client of 200 become {50, 150}.
    // The result is floored at 0, since a column cannot have a negative width.
    int column = growing ? growColumn : shrinkColumn;
    if (column < 0 || column > last) column = last;
    widths[column] = std::max(0, widths[column] + clientWidth - total);
    return clientWidth;
  }
  // Every column but the last, right to left, keeps its share; the last
  // takes what remains when something does.
  int used = 0;
  // Shares are whole percents, so rounding losses collect in the last column. Widths {100, 100,
  // 100} growing to 400 have 33 percent each: the first two become 132, and the last gets 400 -
  // 264 = 136.
  for (int i = last - 1; i >= 0; --i) {
    widths[i] = (total > 0 ? widths[i] * 100 / total : 0) * clientWidth / 100;
    used += widths[i];
  }
  if (clientWidth - used > 0) widths[last] = clientWidth - used;
  return clientWidth;
}

// Builds the selection part of the context menu in display order. The result is empty when several
// rows cannot be selected or there are fewer than two items. The leading separator is wanted only
// when the menu already holds other commands to set apart.
std::vector<int> selectionCommands(bool multipleAllowed, int itemCount, int selectedCount, bool multiCommands,
                                   bool selectable, bool multiSelectMode, bool menuHasItems) {
  std::vector<int> commands;
  if (!multipleAllowed || itemCount <= 1 || !multiCommands || !selectable) return commands;
  if (menuHasItems) commands.push_back(kMenuSeparator);
  // With several rows selected the one useful step is to cancel, so the list ends here. Below
  // that, "select all below" needs exactly one selected row as its starting point.
  if (selectedCount > 1) {
    commands.push_back(kCmdCancelSelection);
    return commands;
  }
  commands.push_back(kCmdSelectAll);
  if (selectedCount == 1) commands.push_back(kCmdSelectAllBelow);
  commands.push_back(kCmdSelectMultiple);
  if (multiSelectMode) {
    commands.push_back(kMenuSeparator);
    commands.push_back(kCmdCancelSelection);
  }
  return commands;
}

// The order of the tests is the priority: a disabled list overrides selection, and selection
// overrides the grey text of a cut item. On a list that is not selectable, a selected row is drawn
// like any other.
ItemColorIndexes itemColorIndexes(bool listEnabled, bool selected, bool selectable, bool cut) {
  if (!listEnabled) return {kColorDisabledBack, kColorGreyText};
  if (selected && selectable) return {kColorSelectedBack, kColorSelectedText};
  if (cut) return {kColorBack, kColorGreyText};
  return {kColorBack, kColorText};
}

// --- the control --------------------------------------------------------------

CZetListCtrl::CZetListCtrl(bool checkBoxes) : checkBoxes_(checkBoxes) {}

// Both windows may outlive this object, so each subclassing still in place is undone before the
// members its handler uses disappear. The state image list belongs to this object and is freed
// here.
CZetListCtrl::~CZetListCtrl() {
  if (header_.m_hWnd) header_.UnsubclassWindow();
  if (m_hWnd) UnsubclassWindow();
  if (stateImages_) imageListDestroy(stateImages_);
}

bool CZetListCtrl::isReport() const { return (GetStyle() & LVS_TYPEMASK) == LVS_REPORT; }

int CZetListCtrl::headerListMargin() const {
  return (GetStyle() & LVS_NOCOLUMNHEADER) ? 3 * getSystemMetrics(SM_CXEDGE) : kMeasureMargin;
}

void CZetListCtrl::PreSubclassWindow() {
  // The header is a child window of the list and exists only in some styles, so it is attached
  // only when the list reports one.
  if (const HWND header = static_cast<HWND>(SendMessage(LVM_GETHEADER))) header_.SubclassWindow(header);
  SendMessage(LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(getThemeColor(kColorText)));
  SendMessage(LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(getThemeColor(kColorBack)));
  SendMessage(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(getThemeColor(kColorBack)));
  minWidths_.assign(static_cast<size_t>(std::max(0, columnCount())), 0);
  if (checkBoxes_) {
    // The check box style comes before the images: setting it makes the control install its own
    // state images, which would replace ours if the order were reversed.
    SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES,
                LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    const ResourceTriple& checked = ownCheckImages ? kOwnCheckedBitmaps : kCheckedBitmaps;
    const ResourceTriple& unchecked = ownCheckImages ? kOwnUncheckedBitmaps : kUncheckedBitmaps;
    buildStateImages(findResourceModule("toolkit"), static_cast<int>(selectByScreenType(checked)),
                     static_cast<int>(selectByScreenType(unchecked)));
  }
  // Sizing waits for a timer, which gives the owner time to insert columns and rows before they
  // are measured.
  if (autoSizeAtStart) SetTimer(kListStartTimer, kListStartTimerMs);
}

// Needs both bitmaps: if either fails to load, the list keeps the images it has and the result is
// false. Whichever bitmap did load is released on both paths.
bool CZetListCtrl::buildStateImages(HINSTANCE instance, int checkedBitmap, int uncheckedBitmap) {
  HBITMAP checked = loadBitmap(instance, checkedBitmap);
  HBITMAP unchecked = loadBitmap(instance, uncheckedBitmap);
  const bool loaded = checked && unchecked;
  if (loaded) {
    BITMAP bm;
    getObject(checked, sizeof bm, &bm);
    // The image height also sets a lower bound for the row height, so it is taken from the taller
    // of the bitmap and the present row plus 4. A 16-pixel bitmap with 18-pixel rows gives images
    // 22 high.
    const int height = std::max<int>(bm.bmHeight, rowHeight() + 4);
    HIMAGELIST list = imageListCreate(bm.bmWidth, height, ILC_COLOR32, 3, 32);
    // A blank first image in the list's background, then unchecked and checked.
    HBITMAP blank = solidBitmap(bm.bmWidth, height, getThemeColor(kColorBack));
    imageListAdd(list, blank, nullptr);
    imageListAdd(list, unchecked, nullptr);
    imageListAdd(list, checked, nullptr);
    // An image list copies the pixels of what is added, so the source bitmaps can be deleted
    // straight away.
    if (blank) deleteObject(blank);
    if (stateImages_) imageListDestroy(stateImages_);
    stateImages_ = list;
    SendMessage(LVM_SETIMAGELIST, LVSIL_STATE, reinterpret_cast<LPARAM>(list));
  }
  if (checked) deleteObject(checked);
  if (unchecked) deleteObject(unchecked);
  return loaded;
}

int CZetListCtrl::rowHeight() {
  RECT r{};
  // LVM_GETITEMRECT reads the kind of rectangle wanted from the left field and then overwrites it
  // with a coordinate; this is why the field is set again before the second request below.
  r.left = LVIR_SELECTBOUNDS;
  if (itemCount() > 0 && SendMessage(LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r))) return r.bottom - r.top;
  // An empty list measures a temporary row, unseen.
  const bool wasOff = redrawOff_;
  // The earlier redraw state is remembered so that a caller who had already switched drawing off
  // does not find it switched on again afterwards.
  setRedraw(false);
  insertItem(0, CString());
  r = RECT{};
  r.left = LVIR_SELECTBOUNDS;
  SendMessage(LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
  SendMessage(LVM_DELETEITEM, 0, 0);
  if (!wasOff) setRedraw(true);
  return r.bottom - r.top;
}

void CZetListCtrl::setRedraw(bool redraw) { SendMessage(WM_SETREDRAW, redraw ? 1 : 0, 0); }

int CZetListCtrl::itemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }

int CZetListCtrl::columnCount() const {
  HWND header = static_cast<HWND>(SendMessage(LVM_GETHEADER));
  return header ? static_cast<int>(sendMessage(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

int CZetListCtrl::columnWidth(int column) const {
  return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column)));
}

// Returns the index the control assigned, or a negative value on failure, in which case the
// per-column vectors stay untouched.
int CZetListCtrl::insertColumn(int column, const CString& heading, int format, int width) {
  CString text(heading);
  LVCOLUMN c;
  c.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
  c.fmt = format;
  c.cx = width;
  c.pszText = const_cast<char16_t*>(text.c_str());
  c.iSubItem = column;
  const int at = static_cast<int>(SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(column),
                                              reinterpret_cast<LPARAM>(&c)));
  if (at < 0) return at;
  // The vectors may be shorter than the column count because they grow on demand, so the insertion
  // point is clamped to the end. Shifting them here keeps minimum widths, directions and measured
  // widths beside the columns they belong to.
  const size_t place = std::min(static_cast<size_t>(at), minWidths_.size());
  minWidths_.insert(minWidths_.begin() + static_cast<std::ptrdiff_t>(place), 0);
  if (static_cast<size_t>(at) < directions_.size()) {
    directions_.insert(directions_.begin() + at, 0);
  }
  if (measured_.size() > place) measured_.insert(measured_.begin() + static_cast<std::ptrdiff_t>(place), 0);
  return at;
}

bool CZetListCtrl::deleteColumn(int column) {
  // The control goes first: if it refuses, the vectors must stay as they are. Each erase has its
  // own bounds check, since the three vectors can differ in length.
  if (!SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(column))) return false;
  if (column >= 0 && column < static_cast<int>(minWidths_.size())) minWidths_.erase(minWidths_.begin() + column);
  if (column >= 0 && column < static_cast<int>(measured_.size())) measured_.erase(measured_.begin() + column);
  if (column >= 0 && column < static_cast<int>(directions_.size())) directions_.erase(directions_.begin() + column);
  if (sortColumn_ == column) sortColumn_ = -1;
  return true;
}

int CZetListCtrl::insertItem(int item, const CString& text, LPARAM data) {
  CString copy(text);
  LVITEM it;
  it.mask = LVIF_TEXT | LVIF_PARAM;
  it.iItem = item;
  it.pszText = const_cast<char16_t*>(copy.c_str());
  it.lParam = data;
  return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
}

bool CZetListCtrl::setItemText(int item, int subItem, const CString& text) {
  CString copy(text);
  LVITEM it;
  it.iSubItem = subItem;
  it.pszText = const_cast<char16_t*>(copy.c_str());
  return SendMessage(LVM_SETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it)) != 0;
}

CString CZetListCtrl::getItemText(int item, int subItem) const {
  // The buffer includes the terminator, so at most 511 characters come back; longer text is cut,
  // and width measuring works on the cut text as well.
  char16_t buffer[512] = {};
  LVITEM it;
  it.iSubItem = subItem;
  it.pszText = buffer;
  it.cchTextMax = 512;
  SendMessage(LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
  return CString(buffer);
}

bool CZetListCtrl::isChecked(int item) const {
  return checkedState(static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(item), LVIS_STATEIMAGEMASK)));
}

bool CZetListCtrl::setChecked(int item, bool checked) {
  LVITEM it;
  it.stateMask = LVIS_STATEIMAGEMASK;
  it.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
  SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
  // The change passes through vetoItemChange, which may refuse it, so the state is read back
  // instead of assuming success. Unchecking the only checked item therefore returns false.
  return isChecked(item) == checked;
}

bool CZetListCtrl::isSelected(int item) const {
  return (SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(item), LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

int CZetListCtrl::sortDirection(int column) const {
  return column >= 0 && column < static_cast<int>(directions_.size()) ? directions_[column] : 0;
}

// May be called before the column exists; the vector grows to fit. The value takes effect at the
// next measuring, not at once.
void CZetListCtrl::setMinColumnWidth(int column, int width) {
  if (column < 0) return;
  if (static_cast<size_t>(column) >= minWidths_.size()) minWidths_.resize(static_cast<size_t>(column) + 1, 0);
  minWidths_[column] = width;
}

// Item -1 addresses all rows in one message. Leaving multi-selection here too means that
// cancelling by menu and by double-click both restore plain taps.
void CZetListCtrl::clearSelection() {
  LVITEM it;
  it.stateMask = LVIS_SELECTED;
  it.state = 0;
  SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&it));
  multiSelectMode = false;
}

// Adds to the selection without clearing what is above the starting row; a negative start is
// treated as row 0.
void CZetListCtrl::selectFrom(int first) {
  LVITEM it;
  it.stateMask = LVIS_SELECTED;
  it.state = LVIS_SELECTED;
  for (int i = std::max(0, first); i < itemCount(); ++i) {
    SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
  }
}

// --- sorting -------------------------------------------------------------------

bool CZetListCtrl::sortByColumn(int column, int mode) {
  // Returns false, with header arrows, sorted column and stored directions unchanged in value,
  // when the column is out of range or the sorter gives no comparison function.
  const int count = columnCount();
  if (column < 0 || column >= count) return false;
  if (directions_.size() < static_cast<size_t>(count)) directions_.resize(static_cast<size_t>(count), 0);
  const int direction = sortDirectionFor(mode, column, sortColumn_, directions_);
  PFNLVCOMPARE compare = nullptr;
  LPARAM parameter = 0;
  // The sorter supplies both the comparison function and the parameter handed to it, and may
  // decline the column. The direction travels as a flag that is true for ascending.
  if (!sorter || !sorter->prepareSort(GetStyle(), column, direction == 0, &compare, &parameter) || !compare) {
    return false;
  }
  HWND header = static_cast<HWND>(SendMessage(LVM_GETHEADER));
  // Image -1 removes the arrow. The present format is read first so that the heading's alignment
  // survives, and only the image bits are replaced.
  auto setImage = [header](int index, int image) {
    if (!header) return;
    HDITEM item;
    item.mask = HDI_FORMAT;
    sendMessage(header, HDM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    item.mask = HDI_FORMAT | HDI_IMAGE;
    item.fmt &= ~(HDF_IMAGE | HDF_BITMAP_ON_RIGHT);
    if (image >= 0) {
      // The arrow sits on the right, or on the left of a right-aligned column.
      item.fmt |= HDF_IMAGE | ((item.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT ? 0 : HDF_BITMAP_ON_RIGHT);
      item.iImage = image;
    }
    sendMessage(header, HDM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  };
  if (sortColumn_ >= 0 && sortColumn_ != column && sortColumn_ < count) setImage(sortColumn_, -1);
  // The direction doubles as the image index: 0 picks the header's first image, 1 its second.
  setImage(column, direction);
  sortColumn_ = column;
  directions_[column] = direction;
  SendMessage(LVM_SORTITEMS, static_cast<WPARAM>(parameter), reinterpret_cast<LPARAM>(compare));
  sorter->sortEnded(column, direction == 0);
  return true;
}

// --- automatic widths ----------------------------------------------------------

int CZetListCtrl::autoSizeColumn(int column, unsigned flags) {
  // The growing flag is added for the last column only. As no grow column is passed on, the spare
  // width then goes to that same last column.
  if (flags & kAutoLastColumnGrows && column == columnCount() - 1) flags |= kAutoGrow;
  return measureAndFit(column, column, flags, -1, -1);
}

int CZetListCtrl::autoSizeAllColumns(uint32_t flags, int growColumn, int shrinkColumn) {
  return measureAndFit(0, columnCount() - 1, flags, growColumn, shrinkColumn);
}

// Works in three steps: refresh the cached text widths when asked, derive the wanted widths for
// the given columns, then fit all columns to the client area. Columns outside the range take part
// in the fit with their current widths. Outside report view, or with an invalid column range, it
// changes nothing and returns 0.
int CZetListCtrl::measureAndFit(int firstColumn, int lastColumn, uint32_t flags, int growColumn, int shrinkColumn) {
  const int columns = columnCount();
  if (!isReport() || columns < 1 || firstColumn < 0 || lastColumn >= columns || firstColumn > lastColumn) return 0;
  std::vector<int> start(static_cast<size_t>(columns));
  for (int c = 0; c < columns; ++c) start[c] = columnWidth(c);
  measured_.resize(static_cast<size_t>(columns), 0);
  if (minWidths_.size() < static_cast<size_t>(columns)) minWidths_.resize(static_cast<size_t>(columns), 0);
  if (flags & kAutoMeasureRows) {
    const int top = static_cast<int>(SendMessage(LVM_GETTOPINDEX));
    const int perPage = static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE));
    const RowRange rows = rowsToMeasure(itemCount(), top, perPage);
    // Skips the costly text scan when the rows were covered before. With 1000 items and 20 per
    // page, top row 10 measures rows 0 to 180; moving to top row 5 needs rows 0 to 175, which lie
    // inside.
    const bool inside = measuredRows_.first <= measuredRows_.last && rows.first >= measuredRows_.first &&
                        rows.last <= measuredRows_.last;
    if (!inside && rows.first <= rows.last) {
      const int margin = headerListMargin();
      int iconWidth = 0;
      int iconHeight = 0;
      const auto icons = reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, LVSIL_SMALL));
      if (!icons || !imageListGetIconSize(icons, &iconWidth, &iconHeight)) iconWidth = 0;
      for (int c = firstColumn; c <= lastColumn; ++c) {
        int widest = 0;
        bool anyText = false;
        for (int row = rows.first; row <= rows.last; ++row) {
          const CString text = getItemText(row, c);
          anyText = anyText || !text.IsEmpty();
          int width = static_cast<int>(SendMessage(LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.c_str())));
          // The first column shows the item's icon before its text.
          if (c == 0 && iconWidth > 0) width += iconWidth + (text.IsEmpty() ? 0 : margin);
          widest = std::max(widest, width);
        }
        // Columns with some text get room on top of the text itself. With margin 6, a text of 80
        // beside an icon of 16 gives 80 + 16 + 6 = 102 and then 126; a column without any text
        // gets no such extra.
        if (anyText) widest += 4 * margin;
        // The cache keeps the widest value seen, so scrolling to shorter rows does not make a
        // column jump narrower.
        measured_[c] = std::max(measured_[c], widest);
      }
      measuredRows_.first = measuredRows_.first <= measuredRows_.last ? std::min(measuredRows_.first, rows.first)
                                                                      : rows.first;
      measuredRows_.last = std::max(measuredRows_.last, rows.last);
    }
  }
  std::vector<int> widths = start;
  for (int c = firstColumn; c <= lastColumn; ++c) {
    int w = std::max(measured_[c], (flags & kAutoFromCurrentWidths) ? start[c] : 0);
    if (c != columns - 1) w += columnPadding;
    // Minimum widths are applied before the fit to the client area, so the fit starts from widths
    // that respect them.
    widths[c] = std::max(w, minWidths_[c]);
  }
  RECT client;
  GetClientRect(&client);
  const int total = fitWidthsToClient(widths, client.right - client.left, flags, growColumn, shrinkColumn);
  for (int c = 0; c < columns; ++c) {
    // Sending only real changes spares the list a layout and repaint for columns that stay as they
    // are.
    if (widths[c] != start[c]) SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(c), widths[c]);
  }
  return total;
}

// Posted rather than sent, so the list first finishes the scroll, key or resize that caused it and
// the handler reads the new top row. The flag lets the handler skip the work when the top row has
// not moved.
void CZetListCtrl::postRemeasure(bool onlyWhenScrolled) { PostMessage(kMsgRemeasureRows, onlyWhenScrolled ? 1 : 0); }

// --- messages ------------------------------------------------------------------

LRESULT CZetListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A case that breaks hands the message on to the list at the end; a case that returns keeps it,
  // or has already called the list itself.
  switch (message) {
    case WM_TIMER:
      if (wParam == kListStartTimer) {
        // Window timers repeat, so this one is stopped at its first tick to make the initial
        // sizing happen once.
        KillTimer(kListStartTimer);
        autoSizeAllColumns(kAutoMeasureRows | kAutoFromCurrentWidths | kAutoGrow, -1, -1);
        return 0;
      }
      break;
    case kMsgRemeasureRows: {
      const int top = static_cast<int>(SendMessage(LVM_GETTOPINDEX));
      if (wParam == 1 && top == lastTopRow_) return 0;
      lastTopRow_ = top;
      autoSizeAllColumns(kAutoMeasureRows | kAutoFromCurrentWidths, -1, -1);
      return 0;
    }
    case WM_SETREDRAW:
      // Remembered because painting, erasing and custom drawing below check it; the list still
      // receives the message.
      redrawOff_ = wParam == 0;
      break;
    case LVM_DELETEALLITEMS:
      // What was measured belonged to the rows that go.
      measured_.clear();
      measuredRows_ = RowRange();
      // No real top row equals -1, so the next remeasure is not skipped merely because the
      // refilled list again starts at row 0.
      lastTopRow_ = -1;
      break;
    case WM_PAINT: {
      // The list paints first, since the border must end up on top of whatever it draws.
      const LRESULT painted = CWnd::WindowProc(message, wParam, lParam);
      if (redrawOff_) return painted;
      // The list's own 3D border, drawn over the control's frame.
      RECT r;
      GetWindowRect(&r);
      // A window device context has its origin at the window's corner, while GetWindowRect answers
      // in screen coordinates, so the rectangle is moved to 0, 0. The frame is two rings of one
      // pixel, the second drawn one pixel further in.
      r = RECT{0, 0, r.right - r.left, r.bottom - r.top};
      HDC dc = getWindowDC(m_hWnd);
      drawFrameRing(dc, r, getThemeColor(kEdgeOuterTopLeft), getThemeColor(kEdgeOuterBottomRight));
      r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
      drawFrameRing(dc, r, getThemeColor(kEdgeInnerTopLeft), getThemeColor(kEdgeInnerBottomRight));
      releaseDC(m_hWnd, dc);
      return painted;
    }
    case WM_ERASEBKGND: {
      // Returning 1 reports the background as erased, so nothing is filled while drawing is off.
      if (redrawOff_) return 1;
      RECT client;
      GetClientRect(&client);
      HBRUSH brush = createSolidBrush(getThemeColor(IsWindowEnabled() ? kColorBack : kColorDisabledBack));
      fillRect(reinterpret_cast<HDC>(wParam), client, brush);
      deleteObject(brush);
      return 1;
    }
    case WM_LBUTTONDOWN:
      if (!selectable) break;
      // In multi-selection a tap toggles the item, as a press with Ctrl does.
      if (multiSelectMode && multiCommands) wParam |= MK_CONTROL;
      if (holdBackPress(wParam, lParam)) return 0;
      break;
    case WM_MOUSEMOVE:
      // A press that wandered off is no hold: the list has it after all.
      if (pressHeld_ && !holdPending(m_hWnd)) releaseHeldPress();
      break;
    case WM_LBUTTONUP:
      // The list must see the press before its release; otherwise a quick tap would reach it as a
      // button-up alone and select nothing.
      if (pressHeld_) releaseHeldPress();
      break;
    case WM_CANCELMODE:
      // The held press is dropped without replay, as the input it began has been cancelled.
      pressHeld_ = false;
      break;
    case WM_CONTEXTMENU: {
      // The shell's recogniser saw the press held: the context menu opens
      // where it was made.
      pressHeld_ = false;
      if (!contextMenu || !selectable) return 0;
      // The coordinates are signed 16-bit values: a low word of 0xFFFF means -1, not 65535, which
      // matters on screens left of or above the primary one.
      POINT at{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
      ScreenToClient(&at);
      SetFocus();
      openContextMenu(at);
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      if (multiSelectMode) clearSelection();
      break;
    case WM_MOUSEWHEEL:
      postRemeasure(true);
      break;
    case WM_VSCROLL:
      // Dragging the thumb sends a stream of these messages; they are ignored, and the scroll
      // message that ends the drag triggers one measuring.
      if (LOWORD(wParam) != SB_THUMBTRACK && LOWORD(wParam) != SB_THUMBPOSITION) postRemeasure(true);
      break;
    case WM_SIZE:
      // A resize changes how many rows are visible even if the top row stays, so this remeasure
      // must not depend on scrolling.
      postRemeasure(false);
      break;
    case WM_KEYUP:
      switch (wParam) {
        case VK_PRIOR:
        case VK_NEXT:
        case VK_END:
        case VK_HOME:
        case VK_UP:
        case VK_DOWN:
          postRemeasure(true);
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

bool CZetListCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message != WM_NOTIFY) return CWnd::OnChildNotify(message, wParam, lParam, result);
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  // Notifications from other windows, such as the header control, are not this list's and are left
  // to others.
  if (!header || header->hwndFrom != m_hWnd) return false;
  switch (header->code) {
    case NM_CUSTOMDRAW:
      *result = onCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
      return true;
    case LVN_ITEMCHANGING:
      *result = vetoItemChange(reinterpret_cast<NMLISTVIEW*>(lParam)) ? 1 : 0;
      // True is returned only for a refusal, so permitted changes are not reported as handled
      // here.
      return *result != 0;
    case LVN_COLUMNCLICK:
      sortByColumn(reinterpret_cast<NMLISTVIEW*>(lParam)->iSubItem, kSortToggle);
      *result = 0;
      return true;
    default:
      return false;
  }
}

// Drawing is negotiated in stages: the first answer asks for a call per item, and the item stage
// asks for a call per cell only when one column is to stay free of the selection colour.
LRESULT CZetListCtrl::onCustomDraw(NMLVCUSTOMDRAW* draw) {
  const DWORD stage = draw->nmcd.dwDrawStage;
  if (stage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
  if (!(stage & CDDS_ITEM)) return CDRF_DODEFAULT;
  if (redrawOff_) return CDRF_SKIPDEFAULT;
  const int item = static_cast<int>(draw->nmcd.dwItemSpec);
  // With LVS_SHOWSELALWAYS the selected bit in the draw data is not dependable, so the item's own
  // state is asked instead.
  bool selected = (GetStyle() & LVS_SHOWSELALWAYS) ? isSelected(item) : (draw->nmcd.uItemState & CDIS_SELECTED) != 0;
  if ((stage & CDDS_SUBITEM) && draw->iSubItem == plainColumn) selected = false;
  const bool cut = (SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(item), LVIS_CUT) & LVIS_CUT) != 0;
  const ItemColorIndexes colors = itemColorIndexes(IsWindowEnabled(), selected, selectable, cut);
  draw->clrTextBk = getThemeColor(colors.background);
  draw->clrText = getThemeColor(colors.text);
  // The control's own highlight would paint over the theme's.
  if (selected) draw->nmcd.uItemState &= ~CDIS_SELECTED;
  return plainColumn >= 0 ? CDRF_NOTIFYSUBITEMDRAW | CDRF_NEWFONT : CDRF_NEWFONT;
}

// Runs before the list applies a change; true refuses it. It blocks selection changes on a list
// that is not selectable and makes the check boxes behave like radio buttons. Changes that leave
// the check mark as it is pass through.
bool CZetListCtrl::vetoItemChange(const NMLISTVIEW* change) {
  if (!change || !(change->uChanged & LVIF_STATE)) return false;
  if (!selectable && ((change->uNewState ^ change->uOldState) & LVIS_SELECTED)) return true;
  if (!checkBoxes_ || uncheckingOthers.load()) return false;
  const bool wasChecked = checkedState(change->uOldState);
  const bool nowChecked = checkedState(change->uNewState);
  if (wasChecked == nowChecked || (change->uNewState & LVIS_STATEIMAGEMASK) == 0) return false;
  if (!nowChecked) {
    // One item always stays checked: unchecking the only one is refused.
    for (int i = 0; i < itemCount(); ++i) {
      if (i != change->iItem && isChecked(i)) return false;
    }
    return true;
  }
  // Each uncheck below sends a nested notification to this method. The newly checked item does not
  // carry its mark yet at this point, so without the flag the nested call would find no other
  // checked item and refuse. With item 0 checked and item 3 being checked, item 0 is cleared
  // first, then item 3 is allowed.
  uncheckingOthers.store(true);
  for (int i = 0; i < itemCount(); ++i) {
    if (i != change->iItem && isChecked(i)) setChecked(i, false);
  }
  uncheckingOthers.store(false);
  return false;
}

// A press on the rows is first given to the shell's tap-and-hold
// recogniser. The device's recogniser answers before the list sees the
// press; here it tells the list of a hold later, so the list holds the
// press back until the stylus lifts or wanders off, and a hold never
// selects or toggles what it opens the menu for.
bool CZetListCtrl::holdBackPress(WPARAM keys, LPARAM point) {
  if (!contextMenu) return false;
  const POINT at{static_cast<int16_t>(LOWORD(point)), static_cast<int16_t>(HIWORD(point))};
  RECT client;
  GetClientRect(&client);
  // Presses on the scroll bars are theirs.
  if (at.x < client.left || at.y < client.top || at.x >= client.right || at.y >= client.bottom) return false;
  SHRGINFO request;
  request.hwndClient = m_hWnd;
  request.ptDown = at;
  request.dwFlags = SHRG_RETURNCMD | SHRG_NOANIMATION;
  shRecognizeGesture(&request);
  // Whether to wait is read from holdPending, not from the recogniser's return value. When nothing
  // is pending the result is false and the caller passes the press to the list at once.
  pressHeld_ = holdPending(m_hWnd);
  heldKeys_ = keys;
  heldPoint_ = point;
  return pressHeld_;
}

void CZetListCtrl::releaseHeldPress() {
  // The flag is cleared before the call so that mouse messages handled during it cannot replay the
  // press a second time. The base handler is called directly, as this class's own would hand the
  // press to the recogniser again.
  pressHeld_ = false;
  CWnd::WindowProc(WM_LBUTTONDOWN, heldKeys_, heldPoint_);
}

void CZetListCtrl::openContextMenu(POINT clientPoint) {
  const int selected = static_cast<int>(SendMessage(LVM_GETSELECTEDCOUNT));
  // Two or more selected rows are left alone, so the menu acts on the whole group even if the
  // press landed elsewhere.
  if (selected < 2) {
    // The press selects the item under it first, and only that item, as the
    // plain list does: the menu's commands are for what it points at.
    LVHITTESTINFO hit;
    hit.pt = clientPoint;
    const int item = static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (item >= 0 && !isSelected(item)) {
      LVITEM it;
      it.stateMask = LVIS_SELECTED;
      it.state = 0;
      SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&it));
      it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
      it.state = LVIS_SELECTED | LVIS_FOCUSED;
      SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
    }
  }
  HMENU menu = createPopupMenu();
  if (!menu) return;
  // Other commands are filled in before the selection commands are computed, because the item
  // count decides on the separator. The selection is also counted again, since the press may just
  // have changed it.
  fillContextMenu(menu);
  const bool multiple = !(GetStyle() & LVS_SINGLESEL);
  const int nowSelected = static_cast<int>(SendMessage(LVM_GETSELECTEDCOUNT));
  const std::vector<int> commands = selectionCommands(multiple, itemCount(), nowSelected, multiCommands, selectable,
                                                      multiSelectMode, getMenuItemCount(menu) > 0);
  int separators = 0;
  for (int command : commands) {
    if (command == kMenuSeparator) {
      // Separators count down from 0xFFFF (65535, 65534), giving each its own identifier at the
      // far end of the range.
      appendMenu(menu, MF_SEPARATOR, 0xFFFF - static_cast<uintptr_t>(separators++), nullptr);
      continue;
    }
    const char* text = command == kCmdSelectAll        ? "Select All"
                       : command == kCmdSelectAllBelow ? "Select All Below"
                       : command == kCmdSelectMultiple ? "Select Multiple"
                                                       : "Cancel Selection";
    appendMenu(menu, MF_STRING, static_cast<uintptr_t>(command), core::translate(text).c_str());
  }
  POINT screen = clientPoint;
  ClientToScreen(&screen);
  const int chosen = showPopupMenu(menu, TPM_RETURNCMD, screen.x, screen.y, this);
  destroyMenu(menu);
  // With TPM_RETURNCMD the menu returns the chosen command instead of posting it, and 0 when
  // dismissed. The command runs after the menu is destroyed.
  if (chosen > 0) runSelectionCommand(chosen);
}

void CZetListCtrl::runSelectionCommand(int command) {
  switch (command) {
    case kCmdSelectAll:
      multiSelectMode = true;
      selectFrom(0);
      break;
    case kCmdSelectAllBelow: {
      multiSelectMode = true;
      // Finds the topmost selected row: if that is row 4, rows 5 to the end are added and row 4
      // stays selected. If none is selected the answer is -1, so selection starts at row 0.
      const int first = static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
      selectFrom(first + 1);
      break;
    }
    case kCmdSelectMultiple:
      // Only the mode changes here; from now on WindowProc turns each tap into a toggle.
      multiSelectMode = true;
      break;
    case kCmdCancelSelection:
      clearSelection();
      break;
    default:
      // Any other identifier is handed to onContextCommand, which is how commands outside the
      // selection group are carried out.
      onContextCommand(command);
      break;
  }
}

}  // namespace zet::ui
