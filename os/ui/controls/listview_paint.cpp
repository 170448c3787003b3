// Painting the list view: rows, sub-items, images and check boxes, with the
// owner's custom drawing at the pre-paint, item and sub-item stages.
#include <algorithm>

#include "os/ui/controls/listview_internal.h"
#include "os/ui/core/paint.h"

namespace zet::os::listview {
namespace {

// Selection shows while the list has the focus, or always with LVS_SHOWSELALWAYS.
bool drawnSelected(const ListView&, HWND hwnd, const Item& item) {
  // Only the look depends on the focus; the item keeps its LVIS_SELECTED bit, so the highlight can
  // return on a later paint.
  return (item.state & LVIS_SELECTED) && (getFocus() == hwnd || (style(hwnd) & LVS_SHOWSELALWAYS));
}

// Masks first because fmt may hold image bits too: 0x0801 & 3 is 1, which gives DT_RIGHT. Whatever
// is neither right nor centre falls back to left.
UINT textAlign(int fmt) {
  if ((fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT) return DT_RIGHT;
  if ((fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER) return DT_CENTER;
  return DT_LEFT;
}

// Takes the rectangle by value, so the 4 pixel margins stay local. DT_VCENTER works only together
// with DT_SINGLELINE, and DT_NOPREFIX keeps an ampersand in the data from turning into an
// underline.
void drawCellText(HDC dc, const std::u16string& text, RECT r, UINT align, COLORREF color) {
  r.left += 4;
  r.right -= 4;
  setTextColor(dc, color);
  setBkMode(dc, TRANSPARENT);
  drawText(dc, text.c_str(), static_cast<int>(text.size()), r,
           align | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
}

// An index of -1, the default of Item::image, draws nothing. The image is centred vertically: in a
// slot from 10 to 30, an image 16 high starts at (10 + 30 - 16) / 2 = 12.
void drawImage(HIMAGELIST list, int index, HDC dc, const RECT& slot, bool cut) {
  if (!list || index < 0) return;
  int cx = 0;
  int cy = 0;
  imageListGetIconSize(list, &cx, &cy);
  imageListDraw(list, index, dc, slot.left, (slot.top + slot.bottom - cy) / 2,
                ILD_TRANSPARENT | (cut ? ILD_BLEND50 : 0));
}

struct RowColours {
  COLORREF text;
  COLORREF back;
};

// Draws column 0: state image, icon, then label. With fullRow set the caller's background is left
// as it is; without it, the strip before the label gets the list's colour and only the label gets
// c.back. The item needs at least one text entry, as text[0] is read unchecked.
void drawFirstCell(const ListView& lv, HWND hwnd, HDC dc, int index, const RowColours& c, bool fullRow) {
  const Item& item = lv.items[static_cast<size_t>(index)];
  const ItemParts parts = itemParts(lv, hwnd, index);
  RECT cell = parts.bounds;
  if (report(hwnd) && !lv.columns.empty()) cell.right = cell.left + lv.columns[0].width;
  // Needed even though the row is already filled: when the owner changes colours at the sub-item
  // stage, paintRow fills the whole cell with them, and this takes the strip under the images
  // back.
  if (!fullRow) fillSolid(dc, RECT{cell.left, cell.top, parts.label.left, cell.bottom}, lv.textBkColor);
  const UINT stateImage = (item.state & LVIS_STATEIMAGEMASK) >> 12;
  if (stateImage > 0) drawImage(lv.stateImages, static_cast<int>(stateImage), dc, parts.state, false);
  drawImage(lv.smallImages, item.image, dc, parts.icon, (item.state & LVIS_CUT) != 0);
  RECT label = parts.label;
  // Alignment and the ellipsis work against the column's right edge, not against the label part's
  // own.
  label.right = cell.right;
  if (!fullRow) {
    RECT textBox = label;
    if (!report(hwnd)) textBox.right = parts.label.right;
    fillSolid(dc, textBox, c.back);
  }
  drawCellText(dc, item.text[0], label, report(hwnd) && !lv.columns.empty() ? textAlign(lv.columns[0].fmt) : DT_LEFT,
               c.text);
}

// Paints one row around the owner's answers: the item record goes out first, its colours come
// back, then each column is drawn, with its own record if the owner asked for that. The saved DC
// state keeps fonts and colours chosen here from reaching the next row.
void paintRow(ListView& lv, HWND hwnd, HDC dc, CustomDraw& cd, bool notifyItems, int index) {
  const Item& item = lv.items[static_cast<size_t>(index)];
  const ItemParts parts = itemParts(lv, hwnd, index);
  const bool selected = drawnSelected(lv, hwnd, item);
  // Views other than the report have no sub-item cells, so their rows count as full-row.
  const bool fullRow = (lv.exStyle & LVS_EX_FULLROWSELECT) || !report(hwnd);
  NMLVCUSTOMDRAW rec;
  rec.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
  rec.nmcd.rc = parts.bounds;
  rec.nmcd.dwItemSpec = static_cast<uintptr_t>(index);
  rec.nmcd.uItemState = (selected ? CDIS_SELECTED : 0) |
                        ((item.state & LVIS_FOCUSED) && getFocus() == hwnd ? CDIS_FOCUS : 0);
  rec.nmcd.lItemlParam = item.lParam;
  rec.clrText = selected ? getSysColor(COLOR_HIGHLIGHTTEXT) : lv.textColor;
  rec.clrTextBk = selected ? getSysColor(COLOR_HIGHLIGHT) : lv.textBkColor;
  const int saved = saveDC(dc);
  LRESULT answer = notifyItems ? cd.send(rec) : CDRF_DODEFAULT;
  // CDRF_NEWFONT says that the owner has selected a font into the DC; selecting the list's font
  // then would undo it.
  if (!(answer & CDRF_NEWFONT)) selectObject(dc, fontOrDefault(lv.font));
  if (!(answer & CDRF_SKIPDEFAULT)) {
    const RowColours row{rec.clrText, rec.clrTextBk};
    // Without full-row selection a selected item highlights only its first label.
    const bool labelOnly = selected && !fullRow;
    fillSolid(dc, parts.bounds, labelOnly ? lv.textBkColor : row.back);
    const bool subItems = report(hwnd) && (answer & CDRF_NOTIFYSUBITEMDRAW) && notifyItems;
    // At least one pass, so that a report without columns still shows its first label, using the
    // whole row as the cell.
    const size_t columns = report(hwnd) ? std::max<size_t>(1, lv.columns.size()) : 1;
    for (size_t col = 0; col < columns; ++col) {
      RowColours colours = row;
      if (col > 0 && labelOnly) colours = RowColours{lv.textColor, lv.textBkColor};
      RECT cell = parts.bounds;
      if (report(hwnd) && col < lv.columns.size()) {
        cell.left = columnLeft(lv, static_cast<int>(col));
        cell.right = cell.left + lv.columns[col].width;
      }
      LRESULT subAnswer = CDRF_DODEFAULT;
      if (subItems) {
        // A fresh copy for each column, so colours set for one cell do not carry over to the next.
        NMLVCUSTOMDRAW sub = rec;
        sub.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
        sub.nmcd.rc = cell;
        sub.iSubItem = static_cast<int>(col);
        sub.clrText = colours.text;
        sub.clrTextBk = colours.back;
        subAnswer = cd.send(sub);
        // The row fill already covers unchanged colours. This comes before the skip test below, so
        // a new background shows even if the owner then draws the cell itself.
        if (sub.clrText != colours.text || sub.clrTextBk != colours.back) {
          colours = RowColours{sub.clrText, sub.clrTextBk};
          fillSolid(dc, cell, colours.back);
        }
      }
      if (subAnswer & CDRF_SKIPDEFAULT) continue;
      if (col == 0) {
        drawFirstCell(lv, hwnd, dc, index, colours, !labelOnly);
      } else {
        // An item may have fewer texts than there are columns; the rest are blank. The conditional
        // yields a temporary string, which the reference keeps alive until the end of this block.
        const std::u16string& text = col < item.text.size() ? item.text[col] : std::u16string();
        drawCellText(dc, text, cell, textAlign(lv.columns[col].fmt), colours.text);
      }
    }
    // Drawn after the cells, whose fills would otherwise cover this last pixel line of the row.
    if (lv.exStyle & LVS_EX_GRIDLINES) {
      fillSolid(dc, RECT{parts.bounds.left, parts.bounds.bottom - 1, parts.bounds.right, parts.bounds.bottom},
                getSysColor(COLOR_BTNFACE));
    }
  }
  if (notifyItems && (answer & CDRF_NOTIFYPOSTPAINT)) {
    rec.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
    cd.send(rec);
  }
  restoreDC(dc, saved);
}

}  // namespace

void paintListView(ListView& lv, HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = beginPaint(hwnd, &ps);
  if (!dc) return;
  // beginPaint and endPaint still run as a pair here: they validate the update region, without
  // which WM_PAINT would keep coming.
  if (lv.noRedraw) {
    endPaint(hwnd, &ps);
    return;
  }
  const RECT client = clientRect(hwnd);
  CustomDraw cd(hwnd, dc);
  NMLVCUSTOMDRAW pre;
  pre.nmcd.dwDrawStage = CDDS_PREPAINT;
  pre.nmcd.rc = client;
  const LRESULT answer = cd.send(pre);
  if (!(answer & CDRF_SKIPDEFAULT)) {
    selectObject(dc, fontOrDefault(lv.font));
    // One more than fits, for a row cut off at the bottom edge. With 10 per page, top 5 and 12
    // items, the loop ends at min(12, 5 + 11) = 12.
    const int rows = perPage(lv, hwnd) + 1;
    const int last = std::min(static_cast<int>(lv.items.size()), lv.top + rows);
    // Starting at the header's bottom makes the fill below cover the whole area when no row is
    // painted.
    int bottom = headerBottom(lv, hwnd);
    for (int i = lv.top; i < last; ++i) {
      paintRow(lv, hwnd, dc, cd, (answer & CDRF_NOTIFYITEMDRAW) != 0, i);
      bottom = itemParts(lv, hwnd, i).bounds.bottom;
    }
    fillSolid(dc, RECT{0, bottom, client.right, client.bottom}, lv.bkColor);
    // The index one past the last column gives the right edge of the columns; the strip beyond it
    // is filled beside the rows.
    const int right = report(hwnd) ? columnLeft(lv, static_cast<int>(lv.columns.size())) : client.right;
    if (right < client.right) fillSolid(dc, RECT{right, headerBottom(lv, hwnd), client.right, bottom}, lv.bkColor);
  }
  if (answer & CDRF_NOTIFYPOSTPAINT) {
    pre.nmcd.dwDrawStage = CDDS_POSTPAINT;
    cd.send(pre);
  }
  endPaint(hwnd, &ps);
}

}  // namespace zet::os::listview
