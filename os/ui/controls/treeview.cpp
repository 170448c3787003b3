/*
 * Runs the tree control as one window procedure over a per-window Tree, which holds the items, the
 * caret, the look and the scroll position. treeProc turns messages into calls of the helpers above
 * it; handles from callers are raw item pointers, looked up in the live set before they are
 * followed. No layout is stored: the shown rows and the parts of a row are worked out from the
 * expanded flags whenever painting, hit testing or scrolling needs them. Changes to the items end
 * in refresh, which clamps the scroll position and asks for a repaint. The owner's notification
 * handlers may change the tree, so expand and select check the item again before they alter it.
 */
#include "os/ui/controls/treeview.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "os/ui/controls/control_state.h"
#include "os/ui/mul_div.h"
#include "os/wide_text.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/paint.h"
#include "os/ui/core/screen.h"
#include "os/ui/core/scroll_bar.h"
#include "os/ui/core/window_tree.h"

namespace zet::os {

const char16_t* const WC_TREEVIEW = u"SysTreeView32";

// A node is linked both ways: parent is a plain back pointer and children gives the order on
// screen. Top-level items have the Tree's root as parent, and the root itself has a null parent,
// which is what ends the walks up the tree.
struct TreeItem {
  TreeItem* parent = nullptr;
  std::vector<TreeItem*> children;
  std::u16string text;
  // Holds the TVIS_ flags, with the number of the state image in bits 12 to 15.
  UINT state = 0;
  int image = 0;
  int selectedImage = 0;
  int childrenHint = 0;  // cChildren: 1 shows a button before children exist
  LPARAM lParam = 0;
};

namespace {

// The button's box and the indent of each level when the tree has no images.
// At 96 dpi; both grow with the screen's dpi.
constexpr int kButtonBox = 9;
constexpr int kMinIndent = 16;

int atScreenDpi(int pixelsAt96) { return mulDiv(pixelsAt96, screenDpi(), 96); }

struct Tree {
  // An invisible anchor for the top-level items. It is not in live, so valid() rejects it and it
  // cannot be read, selected or deleted as an ordinary item.
  TreeItem root;
  // Owns the items and doubles as the test for a usable handle. An item must enter and leave this
  // set together with its place in a parent's children, or the tree would hold a dangling pointer
  // or leak.
  std::set<TreeItem*> live;
  // The single selected item, or null. Its TVIS_SELECTED bit is kept in step by select and expand,
  // while insert and setItem mask that bit out.
  HTREEITEM caret = nullptr;
  HFONT font = nullptr;
  HIMAGELIST images = nullptr;
  HIMAGELIST stateImages = nullptr;
  // CLR_NONE here and in bkColor means the system colour, looked up at paint time.
  COLORREF textColor = CLR_NONE;
  COLORREF bkColor = CLR_NONE;
  int indent = 0;
  // Zero means the height is worked out from the font and the images.
  int itemHeight = 0;
  int top = 0;  // first visible row
  // The check-box images made at creation. They are kept apart from stateImages because a caller
  // may replace that list, and this one must still be destroyed with the window.
  HIMAGELIST ownCheckImages = nullptr;
  // Where the last press landed. onLift acts on this and not on the point of release, and
  // pressedValid tells whether a press is still waiting for its lift.
  TVHITTESTINFO pressed;
  bool pressedValid = false;

  // Walks the flat set, so no recursion is needed and the order does not matter. No
  // TVN_DELETEITEMW is sent from here.
  ~Tree() {
    for (TreeItem* item : live) delete item;
  }
};

using State = ControlState<Tree>;

DWORD style(HWND hwnd) { return static_cast<DWORD>(getWindowLong(hwnd, GWL_STYLE)); }

// Compares the pointer without following it, so a handle to a deleted item or one of the TVI_
// markers simply gives false.
bool valid(const Tree& t, HTREEITEM item) { return item && t.live.count(item) != 0; }

// Both null and TVI_ROOT mean the top level. A null result means the handle is unknown, and
// callers must then give up.
TreeItem* parentOrRoot(Tree& t, HTREEITEM item) {
  if (!item || item == TVI_ROOT) return &t.root;
  return valid(t, item) ? item : nullptr;
}

// A missing list counts as size 0, so trees without images need no special case in the layout.
int imageSize(HIMAGELIST list, bool height) {
  int cx = 0;
  int cy = 0;
  if (!list || !imageListGetIconSize(list, &cx, &cy)) return 0;
  return height ? cy : cx;
}

// A height set by the caller wins; otherwise the tallest of text and images decides. A font height
// of 15 with 16-pixel images gives max(21, 18, 2) = 21. The image terms are 2 even without a list,
// which keeps the result above zero for the divisions in perPage and hitTest.
int rowHeight(const Tree& t) {
  if (t.itemHeight > 0) return t.itemHeight;
  return std::max({fontHeight(t.font) + 6, imageSize(t.images, true) + 2, imageSize(t.stateImages, true) + 2});
}

// A width set by the caller can widen the indent but not shrink it below the other two terms. At
// 96 dpi with 16-pixel images and nothing set, this is max(0, 16, 19) = 19.
int indentOf(const Tree& t) {
  return std::max({t.indent, atScreenDpi(kMinIndent), imageSize(t.images, false) + 3});
}

// Counts the ancestors below the root, so a top-level item is level 0 and its child is level 1.
int levelOf(const TreeItem* item) {
  int level = 0;
  for (const TreeItem* p = item->parent; p && p->parent; p = p->parent) ++level;
  return level;
}

bool expanded(const TreeItem* item) { return (item->state & TVIS_EXPANDED) != 0; }
// The hint lets an owner show a button first and add the children when TVN_ITEMEXPANDINGW arrives.
bool hasChildren(const TreeItem* item) { return !item->children.empty() || item->childrenHint > 0; }

// The shown items, top to bottom: every item whose ancestors are all expanded.
void collectRows(const TreeItem* parent, std::vector<TreeItem*>& rows) {
  for (TreeItem* child : parent->children) {
    rows.push_back(child);
    if (expanded(child)) collectRows(child, rows);
  }
}

// Builds the list anew on each call, at a cost that grows with the number of shown items. Row
// numbers used elsewhere are indexes into this list and go stale once an item is added, removed,
// expanded or collapsed.
std::vector<TreeItem*> rows(const Tree& t) {
  std::vector<TreeItem*> out;
  collectRows(&t.root, out);
  return out;
}

// Gives -1 for an item hidden under a collapsed ancestor as well as for one that is not in the
// tree.
int rowOf(const Tree& t, HTREEITEM item) {
  const auto all = rows(t);
  auto it = std::find(all.begin(), all.end(), item);
  return it == all.end() ? -1 : static_cast<int>(it - all.begin());
}

// Counts whole rows only: a client height of 100 with rows of 21 gives 4. It can be 0 in a very
// low window, so callers that page by it raise it to 1.
int perPage(const Tree& t, HWND hwnd) { return std::max(0, static_cast<int>(clientRect(hwnd).bottom) / rowHeight(t)); }

struct RowParts {
  RECT row;
  RECT button;
  RECT state;
  RECT icon;
  RECT label;
};

// Lays out one row from left to right as button, state image, icon and label. Painting, hit
// testing and TVM_GETITEMRECT share it, so what is drawn and what is tapped stay aligned. With an
// indent of 19, root buttons and level 1, x starts at 2 + 19 * 2 = 40 and the button takes 21 to
// 40. Rows scrolled off the top get a negative y.
RowParts partsOf(const Tree& t, HWND hwnd, const TreeItem* item, int row) {
  RowParts p;
  const int h = rowHeight(t);
  const int y = (row - t.top) * h;
  const RECT client = clientRect(hwnd);
  p.row = RECT{0, y, client.right, y + h};
  const bool rootButtons = (style(hwnd) & (TVS_LINESATROOT)) != 0;
  int x = 2 + indentOf(t) * (levelOf(item) + (rootButtons ? 1 : 0));
  // Without TVS_LINESATROOT a top-level item has x = 2, so this left edge is negative; paint uses
  // that to leave the button out.
  p.button = RECT{x - indentOf(t), y, x, y + h};
  const int stateWidth = imageSize(t.stateImages, false);
  p.state = RECT{x, y, x + stateWidth, y + h};
  x += stateWidth;
  const int iconWidth = imageSize(t.images, false);
  p.icon = RECT{x, y, x + iconWidth, y + h};
  x += iconWidth;
  // The 6 extra pixels are the 3 that paint leaves before the text and as many after it.
  const int width = textWidth(t.font, item->text) + 6;
  p.label = RECT{x, y, std::min<int>(x + width, p.row.right), y + h};
  return p;
}

// Points outside the client area or below the last row give TVHT_NOWHERE and a null item.
// Otherwise the item is set even when the point lies beside its label, so callers must look at
// flags as well.
TVHITTESTINFO hitTest(const Tree& t, HWND hwnd, POINT pt) {
  TVHITTESTINFO info;
  info.pt = pt;
  info.flags = TVHT_NOWHERE;
  const RECT client = clientRect(hwnd);
  if (pt.y < 0 || pt.x < 0 || pt.x >= client.right || pt.y >= client.bottom) return info;
  const auto all = rows(t);
  // With top = 3 and rows of 21, a y of 50 falls in row 3 + 2 = 5.
  const int row = t.top + pt.y / rowHeight(t);
  if (row >= static_cast<int>(all.size())) return info;
  TreeItem* item = all[static_cast<size_t>(row)];
  const RowParts p = partsOf(t, hwnd, item, row);
  info.hItem = item;
  // Testing x is enough, because the row was already chosen from y.
  auto inside = [&](const RECT& r) { return pt.x >= r.left && pt.x < r.right; };
  if (inside(p.state) && (item->state & TVIS_STATEIMAGEMASK)) {
    info.flags = TVHT_ONITEMSTATEICON;
  } else if (inside(p.icon)) {
    info.flags = TVHT_ONITEMICON;
  } else if (inside(p.label)) {
    info.flags = TVHT_ONITEMLABEL;
  } else if (inside(p.button) && hasChildren(item)) {
    info.flags = TVHT_ONITEMBUTTON;
  } else if (pt.x < p.state.left) {
    info.flags = TVHT_ONITEMINDENT;
  } else {
    info.flags = TVHT_ONITEMRIGHT;
  }
  return info;
}

// Makes the short description that notifications carry; the mask names the fields that are filled.
// A null item gives an empty description, which is how select reports that there was or is no
// selection.
TVITEM describe(const TreeItem* item) {
  TVITEM out;
  if (!item) return out;
  out.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
  out.hItem = const_cast<TreeItem*>(item);
  out.state = item->state;
  out.lParam = item->lParam;
  return out;
}

void updateScroll(Tree& t, HWND hwnd) {
  const int count = static_cast<int>(rows(t).size());
  // Keeps the last page full: with 10 rows and 4 to a page, top goes no higher than 6. It must run
  // after any change of the rows or the window size, since hitTest and paint index the rows from
  // top.
  t.top = std::clamp(t.top, 0, std::max(0, count - perPage(t, hwnd)));
  setRowScrollBar(hwnd, count, perPage(t, hwnd), t.top);
}

void refresh(Tree& t, HWND hwnd) {
  updateScroll(t, hwnd);
  invalidateRect(hwnd, nullptr, true);
}

// Takes any requested row and clamps it, so callers may pass values before the start or past the
// end. When the position stays the same, nothing is repainted.
void scrollTo(Tree& t, HWND hwnd, int top) {
  const int count = static_cast<int>(rows(t).size());
  top = std::clamp(top, 0, std::max(0, count - perPage(t, hwnd)));
  if (top == t.top) return;
  t.top = top;
  refresh(t, hwnd);
  setScrollPos(hwnd, SB_VERT, top, true);
}

// Opens or closes one item, with a notification the owner can refuse and another once it is done.
// It returns false for a bad handle, a refusal, or an item with nothing to open.
bool expand(Tree& t, HWND hwnd, TreeItem* item, UINT action) {
  if (!valid(t, item)) return false;
  const bool open = expanded(item);
  if (action == TVE_TOGGLE) action = open ? TVE_COLLAPSE : TVE_EXPAND;
  // An item already in the wanted state counts as success, and the owner hears nothing.
  if ((action == TVE_EXPAND) == open) return true;
  // A positive childrenHint is enough to go on, because the owner may insert the children during
  // the notification below.
  if (action == TVE_EXPAND && !hasChildren(item)) return false;
  NMTREEVIEW nm;
  nm.action = action;
  nm.itemNew = describe(item);
  if (sendNotify(hwnd, TVN_ITEMEXPANDINGW, &nm.hdr)) return false;
  // The owner's handler may have deleted the item.
  if (!valid(t, item)) return false;
  if (action == TVE_EXPAND) {
    item->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  } else {
    item->state &= ~TVIS_EXPANDED;
  }
  // A caret inside a collapsed branch moves up to the branch.
  if (action == TVE_COLLAPSE && t.caret) {
    // Walks up from the caret, and a match means the caret is about to be hidden. The caret moves
    // here without TVN_SELCHANGINGW or TVN_SELCHANGEDW, so the owner cannot refuse it. A caret on
    // the item itself stays, as the walk begins at its parent.
    for (TreeItem* p = t.caret->parent; p; p = p->parent) {
      if (p == item) {
        t.caret->state &= ~TVIS_SELECTED;
        t.caret = item;
        item->state |= TVIS_SELECTED;
        break;
      }
    }
  }
  refresh(t, hwnd);
  nm = NMTREEVIEW{};
  nm.action = action;
  nm.itemNew = describe(item);
  sendNotify(hwnd, TVN_ITEMEXPANDEDW, &nm.hdr);
  return true;
}

// Opens the closed ancestors from the nearest upwards, then scrolls by the least amount that shows
// the row.
void ensureVisible(Tree& t, HWND hwnd, TreeItem* item) {
  for (TreeItem* p = item->parent; p && p != &t.root; p = p->parent) {
    if (!expanded(p)) expand(t, hwnd, p, TVE_EXPAND);
  }
  const int row = rowOf(t, item);
  // The owner may have refused to open an ancestor, and then there is no row to scroll to.
  if (row < 0) return;
  const int page = std::max(1, perPage(t, hwnd));
  if (row < t.top) scrollTo(t, hwnd, row);
  // Puts the row last on the page: with row 6 and a page of 4, top becomes 3 and rows 3 to 6 show.
  if (row >= t.top + page) scrollTo(t, hwnd, row - page + 1);
}

// Moves the caret, or clears it when item is null. The owner can refuse through TVN_SELCHANGINGW;
// after that the old flag is cleared before the new one is set, so that one item at most is
// marked.
bool select(Tree& t, HWND hwnd, TreeItem* item, UINT action) {
  if (item && !valid(t, item)) return false;
  // Selecting the caret again sends no notifications and does not scroll it into view.
  if (item == t.caret) return true;
  NMTREEVIEW nm;
  nm.action = action;
  nm.itemOld = describe(t.caret);
  nm.itemNew = describe(item);
  if (sendNotify(hwnd, TVN_SELCHANGINGW, &nm.hdr)) return false;
  if (item && !valid(t, item)) return false;
  // The old caret may have been deleted during the notification, so it is read again here instead
  // of being kept from before.
  TreeItem* old = valid(t, t.caret) ? t.caret : nullptr;
  if (old) old->state &= ~TVIS_SELECTED;
  t.caret = item;
  if (item) {
    item->state |= TVIS_SELECTED;
    ensureVisible(t, hwnd, item);
  }
  invalidateRect(hwnd, nullptr, true);
  nm = NMTREEVIEW{};
  nm.action = action;
  nm.itemOld = describe(old);
  nm.itemNew = describe(item);
  sendNotify(hwnd, TVN_SELCHANGEDW, &nm.hdr);
  return true;
}

// Check-box trees step the state image on: 1, 2, ... up to the last image
// of the state list, then back to 1.
void cycleStateImage(Tree& t, HWND hwnd, TreeItem* item) {
  // The number sits in the top four bits of the mask: a state of 0x2000 gives 2.
  const UINT current = (item->state & TVIS_STATEIMAGEMASK) >> 12;
  const int count = t.stateImages ? imageListGetImageCount(t.stateImages) : 3;
  UINT next = current + 1;
  // Image 0 stands for no state image and is passed over. With three images the steps are 1, 2, 1;
  // with four they are 1, 2, 3, 1. An item that had none goes to 1.
  if (static_cast<int>(next) >= std::max(3, count)) next = 1;
  item->state = (item->state & ~TVIS_STATEIMAGEMASK) | (next << 12);
  invalidateRect(hwnd, nullptr, true);
}

// Deletes children before their parent, taking the last child each time so that the list shrinks
// from its end. Given the root, it empties the tree and leaves the root in place. It does not
// repaint, so the caller refreshes once when the whole branch is gone.
void deleteSubtree(Tree& t, HWND hwnd, TreeItem* item) {
  while (!item->children.empty()) deleteSubtree(t, hwnd, item->children.back());
  if (item == &t.root) return;
  NMTREEVIEW nm;
  nm.itemOld = describe(item);
  // Sent while the item still exists, so the owner can use its lParam to release data of its own.
  sendNotify(hwnd, TVN_DELETEITEMW, &nm.hdr);
  auto& siblings = item->parent->children;
  siblings.erase(std::find(siblings.begin(), siblings.end(), item));
  // The caret is dropped without a selection notification.
  if (t.caret == item) t.caret = nullptr;
  t.live.erase(item);
  delete item;
}

// Adds one item and returns its handle, or null when the parent is unknown. Only fields named in
// the mask are taken over; the others keep the defaults of TreeItem.
HTREEITEM insert(Tree& t, HWND hwnd, const TVINSERTSTRUCT& in) {
  TreeItem* parent = parentOrRoot(t, in.hParent);
  if (!parent) return nullptr;
  auto item = std::make_unique<TreeItem>();
  item->parent = parent;
  const TVITEM& src = in.item;
  if (src.mask & TVIF_TEXT) item->text = src.pszText ? src.pszText : u"";
  if (src.mask & TVIF_IMAGE) item->image = src.iImage;
  if (src.mask & TVIF_SELECTEDIMAGE) item->selectedImage = src.iSelectedImage;
  if (src.mask & TVIF_PARAM) item->lParam = src.lParam;
  if (src.mask & TVIF_CHILDREN) item->childrenHint = src.cChildren;
  // The selected flag is masked out because a new item must not look selected while the caret is
  // elsewhere.
  if (src.mask & TVIF_STATE) item->state = src.state & src.stateMask & ~TVIS_SELECTED;
  // Items of a check-box tree start at state image 1 unless the caller chose another, so each has
  // a box to tap.
  if ((style(hwnd) & TVS_CHECKBOXES) && !(item->state & TVIS_STATEIMAGEMASK)) item->state |= 1u << 12;
  auto& siblings = parent->children;
  auto at = siblings.end();
  if (in.hInsertAfter == TVI_FIRST) {
    at = siblings.begin();
  } else if (in.hInsertAfter == TVI_SORT) {
    // Stops at the first sibling that sorts after the new text, so equal texts keep their order of
    // insertion. This gives a sorted list only if the siblings are in order already.
    at = std::find_if(siblings.begin(), siblings.end(), [&](const TreeItem* s) {
      return textCompareNoCase(item->text.c_str(), s->text.c_str()) < 0;
    });
  } else if (in.hInsertAfter && in.hInsertAfter != TVI_LAST) {
    // If the given item is not a child of this parent, the position stays at the end.
    auto after = std::find(siblings.begin(), siblings.end(), in.hInsertAfter);
    if (after != siblings.end()) at = after + 1;
  }
  TreeItem* raw = item.release();
  siblings.insert(at, raw);
  t.live.insert(raw);
  refresh(t, hwnd);
  return raw;
}

// Changes just the fields named in the mask. A changed expanded flag takes effect through refresh,
// without the notifications that expand sends.
bool setItem(Tree& t, HWND hwnd, const TVITEM& in) {
  TreeItem* item = valid(t, in.hItem) ? in.hItem : nullptr;
  if (!item) return false;
  if (in.mask & TVIF_TEXT) item->text = in.pszText ? in.pszText : u"";
  if (in.mask & TVIF_IMAGE) item->image = in.iImage;
  if (in.mask & TVIF_SELECTEDIMAGE) item->selectedImage = in.iSelectedImage;
  if (in.mask & TVIF_PARAM) item->lParam = in.lParam;
  if (in.mask & TVIF_CHILDREN) item->childrenHint = in.cChildren;
  if (in.mask & TVIF_STATE) {
    // Selection goes through the caret, so that there is only one.
    const UINT mask = in.stateMask & ~TVIS_SELECTED;
    // Replaces the bits in the mask and keeps the rest: state 0x1020 with mask 0xF000 and new
    // value 0x2000 becomes 0x2020.
    item->state = (item->state & ~mask) | (in.state & mask);
  }
  refresh(t, hwnd);
  return true;
}

// The caller fills in hItem, mask and, for the state, stateMask; for text it also supplies the
// buffer and its size.
bool getItem(const Tree& t, TVITEM& out) {
  if (!valid(t, out.hItem)) return false;
  const TreeItem* item = out.hItem;
  if (out.mask & TVIF_TEXT) copyText(item->text, out.pszText, out.cchTextMax);
  if (out.mask & TVIF_IMAGE) out.iImage = item->image;
  if (out.mask & TVIF_SELECTEDIMAGE) out.iSelectedImage = item->selectedImage;
  if (out.mask & TVIF_PARAM) out.lParam = item->lParam;
  // Reports real children as well as the hint, so the answer can differ from the value that was
  // set.
  if (out.mask & TVIF_CHILDREN) out.cChildren = hasChildren(item) ? 1 : 0;
  if (out.mask & TVIF_STATE) out.state = item->state & out.stateMask;
  return true;
}

// The first switch answers the relations that need no starting item, so a null handle is fine for
// them. The others need a valid item, and a step past either end gives null.
HTREEITEM nextItem(Tree& t, HWND hwnd, TreeItem* item, UINT relation) {
  auto siblingAt = [](TreeItem* i, int step) -> HTREEITEM {
    auto& s = i->parent->children;
    const auto at = std::find(s.begin(), s.end(), i) - s.begin() + step;
    return at >= 0 && at < static_cast<long>(s.size()) ? s[static_cast<size_t>(at)] : nullptr;
  };
  // Visible here means that all ancestors are expanded; the row may still be scrolled out of the
  // window. A hidden starting item has row -1, and the separate test of rowOf keeps a step of 1
  // from turning that into row 0.
  const auto visibleAt = [&](TreeItem* i, int step) -> HTREEITEM {
    const auto all = rows(t);
    const int row = rowOf(t, i) + step;
    return row >= 0 && row < static_cast<int>(all.size()) && rowOf(t, i) >= 0 ? all[static_cast<size_t>(row)] : nullptr;
  };
  switch (relation) {
    case TVGN_ROOT: return t.root.children.empty() ? nullptr : t.root.children.front();
    case TVGN_CARET: return t.caret;
    case TVGN_FIRSTVISIBLE: {
      const auto all = rows(t);
      return t.top < static_cast<int>(all.size()) ? all[static_cast<size_t>(t.top)] : nullptr;
    }
    default: break;
  }
  (void)hwnd;
  if (!valid(t, item)) return nullptr;
  switch (relation) {
    case TVGN_NEXT: return siblingAt(item, 1);
    case TVGN_PREVIOUS: return siblingAt(item, -1);
    case TVGN_PARENT: return item->parent == &t.root ? nullptr : item->parent;
    case TVGN_CHILD: return item->children.empty() ? nullptr : item->children.front();
    case TVGN_NEXTVISIBLE: return visibleAt(item, 1);
    case TVGN_PREVIOUSVISIBLE: return visibleAt(item, -1);
    default: return nullptr;
  }
}

// The stable sort leaves children that compare equal in their former order. The order must be a
// strict one, with less giving false for equal items.
void sortChildren(TreeItem* parent, bool recurse, const std::function<bool(const TreeItem*, const TreeItem*)>& less) {
  std::stable_sort(parent->children.begin(), parent->children.end(), less);
  if (!recurse) return;
  for (TreeItem* child : parent->children) sortChildren(child, true, less);
}

// Draws the frame as a filled square with a smaller one on top, then a minus, and an upright bar
// that makes it a plus when closed. At 96 dpi half is 4, line is 1 and arm is 2, which gives a box
// of 9 pixels and a sign of 5.
void drawButton(HDC dc, const RECT& slot, bool open) {
  const int cx = (slot.left + slot.right) / 2;
  const int cy = (slot.top + slot.bottom) / 2;
  const int half = atScreenDpi(kButtonBox) / 2;
  const int line = std::max(1, atScreenDpi(1));  // the frame's and the sign's thickness
  const int arm = half - 2 * line;
  // The added 1 takes in the centre pixel, so the box reaches equally far on both sides.
  RECT box{cx - half, cy - half, cx + half + 1, cy + half + 1};
  fillSolid(dc, box, getSysColor(COLOR_BTNSHADOW));
  RECT inner{box.left + line, box.top + line, box.right - line, box.bottom - line};
  fillSolid(dc, inner, getSysColor(COLOR_WINDOW));
  // Centres a thicker stroke: with line = 3 it starts one pixel above cy.
  const int mid = cy - (line - 1) / 2;
  fillSolid(dc, RECT{cx - arm, mid, cx + arm + 1, mid + line}, getSysColor(COLOR_WINDOWTEXT));
  if (!open) fillSolid(dc, RECT{cx - (line - 1) / 2, cy - arm, cx - (line - 1) / 2 + line, cy + arm + 1},
                       getSysColor(COLOR_WINDOWTEXT));
}

// Fills the background, then draws the rows from top on, giving the owner a chance to step in
// before and after the whole and each row. The flags in the first answer decide whether the rows
// are drawn and whether the owner hears about each of them.
void paint(Tree& t, HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = beginPaint(hwnd, &ps);
  if (!dc) return;
  const RECT client = clientRect(hwnd);
  const COLORREF back = t.bkColor == CLR_NONE ? getSysColor(COLOR_WINDOW) : t.bkColor;
  const COLORREF fore = t.textColor == CLR_NONE ? getSysColor(COLOR_WINDOWTEXT) : t.textColor;
  fillSolid(dc, client, back);
  CustomDraw cd(hwnd, dc);
  NMTVCUSTOMDRAW pre;
  pre.nmcd.dwDrawStage = CDDS_PREPAINT;
  pre.nmcd.rc = client;
  const LRESULT answer = cd.send(pre);
  if (!(answer & CDRF_SKIPDEFAULT)) {
    const auto all = rows(t);
    const bool focused = getFocus() == hwnd;
    // The extra row covers one that is cut off by the lower edge.
    const int last = std::min<int>(static_cast<int>(all.size()), t.top + perPage(t, hwnd) + 1);
    for (int row = t.top; row < last; ++row) {
      TreeItem* item = all[static_cast<size_t>(row)];
      const RowParts p = partsOf(t, hwnd, item, row);
      // Without focus the highlight is dropped unless TVS_SHOWSELALWAYS is set, though the caret
      // keeps its selected image.
      const bool selected = item == t.caret && (focused || (style(hwnd) & TVS_SHOWSELALWAYS));
      NMTVCUSTOMDRAW rec;
      rec.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
      rec.nmcd.rc = p.row;
      rec.nmcd.dwItemSpec = reinterpret_cast<uintptr_t>(item);
      rec.nmcd.uItemState = (selected ? CDIS_SELECTED : 0) | (item == t.caret && focused ? CDIS_FOCUS : 0);
      rec.nmcd.lItemlParam = item->lParam;
      rec.iLevel = levelOf(item);
      rec.clrText = selected ? getSysColor(COLOR_HIGHLIGHTTEXT) : fore;
      rec.clrTextBk = selected ? getSysColor(COLOR_HIGHLIGHT) : back;
      // Undoes whatever font or colours the owner or the drawing below set, so they do not leak
      // into the next row.
      const int saved = saveDC(dc);
      const LRESULT itemAnswer = (answer & CDRF_NOTIFYITEMDRAW) ? cd.send(rec) : CDRF_DODEFAULT;
      // With CDRF_NEWFONT the owner has put its own font into dc, and selecting the tree's font
      // would undo that.
      if (!(itemAnswer & CDRF_NEWFONT)) selectObject(dc, fontOrDefault(t.font));
      if (!(itemAnswer & CDRF_SKIPDEFAULT)) {
        if (hasChildren(item) && (style(hwnd) & TVS_HASBUTTONS) && p.button.left >= 0 &&
            (item->parent != &t.root || (style(hwnd) & TVS_LINESATROOT))) {
          drawButton(dc, p.button, expanded(item));
        }
        const UINT stateImage = (item->state & TVIS_STATEIMAGEMASK) >> 12;
        if (stateImage && t.stateImages) {
          imageListDraw(t.stateImages, static_cast<int>(stateImage), dc, p.state.left,
                        (p.state.top + p.state.bottom - imageSize(t.stateImages, true)) / 2, ILD_TRANSPARENT);
        }
        if (t.images) {
          imageListDraw(t.images, item == t.caret ? item->selectedImage : item->image, dc, p.icon.left,
                        (p.icon.top + p.icon.bottom - imageSize(t.images, true)) / 2, ILD_TRANSPARENT);
        }
        RECT label = (style(hwnd) & TVS_FULLROWSELECT) ? RECT{p.label.left, p.row.top, p.row.right, p.row.bottom} : p.label;
        // The colours are read back from rec because the owner may have changed them. The fill is
        // skipped where it would only repeat the background.
        if (rec.clrTextBk != back || selected) fillSolid(dc, label, rec.clrTextBk);
        setTextColor(dc, rec.clrText);
        setBkMode(dc, TRANSPARENT);
        RECT text{label.left + 3, label.top, label.right, label.bottom};
        drawText(dc, item->text.c_str(), static_cast<int>(item->text.size()), text,
                 DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
      }
      if ((answer & CDRF_NOTIFYITEMDRAW) && (itemAnswer & CDRF_NOTIFYPOSTPAINT)) {
        rec.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
        cd.send(rec);
      }
      restoreDC(dc, saved);
    }
  }
  if (answer & CDRF_NOTIFYPOSTPAINT) {
    pre.nmcd.dwDrawStage = CDDS_POSTPAINT;
    cd.send(pre);
  }
  endPaint(hwnd, &ps);
}

// Handles the press: the button toggles the branch, other parts of a row move the caret. The click
// notification and the check box wait for onLift.
void onTap(Tree& t, HWND hwnd, POINT p, bool doubleTap) {
  if (getFocus() != hwnd) setFocus(hwnd);
  const TVHITTESTINFO hit = hitTest(t, hwnd, p);
  // Stored even when no item was hit, so that a tap on empty space still sends NM_CLICK on lift.
  t.pressed = hit;
  t.pressedValid = true;
  if (!hit.hItem) return;
  if (hit.flags == TVHT_ONITEMBUTTON) {
    expand(t, hwnd, hit.hItem, TVE_TOGGLE);
    return;
  }
  // The state icon is the check box: a tap on it does not move the caret.
  if (hit.flags != TVHT_ONITEMSTATEICON) select(t, hwnd, hit.hItem, TVC_BYMOUSE);
  if (doubleTap && (hit.flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON))) {
    NMHDR nm;
    // The owner can take the double tap by returning nonzero; otherwise it toggles the branch. The
    // item is checked last, since selecting it or this notification may have deleted it.
    if (!sendNotify(hwnd, NM_DBLCLK, &nm) && valid(t, hit.hItem)) expand(t, hwnd, hit.hItem, TVE_TOGGLE);
    // Keeps the second lift from sending another NM_CLICK. A double tap on the state icon does not
    // come here, so quick taps on a check box each count.
    t.pressedValid = false;
  }
}

void onLift(Tree& t, HWND hwnd) {
  if (!t.pressedValid) return;
  t.pressedValid = false;
  // Works on a copy, as the owner's handler may cause another press that overwrites the stored
  // one.
  const TVHITTESTINFO hit = t.pressed;
  if (hit.flags == TVHT_ONITEMBUTTON) return;
  NMHDR nm;
  // The owner sees the click before the check box changes, and may take it.
  if (sendNotify(hwnd, NM_CLICK, &nm)) return;
  if (hit.flags == TVHT_ONITEMSTATEICON && (style(hwnd) & TVS_CHECKBOXES) && valid(t, hit.hItem)) {
    cycleStateImage(t, hwnd, hit.hItem);
  }
}

// Tells the owner first and goes on whatever it answers. The rows are collected after that, so
// that they include changes made by the handler.
void onKey(Tree& t, HWND hwnd, UINT key) {
  NMTVKEYDOWN kd;
  kd.wVKey = static_cast<uint16_t>(key);
  sendNotify(hwnd, TVN_KEYDOWN, &kd.hdr);
  const auto all = rows(t);
  if (all.empty()) return;
  TreeItem* caret = valid(t, t.caret) ? t.caret : nullptr;
  const int row = caret ? rowOf(t, caret) : -1;
  const int last = static_cast<int>(all.size()) - 1;
  const int page = std::max(1, perPage(t, hwnd));
  // Stays negative for keys that do not move by rows. With no caret, row is -1, so Up and Down
  // both go to row 0.
  int target = -2;
  switch (key) {
    case VK_UP: target = std::max(0, row - 1); break;
    case VK_DOWN: target = std::min(last, row + 1); break;
    case VK_PRIOR: target = std::max(0, row - page); break;
    // With row 5, a page of 4 and last = 7, this stops at 7.
    case VK_NEXT: target = std::min(last, std::max(0, row) + page); break;
    case VK_HOME: target = 0; break;
    case VK_END: target = last; break;
    case VK_RIGHT:
      if (!caret) break;
      // The first press opens the branch and a second one enters it; Left does the reverse,
      // closing first and then going to the parent.
      if (!expanded(caret)) {
        expand(t, hwnd, caret, TVE_EXPAND);
      } else if (!caret->children.empty()) {
        select(t, hwnd, caret->children.front(), TVC_BYKEYBOARD);
      }
      break;
    case VK_LEFT:
      if (!caret) break;
      if (expanded(caret)) {
        expand(t, hwnd, caret, TVE_COLLAPSE);
      } else if (caret->parent != &t.root) {
        select(t, hwnd, caret->parent, TVC_BYKEYBOARD);
      }
      break;
    case VK_ADD:
    case VK_SUBTRACT:
      if (caret) expand(t, hwnd, caret, key == VK_ADD ? TVE_EXPAND : TVE_COLLAPSE);
      break;
    case VK_SPACE:
      if (caret && (style(hwnd) & TVS_CHECKBOXES)) cycleStateImage(t, hwnd, caret);
      break;
    default:
      break;
  }
  if (target >= 0) select(t, hwnd, all[static_cast<size_t>(target)], TVC_BYKEYBOARD);
}

// The state is attached on WM_CREATE, so messages that arrive before it, or after WM_DESTROY has
// detached it, go to defWindowProc.
LRESULT treeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Tree* tp = State::get(hwnd);
  if (!tp) {
    // Check-box trees come with their own check-box images.
    if (message == WM_CREATE && (style(hwnd) & TVS_CHECKBOXES)) {
      Tree* t = State::attach(hwnd);
      t->stateImages = t->ownCheckImages = makeCheckBoxImages(nullptr);
    } else if (message == WM_CREATE) {
      State::attach(hwnd);
    }
    return defWindowProc(hwnd, message, wParam, lParam);
  }
  Tree& t = *tp;
  switch (message) {
    case WM_DESTROY:
      // Frees the list made on creation and not stateImages, which may by now belong to a caller.
      // This must come before detach, after which t is not used again.
      if (t.ownCheckImages) imageListDestroy(t.ownCheckImages);
      State::detach(hwnd);
      return 0;
    case WM_PAINT:
      paint(t, hwnd);
      return 0;
    case WM_ERASEBKGND:
      // Claims the erase as done, because paint fills the whole client area itself.
      return 1;
    case WM_SIZE:
      // A taller window fits more rows, so the scroll position may have to move back.
      refresh(t, hwnd);
      return 0;
    case WM_SETFONT:
      t.font = reinterpret_cast<HFONT>(wParam);
      refresh(t, hwnd);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(t.font);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      focusChanged(hwnd, message);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // The scroll bar gets the press first; what it takes must not reach the items below it. The
      // same holds for the lift.
      if (trackScrollBarInput(hwnd, message, wParam, lParam)) return 0;
      onTap(t, hwnd, pointFromLParam(lParam), message == WM_LBUTTONDBLCLK);
      return 0;
    case WM_MOUSEMOVE:
      trackScrollBarInput(hwnd, message, wParam, lParam);
      return 0;
    case WM_LBUTTONUP:
      if (trackScrollBarInput(hwnd, message, wParam, lParam)) return 0;
      onLift(t, hwnd);
      return 0;
    case WM_KEYDOWN:
      onKey(t, hwnd, static_cast<UINT>(wParam));
      return 0;
    case WM_VSCROLL:
      scrollTo(t, hwnd, scrolledPosition(LOWORD(wParam), t.top, perPage(t, hwnd), static_cast<int>(rows(t).size()),
                                         static_cast<int16_t>(HIWORD(wParam))));
      return 0;
    case WM_MOUSEWHEEL:
      // One notch of WHEEL_DELTA moves three rows, and turning forward goes towards the top. The
      // high word is signed, hence the cast.
      scrollTo(t, hwnd, t.top - static_cast<int16_t>(HIWORD(wParam)) * 3 / WHEEL_DELTA);
      return 0;
    case TVM_INSERTITEMW:
      return lParam ? reinterpret_cast<LRESULT>(insert(t, hwnd, *reinterpret_cast<const TVINSERTSTRUCT*>(lParam))) : 0;
    case TVM_DELETEITEM: {
      auto* item = reinterpret_cast<HTREEITEM>(lParam);
      // A null handle clears the whole tree, just as TVI_ROOT does.
      if (item == TVI_ROOT || !item) {
        deleteSubtree(t, hwnd, &t.root);
      } else if (valid(t, item)) {
        deleteSubtree(t, hwnd, item);
      } else {
        return 0;
      }
      refresh(t, hwnd);
      return 1;
    }
    case TVM_EXPAND:
      // The mask keeps the two action bits and drops other flags that callers may add.
      return expand(t, hwnd, reinterpret_cast<HTREEITEM>(lParam), static_cast<UINT>(wParam) & TVE_TOGGLE);
    case TVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return 0;
      // The caller passes the item's handle in the first bytes of the rectangle that receives the
      // answer. It is copied byte by byte because a RECT need not be aligned for a pointer, and it
      // must be read before the result overwrites it.
      HTREEITEM item = nullptr;
      std::copy_n(reinterpret_cast<const uint8_t*>(r), sizeof(item), reinterpret_cast<uint8_t*>(&item));
      const int row = valid(t, item) ? rowOf(t, item) : -1;
      if (row < 0) return 0;
      const RowParts p = partsOf(t, hwnd, item, row);
      *r = wParam ? p.label : p.row;
      return 1;
    }
    case TVM_GETCOUNT:
      // Counts items under collapsed branches too, but not the root.
      return static_cast<LRESULT>(t.live.size());
    case TVM_GETINDENT:
      return indentOf(t);
    case TVM_SETINDENT:
      t.indent = static_cast<int>(wParam);
      refresh(t, hwnd);
      return 1;
    case TVM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(wParam == TVSIL_STATE ? t.stateImages : t.images);
    case TVM_SETIMAGELIST: {
      HIMAGELIST& slot = wParam == TVSIL_STATE ? t.stateImages : t.images;
      // The previous list goes back to the caller and is not destroyed here.
      HIMAGELIST old = slot;
      slot = reinterpret_cast<HIMAGELIST>(lParam);
      refresh(t, hwnd);
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM:
      return reinterpret_cast<LRESULT>(nextItem(t, hwnd, reinterpret_cast<HTREEITEM>(lParam), static_cast<UINT>(wParam)));
    case TVM_SELECTITEM:
      if (wParam != TVGN_CARET) return 0;
      return select(t, hwnd, reinterpret_cast<HTREEITEM>(lParam), TVC_UNKNOWN);
    case TVM_GETVISIBLECOUNT:
      return perPage(t, hwnd);
    case TVM_HITTEST: {
      auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
      if (!info) return 0;
      *info = hitTest(t, hwnd, info->pt);
      return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_SORTCHILDREN:
    case TVM_SORTCHILDRENCB: {
      TreeItem* parent = nullptr;
      std::function<bool(const TreeItem*, const TreeItem*)> less;
      if (message == TVM_SORTCHILDREN) {
        parent = parentOrRoot(t, reinterpret_cast<HTREEITEM>(lParam));
        less = [](const TreeItem* a, const TreeItem* b) { return textCompareNoCase(a->text.c_str(), b->text.c_str()) < 0; };
      } else {
        const auto* cb = reinterpret_cast<const TVSORTCB*>(lParam);
        if (!cb || !cb->lpfnCompare) return 0;
        parent = parentOrRoot(t, cb->hParent);
        // Holds the caller's pointer, which is good only while this message is handled; the sort
        // below finishes within that time.
        less = [cb](const TreeItem* a, const TreeItem* b) { return cb->lpfnCompare(a->lParam, b->lParam, cb->lParam) < 0; };
      }
      if (!parent) return 0;
      // Only TVM_SORTCHILDREN can go down into the branches; the callback form sorts a single
      // level.
      sortChildren(parent, message == TVM_SORTCHILDREN && wParam != 0, less);
      refresh(t, hwnd);
      return 1;
    }
    case TVM_ENSUREVISIBLE: {
      auto* item = reinterpret_cast<HTREEITEM>(lParam);
      if (!valid(t, item)) return 0;
      ensureVisible(t, hwnd, item);
      return 1;
    }
    case TVM_SETITEMHEIGHT: {
      // Returns the height in effect, which may have been worked out rather than set.
      const int old = rowHeight(t);
      // Zero or a negative value, such as -1, brings back the automatic height.
      t.itemHeight = static_cast<int16_t>(LOWORD(wParam)) > 0 ? static_cast<int16_t>(LOWORD(wParam)) : 0;
      refresh(t, hwnd);
      return old;
    }
    case TVM_GETITEMHEIGHT:
      return rowHeight(t);
    case TVM_SETBKCOLOR:
    case TVM_SETTEXTCOLOR: {
      COLORREF& slot = message == TVM_SETBKCOLOR ? t.bkColor : t.textColor;
      const COLORREF old = slot;
      slot = static_cast<COLORREF>(lParam);
      invalidateRect(hwnd, nullptr, true);
      return old;
    }
    case TVM_GETBKCOLOR:
      return t.bkColor;
    case TVM_GETTEXTCOLOR:
      return t.textColor;
    case TVM_GETITEMSTATE: {
      // Here the handle comes in wParam and the mask in lParam, unlike most of the item messages
      // above.
      auto* item = reinterpret_cast<HTREEITEM>(wParam);
      return valid(t, item) ? (item->state & static_cast<UINT>(lParam)) : 0;
    }
    case TVM_GETITEMW:
      return lParam && getItem(t, *reinterpret_cast<TVITEM*>(lParam));
    case TVM_SETITEMW:
      return lParam && setItem(t, hwnd, *reinterpret_cast<const TVITEM*>(lParam));
    default:
      return defWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace

bool registerTreeViewClass() { return registerControlClass(WC_TREEVIEW, treeProc); }

}  // namespace zet::os
