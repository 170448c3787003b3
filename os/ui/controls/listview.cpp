/*
 * Implements a list control with optional report columns: the window procedure turns messages into
 * changes of one ListView state per window, and the geometry functions turn that state back into
 * pixels. Rows are laid out from a first visible index and columns from a horizontal pixel offset,
 * so painting, hit testing and item rectangles share the same arithmetic. Code that changes items,
 * columns, images or the font follows up with updateScroll, which settles the bars, clamps both
 * offsets and places the header, and then invalidates. Selection, focus and check marks go through
 * changeState, which asks the owner first. Notices run owner code that may change the list, so
 * indexes are tested again after some of them.
 */
#include "os/ui/controls/listview.h"

#include <algorithm>
#include <string>
#include <vector>

#include "os/ui/controls/control_state.h"
#include "os/ui/controls/listview_internal.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/paint.h"
#include "os/ui/core/screen.h"
#include "os/ui/core/scroll_bar.h"
#include "os/ui/core/window_tree.h"

namespace zet::os {

const char16_t* const WC_LISTVIEW = u"SysListView32";

namespace listview {

DWORD style(HWND hwnd) { return static_cast<DWORD>(getWindowLong(hwnd, GWL_STYLE)); }
bool report(HWND hwnd) { return (style(hwnd) & LVS_TYPEMASK) == LVS_REPORT; }

// Gives the y at which row lv.top starts. The value is the header window's height, which works as
// a client coordinate because layOutHeader puts the header at y 0; it is 0 when the header is
// missing or hidden.
int headerBottom(const ListView& lv, HWND) {
  if (!lv.header || !isWindowVisible(lv.header)) return 0;
  RECT r;
  getWindowRect(lv.header, &r);
  return r.bottom - r.top;
}

// The tallest of text, small image and state image decides, each with its own padding: a font
// height of 14 gives 20, and a 32 pixel icon raises that to 34. Scrolling and hit testing divide
// by this value, so it must stay above zero.
int rowHeight(const ListView& lv) {
  int h = fontHeight(lv.font) + 6;
  int cx = 0;
  int cy = 0;
  if (lv.smallImages && imageListGetIconSize(lv.smallImages, &cx, &cy)) h = std::max(h, cy + 2);
  if (lv.stateImages && imageListGetIconSize(lv.stateImages, &cx, &cy)) h = std::max(h, cy + 2);
  return h;
}

// Counts only rows that fit completely: a client height of 210 with a 20 pixel header and 20 pixel
// rows gives 190 / 20 = 9. The result can be 0 in a very low window, so callers that move by a
// page raise it to 1.
int perPage(const ListView& lv, HWND hwnd) {
  RECT c = clientRect(hwnd);
  return std::max(0, (c.bottom - headerBottom(lv, hwnd)) / rowHeight(lv));
}

// The result is a client coordinate with the horizontal scroll already taken off. Passing the
// column count gives the right edge of the last column: widths 100 and 50 with scrollX 30 give -30
// + 150 = 120 for column 2.
int columnLeft(const ListView& lv, int column) {
  int x = -lv.scrollX;
  for (int i = 0; i < column; ++i) x += lv.columns[static_cast<size_t>(i)].width;
  return x;
}

int rowsWidth(const ListView& lv, HWND hwnd) {
  // columnLeft has subtracted scrollX, so adding it back leaves the plain sum of the widths,
  // whatever the scroll position.
  if (report(hwnd)) return columnLeft(lv, static_cast<int>(lv.columns.size())) + lv.scrollX;
  RECT c = clientRect(hwnd);
  return c.right;
}

// Nothing is clipped or range checked here: an index above lv.top gives a rectangle that starts
// higher than the header's bottom, and one past the last item gives the place where that row would
// be.
RECT rowRect(const ListView& lv, HWND hwnd, int index) {
  const int top = headerBottom(lv, hwnd) + (index - lv.top) * rowHeight(lv);
  const int left = report(hwnd) ? -lv.scrollX : 0;
  return RECT{left, top, left + rowsWidth(lv, hwnd), top + rowHeight(lv)};
}

int imageWidth(HIMAGELIST list) {
  int cx = 0;
  int cy = 0;
  return list && imageListGetIconSize(list, &cx, &cy) ? cx : 0;
}

// Lays state image, icon and label side by side inside the first column. The index must be valid,
// because the item's indent and text are read. With indent 1 and both image lists 16 wide, a row
// starting at 0 has its state image at 18 to 34, its icon at 34 to 50 and its label from 50. A
// missing image list gives an empty rectangle, which no point can hit.
ItemParts itemParts(const ListView& lv, HWND hwnd, int index) {
  ItemParts p;
  p.bounds = rowRect(lv, hwnd, index);
  RECT first = p.bounds;
  if (report(hwnd) && !lv.columns.empty()) first.right = first.left + lv.columns[0].width;
  int x = first.left + 2 + lv.items[static_cast<size_t>(index)].indent * imageWidth(lv.smallImages);
  const int stateWidth = imageWidth(lv.stateImages);
  p.state = RECT{x, first.top, x + stateWidth, first.bottom};
  x += stateWidth;
  const int iconWidth = imageWidth(lv.smallImages);
  p.icon = RECT{x, first.top, x + iconWidth, first.bottom};
  x += iconWidth;
  p.label = RECT{x, first.top, first.right, first.bottom};
  // Outside report view the label ends just after its text, so a tap to the right of the text
  // misses the item unless full row select is on.
  if (!report(hwnd)) {
    p.label.right = std::min<int>(first.right, x + textWidth(lv.font, lv.items[static_cast<size_t>(index)].text[0]) + 8);
  }
  return p;
}

// Covers the full client width and not just the columns, so the area beside the last column is
// repainted too.
void invalidateItem(const ListView& lv, HWND hwnd, int index) {
  RECT r = rowRect(lv, hwnd, index);
  r.left = 0;
  r.right = clientRect(hwnd).right;
  invalidateRect(hwnd, &r, true);
}

namespace {

bool showsHeader(HWND hwnd) { return report(hwnd) && !(style(hwnd) & LVS_NOCOLUMNHEADER); }

int columnsWidth(const ListView& lv) {
  int width = 0;
  for (const Column& c : lv.columns) width += c.width;
  return width;
}

// The header slides left with the rows and is widened by the same amount so that it still reaches
// the right edge: with a client width of 200 and scrollX 50 it is at least 250 wide and spans -50
// to 200. It reads lv.scrollX, so that must be clamped before this call.
void layOutHeader(ListView& lv, HWND hwnd) {
  if (!lv.header) return;
  const bool show = showsHeader(hwnd);
  RECT c = clientRect(hwnd);
  const int width = std::max<int>(c.right + lv.scrollX, rowsWidth(lv, hwnd));
  moveWindow(lv.header, -lv.scrollX, 0, width, show ? headerHeight(lv.font) : 0, true);
  showWindow(lv.header, show ? SW_SHOWNA : SW_HIDE);
}

// The bars show only while the rows, or a report's columns, do not fit, as
// the device's list shows them; a bar that comes narrows the room for the
// other.
void showNeededBars(const ListView& lv, HWND hwnd) {
  const DWORD current = style(hwnd);
  const RECT client = clientRect(hwnd);
  const int barWidth = getSystemMetrics(SM_CXVSCROLL);
  const int barHeight = getSystemMetrics(SM_CYHSCROLL);
  // The client area already excludes a bar that is showing, so its thickness is added back. The
  // choice below then starts from the same room whether or not the bars are up now, which keeps
  // them from flipping on and off.
  const int width = client.right + ((current & WS_VSCROLL) ? barWidth : 0);
  const int height = client.bottom + ((current & WS_HSCROLL) ? barHeight : 0) -
                     (showsHeader(hwnd) ? headerHeight(lv.font) : 0);
  const auto rowsFit = [&lv](int room) { return static_cast<int>(lv.items.size()) <= room / rowHeight(lv); };
  bool vertical = !rowsFit(height);
  const bool horizontal = report(hwnd) && columnsWidth(lv) > width - (vertical ? barWidth : 0);
  // A horizontal bar takes height away, so the rows are tested again. Ten rows of 20 fit a height
  // of 210, but a 17 pixel bar leaves 193, room for nine, and the vertical bar comes too. The
  // horizontal bar needs no second test, since it is already on in this case.
  if (horizontal) vertical = !rowsFit(height - barHeight);
  const DWORD wanted =
      (current & ~(WS_VSCROLL | WS_HSCROLL)) | (vertical ? WS_VSCROLL : 0) | (horizontal ? WS_HSCROLL : 0);
  if (wanted != current) setWindowLong(hwnd, GWL_STYLE, static_cast<intptr_t>(wanted));
}

}  // namespace

// Brings the scroll state back in line after a change of items, columns, images, font or size. The
// order matters: the bars come first because they change the client area that the limits are
// computed from, and the header last because it is placed by the clamped scrollX. Rows are not
// invalidated here, so callers do that where the content changed.
void updateScroll(ListView& lv, HWND hwnd) {
  showNeededBars(lv, hwnd);
  // The last allowed top still fills the page: 30 items at 10 per page give 20. With fewer items
  // than a page it is 0.
  const int last = std::max(0, static_cast<int>(lv.items.size()) - perPage(lv, hwnd));
  lv.top = std::clamp(lv.top, 0, last);
  setRowScrollBar(hwnd, static_cast<int>(lv.items.size()), perPage(lv, hwnd), lv.top);
  // A width of 0 outside report view forces scrollX back to 0, so switching away from a scrolled
  // report leaves no offset behind.
  const int width = report(hwnd) ? columnsWidth(lv) : 0;
  const int client = clientRect(hwnd).right;
  lv.scrollX = std::clamp(lv.scrollX, 0, std::max(0, width - client));
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  // The range counts its last pixel, hence the minus one: columns 500 wide give 0 to 499. With a
  // client width of 200 the offset itself goes no further than 300.
  info.nMax = std::max(0, width - 1);
  info.nPage = static_cast<UINT>(std::max(0, client));
  info.nPos = lv.scrollX;
  setScrollInfo(hwnd, SB_HORZ, &info, true);
  layOutHeader(lv, hwnd);
}

void scrollAcross(ListView& lv, HWND hwnd, int x) {
  const int width = report(hwnd) ? columnsWidth(lv) : 0;
  x = std::clamp(x, 0, std::max(0, width - static_cast<int>(clientRect(hwnd).right)));
  // An unchanged offset returns before endLabelEdit, so an open label edit survives it. scrollTo
  // differs: it ends the edit on each call.
  if (x == lv.scrollX) return;
  endLabelEdit(lv, hwnd, true);
  lv.scrollX = x;
  setScrollPos(hwnd, SB_HORZ, x, true);
  layOutHeader(lv, hwnd);
  invalidateRect(hwnd, nullptr, true);
}

void scrollTo(ListView& lv, HWND hwnd, int top) {
  endLabelEdit(lv, hwnd, true);
  // The bars and lv.top are settled first, so that the limit and the comparison below use the
  // current item count and client size.
  updateScroll(lv, hwnd);
  const int last = std::max(0, static_cast<int>(lv.items.size()) - perPage(lv, hwnd));
  top = std::clamp(top, 0, last);
  if (top == lv.top) return;
  lv.top = top;
  setScrollPos(hwnd, SB_VERT, top, true);
  invalidateRect(hwnd, nullptr, true);
}

// Scrolls by the least amount: a row above the view becomes the first, a row below it becomes the
// last whole one. With top 0 and a page of 10, index 14 gives top 5. A row already in view causes
// no scroll at all.
void ensureVisible(ListView& lv, HWND hwnd, int index) {
  const int page = std::max(1, perPage(lv, hwnd));
  if (index < lv.top) {
    scrollTo(lv, hwnd, index);
  } else if (index >= lv.top + page) {
    scrollTo(lv, hwnd, index - page + 1);
  }
}

// Callers tell a hit by iItem, which is set only at the very end; the early returns leave it at
// its default and the flags at LVHT_NOWHERE. The header strip and points outside the client area
// count as misses.
LVHITTESTINFO hitTest(const ListView& lv, HWND hwnd, POINT p) {
  LVHITTESTINFO info;
  info.pt = p;
  info.flags = LVHT_NOWHERE;
  const RECT client = clientRect(hwnd);
  if (p.y < headerBottom(lv, hwnd) || p.y >= client.bottom || p.x < 0 || p.x >= client.right) return info;
  // With a header of 20, rows of 20 and top 5, a y of 65 gives 5 + 45 / 20 = 7. The test above has
  // ruled out a y inside the header, where the division would round towards zero and name the
  // first row.
  const int index = lv.top + (p.y - headerBottom(lv, hwnd)) / rowHeight(lv);
  if (index < 0 || index >= static_cast<int>(lv.items.size())) return info;
  const ItemParts parts = itemParts(lv, hwnd, index);
  if (report(hwnd)) {
    // The loop has no break on purpose: the last column starting at or before the point wins. A
    // point to the right of the final column therefore reports that column.
    for (size_t c = 0; c < lv.columns.size(); ++c) {
      if (p.x >= columnLeft(lv, static_cast<int>(c))) info.iSubItem = static_cast<int>(c);
    }
  }
  if (p.x >= parts.state.left && p.x < parts.state.right) {
    info.flags = LVHT_ONITEMSTATEICON;
  } else if (p.x >= parts.icon.left && p.x < parts.icon.right) {
    info.flags = LVHT_ONITEMICON;
  } else if (p.x >= parts.label.left && p.x < parts.label.right) {
    // With full row select, the remaining parts of the row, such as the other columns and the
    // indent, count as the label. Without it such a point names no item, though iSubItem stays
    // filled in.
    info.flags = LVHT_ONITEMLABEL;
  } else if ((lv.exStyle & LVS_EX_FULLROWSELECT) && p.x < parts.bounds.right) {
    info.flags = LVHT_ONITEMLABEL;
  } else {
    return info;
  }
  info.iItem = index;
  return info;
}

// Every state change goes through here: the owner sees LVN_ITEMCHANGING and
// may refuse it, then LVN_ITEMCHANGED.
bool changeState(ListView& lv, HWND hwnd, int index, UINT state, UINT mask) {
  if (index < 0 || index >= static_cast<int>(lv.items.size())) return false;
  Item& item = lv.items[static_cast<size_t>(index)];
  const UINT old = item.state;
  const UINT next = (old & ~mask) | (state & mask);
  if (next == old) return true;
  NMLISTVIEW nm;
  nm.iItem = index;
  nm.uNewState = next;
  nm.uOldState = old;
  nm.uChanged = LVIF_STATE;
  nm.lParam = item.lParam;
  if (sendNotify(hwnd, LVN_ITEMCHANGING, &nm.hdr)) return false;
  // The owner may have deleted items while it was asked.
  if (index >= static_cast<int>(lv.items.size())) return false;
  // The item is looked up again instead of using the reference from above, because the owner may
  // have inserted or deleted items during the notice and so moved the vector's storage.
  lv.items[static_cast<size_t>(index)].state = next;
  // Taking the focus mark clears it on the other items, through the same function so that the
  // owner is told of each. The inner call removes the bit and so does not enter this block again.
  if ((next & LVIS_FOCUSED) && !(old & LVIS_FOCUSED)) {
    for (size_t i = 0; i < lv.items.size(); ++i) {
      if (static_cast<int>(i) != index && (lv.items[i].state & LVIS_FOCUSED)) {
        changeState(lv, hwnd, static_cast<int>(i), 0, LVIS_FOCUSED);
      }
    }
  }
  invalidateItem(lv, hwnd, index);
  nm = NMLISTVIEW{};
  nm.iItem = index;
  nm.uNewState = next;
  nm.uOldState = old;
  nm.uChanged = LVIF_STATE;
  nm.lParam = lv.items[static_cast<size_t>(index)].lParam;
  sendNotify(hwnd, LVN_ITEMCHANGED, &nm.hdr);
  return true;
}

// Selects only `index` (none when -1) and gives it the focus mark.
void selectOnly(ListView& lv, HWND hwnd, int index) {
  for (size_t i = 0; i < lv.items.size(); ++i) {
    if (static_cast<int>(i) != index && (lv.items[i].state & LVIS_SELECTED)) {
      changeState(lv, hwnd, static_cast<int>(i), 0, LVIS_SELECTED);
    }
  }
  if (index >= 0) changeState(lv, hwnd, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

int focused(const ListView& lv) {
  for (size_t i = 0; i < lv.items.size(); ++i) {
    if (lv.items[i].state & LVIS_FOCUSED) return static_cast<int>(i);
  }
  return -1;
}

// The state image number sits in bits 12 to 15, where 1 is the empty box and 2 the ticked one:
// 0x2000 >> 12 is 2, so the new value is 0x1000. An item with no state image becomes ticked. The
// index must be valid, and the owner can refuse the change.
void toggleCheck(ListView& lv, HWND hwnd, int index) {
  const UINT current = (lv.items[static_cast<size_t>(index)].state & LVIS_STATEIMAGEMASK) >> 12;
  changeState(lv, hwnd, index, INDEXTOSTATEIMAGEMASK(current == 2 ? 1 : 2), LVIS_STATEIMAGEMASK);
}

}  // namespace listview

namespace {

using namespace listview;
using State = ControlState<ListView>;

// Attaching the state comes first: until then State::get gives null and listViewProc passes
// messages to the default procedure. The header is created without size or visibility, and
// layOutHeader then gives it both if the style asks for it.
void create(HWND hwnd) {
  ListView& lv = *State::attach(hwnd);
  lv.textColor = getSysColor(COLOR_WINDOWTEXT);
  lv.textBkColor = getSysColor(COLOR_WINDOW);
  lv.bkColor = getSysColor(COLOR_WINDOW);
  DWORD headerStyle = WS_CHILD | HDS_HORZ | ((style(hwnd) & LVS_NOSORTHEADER) ? 0 : HDS_BUTTONS);
  lv.header = createWindowEx(0, WC_HEADER, u"", headerStyle, 0, 0, 0, 0, hwnd, 0, nullptr);
  layOutHeader(lv, hwnd);
}

// Returns the place actually used, which may differ from the one asked for: with 3 items, -5
// becomes 0 and 99 becomes 3. Sub items cannot be inserted, only set later, so a non-zero iSubItem
// gives -1.
int insertItem(ListView& lv, HWND hwnd, const LVITEM& in) {
  if (in.iSubItem != 0) return -1;
  Item item;
  // There is at least one text even with no columns, because itemParts reads text[0] without a
  // test.
  item.text.resize(std::max<size_t>(1, lv.columns.size()));
  if (in.mask & LVIF_TEXT) item.text[0] = in.pszText ? in.pszText : u"";
  if (in.mask & LVIF_IMAGE) item.image = in.iImage;
  if (in.mask & LVIF_PARAM) item.lParam = in.lParam;
  if (in.mask & LVIF_INDENT) item.indent = in.iIndent;
  // The first state is written directly, so a new item brings LVN_INSERTITEM but no
  // LVN_ITEMCHANGING or LVN_ITEMCHANGED.
  if (in.mask & LVIF_STATE) item.state = in.state & in.stateMask;
  if ((lv.exStyle & LVS_EX_CHECKBOXES) && !(item.state & LVIS_STATEIMAGEMASK)) item.state |= INDEXTOSTATEIMAGEMASK(1);
  const size_t at = std::min<size_t>(static_cast<size_t>(std::max(0, in.iItem)), lv.items.size());
  lv.items.insert(lv.items.begin() + static_cast<long>(at), std::move(item));
  NMLISTVIEW nm;
  nm.iItem = static_cast<int>(at);
  sendNotify(hwnd, LVN_INSERTITEM, &nm.hdr);
  updateScroll(lv, hwnd);
  invalidateRect(hwnd, nullptr, true);
  return static_cast<int>(at);
}

// Image, parameter and indent belong to the whole item and are taken only for sub item 0; other
// sub items carry just text. Sub item 0 is accepted even before a column exists. When a state is
// given, the result is that of changeState: a refusal returns false although the text and other
// fields have already been stored.
bool setItem(ListView& lv, HWND hwnd, const LVITEM& in) {
  if (in.iItem < 0 || in.iItem >= static_cast<int>(lv.items.size())) return false;
  Item& item = lv.items[static_cast<size_t>(in.iItem)];
  if (in.iSubItem < 0 || in.iSubItem >= static_cast<int>(std::max<size_t>(1, lv.columns.size()))) return false;
  if (in.mask & LVIF_TEXT) {
    if (item.text.size() <= static_cast<size_t>(in.iSubItem)) item.text.resize(static_cast<size_t>(in.iSubItem) + 1);
    item.text[static_cast<size_t>(in.iSubItem)] = in.pszText ? in.pszText : u"";
  }
  if (in.iSubItem == 0) {
    if (in.mask & LVIF_IMAGE) item.image = in.iImage;
    if (in.mask & LVIF_PARAM) item.lParam = in.lParam;
    if (in.mask & LVIF_INDENT) item.indent = in.iIndent;
  }
  invalidateItem(lv, hwnd, in.iItem);
  if (in.mask & LVIF_STATE) return changeState(lv, hwnd, in.iItem, in.state, in.stateMask);
  return true;
}

// A sub item without stored text reads as empty and is no failure. Image, parameter, indent and
// state come from the item itself whichever sub item is asked for, and the state is cut down to
// the bits in stateMask.
bool getItem(const ListView& lv, LVITEM& out) {
  if (out.iItem < 0 || out.iItem >= static_cast<int>(lv.items.size()) || out.iSubItem < 0) return false;
  const Item& item = lv.items[static_cast<size_t>(out.iItem)];
  if (out.mask & LVIF_TEXT) {
    const size_t sub = static_cast<size_t>(out.iSubItem);
    copyText(sub < item.text.size() ? item.text[sub] : std::u16string(), out.pszText, out.cchTextMax);
  }
  if (out.mask & LVIF_IMAGE) out.iImage = item.image;
  if (out.mask & LVIF_PARAM) out.lParam = item.lParam;
  if (out.mask & LVIF_INDENT) out.iIndent = item.indent;
  if (out.mask & LVIF_STATE) out.state = item.state & out.stateMask;
  return true;
}

bool deleteItem(ListView& lv, HWND hwnd, int index) {
  if (index < 0 || index >= static_cast<int>(lv.items.size())) return false;
  NMLISTVIEW nm;
  nm.iItem = index;
  nm.lParam = lv.items[static_cast<size_t>(index)].lParam;
  // The notice goes out before the erase, while the item can still be read, and carries lParam so
  // that the owner can release what it attached. The index is tested again afterwards because the
  // owner may have deleted items meanwhile.
  sendNotify(hwnd, LVN_DELETEITEM, &nm.hdr);
  if (index >= static_cast<int>(lv.items.size())) return false;
  lv.items.erase(lv.items.begin() + index);
  updateScroll(lv, hwnd);
  invalidateRect(hwnd, nullptr, true);
  return true;
}

// Keeps three things in step: lv.columns, the texts of each item and the header's own items, which
// share the same index. The position is clamped as in insertItem and the one used is returned.
int insertColumn(ListView& lv, HWND hwnd, int at, const LVCOLUMN& in) {
  Column c;
  if (in.mask & LVCF_FMT) c.fmt = in.fmt;
  if (in.mask & LVCF_WIDTH) c.width = std::max(0, in.cx);
  if (in.mask & LVCF_TEXT) c.text = in.pszText ? in.pszText : u"";
  if (in.mask & LVCF_IMAGE) c.image = in.iImage;
  const size_t pos = std::min<size_t>(static_cast<size_t>(std::max(0, at)), lv.columns.size());
  lv.columns.insert(lv.columns.begin() + static_cast<long>(pos), c);
  // Items keep their first text in column 0; other columns' texts move along.
  for (Item& item : lv.items) {
    if (item.text.size() < lv.columns.size()) item.text.resize(lv.columns.size());
    // Inserting column 1 into two columns turns the texts a, b first into a, b, empty, then into
    // a, empty, b, empty, and the final resize cuts it to a, empty, b. At position 0 nothing is
    // moved; the texts only gain an empty one at the end.
    if (pos > 0 && pos < item.text.size()) {
      item.text.insert(item.text.begin() + static_cast<long>(pos), std::u16string());
      item.text.resize(lv.columns.size());
    }
  }
  HDITEM h;
  h.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT | HDI_IMAGE;
  h.pszText = c.text.data();
  h.cxy = c.width;
  h.fmt = c.fmt | HDF_STRING;
  h.iImage = c.image;
  sendMessage(lv.header, HDM_INSERTITEMW, pos, reinterpret_cast<LPARAM>(&h));
  updateScroll(lv, hwnd);
  invalidateRect(hwnd, nullptr, true);
  return static_cast<int>(pos);
}

// The column must be valid. The two automatic widths measure the content: a text of 80 in column 0
// with 16 pixel state and small images gives 80 + 34 + 12 = 126. LVSCW_AUTOSIZE on an empty list
// gives 0, as the title is measured only for LVSCW_AUTOSIZE_USEHEADER.
void setColumnWidth(ListView& lv, HWND hwnd, int column, int width) {
  Column& c = lv.columns[static_cast<size_t>(column)];
  if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
    int widest = 0;
    for (size_t i = 0; i < lv.items.size(); ++i) {
      const auto& texts = lv.items[i].text;
      int w = static_cast<size_t>(column) < texts.size() ? textWidth(lv.font, texts[static_cast<size_t>(column)]) : 0;
      if (column == 0) w += imageWidth(lv.stateImages) + imageWidth(lv.smallImages) + 2;
      widest = std::max(widest, w + 12);
    }
    if (width == LVSCW_AUTOSIZE_USEHEADER) {
      widest = std::max(widest, textWidth(lv.font, c.text) + 12);
      // The last column also stretches to the right edge of the client area: at an unscrolled left
      // of 180 in a width of 300 it gets at least 120.
      if (column + 1 == static_cast<int>(lv.columns.size())) {
        const int left = columnLeft(lv, column) + lv.scrollX;
        widest = std::max<int>(widest, clientRect(hwnd).right - left);
      }
    }
    width = widest;
  }
  c.width = std::max(0, width);
  HDITEM h;
  h.mask = HDI_WIDTH;
  h.cxy = c.width;
  sendMessage(lv.header, HDM_SETITEMW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&h));
  updateScroll(lv, hwnd);
  invalidateRect(hwnd, nullptr, true);
}

// A press selects at once, while the click notice waits for onLift. A check box tap both toggles
// and selects; Control toggles one item and keeps the rest, unless the style allows a single
// selection. A press on empty space clears the selection unless Control is held.
void onTap(ListView& lv, HWND hwnd, POINT p, WPARAM keys, bool doubleTap) {
  if (getFocus() != hwnd) setFocus(hwnd);
  const LVHITTESTINFO hit = hitTest(lv, hwnd, p);
  if (hit.iItem >= 0) {
    if (hit.flags == LVHT_ONITEMSTATEICON && (lv.exStyle & LVS_EX_CHECKBOXES)) {
      toggleCheck(lv, hwnd, hit.iItem);
      selectOnly(lv, hwnd, hit.iItem);
    } else if ((keys & MK_CONTROL) && !(style(hwnd) & LVS_SINGLESEL)) {
      const bool selected = lv.items[static_cast<size_t>(hit.iItem)].state & LVIS_SELECTED;
      changeState(lv, hwnd, hit.iItem, (selected ? 0 : LVIS_SELECTED) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    } else {
      selectOnly(lv, hwnd, hit.iItem);
    }
  } else if (!(keys & MK_CONTROL)) {
    selectOnly(lv, hwnd, -1);
  }
  // The hit is kept because onLift reports the item that was pressed, even if the finger or
  // pointer has moved to another one since.
  lv.tapHit = hit;
  if (doubleTap) {
    NMITEMACTIVATE nm;
    nm.iItem = hit.iItem;
    nm.iSubItem = hit.iSubItem;
    nm.ptAction = p;
    sendNotify(hwnd, NM_DBLCLK, &nm.hdr);
  } else {
    lv.pressed = true;
  }
}

void onLift(ListView& lv, HWND hwnd, POINT p) {
  if (!lv.pressed) return;
  lv.pressed = false;
  NMITEMACTIVATE nm;
  nm.iItem = lv.tapHit.iItem;
  nm.iSubItem = lv.tapHit.iSubItem;
  nm.ptAction = p;
  sendNotify(hwnd, NM_CLICK, &nm.hdr);
}

// The owner hears of the key first, and the item count is read after that because it may have
// changed the list. An empty list stops there, so Return sends no NM_RETURN on it.
void onKey(ListView& lv, HWND hwnd, UINT key) {
  NMLVKEYDOWN kd;
  kd.wVKey = static_cast<uint16_t>(key);
  sendNotify(hwnd, LVN_KEYDOWN, &kd.hdr);
  const int count = static_cast<int>(lv.items.size());
  if (count == 0) return;
  const int current = focused(lv);
  const int page = std::max(1, perPage(lv, hwnd));
  int next = current;
  switch (key) {
    // With no focused item current is -1, and Up, Down and Page Up then land on item 0. Page Down
    // counts from 0 in that case, so a page of 10 leads to item 10 or the last one.
    case VK_UP: next = std::max(0, current - 1); break;
    case VK_DOWN: next = current < 0 ? 0 : std::min(count - 1, current + 1); break;
    case VK_PRIOR: next = std::max(0, current - page); break;
    case VK_NEXT: next = std::min(count - 1, std::max(0, current) + page); break;
    case VK_HOME: next = 0; break;
    case VK_END: next = count - 1; break;
    case VK_SPACE:
      if (current >= 0 && (lv.exStyle & LVS_EX_CHECKBOXES)) toggleCheck(lv, hwnd, current);
      return;
    case VK_RETURN: {
      NMHDR nm;
      sendNotify(hwnd, NM_RETURN, &nm);
      return;
    }
    default:
      return;
  }
  // At either end the target equals the current item, and the selection is left as it is, even if
  // several items are selected.
  if (next == current || next < 0) return;
  selectOnly(lv, hwnd, next);
  ensureVisible(lv, hwnd, next);
}

// Title clicks are turned into LVN_COLUMNCLICK and not passed on in their raw form. Other header
// notices go to the parent unchanged and its answer goes back to the header, so the owner can
// decide on them as if the header were its own child.
LRESULT forwardHeaderNotify(ListView& lv, HWND hwnd, NMHDR* hdr) {
  auto* nm = reinterpret_cast<NMHEADER*>(hdr);
  if (hdr->code == HDN_ITEMCLICKW || hdr->code == HDN_ITEMCLICKA) {
    NMLISTVIEW click;
    click.iSubItem = nm->iItem;
    sendNotify(hwnd, LVN_COLUMNCLICK, &click.hdr);
    return 0;
  }
  HWND parent = getParent(hwnd);
  const LRESULT answer = parent ? sendMessage(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr)) : 0;
  // Takes over a width changed in the header, for instance by dragging a divider, so that the rows
  // follow the titles. This happens after the parent has been told, so during its handler the list
  // still reports the old width.
  if (hdr->code == HDN_ITEMCHANGEDW && nm->pitem && (nm->pitem->mask & HDI_WIDTH) && nm->iItem >= 0 &&
      nm->iItem < static_cast<int>(lv.columns.size())) {
    lv.columns[static_cast<size_t>(nm->iItem)].width = nm->pitem->cxy;
    updateScroll(lv, hwnd);
    invalidateRect(hwnd, nullptr, true);
  }
  return answer;
}

// The state exists only between WM_CREATE and WM_DESTROY. Outside that span messages go to the
// default procedure, and the cases below can rely on lv.
LRESULT listViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ListView* lvp = State::get(hwnd);
  if (!lvp) {
    if (message == WM_CREATE) create(hwnd);
    return defWindowProc(hwnd, message, wParam, lParam);
  }
  ListView& lv = *lvp;
  switch (message) {
    case WM_DESTROY:
      // Only the check box images made by the list itself are destroyed; image lists handed in by
      // the owner are left alone. After detach lv must not be touched, so the case returns
      // directly.
      if (lv.ownCheckImages) imageListDestroy(lv.ownCheckImages);
      State::detach(hwnd);
      return 0;
    case WM_PAINT:
      paintListView(lv, hwnd);
      return 0;
    case WM_ERASEBKGND:
      // While redrawing is off the background is not filled, but the answer is still 1, which
      // tells the caller that erasing is done.
      if (!lv.noRedraw) fillSolid(reinterpret_cast<HDC>(wParam), clientRect(hwnd), lv.bkColor);
      return 1;
    case WM_SETREDRAW:
      lv.noRedraw = wParam == 0;
      if (!lv.noRedraw) invalidateRect(hwnd, nullptr, true);
      return 0;
    case WM_SIZE:
      updateScroll(lv, hwnd);
      return 0;
    case WM_SETFONT:
      lv.font = reinterpret_cast<HFONT>(wParam);
      sendMessage(lv.header, WM_SETFONT, wParam, lParam);
      updateScroll(lv, hwnd);
      invalidateRect(hwnd, nullptr, true);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(lv.font);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      focusChanged(hwnd, message);
      return 0;
    case WM_GETDLGCODE:
      // Claims the arrow and character keys, which a dialog would otherwise use to move between
      // its controls.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // The scroll bars get the first look at a press, so a tap on a bar neither selects a row nor
      // clears the selection.
      if (trackScrollBarInput(hwnd, message, wParam, lParam)) return 0;
      onTap(lv, hwnd, pointFromLParam(lParam), wParam, message == WM_LBUTTONDBLCLK);
      return 0;
    case WM_MOUSEMOVE:
      trackScrollBarInput(hwnd, message, wParam, lParam);
      return 0;
    case WM_LBUTTONUP:
      if (trackScrollBarInput(hwnd, message, wParam, lParam)) return 0;
      onLift(lv, hwnd, pointFromLParam(lParam));
      return 0;
    case WM_KEYDOWN:
      onKey(lv, hwnd, static_cast<UINT>(wParam));
      return 0;
    case WM_VSCROLL:
      scrollTo(lv, hwnd, scrolledPosition(LOWORD(wParam), lv.top, perPage(lv, hwnd),
                                          static_cast<int>(lv.items.size()), static_cast<int16_t>(HIWORD(wParam))));
      return 0;
    case WM_HSCROLL: {
      // Across, a line is a row's height and a page the list's width.
      const UINT request = LOWORD(wParam);
      int x = scrolledPosition(request, lv.scrollX, clientRect(hwnd).right, columnsWidth(lv),
                               static_cast<int16_t>(HIWORD(wParam)));
      // The x need not be in range here, because scrollAcross clamps it.
      if (request == SB_LINELEFT || request == SB_LINERIGHT)
        x = lv.scrollX + (request == SB_LINELEFT ? -rowHeight(lv) : rowHeight(lv));
      scrollAcross(lv, hwnd, x);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      const int delta = static_cast<int16_t>(HIWORD(wParam));
      // One wheel notch moves three rows, and turning away from the user moves up. Multiplying
      // first keeps small turns: a delta of 40 out of 120 still gives one row, while less than
      // that gives none.
      scrollTo(lv, hwnd, lv.top - delta * 3 / WHEEL_DELTA);
      return 0;
    }
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lParam);
      if (hdr && hdr->hwndFrom == lv.header) return forwardHeaderNotify(lv, hwnd, hdr);
      return 0;
    }
    case LVM_GETBKCOLOR:
      return lv.bkColor;
    case LVM_SETBKCOLOR:
      lv.bkColor = static_cast<COLORREF>(lParam);
      invalidateRect(hwnd, nullptr, true);
      return 1;
    case LVM_GETTEXTCOLOR:
      return lv.textColor;
    case LVM_SETTEXTCOLOR:
      lv.textColor = static_cast<COLORREF>(lParam);
      invalidateRect(hwnd, nullptr, true);
      return 1;
    case LVM_GETTEXTBKCOLOR:
      return lv.textBkColor;
    case LVM_SETTEXTBKCOLOR:
      lv.textBkColor = static_cast<COLORREF>(lParam);
      invalidateRect(hwnd, nullptr, true);
      return 1;
    case LVM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(wParam == LVSIL_STATE ? lv.stateImages
                                       : wParam == LVSIL_SMALL ? lv.smallImages
                                                               : lv.normalImages);
    // The previous list is returned and not destroyed, so it passes to the caller. The new images
    // may change the row height, hence the updateScroll before repainting.
    case LVM_SETIMAGELIST: {
      HIMAGELIST* slot = wParam == LVSIL_STATE ? &lv.stateImages : wParam == LVSIL_SMALL ? &lv.smallImages : &lv.normalImages;
      HIMAGELIST old = *slot;
      *slot = reinterpret_cast<HIMAGELIST>(lParam);
      updateScroll(lv, hwnd);
      invalidateRect(hwnd, nullptr, true);
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETITEMCOUNT:
      return static_cast<LRESULT>(lv.items.size());
    case LVM_INSERTITEMW:
      return lParam ? insertItem(lv, hwnd, *reinterpret_cast<const LVITEM*>(lParam)) : -1;
    case LVM_SETITEMW:
      return lParam && setItem(lv, hwnd, *reinterpret_cast<const LVITEM*>(lParam));
    case LVM_GETITEMW:
      return lParam && getItem(lv, *reinterpret_cast<LVITEM*>(lParam));
    case LVM_SETITEMTEXTW: {
      if (!lParam) return 0;
      // Works on a copy: the row comes from wParam and the mask is forced to text, so whatever
      // else the caller left in the structure has no effect.
      LVITEM item = *reinterpret_cast<const LVITEM*>(lParam);
      item.iItem = static_cast<int>(wParam);
      item.mask = LVIF_TEXT;
      return setItem(lv, hwnd, item);
    }
    case LVM_GETITEMTEXTW: {
      if (!lParam) return 0;
      auto* item = reinterpret_cast<LVITEM*>(lParam);
      item->iItem = static_cast<int>(wParam);
      item->mask = LVIF_TEXT;
      if (!getItem(lv, *item)) return 0;
      // The length is measured in the caller's buffer and not in the stored text, so a text cut to
      // fit reports its cut length.
      return static_cast<LRESULT>(std::char_traits<char16_t>::length(item->pszText ? item->pszText : u""));
    }
    case LVM_SETITEMSTATE: {
      if (!lParam) return 0;
      const auto* item = reinterpret_cast<const LVITEM*>(lParam);
      const int index = static_cast<int>(static_cast<intptr_t>(wParam));
      // A negative index means the change is meant for the whole list, item by item.
      if (index >= 0) return changeState(lv, hwnd, index, item->state, item->stateMask);
      bool all = true;
      for (size_t i = 0; i < lv.items.size(); ++i) {
        // changeState stands before && so that the remaining items are still tried after one has
        // refused; the result is true only if none did.
        all = changeState(lv, hwnd, static_cast<int>(i), item->state, item->stateMask) && all;
      }
      return all;
    }
    case LVM_GETITEMSTATE:
      if (wParam >= lv.items.size()) return 0;
      return lv.items[wParam].state & static_cast<UINT>(lParam);
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(lv.items.begin(), lv.items.end(), [](const Item& i) { return i.state & LVIS_SELECTED; });
    // The search begins after the given index, so -1 covers the whole list and the found index can
    // be passed back in to go on. With both flags an item must be focused and selected; with
    // neither, the next item is returned.
    case LVM_GETNEXTITEM: {
      const int start = static_cast<int>(static_cast<intptr_t>(wParam));
      const UINT want = static_cast<UINT>(lParam) & (LVNI_FOCUSED | LVNI_SELECTED);
      for (int i = std::max(0, start + 1); i < static_cast<int>(lv.items.size()); ++i) {
        const UINT s = lv.items[static_cast<size_t>(i)].state;
        if (((want & LVNI_FOCUSED) && !(s & LVIS_FOCUSED)) || ((want & LVNI_SELECTED) && !(s & LVIS_SELECTED))) continue;
        return i;
      }
      return -1;
    }
    case LVM_DELETEITEM:
      return deleteItem(lv, hwnd, static_cast<int>(wParam));
    case LVM_DELETEALLITEMS: {
      NMLISTVIEW nm;
      // A non-zero answer asks for no LVN_DELETEITEM per item.
      const bool quiet = sendNotify(hwnd, LVN_DELETEALLITEMS, &nm.hdr) != 0;
      // Items go from the end, so nothing has to shift. The test is on the list being empty and
      // not on a count taken earlier, because the owner may change the list during the notices.
      while (!lv.items.empty()) {
        if (quiet) {
          lv.items.pop_back();
        } else {
          deleteItem(lv, hwnd, static_cast<int>(lv.items.size()) - 1);
        }
      }
      lv.top = 0;
      updateScroll(lv, hwnd);
      invalidateRect(hwnd, nullptr, true);
      return 1;
    }
    case LVM_INSERTCOLUMNW:
      return lParam ? insertColumn(lv, hwnd, static_cast<int>(wParam), *reinterpret_cast<const LVCOLUMN*>(lParam)) : -1;
    case LVM_DELETECOLUMN:
      if (wParam >= lv.columns.size()) return 0;
      lv.columns.erase(lv.columns.begin() + static_cast<long>(wParam));
      for (Item& item : lv.items) {
        // Later texts move one place left, so removing column 0 makes the text of column 1 the
        // item's label. The last remaining text is kept, since itemParts relies on text[0] being
        // there.
        if (wParam < item.text.size() && item.text.size() > 1) item.text.erase(item.text.begin() + static_cast<long>(wParam));
      }
      sendMessage(lv.header, HDM_DELETEITEM, wParam, 0);
      updateScroll(lv, hwnd);
      invalidateRect(hwnd, nullptr, true);
      return 1;
    case LVM_GETCOLUMNW:
    case LVM_SETCOLUMNW: {
      auto* col = reinterpret_cast<LVCOLUMN*>(lParam);
      if (!col || wParam >= lv.columns.size()) return 0;
      Column& c = lv.columns[wParam];
      if (message == LVM_GETCOLUMNW) {
        if (col->mask & LVCF_FMT) col->fmt = c.fmt;
        if (col->mask & LVCF_WIDTH) col->cx = c.width;
        if (col->mask & LVCF_TEXT) copyText(c.text, col->pszText, col->cchTextMax);
        if (col->mask & LVCF_SUBITEM) col->iSubItem = static_cast<int>(wParam);
        if (col->mask & LVCF_IMAGE) col->iImage = c.image;
        return 1;
      }
      // Only what is given goes to the header, so that a title image set
      // on the header itself stays.
      HDITEM h;
      if (col->mask & LVCF_FMT) {
        c.fmt = col->fmt;
        h.mask |= HDI_FORMAT;
        h.fmt = c.fmt | HDF_STRING;
      }
      if (col->mask & LVCF_TEXT) {
        c.text = col->pszText ? col->pszText : u"";
        h.mask |= HDI_TEXT;
        h.pszText = c.text.data();
      }
      if (col->mask & LVCF_IMAGE) {
        c.image = col->iImage;
        h.mask |= HDI_IMAGE;
        h.iImage = c.image;
      }
      if (h.mask) sendMessage(lv.header, HDM_SETITEMW, wParam, reinterpret_cast<LPARAM>(&h));
      // The width goes through setColumnWidth so that the automatic values work here too, and it
      // comes after the text so that LVSCW_AUTOSIZE_USEHEADER measures the new title.
      if (col->mask & LVCF_WIDTH) setColumnWidth(lv, hwnd, static_cast<int>(wParam), col->cx);
      invalidateRect(hwnd, nullptr, true);
      return 1;
    }
    case LVM_GETCOLUMNWIDTH:
      if (!report(hwnd)) return rowsWidth(lv, hwnd);
      return wParam < lv.columns.size() ? lv.columns[wParam].width : 0;
    case LVM_SETCOLUMNWIDTH:
      if (wParam >= lv.columns.size()) return 0;
      // The low word is read as signed, so the negative automatic widths survive: 0xFFFF becomes
      // -1, which is LVSCW_AUTOSIZE.
      setColumnWidth(lv, hwnd, static_cast<int>(wParam), static_cast<int16_t>(LOWORD(lParam)));
      return 1;
    case LVM_GETHEADER:
      return static_cast<LRESULT>(lv.header);
    case LVM_GETTOPINDEX:
      return lv.top;
    case LVM_GETCOUNTPERPAGE:
      return perPage(lv, hwnd);
    case LVM_ENSUREVISIBLE:
      if (wParam >= lv.items.size()) return 0;
      ensureVisible(lv, hwnd, static_cast<int>(wParam));
      return 1;
    case LVM_SCROLL:
      // The distance arrives in pixels but the list scrolls by whole rows: at 20 pixels a row, 50
      // moves two rows and 15 moves none.
      scrollTo(lv, hwnd, lv.top + static_cast<int>(lParam) / rowHeight(lv));
      return 1;
    case LVM_REDRAWITEMS:
      invalidateRect(hwnd, nullptr, true);
      return 1;
    case LVM_GETITEMRECT:
    case LVM_GETSUBITEMRECT: {
      // The rectangle is both request and answer: on entry left names the wanted part and, for a
      // sub item, top holds the column. Both must be read before the result is written over them.
      // Sub item 0 falls through to the part selection, like a plain item request.
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r || wParam >= lv.items.size()) return 0;
      const ItemParts parts = itemParts(lv, hwnd, static_cast<int>(wParam));
      if (message == LVM_GETSUBITEMRECT && r->top > 0) {
        if (static_cast<size_t>(r->top) >= lv.columns.size()) return 0;
        const int left = columnLeft(lv, r->top);
        *r = RECT{left, parts.bounds.top, left + lv.columns[static_cast<size_t>(r->top)].width, parts.bounds.bottom};
        return 1;
      }
      switch (r->left) {
        case LVIR_ICON: *r = parts.icon; break;
        case LVIR_LABEL: *r = parts.label; break;
        case LVIR_SELECTBOUNDS: *r = (lv.exStyle & LVS_EX_FULLROWSELECT) ? parts.bounds : RECT{parts.state.left, parts.bounds.top, parts.label.right, parts.bounds.bottom}; break;
        default: *r = parts.bounds; break;
      }
      return 1;
    }
    case LVM_HITTEST: {
      auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
      if (!info) return -1;
      *info = hitTest(lv, hwnd, info->pt);
      return info->iItem;
    }
    case LVM_EDITLABELW:
      return static_cast<LRESULT>(beginLabelEdit(lv, hwnd, static_cast<int>(static_cast<intptr_t>(wParam))));
    case LVM_GETEDITCONTROL:
      return static_cast<LRESULT>(lv.edit);
    case LVM_GETSTRINGWIDTHW:
      return lParam ? textWidth(lv.font, reinterpret_cast<const char16_t*>(lParam)) : 0;
    case LVM_SORTITEMS: {
      auto compare = reinterpret_cast<PFNLVCOMPARE>(lParam);
      if (!compare) return 0;
      // The callback compares the items' lParam values, not their indexes. Whole items move, so
      // texts, selection, focus and check marks stay with their rows, and items that compare equal
      // keep their order.
      std::stable_sort(lv.items.begin(), lv.items.end(), [&](const Item& a, const Item& b) {
        return compare(a.lParam, b.lParam, static_cast<LPARAM>(wParam)) < 0;
      });
      invalidateRect(hwnd, nullptr, true);
      return 1;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return lv.exStyle;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      const DWORD old = lv.exStyle;
      // A zero mask means that the new value replaces the whole style; otherwise only the masked
      // bits change.
      const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFF;
      lv.exStyle = (old & ~mask) | (static_cast<DWORD>(lParam) & mask);
      // Switching check boxes on gives an empty box to items without a state image, written
      // directly and without notices. Items that already have one keep it, and images are made
      // only if the owner has set none; ownCheckImages remembers them for WM_DESTROY.
      if ((lv.exStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES)) {
        for (Item& item : lv.items) {
          if (!(item.state & LVIS_STATEIMAGEMASK)) item.state |= INDEXTOSTATEIMAGEMASK(1);
        }
        if (!lv.stateImages) lv.stateImages = lv.ownCheckImages = makeCheckBoxImages(lv.font);
      }
      updateScroll(lv, hwnd);
      invalidateRect(hwnd, nullptr, true);
      return old;
    }
    default:
      return defWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace

// Must run before the first window of this class is created, since creation looks the class up by
// name.
bool registerListViewClass() { return registerControlClass(WC_LISTVIEW, listViewProc); }

}  // namespace zet::os
