// "ListBox", and "ComboLBox", the list window of a combo box: items with
// text and data, single or multiple selection, owner-drawn items of fixed
// or variable height, vertical and horizontal scrolling.
#include <algorithm>
#include <string>
#include <vector>

#include "os/ui/controls/control_common.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/paint.h"
#include "os/ui/core/window_tree.h"
#include "os/wide_text.h"

namespace zet::os::controls {
namespace {

constexpr int kTextIndent = 3;
// Added to the font height for the default item height, so a font 14 high gives rows of 16.
constexpr int kItemPadding = 2;
constexpr int kWheelDelta = 120;
constexpr int kLinesPerWheel = 3;

// In an owner-drawn list without strings, data holds the value passed on insertion and the text
// stays empty. The height is read just for LBS_OWNERDRAWVARIABLE; the other lists share the one in
// ListState.
struct Item {
  std::u16string text;
  uintptr_t data = 0;
  int height = 0;
  bool selected = false;
};

// State of one list window, allocated in WM_CREATE and freed in WM_DESTROY. A single selection is
// held twice, as cur and as the item's selected flag, and select keeps the two in step. Multiple
// selection lives in the flags alone.
struct ListState {
  HFONT font = nullptr;
  std::vector<Item> items;
  int cur = -1;    // the selection of a single-selection list
  int caret = 0;   // the item with the focus
  int anchor = 0;  // where a Shift range starts
  // Counts items, unlike scrollX, which counts pixels. The item at this index is laid out at y =
  // 0.
  int top = 0;
  int itemHeight = 16;
  int horizontalExtent = 0;
  int scrollX = 0;
  bool focus = false;
  bool tracking = false;
  bool shift = false;
  // Non-zero changes whom the list talks to: the combo box stands in for it with the owner, and
  // LBN_ notifications are not sent.
  HWND combo = 0;  // for a combo box's list window
};

DWORD styleBits(HWND hwnd) { return styleOf(hwnd); }
bool isMultiple(DWORD style) { return style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL); }
bool isOwnerDraw(DWORD style) { return style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE); }
// A list that is not owner-drawn has strings whatever LBS_HASSTRINGS says.
bool hasStrings(DWORD style) { return !isOwnerDraw(style) || (style & LBS_HASSTRINGS); }
int count(const ListState& st) { return static_cast<int>(st.items.size()); }
bool valid(const ListState& st, intptr_t i) { return i >= 0 && i < count(st); }

// An index outside the list gives the common height, so callers may ask without checking first.
int heightOf(const ListState& st, DWORD style, int i) {
  return (style & LBS_OWNERDRAWVARIABLE) && valid(st, i) ? st.items[i].height : st.itemHeight;
}

// Items that fit the client area from the top one on (at least one).
int itemsPerPage(HWND hwnd, const ListState& st) {
  RECT client;
  getClientRect(hwnd, &client);
  const DWORD style = styleBits(hwnd);
  int y = 0;
  int n = 0;
  for (int i = st.top; i < count(st); ++i) {
    y += heightOf(st, style, i);
    // An item cut off at the bottom does not count: in a client 100 high with rows of 16, six fit
    // at 96 and the seventh would reach 112.
    if (y > client.bottom) break;
    ++n;
  }
  // An empty list has nothing to add up, so the page is estimated from the common height.
  if (n == 0 && count(st) == 0) n = std::max(1, client.bottom / std::max(1, st.itemHeight));
  return std::max(1, n);
}

// Adds heights down from the top item, or subtracts them for an item scrolled off above: with top
// 5 and rows of 16, item 3 starts at -32. The width covers the horizontal extent and shifts left
// with scrollX.
RECT itemRect(HWND hwnd, const ListState& st, int index) {
  RECT client;
  getClientRect(hwnd, &client);
  const DWORD style = styleBits(hwnd);
  int y = 0;
  if (index >= st.top) {
    for (int i = st.top; i < index; ++i) y += heightOf(st, style, i);
  } else {
    for (int i = index; i < st.top; ++i) y -= heightOf(st, style, i);
  }
  const int width = std::max(static_cast<int>(client.right), st.horizontalExtent);
  return RECT{-st.scrollX, y, width - st.scrollX, y + heightOf(st, style, index)};
}

// Looks at y alone and does not stop at the client's bottom, so callers that care test the client
// rectangle themselves. Gives -1 above the client and below the last item.
int indexAt(HWND hwnd, const ListState& st, POINT p) {
  const DWORD style = styleBits(hwnd);
  int y = 0;
  for (int i = st.top; i < count(st); ++i) {
    const int h = heightOf(st, style, i);
    if (p.y >= y && p.y < y + h) return i;
    y += h;
  }
  return -1;
}

void updateScrollBars(HWND hwnd, const ListState& st) {
  const DWORD style = styleBits(hwnd);
  if (style & WS_VSCROLL) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    // The maximum is the last index, inclusive. For 100 items and a page of 6 the bar ends at 99 -
    // 6 + 1 = 94, which is also the highest top item when the rows are equal.
    si.nMax = std::max(0, count(st) - 1);
    si.nPage = static_cast<UINT>(itemsPerPage(hwnd, st));
    si.nPos = st.top;
    setScrollInfo(hwnd, SB_VERT, &si, true);
  }
  if (style & WS_HSCROLL) {
    RECT client;
    getClientRect(hwnd, &client);
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMax = std::max(0, st.horizontalExtent - 1);
    si.nPage = static_cast<UINT>(client.right);
    si.nPos = st.scrollX;
    setScrollInfo(hwnd, SB_HORZ, &si, true);
  }
}

// Finds the largest top index that still fills the page, walking back from the end while whole
// items fit. Ten rows of 16 in a client 100 high give 4.
int highestTop(HWND hwnd, const ListState& st) {
  RECT client;
  getClientRect(hwnd, &client);
  const DWORD style = styleBits(hwnd);
  int y = 0;
  int top = count(st);
  while (top > 0 && y + heightOf(st, style, top - 1) <= client.bottom) y += heightOf(st, style, --top);
  // If even the last item is taller than the client, the walk stops at the count, so this steps
  // back to the last valid index; an empty list gives 0.
  return std::min(top, std::max(0, count(st) - 1));
}

// The one way for scrolling to move the top item: it clamps, so callers may pass a target out of
// range, and it redraws just when the position changes.
void setTop(HWND hwnd, ListState& st, int top) {
  top = std::clamp(top, 0, std::max(0, highestTop(hwnd, st)));
  if (top == st.top) return;
  st.top = top;
  updateScrollBars(hwnd, st);
  invalidateRect(hwnd, nullptr, true);
}

void ensureVisible(HWND hwnd, ListState& st, int index) {
  if (!valid(st, index)) return;
  // An item above becomes the top one. For one below, the top advances one item at a time, because
  // with variable heights every step changes how many fit. With six per page, top 0 and index 8,
  // it stops at top 3, showing 3 to 8.
  if (index < st.top) {
    setTop(hwnd, st, index);
    return;
  }
  while (index >= st.top + itemsPerPage(hwnd, st) && st.top < index) setTop(hwnd, st, st.top + 1);
}

// Call after anything that alters the count, the heights or the client size. It does not go
// through setTop, whose early return would skip the scroll bars and the redraw when the top stays
// the same.
void changedItems(HWND hwnd, ListState& st) {
  st.top = std::min(st.top, std::max(0, highestTop(hwnd, st)));
  updateScrollBars(hwnd, st);
  invalidateRect(hwnd, nullptr, true);
}

void notify(HWND hwnd, const ListState& st, uint16_t code) {
  if (st.combo) return;  // the combo box tells its parent itself
  if (styleBits(hwnd) & LBS_NOTIFY) notifyParent(hwnd, code);
}

// Who owner-drawn items are asked of, and as what.
struct OwnerDrawTarget {
  HWND target;
  UINT type;
  UINT id;
  HWND item;
};

// A combo box's list speaks for the combo box: the owner sees the combo box's type, identifier and
// handle, and the message goes to the combo box's notification target.
OwnerDrawTarget ownerDrawTarget(HWND hwnd, const ListState& st) {
  const HWND self = st.combo ? st.combo : hwnd;
  return OwnerDrawTarget{notifyTarget(self), st.combo ? ODT_COMBOBOX : ODT_LISTBOX,
                         static_cast<UINT>(getDlgCtrlID(self)), self};
}

int measure(HWND hwnd, const ListState& st, int index, uintptr_t data) {
  const OwnerDrawTarget t = ownerDrawTarget(hwnd, st);
  MEASUREITEMSTRUCT mi;
  mi.CtlType = t.type;
  mi.CtlID = t.id;
  mi.itemID = static_cast<UINT>(index);
  // Filled in beforehand, so an owner that does not set the height leaves the current one in
  // force.
  mi.itemHeight = static_cast<UINT>(st.itemHeight);
  mi.itemData = data;
  sendMessage(t.target, WM_MEASUREITEM, t.id, reinterpret_cast<LPARAM>(&mi));
  // At least 1, so that layouts adding up these heights move forward.
  return std::max(1, static_cast<int>(mi.itemHeight));
}

// Gives the index at which the item landed, or LB_ERR. With sorted set, LBS_SORT and strings, the
// position passed in is ignored; otherwise -1 appends and other positions outside 0 to count fail.
LRESULT insert(HWND hwnd, ListState& st, intptr_t index, LPARAM lParam, bool sorted) {
  const DWORD style = styleBits(hwnd);
  Item item;
  if (hasStrings(style)) {
    const auto* text = reinterpret_cast<const char16_t*>(lParam);
    item.text = text ? text : u"";
  } else {
    item.data = static_cast<uintptr_t>(lParam);
  }
  if (sorted && (style & LBS_SORT) && hasStrings(style)) {
    // The upper bound puts equal texts after those already there, ignoring case: adding "bob" to
    // "apple", "Bob" gives index 2.
    index = std::upper_bound(st.items.begin(), st.items.end(), item.text,
                             [](const std::u16string& t, const Item& i) { return textCompareNoCase(t.c_str(), i.text.c_str()) < 0; }) -
            st.items.begin();
  } else if (index < 0 || index > count(st)) {
    if (index != -1) return LB_ERR;
    index = count(st);
  }
  // Measured before the insertion, with the index the item is about to get.
  if (style & LBS_OWNERDRAWVARIABLE) item.height = measure(hwnd, st, static_cast<int>(index), item.data);
  st.items.insert(st.items.begin() + index, item);
  // The selected item moved down one if the new one went in at or before it. With no selection cur
  // is -1, which is below any index and stays.
  if (st.cur >= index) ++st.cur;
  changedItems(hwnd, st);
  return static_cast<LRESULT>(index);
}

// Clears the selection if it was the removed item, or moves it along with its item, and gives the
// number of items left.
LRESULT erase(HWND hwnd, ListState& st, intptr_t index) {
  if (!valid(st, index)) return LB_ERR;
  st.items.erase(st.items.begin() + index);
  if (st.cur == index) st.cur = -1;
  else if (st.cur > index) --st.cur;
  // Removing the last item can leave the caret past the end: caret 2 of three items becomes 1, and
  // an empty list gives 0.
  st.caret = std::clamp(st.caret, 0, std::max(0, count(st) - 1));
  changedItems(hwnd, st);
  return count(st);
}

// Starts after the given item, wraps round and tries that item last: with five items and start 3
// the order is 4, 0, 1, 2, 3. An invalid start, such as -1, begins at 0. Case is ignored.
LRESULT find(const ListState& st, intptr_t start, const char16_t* text, bool exact) {
  if (!text || st.items.empty()) return LB_ERR;
  const std::u16string wanted = text;
  const int n = count(st);
  const int from = valid(st, start) ? static_cast<int>(start) + 1 : 0;
  for (int k = 0; k < n; ++k) {
    const int i = (from + k) % n;
    const std::u16string& t = st.items[i].text;
    // For a prefix search the item is cut to the wanted length; the size check below then rejects
    // items shorter than that.
    const std::u16string part = exact ? t : t.substr(0, wanted.size());
    if (part.size() == (exact ? t.size() : wanted.size()) && textCompareNoCase(part.c_str(), wanted.c_str()) == 0 &&
        (!exact || t.size() == wanted.size())) {
      return i;
    }
  }
  return LB_ERR;
}

// The single selection; -1 clears it. Gives whether it changed.
bool select(HWND hwnd, ListState& st, int index) {
  if (!valid(st, index)) index = -1;
  // The caret moves even if the selection is already there, so this comes before the early return.
  if (index >= 0) st.caret = index;
  if (st.cur == index) return false;
  st.cur = index;
  // Flags are rewritten for the whole list, which is what keeps a single-selection list down to
  // one marked item.
  for (int i = 0; i < count(st); ++i) st.items[i].selected = i == index;
  ensureVisible(hwnd, st, index);
  invalidateRect(hwnd, nullptr, false);
  return true;
}

// The range is inclusive and may be given in either order. Items outside it are deselected, so it
// replaces the selection instead of adding to it.
void selectRange(HWND hwnd, ListState& st, int from, int to) {
  if (from > to) std::swap(from, to);
  for (int i = 0; i < count(st); ++i) st.items[i].selected = i >= from && i <= to;
  invalidateRect(hwnd, nullptr, false);
}

void paint(HWND hwnd, ListState& st) {
  PAINTSTRUCT ps;
  HDC dc = beginPaint(hwnd, &ps);
  if (!dc) return;
  RECT client;
  getClientRect(hwnd, &client);
  const DWORD style = styleBits(hwnd);
  HBRUSH background = controlColors(hwnd, dc, WM_CTLCOLORLISTBOX);
  fillRect(dc, client, background);
  // Read after controlColors, which may have set it in the device context; each unselected item
  // puts this colour back after a highlighted one.
  const COLORREF textColor = getTextColor(dc);
  HGDIOBJ oldFont = selectObject(dc, fontOr(st.font));
  setBkMode(dc, TRANSPARENT);
  const bool enabled = isWindowEnabled(hwnd);
  const OwnerDrawTarget t = ownerDrawTarget(hwnd, st);
  for (int i = st.top; i < count(st); ++i) {
    const RECT r = itemRect(hwnd, st, i);
    // Items below cannot show either, so stop; one that is partly visible is still drawn.
    if (r.top >= client.bottom) break;
    const Item& item = st.items[i];
    // No focus mark in a combo box's list.
    const bool focused = st.focus && i == st.caret && !st.combo;
    if (isOwnerDraw(style)) {
      DRAWITEMSTRUCT di;
      di.CtlType = t.type;
      di.CtlID = t.id;
      di.itemID = static_cast<UINT>(i);
      di.itemAction = ODA_DRAWENTIRE;
      // The owner draws the whole item, so selection, focus and disabled state are passed on and
      // nothing is drawn by default.
      di.itemState = (item.selected ? ODS_SELECTED : 0) | (focused ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
      di.hwndItem = t.item;
      di.hDC = dc;
      di.rcItem = r;
      di.itemData = item.data;
      sendMessage(t.target, WM_DRAWITEM, t.id, reinterpret_cast<LPARAM>(&di));
      continue;
    }
    if (item.selected) fillRect(dc, r, getSysColorBrush(COLOR_HIGHLIGHT));
    setTextColor(dc, item.selected ? getSysColor(COLOR_HIGHLIGHTTEXT) : textColor);
    RECT text{r.left + kTextIndent, r.top, r.right - kTextIndent, r.bottom};
    drawText(dc, item.text.c_str(), static_cast<int>(item.text.size()), text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (focused) drawFocusRect(dc, r);
  }
  selectObject(dc, oldFont);
  endPaint(hwnd, &ps);
}

// Serves both bars: vertical positions are items, horizontal ones pixels. The new position is
// computed without limits and clamped at the end.
void scroll(HWND hwnd, ListState& st, UINT message, UINT code) {
  const bool vertical = message == WM_VSCROLL;
  RECT client;
  getClientRect(hwnd, &client);
  const int page = vertical ? itemsPerPage(hwnd, st) : client.right;
  const int line = vertical ? 1 : std::max(1, st.itemHeight);
  const int current = vertical ? st.top : st.scrollX;
  int next = current;
  switch (code) {
    case SB_LINEUP: next -= line; break;
    case SB_LINEDOWN: next += line; break;
    case SB_PAGEUP: next -= page; break;
    case SB_PAGEDOWN: next += page; break;
    case SB_TOP: next = 0; break;
    // Deliberately past the end; the clamp below, or the one in setTop, brings it back.
    case SB_BOTTOM: next = vertical ? count(st) : st.horizontalExtent; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      // Only the code was passed in, so the position is asked of the bar, which also avoids the 16
      // bits a scroll message has for it.
      SCROLLINFO si;
      si.fMask = SIF_TRACKPOS;
      getScrollInfo(hwnd, vertical ? SB_VERT : SB_HORZ, &si);
      next = si.nTrackPos;
      break;
    }
    default: return;
  }
  if (vertical) {
    setTop(hwnd, st, next);
    return;
  }
  // An extent of 300 in a client 200 wide scrolls at most to 100; a narrower extent stays at 0.
  st.scrollX = std::clamp(next, 0, std::max(0, st.horizontalExtent - static_cast<int>(client.right)));
  updateScrollBars(hwnd, st);
  invalidateRect(hwnd, nullptr, true);
}

// Shared by keys and taps. The index is clamped, so a caller may step past either end. A
// single-selection list selects the item and notifies on a real change; LBS_EXTENDEDSEL selects
// from the anchor; plain LBS_MULTIPLESEL moves the caret and leaves the selection alone.
void moveCaret(HWND hwnd, ListState& st, int index) {
  if (st.items.empty()) return;
  index = std::clamp(index, 0, count(st) - 1);
  const DWORD style = styleBits(hwnd);
  if (!isMultiple(style)) {
    if (select(hwnd, st, index)) notify(hwnd, st, LBN_SELCHANGE);
    return;
  }
  st.caret = index;
  if (style & LBS_EXTENDEDSEL) {
    // Without Shift the anchor follows and the range is one item. With Shift and anchor 2, index 5
    // selects 2 to 5, and then index 1 selects 1 to 2.
    if (!st.shift) st.anchor = index;
    selectRange(hwnd, st, st.anchor, index);
    notify(hwnd, st, LBN_SELCHANGE);
  }
  ensureVisible(hwnd, st, index);
  invalidateRect(hwnd, nullptr, false);
}

void keyDown(HWND hwnd, ListState& st, UINT key) {
  const int page = itemsPerPage(hwnd, st);
  switch (key) {
    case VK_SHIFT: st.shift = true; break;
    case VK_UP: moveCaret(hwnd, st, st.caret - 1); break;
    case VK_DOWN: moveCaret(hwnd, st, st.caret + 1); break;
    case VK_PRIOR: moveCaret(hwnd, st, st.caret - page + 1); break;
    // One less than a page, so one item of the old view stays as context: from item 2 with a page
    // of 6 it goes to 7.
    case VK_NEXT: moveCaret(hwnd, st, st.caret + page - 1); break;
    case VK_HOME: moveCaret(hwnd, st, 0); break;
    case VK_END: moveCaret(hwnd, st, count(st) - 1); break;
    case VK_SPACE:
      if ((styleBits(hwnd) & LBS_MULTIPLESEL) && valid(st, st.caret)) {
        st.items[st.caret].selected = !st.items[st.caret].selected;
        invalidateRect(hwnd, nullptr, false);
        notify(hwnd, st, LBN_SELCHANGE);
      }
      break;
    default: break;
  }
}

// A tap below the last item arrives as -1 and is ignored. LBS_MULTIPLESEL toggles the tapped item
// and keeps the others; other lists treat the tap as a caret move.
void tapItem(HWND hwnd, ListState& st, int index) {
  const DWORD style = styleBits(hwnd);
  if (!valid(st, index)) return;
  if (style & LBS_MULTIPLESEL) {
    st.caret = index;
    st.items[index].selected = !st.items[index].selected;
    invalidateRect(hwnd, nullptr, false);
    notify(hwnd, st, LBN_SELCHANGE);
    return;
  }
  moveCaret(hwnd, st, index);
}

// The scroll bars get the input first. After that a combo box's list and a stand-alone list follow
// separate rules, and the first returns before the switch.
void mouse(HWND hwnd, ListState& st, UINT message, WPARAM wParam, LPARAM lParam) {
  if (trackScrollBarInput(hwnd, message, wParam, lParam)) {
    // The list of an open combo box keeps the stylus after a drag of its bar.
    if (st.combo && message == WM_LBUTTONUP && isWindowVisible(hwnd)) setCapture(hwnd);
    return;
  }
  const POINT p = pointOf(lParam);
  RECT client;
  getClientRect(hwnd, &client);
  const bool inside = ptInRect(client, p);
  if (st.combo) {
    if (message == WM_LBUTTONDOWN && !inside) {
      // The last argument but one tells the combo box what happened: 0 for a press outside the
      // list, 1 for a release on an item.
      sendMessage(st.combo, kComboListTapped, 0, 0);
      return;
    }
    if (message == WM_LBUTTONDOWN || (message == WM_MOUSEMOVE && (wParam & MK_LBUTTON))) {
      st.tracking = true;
      // Dragging selects as it goes and sends nothing; the combo box hears of it on release.
      if (inside && indexAt(hwnd, st, p) >= 0) select(hwnd, st, indexAt(hwnd, st, p));
    } else if (message == WM_LBUTTONUP && st.tracking) {
      // A release counts after a press or a drag seen by this list, so a stray one does not choose
      // an item.
      st.tracking = false;
      if (inside && indexAt(hwnd, st, p) >= 0) sendMessage(st.combo, kComboListTapped, 1, 0);
    }
    return;
  }
  switch (message) {
    case WM_LBUTTONDOWN:
      if (getFocus() != hwnd) setFocus(hwnd);
      st.tracking = true;
      // With the capture the release arrives here even if the stylus has left the window, so
      // tracking gets cleared.
      setCapture(hwnd);
      tapItem(hwnd, st, indexAt(hwnd, st, p));
      break;
    case WM_MOUSEMOVE:
      if (st.tracking && !isMultiple(styleBits(hwnd)) && inside) moveCaret(hwnd, st, indexAt(hwnd, st, p));
      break;
    case WM_LBUTTONUP:
      if (!st.tracking) break;
      st.tracking = false;
      if (getCapture() == hwnd) releaseCapture();
      break;
    case WM_LBUTTONDBLCLK:
      notify(hwnd, st, LBN_DBLCLK);
      break;
    default: break;
  }
}

// No buffer size comes with the request: the caller must have room for the text and its closing
// zero, which is LB_GETTEXTLEN plus one characters. A list without strings writes the item's data
// value instead and gives its size.
LRESULT getText(const ListState& st, DWORD style, intptr_t index, LPARAM buffer) {
  if (!valid(st, index) || !buffer) return LB_ERR;
  const Item& item = st.items[index];
  if (!hasStrings(style)) {
    *reinterpret_cast<uintptr_t*>(buffer) = item.data;
    return sizeof(uintptr_t);
  }
  auto* out = reinterpret_cast<char16_t*>(buffer);
  std::copy(item.text.begin(), item.text.end(), out);
  out[item.text.size()] = 0;
  return static_cast<LRESULT>(item.text.size());
}

}  // namespace

// State is missing before WM_CREATE and after WM_DESTROY, and messages then take the default path.
// The other cases may therefore use st directly.
LRESULT listBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* st = stateOf<ListState>(hwnd);
  if (!st && message != WM_CREATE) return defWindowProc(hwnd, message, wParam, lParam);
  const DWORD style = st ? styleBits(hwnd) : 0;
  switch (message) {
    case WM_CREATE: {
      st = new ListState;
      setState(hwnd, st);
      const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
      // The combo box passes its own window handle as the creation parameter of its list.
      if (windowClassName(hwnd) == u"ComboLBox" && cs) st->combo = reinterpret_cast<HWND>(cs->lpCreateParams);
      st->itemHeight = fontHeight(nullptr) + kItemPadding;
      // Fixed-height items are measured once, here, before there are any; variable ones are
      // measured on insertion.
      if ((styleBits(hwnd) & LBS_OWNERDRAWFIXED) && !st->combo) st->itemHeight = measure(hwnd, *st, 0, 0);
      return 0;
    }
    case WM_DESTROY:
      // Unhook the pointer before deleting it, so a later message finds no state instead of freed
      // memory.
      setState(hwnd, nullptr);
      delete st;
      return 0;
    case WM_PAINT: paint(hwnd, *st); return 0;
    // Claims the erase as done, because paint fills the whole client itself.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE: changedItems(hwnd, *st); return 0;
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wParam);
      // Owner-drawn rows keep the height the owner gave; a font change does not touch it.
      if (!isOwnerDraw(style)) st->itemHeight = fontHeight(st->font) + kItemPadding;
      changedItems(hwnd, *st);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(st->font);
    case WM_ENABLE: invalidateRect(hwnd, nullptr, true); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ACTIVATE:
      // An open combo box list is tapped without taking the focus from its
      // combo box: its dialog stays the active window.
      if (st->combo && LOWORD(wParam) != WA_INACTIVE) {
        // Climbs from the combo box past child windows to the first one that is not a child, and
        // activates that.
        HWND top = st->combo;
        while (styleOf(top) & WS_CHILD) top = getParent(top);
        setActiveWindow(top);
        return 0;
      }
      return defWindowProc(hwnd, message, wParam, lParam);
    case WM_SETFOCUS:
      st->focus = true;
      invalidateRect(hwnd, nullptr, false);
      notify(hwnd, *st, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      st->focus = false;
      // The key may be released while another window has the focus, and that key-up would not come
      // here.
      st->shift = false;
      invalidateRect(hwnd, nullptr, false);
      notify(hwnd, *st, LBN_KILLFOCUS);
      return 0;
    case WM_KEYDOWN: keyDown(hwnd, *st, static_cast<UINT>(wParam)); return 0;
    case WM_KEYUP:
      if (wParam == VK_SHIFT) st->shift = false;
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      mouse(hwnd, *st, message, wParam, lParam);
      return 0;
    case WM_CAPTURECHANGED: st->tracking = false; return 0;
    case WM_VSCROLL:
    case WM_HSCROLL: scroll(hwnd, *st, message, LOWORD(wParam)); return 0;
    case WM_MOUSEWHEEL:
      // The high word is signed and the division drops part of a notch: 120 scrolls up 3 items,
      // -240 down 6, and 60 not at all.
      setTop(hwnd, *st, st->top - static_cast<int16_t>(HIWORD(wParam)) / kWheelDelta * kLinesPerWheel);
      return 0;
    case LB_ADDSTRING: return insert(hwnd, *st, -1, lParam, true);
    // Keeps the given position even with LBS_SORT, unlike LB_ADDSTRING.
    case LB_INSERTSTRING: return insert(hwnd, *st, static_cast<intptr_t>(wParam), lParam, false);
    case LB_DELETESTRING: return erase(hwnd, *st, static_cast<intptr_t>(wParam));
    case LB_RESETCONTENT:
      st->items.clear();
      st->cur = -1;
      st->caret = st->top = 0;
      changedItems(hwnd, *st);
      return 0;
    case LB_GETCOUNT: return count(*st);
    case LB_GETTEXT: return getText(*st, style, static_cast<intptr_t>(wParam), lParam);
    case LB_GETTEXTLEN:
      if (!valid(*st, static_cast<intptr_t>(wParam))) return LB_ERR;
      return hasStrings(style) ? static_cast<LRESULT>(st->items[wParam].text.size()) : sizeof(uintptr_t);
    case LB_GETITEMDATA:
      return valid(*st, static_cast<intptr_t>(wParam)) ? static_cast<LRESULT>(st->items[wParam].data) : LB_ERR;
    case LB_SETITEMDATA:
      if (!valid(*st, static_cast<intptr_t>(wParam))) return LB_ERR;
      st->items[wParam].data = static_cast<uintptr_t>(lParam);
      return LB_OKAY;
    case LB_SETCURSEL:
      if (isMultiple(style)) return LB_ERR;
      // An invalid index such as -1 clears the selection and still answers LB_ERR below. No
      // LBN_SELCHANGE is sent for a change made by message.
      select(hwnd, *st, static_cast<int>(static_cast<intptr_t>(wParam)));
      return valid(*st, static_cast<intptr_t>(wParam)) ? static_cast<LRESULT>(wParam) : LB_ERR;
    // With multiple selection the answer is the caret, whether or not that item is selected.
    case LB_GETCURSEL: return isMultiple(style) ? (st->items.empty() ? LB_ERR : st->caret) : st->cur;
    case LB_SETSEL: {
      if (!isMultiple(style)) return LB_ERR;
      const auto index = static_cast<intptr_t>(lParam);
      // An index of -1 applies the new state to all items and leaves the caret where it is.
      if (index == -1) {
        for (Item& item : st->items) item.selected = wParam != 0;
      } else if (valid(*st, index)) {
        st->items[index].selected = wParam != 0;
        st->caret = static_cast<int>(index);
      } else {
        return LB_ERR;
      }
      invalidateRect(hwnd, nullptr, false);
      return LB_OKAY;
    }
    case LB_GETSEL:
      return valid(*st, static_cast<intptr_t>(wParam)) ? (st->items[wParam].selected ? 1 : 0) : LB_ERR;
    case LB_GETSELCOUNT:
      if (!isMultiple(style)) return LB_ERR;
      return std::count_if(st->items.begin(), st->items.end(), [](const Item& i) { return i.selected; });
    case LB_GETSELITEMS: {
      if (!isMultiple(style)) return LB_ERR;
      auto* out = reinterpret_cast<int*>(lParam);
      LRESULT n = 0;
      // wParam is the number of integers the buffer holds. With 1, 4 and 7 selected and room for
      // 2, it writes 1 and 4 and gives 2.
      for (int i = 0; i < count(*st) && n < static_cast<LRESULT>(wParam); ++i) {
        if (st->items[i].selected) out[n++] = i;
      }
      return n;
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return find(*st, static_cast<intptr_t>(wParam), reinterpret_cast<const char16_t*>(lParam), message == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
      const LRESULT found = find(*st, static_cast<intptr_t>(wParam), reinterpret_cast<const char16_t*>(lParam), false);
      // Matches by prefix. With multiple selection the index is reported but nothing gets
      // selected.
      if (found != LB_ERR && !isMultiple(style)) select(hwnd, *st, static_cast<int>(found));
      return found;
    }
    case LB_GETTOPINDEX: return st->top;
    case LB_SETTOPINDEX:
      // Index 0 is accepted for an empty list. A valid index may still end up lower, since setTop
      // stops at the last full page.
      if (!valid(*st, static_cast<intptr_t>(wParam)) && !(wParam == 0 && st->items.empty())) return LB_ERR;
      setTop(hwnd, *st, static_cast<int>(wParam));
      return LB_OKAY;
    case LB_GETCARETINDEX: return st->caret;
    case LB_SETCARETINDEX:
      if (!valid(*st, static_cast<intptr_t>(wParam))) return LB_ERR;
      // Moves the caret and scrolls to it; the selection does not change.
      st->caret = static_cast<int>(wParam);
      ensureVisible(hwnd, *st, st->caret);
      invalidateRect(hwnd, nullptr, false);
      return LB_OKAY;
    case LB_GETITEMRECT:
      if (!valid(*st, static_cast<intptr_t>(wParam)) || !lParam) return LB_ERR;
      *reinterpret_cast<RECT*>(lParam) = itemRect(hwnd, *st, static_cast<int>(wParam));
      return LB_OKAY;
    case LB_ITEMFROMPOINT: {
      const int i = indexAt(hwnd, *st, pointOf(lParam));
      RECT client;
      getClientRect(hwnd, &client);
      const bool outside = i < 0 || !ptInRect(client, pointOf(lParam));
      // The low word is the item and the high word is 1 when the point is outside. Below three
      // items the answer is item 2 with 1, so callers must test the high word.
      return static_cast<LRESULT>(MAKELPARAM(static_cast<uint16_t>(i < 0 ? std::max(0, count(*st) - 1) : i), outside ? 1 : 0));
    }
    case LB_SETITEMHEIGHT: {
      // Never 0, which would break the layouts that add up heights. With variable heights this
      // sets one item, otherwise the common height, and wParam is not looked at.
      const int h = std::clamp(static_cast<int>(LOWORD(lParam)), 1, 255);
      if (style & LBS_OWNERDRAWVARIABLE) {
        if (!valid(*st, static_cast<intptr_t>(wParam))) return LB_ERR;
        st->items[wParam].height = h;
      } else {
        st->itemHeight = h;
      }
      changedItems(hwnd, *st);
      return LB_OKAY;
    }
    case LB_GETITEMHEIGHT: return heightOf(*st, style, static_cast<int>(wParam));
    case LB_SETHORIZONTALEXTENT:
      st->horizontalExtent = static_cast<int>(wParam);
      changedItems(hwnd, *st);
      return 0;
    case LB_GETHORIZONTALEXTENT: return st->horizontalExtent;
    default:
      return defWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace zet::os::controls
