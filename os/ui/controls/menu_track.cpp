// Showing a popup menu: one window per open level (the menu and the
// sub-menus opened from it), a modal loop of its own that takes the stylus
// and the keys while the menu is up, and the owner's measure and draw calls
// for owner-drawn items.
#include <algorithm>
#include <memory>

#include "os/ui/controls/menu.h"
#include "os/ui/controls/menu_internal.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/paint.h"
#include "os/ui/core/screen.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/gdi/gdi.h"

namespace zet::os {

// Shows a popup menu from a copy of its items and waits until one is chosen or the menu is
// dismissed. trackPopupMenuEx keeps a Tracker on its stack, opens the first level and runs a modal
// loop whose filter hands the stylus and the keys to onStylus and onKey. These move the hot item,
// push or pop levels at the back of the tracker's list, or call finish, which records the command
// and ends the loop. The window procedure finds its Level through the window's extra slot and the
// owner through activeTracker, so both must be in place before a menu window paints.
const char16_t* const kMenuWindowClass = u"#32768";

namespace {

using menu_internal::MenuItem;

// Pixels around a text item, the check column and the sub-menu arrow column.
constexpr int kTextPadY = 8;
constexpr int kCheckColumn = 18;
constexpr int kArrowColumn = 14;
constexpr int kSeparatorHeight = 7;
// The window extra slot that points at the level a menu window shows.
constexpr int kLevelSlot = 0;

// items is a snapshot, so changes to the menu while it is shown do not reach this window. items
// and itemRects share their indexes, and hot is such an index, or -1 when nothing is highlighted.
struct Level {
  HMENU menu = nullptr;
  std::vector<MenuItem> items;
  std::vector<RECT> itemRects;  // client coordinates
  HWND window = 0;
  int hot = -1;
  bool framed = false;
};

// levels runs from the first menu to the innermost sub-menu. Each Level sits on the heap because
// its window keeps its address, which must not change when the vector grows. chosen stays 0 on a
// dismissal, so a command of 0 cannot be told from no choice.
struct Tracker {
  HWND owner = 0;
  std::vector<std::unique_ptr<Level>> levels;
  UINT chosen = 0;
  // A lift chooses only what a press in the menu, or a drag into it, points
  // at: not the lift of a press held to open the menu where it lies.
  bool liftChooses = false;
};

// Non-null from before the first level opens until its windows are gone. It refuses a nested menu
// and is the window procedure's only way to the owner.
thread_local Tracker* activeTracker = nullptr;

bool selectable(const MenuItem& item) { return !item.separator(); }
// Narrower than selectable: a disabled item or one with a sub-menu may become hot, but never ends
// the menu with its command.
bool choosable(const MenuItem& item) { return !item.separator() && !item.disabled() && !item.sub; }

HFONT menuFont() { return static_cast<HFONT>(getStockObject(DEFAULT_GUI_FONT)); }

// A text 60 wide in a font 16 high gives 18 + 60 + 14 + 8 = 100 by 16 + 8 = 24. A separator
// reports width 0, so it never widens the menu.
SIZE measureTextItem(HDC dc, const MenuItem& item, int textHeight) {
  if (item.separator()) return SIZE{0, kSeparatorHeight};
  SIZE text{};
  getTextExtentPoint32(dc, item.text.c_str(), static_cast<int>(item.text.size()), text);
  return SIZE{kCheckColumn + text.cx + kArrowColumn + 8, textHeight + kTextPadY};
}

// The owner writes the size into this stack structure while the message is being handled, so the
// result can be read as soon as sendMessage returns.
SIZE measureOwnerItem(HWND owner, const MenuItem& item) {
  MEASUREITEMSTRUCT mis;
  mis.CtlType = ODT_MENU;
  mis.itemID = item.id;
  mis.itemData = item.data;
  sendMessage(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
  return SIZE{static_cast<int32_t>(mis.itemWidth), static_cast<int32_t>(mis.itemHeight)};
}

// Lays the items out one under the other; gives the window's size.
SIZE layOut(Level& level, HWND owner) {
  // The menu's window does not exist yet, as its size is what is being worked out, so the text is
  // measured on the screen's DC.
  HDC dc = getDC(0);
  HGDIOBJ oldFont = selectObject(dc, menuFont());
  TEXTMETRIC tm;
  getTextMetrics(dc, tm);
  // A menu drawn wholly by its owner gets no frame of ours: the owner draws its own.
  level.framed = std::any_of(level.items.begin(), level.items.end(),
                             [](const MenuItem& i) { return !i.ownerDrawn(); });
  const int border = level.framed ? 1 : 0;
  std::vector<SIZE> sizes;
  int width = 0;
  for (const MenuItem& item : level.items) {
    SIZE s = item.ownerDrawn() ? measureOwnerItem(owner, item) : measureTextItem(dc, item, tm.tmHeight);
    width = std::max<int>(width, s.cx);
    sizes.push_back(s);
  }
  selectObject(dc, oldFont);
  releaseDC(0, dc);
  int y = border;
  level.itemRects.clear();
  for (const SIZE& s : sizes) {
    // Rows all get the widest item's width. With a frame, width 100 and heights 24 and 7, the rows
    // are {1, 1, 101, 25} and {1, 25, 101, 32}, and the window is 102 by 33.
    level.itemRects.push_back(RECT{border, y, border + width, y + s.cy});
    y += s.cy;
  }
  return SIZE{width + 2 * border, y + border};
}

// Moves [start, start + length) off [lo, hi) along one axis, to the side with room.
int avoid(int start, int length, int lo, int hi, int limit) {
  // Already clear of the range. Otherwise the far side is tried first: length 50 against [100,
  // 120) goes to 120 when the limit is 240, but to 50 when the limit is 160, as 170 would not fit.
  if (start + length <= lo || start >= hi) return start;
  if (hi + length <= limit) return hi;
  if (lo - length >= 0) return lo - length;
  // Neither side holds the whole length, so the roomier one is taken and the rest runs past the
  // screen's edge.
  return (limit - hi > lo) ? hi : lo - length;
}

// The outer max wins when the menu is longer than the screen: length 300 in 240 gives min(start,
// -60), then 0, so the beginning stays visible.
int clampInto(int start, int length, int limit) { return std::max(0, std::min(start, limit - length)); }

RECT placeMenu(SIZE size, UINT flags, int x, int y, const RECT* exclude) {
  if (flags & TPM_RIGHTALIGN) {
    x -= size.cx;
  } else if (flags & TPM_CENTERALIGN) {
    x -= size.cx / 2;
  }
  if (flags & TPM_BOTTOMALIGN) {
    y -= size.cy;
  } else if (flags & TPM_VCENTERALIGN) {
    y -= size.cy / 2;
  }
  const SIZE screen = screenSize();
  x = clampInto(x, size.cx, screen.cx);
  y = clampInto(y, size.cy, screen.cy);
  // Done after the clamping, which may itself have pushed the menu over the excluded rectangle. A
  // menu overlapping on both axes is moved along one of them only, down or up with TPM_VERTICAL,
  // else sideways.
  if (exclude) {
    const bool overlapsX = x < exclude->right && x + size.cx > exclude->left;
    const bool overlapsY = y < exclude->bottom && y + size.cy > exclude->top;
    if (overlapsX && overlapsY) {
      if (flags & TPM_VERTICAL) {
        y = avoid(y, size.cy, exclude->top, exclude->bottom, screen.cy);
      } else {
        x = avoid(x, size.cx, exclude->left, exclude->right, screen.cx);
      }
    }
  }
  return RECT{x, y, x + size.cx, y + size.cy};
}

void drawCheck(HDC dc, const RECT& r, COLORREF color) {
  HPEN pen = createPen(PS_SOLID, 2, color);
  HGDIOBJ old = selectObject(dc, pen);
  const int cx = r.left + kCheckColumn / 2;
  const int cy = (r.top + r.bottom) / 2;
  moveToEx(dc, cx - 4, cy, nullptr);
  lineTo(dc, cx - 1, cy + 3);
  lineTo(dc, cx + 4, cy - 3);
  // The pen must be out of the DC before it is deleted.
  selectObject(dc, old);
  deleteObject(pen);
}

void drawArrow(HDC dc, const RECT& r, COLORREF color) {
  const int cx = r.right - kArrowColumn / 2;
  const int cy = (r.top + r.bottom) / 2;
  HBRUSH brush = createSolidBrush(color);
  HPEN pen = createPen(PS_SOLID, 1, color);
  HGDIOBJ oldBrush = selectObject(dc, brush);
  HGDIOBJ oldPen = selectObject(dc, pen);
  POINT points[3] = {{cx - 2, cy - 4}, {cx + 2, cy}, {cx - 2, cy + 4}};
  polygon(dc, points, 3);
  selectObject(dc, oldBrush);
  selectObject(dc, oldPen);
  deleteObject(brush);
  deleteObject(pen);
}

void drawTextItem(HDC dc, const MenuItem& item, RECT r, bool hot) {
  if (item.separator()) {
    // Only the line is drawn here; the row's background is already there from paintLevel's fill of
    // the whole client area.
    const int y = (r.top + r.bottom) / 2;
    RECT line{r.left + 4, y, r.right - 4, y + 1};
    fillRect(dc, line, getSysColorBrush(COLOR_BTNSHADOW));
    return;
  }
  // A disabled item can be hot, since moveHot and onStylus stop on it, but it is not shown
  // highlighted.
  const bool lit = hot && !item.disabled();
  fillRect(dc, r, getSysColorBrush(lit ? COLOR_HIGHLIGHT : COLOR_MENU));
  const COLORREF color = item.disabled() ? getSysColor(COLOR_GRAYTEXT)
                                         : getSysColor(lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
  if (item.checked()) drawCheck(dc, r, color);
  if (item.sub) drawArrow(dc, r, color);
  setTextColor(dc, color);
  setBkMode(dc, TRANSPARENT);
  RECT text{r.left + kCheckColumn, r.top, r.right - kArrowColumn, r.bottom};
  drawText(dc, item.text.c_str(), static_cast<int>(item.text.size()), text,
           DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS);
}

void drawOwnerItem(HDC dc, HWND owner, const Level& level, size_t index) {
  const MenuItem& item = level.items[index];
  DRAWITEMSTRUCT dis;
  dis.CtlType = ODT_MENU;
  dis.itemID = item.id;
  dis.itemAction = ODA_DRAWENTIRE;
  if (static_cast<int>(index) == level.hot) dis.itemState |= ODS_SELECTED;
  if (item.state & MF_GRAYED) dis.itemState |= ODS_GRAYED;
  if (item.state & MF_DISABLED) dis.itemState |= ODS_DISABLED;
  if (item.checked()) dis.itemState |= ODS_CHECKED;
  // For a menu item this field carries the menu handle, not a window, hence the cast.
  dis.hwndItem = reinterpret_cast<HWND>(level.menu);
  dis.hDC = dc;
  dis.rcItem = level.itemRects[index];
  dis.itemData = item.data;
  // The owner may select its own fonts and brushes or change the clipping; saving and restoring
  // keeps that from reaching the items drawn after it.
  const int saved = saveDC(dc);
  sendMessage(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
  restoreDC(dc, saved);
}

void paintLevel(HWND hwnd, const Level& level, HWND owner) {
  PAINTSTRUCT ps;
  HDC dc = beginPaint(hwnd, &ps);
  if (!dc) return;
  RECT client;
  getClientRect(hwnd, &client);
  fillRect(dc, client, getSysColorBrush(COLOR_MENU));
  if (level.framed) frameRect(dc, client, getSysColorBrush(COLOR_WINDOWFRAME));
  HGDIOBJ oldFont = selectObject(dc, menuFont());
  for (size_t i = 0; i < level.items.size(); ++i) {
    if (level.items[i].ownerDrawn()) {
      drawOwnerItem(dc, owner, level, i);
    } else {
      drawTextItem(dc, level.items[i], level.itemRects[i], static_cast<int>(i) == level.hot);
    }
  }
  selectObject(dc, oldFont);
  endPaint(hwnd, &ps);
}

LRESULT menuWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until openLevel fills the slot, so messages sent during the window's creation take the
  // default path.
  auto* level = reinterpret_cast<Level*>(getWindowLong(hwnd, kLevelSlot));
  switch (message) {
    case WM_PAINT:
      if (level && activeTracker) {
        paintLevel(hwnd, *level, activeTracker->owner);
        return 0;
      }
      break;
    case WM_ERASEBKGND:
      // Claims the erase as done: paintLevel fills the whole client area itself, and a separate
      // erase would only flicker.
      return 1;
    case WM_CANCELMODE:
      // The loop runs on the first level's window, so a cancel arriving at any level has to end it
      // there. chosen is not touched, which leaves 0 if nothing was picked.
      if (activeTracker && !activeTracker->levels.empty()) endModalLoop(activeTracker->levels[0]->window, 0);
      return 0;
    default:
      break;
  }
  return defWindowProc(hwnd, message, wParam, lParam);
}

bool openLevel(Tracker& t, HMENU menu, UINT flags, POINT at, const RECT* exclude) {
  auto level = std::make_unique<Level>();
  level->menu = menu;
  level->items = menu_internal::snapshot(menu);
  // A menu without items opens no window, and the caller sees that as a failure.
  if (level->items.empty()) return false;
  const SIZE size = layOut(*level, t.owner);
  const RECT r = placeMenu(size, flags, at.x, at.y, exclude);
  // Sub-menus are owned by the first level, so that everything goes with it.
  HWND owner = t.levels.empty() ? t.owner : t.levels[0]->window;
  level->window = createWindowEx(WS_EX_TOPMOST, kMenuWindowClass, u"", WS_POPUP, r.left, r.top,
                                 r.right - r.left, r.bottom - r.top, owner, 0, nullptr);
  if (!level->window) return false;
  // Must come before the window is shown, or the first paint would find no level. Moving the
  // unique_ptr into the list afterwards leaves the Level's address as it is.
  setWindowLong(level->window, kLevelSlot, reinterpret_cast<intptr_t>(level.get()));
  showWindow(level->window, SW_SHOWNOACTIVATE);
  t.levels.push_back(std::move(level));
  return true;
}

void closeLevelsAbove(Tracker& t, size_t keep) {
  while (t.levels.size() > keep) {
    // The window goes before its Level, because its slot still points there while it handles its
    // last messages. Working from the back closes the innermost level first.
    destroyWindow(t.levels.back()->window);
    t.levels.pop_back();
  }
}

void setHot(Level& level, int index) {
  if (level.hot == index) return;
  level.hot = index;
  invalidateRect(level.window, nullptr, false);
}

// Opens the sub-menu of the innermost level's hot item beside it.
void openSubMenu(Tracker& t, bool selectFirst) {
  Level& level = *t.levels.back();
  if (level.hot < 0 || !level.items[static_cast<size_t>(level.hot)].sub) return;
  const MenuItem& item = level.items[static_cast<size_t>(level.hot)];
  if (item.disabled()) return;
  RECT itemRect = level.itemRects[static_cast<size_t>(level.hot)];
  RECT window;
  getWindowRect(level.window, &window);
  // The item's row in screen coordinates, across the full menu width. If the menu spans 120 to 220
  // on a screen 240 wide, a sub-menu 90 wide is clamped to x 150, overlaps this row, does not fit
  // at 220 and so lands at 120 - 90 = 30, on the left.
  RECT exclude{window.left, window.top + itemRect.top, window.right, window.top + itemRect.bottom};
  if (!openLevel(t, item.sub, TPM_LEFTALIGN, POINT{window.right, exclude.top}, &exclude)) return;
  // Opening by key highlights an item at once, so that the arrow keys and Return have something to
  // act on; a tap leaves the new level without a hot item.
  if (selectFirst) {
    Level& sub = *t.levels.back();
    for (size_t i = 0; i < sub.items.size(); ++i) {
      if (selectable(sub.items[i])) {
        setHot(sub, static_cast<int>(i));
        break;
      }
    }
  }
}

void moveHot(Level& level, int step) {
  const int n = static_cast<int>(level.items.size());
  int i = level.hot;
  for (int tries = 0; tries < n; ++tries) {
    // With no hot item the walk begins at the end that fits the direction. Adding n keeps the
    // remainder from going negative: from item 0 of 4, a step of -1 gives (0 - 1 + 4) % 4 = 3. At
    // most n tries are made, so a menu of separators ends the loop with nothing changed.
    i = (i < 0) ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
    // An item the owner measured with no height (a placeholder) is not shown.
    const RECT& r = level.itemRects[static_cast<size_t>(i)];
    if (selectable(level.items[static_cast<size_t>(i)]) && r.bottom > r.top) {
      setHot(level, i);
      return;
    }
  }
}

void finish(Tracker& t, UINT command) {
  t.chosen = command;
  // This only ends the loop. The levels stay alive until trackPopupMenuEx closes them, so callers
  // may still hold references into them.
  endModalLoop(t.levels[0]->window, 0);
}

// The deepest level and item under a screen point: level -1 outside the menu.
std::pair<int, int> hitTest(const Tracker& t, POINT screen) {
  // Innermost first, since a sub-menu may lie over the menu that opened it.
  for (int l = static_cast<int>(t.levels.size()) - 1; l >= 0; --l) {
    const Level& level = *t.levels[static_cast<size_t>(l)];
    RECT w;
    getWindowRect(level.window, &w);
    if (screen.x < w.left || screen.x >= w.right || screen.y < w.top || screen.y >= w.bottom) continue;
    for (size_t i = 0; i < level.itemRects.size(); ++i) {
      const RECT& r = level.itemRects[i];
      const int y = screen.y - w.top;
      // Only the height is compared, so the frame's side columns belong to the row beside them. A
      // row of no height never matches.
      if (y >= r.top && y < r.bottom) return {l, static_cast<int>(i)};
    }
    return {l, -1};
  }
  return {-1, -1};
}

void onStylus(Tracker& t, const MSG& msg) {
  // The coordinates are signed 16-bit values: with the capture held, a point left of or above the
  // window is negative. A low word of 0xFFFB must become -5, not 65531.
  POINT p{static_cast<int16_t>(LOWORD(msg.lParam)), static_cast<int16_t>(HIWORD(msg.lParam))};
  clientToScreen(msg.hwnd, &p);
  auto [l, i] = hitTest(t, p);
  if (l < 0) {
    // A tap outside dismisses the menu; the lift of the tap that opened it does not.
    if (msg.message == WM_LBUTTONDOWN) finish(t, 0);
    if (msg.message == WM_MOUSEMOVE) t.liftChooses = true;
    return;
  }
  if (msg.message == WM_LBUTTONDOWN) t.liftChooses = true;
  if (msg.message == WM_LBUTTONUP && !t.liftChooses) return;
  Level& level = *t.levels[static_cast<size_t>(l)];
  const bool onItem = i >= 0 && selectable(level.items[static_cast<size_t>(i)]);
  // A sub-menu stays open while the stylus stays on the item that opened it.
  if (msg.message == WM_LBUTTONDOWN || level.hot != (onItem ? i : -1)) {
    closeLevelsAbove(t, static_cast<size_t>(l) + 1);
  }
  // Comes before openSubMenu, which works from the hot item of the innermost level; on a press the
  // close above has just made this level the innermost.
  setHot(level, onItem ? i : -1);
  if (!onItem) return;
  const MenuItem& item = level.items[static_cast<size_t>(i)];
  if (msg.message == WM_LBUTTONDOWN && item.sub) openSubMenu(t, false);
  if (msg.message == WM_LBUTTONUP && choosable(item)) finish(t, item.id);
}

void onKey(Tracker& t, UINT key) {
  // Keys act on the innermost open level only.
  Level& level = *t.levels.back();
  switch (key) {
    case VK_UP:
      moveHot(level, -1);
      break;
    case VK_DOWN:
      moveHot(level, 1);
      break;
    case VK_RIGHT:
      openSubMenu(t, true);
      break;
    case VK_LEFT:
      if (t.levels.size() > 1) closeLevelsAbove(t, t.levels.size() - 1);
      break;
    case VK_ESCAPE:
      if (t.levels.size() > 1) {
        closeLevelsAbove(t, t.levels.size() - 1);
      } else {
        // Escape steps back one level at a time, and only at the first does it dismiss the menu.
        finish(t, 0);
      }
      break;
    case VK_RETURN:
      if (level.hot < 0) break;
      if (level.items[static_cast<size_t>(level.hot)].sub) {
        openSubMenu(t, true);
      } else if (choosable(level.items[static_cast<size_t>(level.hot)])) {
        finish(t, level.items[static_cast<size_t>(level.hot)].id);
      }
      break;
    default:
      break;
  }
}

// Takes the stylus and key messages while the menu is up; everything else
// (painting, timers, sends) goes on as usual.
bool filter(Tracker& t, MSG& msg) {
  // Every mouse message is swallowed, also moves with no button down, so nothing beneath reacts
  // while the menu is up.
  if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
    if (msg.message == WM_LBUTTONDOWN || msg.message == WM_LBUTTONUP || msg.message == WM_LBUTTONDBLCLK ||
        (msg.message == WM_MOUSEMOVE && (msg.wParam & MK_LBUTTON))) {
      MSG m = msg;
      // The class has CS_DBLCLKS, so the second of two quick taps arrives as a double-click; it
      // has to count as an ordinary press.
      if (m.message == WM_LBUTTONDBLCLK) m.message = WM_LBUTTONDOWN;
      onStylus(t, m);
    }
    return true;
  }
  if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
    if (msg.message == WM_KEYDOWN) onKey(t, static_cast<UINT>(msg.wParam));
    return true;
  }
  return false;
}

}  // namespace

bool menu_internal::registerMenuWindowClass() {
  WNDCLASS cls;
  cls.style = CS_DBLCLKS;
  cls.lpfnWndProc = menuWindowProc;
  cls.lpszClassName = kMenuWindowClass;
  // This runs for every menu shown. Once the class exists, registering it again may fail, and
  // finding it then counts as success.
  return registerClass(cls) || getClassInfo(kMenuWindowClass, &cls);
}

intptr_t trackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const TPMPARAMS* params) {
  // One menu at a time on a thread, as a menu's loop owns the stylus.
  if (activeTracker || !isWindow(owner) || !menu_internal::isMenuLive(menu)) return 0;
  menu_internal::registerMenuWindowClass();
  Tracker tracker;
  tracker.owner = owner;
  // Set before openLevel, which already sends the owner measure messages; a menu started from one
  // of those handlers is refused.
  activeTracker = &tracker;
  const RECT* exclude = params ? &params->rcExclude : nullptr;
  if (!openLevel(tracker, menu, flags, POINT{x, y}, exclude)) {
    activeTracker = nullptr;
    return 0;
  }
  HWND top = tracker.levels[0]->window;
  // The capture brings taps outside the menu to this loop, which is how they dismiss it.
  setCapture(top);
  runModalLoop(top, [&tracker](MSG& msg) { return filter(tracker, msg); });
  if (getCapture() == top) releaseCapture();
  // The first window can be destroyed while the loop runs, for instance together with its owner.
  // The sub-menu windows it owns are then gone too, and only the Level objects are left to free.
  if (isWindow(top)) {
    closeLevelsAbove(tracker, 0);
  } else {
    tracker.levels.clear();
  }
  activeTracker = nullptr;
  const UINT command = tracker.chosen;
  if (flags & TPM_RETURNCMD) return command;
  if (command == 0) return 0;
  // Posted rather than sent, so the owner handles the command after this call has returned.
  postMessage(owner, WM_COMMAND, command, 0);
  return 1;
}

}  // namespace zet::os
