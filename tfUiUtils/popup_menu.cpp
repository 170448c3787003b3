/*
 * Builds, measures and paints popup menus whose items the program draws itself. What an item looks
 * like is kept in items_, and the platform menu carries only the index into that vector, which
 * MeasureItem and DrawItem turn back into an item through itemFor. The first item added also
 * creates the platform menu with a placeholder at position 0, so platform positions and indexes
 * differ. showPopupMenu runs the whole cycle of loading, tracking and destroying. The list of live
 * menus is shared by the process and guarded by liveMutex.
 */
#include "tfUiUtils/popup_menu.h"

#include <algorithm>
#include <mutex>

#include "core/log.h"
#include "os/ui/core/paint.h"
#include "tfUiUtils/screen_type.h"
#include "tfUiUtils/dialog_font.h"
#include "tfUiUtils/drawing.h"
#include "tfUiUtils/sounds.h"
#include "tfUiUtils/theme.h"
#include "tfUiUtils/text_fit.h"
#include "tfUiUtils/window3d.h"

namespace zet::ui {

using namespace zet::os;

namespace {

constexpr UINT kSeparatorFlags = MF_SEPARATOR | MF_OWNERDRAW;
// The largest possible value is never a valid index, so itemFor gives null for the placeholder: it
// measures 0 by 0 and nothing is painted for it.
constexpr uintptr_t kPlaceholderData = static_cast<uintptr_t>(-1);
constexpr int kMaxItemText = 255;
constexpr int kSeparatorHeight = 4;
constexpr int kSubMenuArrowSpace = 12;
constexpr int kCheckGap = 4;
constexpr int kEndItemExtra = 2;
constexpr int kMinWidthAllowance = 28;
constexpr int kTextIndent = 8;
constexpr int kCheckLeft = 4;

std::mutex liveMutex;
// Callers must hold liveMutex for as long as they use the returned list.
std::vector<const CZetPopupMenu*>& liveMenus() {
  static std::vector<const CZetPopupMenu*> menus;
  return menus;
}

// Owner-drawn items keep their index in the data, so a flag word or text
// never has to travel through the platform menu.
const char16_t* dataOf(uintptr_t index) { return reinterpret_cast<const char16_t*>(index); }

void line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour) {
  HPEN pen = createPen(PS_SOLID, 1, colour);
  HGDIOBJ old = selectObject(dc, pen);
  moveToEx(dc, x1, y1, nullptr);
  lineTo(dc, x2, y2);
  selectObject(dc, old);
  deleteObject(pen);
}

// Blends with the bitmap's own alpha channel, at its natural size. A null or unreadable bitmap
// draws nothing. The old bitmap is selected back before the memory DC is deleted, so the caller's
// bitmap is not left selected in it.
void drawBitmapAt(HDC dc, HBITMAP bitmap, int x, int y) {
  BITMAP info;
  if (!bitmap || getObject(bitmap, sizeof info, &info) <= 0) return;
  HDC source = createCompatibleDC(dc);
  HGDIOBJ old = selectObject(source, bitmap);
  BLENDFUNCTION blend;
  blend.AlphaFormat = AC_SRC_ALPHA;
  alphaBlend(dc, x, y, info.bmWidth, info.bmHeight, source, 0, 0, info.bmWidth, info.bmHeight, blend);
  selectObject(source, old);
  deleteDC(source);
}

SIZE bitmapSize(HBITMAP bitmap) {
  BITMAP info;
  if (!bitmap || getObject(bitmap, sizeof info, &info) <= 0) return SIZE{0, 0};
  return SIZE{info.bmWidth, info.bmHeight};
}

}  // namespace

CZetPopupMenu::CZetPopupMenu() {
  {
    std::lock_guard<std::mutex> lock(liveMutex);
    liveMenus().push_back(this);
  }
  const uint32_t id = selectByScreenType(ResourceTriple{13676, 15675, 13675});
  // If the bitmap does not load, both sizes stay 0: the check column takes no width and DrawItem
  // paints no mark.
  if (checkMark_.LoadBitmap(toolkitModule(), static_cast<int>(id))) {
    const SIZE size = bitmapSize(checkMark_);
    checkWidth_ = size.cx;
    checkHeight_ = size.cy;
  }
  // A copy of the dialog font, so the menu's look does not follow later font changes.
  LOGFONT logFont;
  if (getObject(getNormalFont(), sizeof logFont, &logFont) > 0) font_.CreateFontIndirect(&logFont);
}

CZetPopupMenu::~CZetPopupMenu() {
  // Sub-menus belong to the menu the items were loaded from.
  if (m_hMenu) {
    // Destroying a menu destroys the sub-menus still attached to it, while RemoveMenu only
    // detaches them. Without this loop the source menu would be left with dead handles. It runs
    // backwards because each removal shifts the positions after it.
    for (int i = GetMenuItemCount() - 1; i >= 0; --i) {
      if (getSubMenu(m_hMenu, i)) RemoveMenu(static_cast<UINT>(i), MF_BYPOSITION);
    }
  }
  std::lock_guard<std::mutex> lock(liveMutex);
  auto& menus = liveMenus();
  menus.erase(std::remove(menus.begin(), menus.end(), this), menus.end());
}

size_t CZetPopupMenu::liveMenuCount() {
  std::lock_guard<std::mutex> lock(liveMutex);
  return liveMenus().size();
}

// Creates the platform menu on the first call only; later calls return at once, so the placeholder
// is not added again.
bool CZetPopupMenu::ensurePopup() {
  if (m_hMenu) return true;
  if (!CreatePopupMenu()) return false;
  // A zero-size first item: the real items all draw as inner items of the frame.
  return AppendMenu(MF_OWNERDRAW, 0, dataOf(kPlaceholderData));
}

// The single way into items_. A negative position appends; any other is a platform position, which
// counts the placeholder.
bool CZetPopupMenu::addItem(UINT flags, uintptr_t id, const CString& text, HBITMAP bitmap, int position) {
  if (!ensurePopup()) return false;
  MenuItem item;
  item.flags = flags | MF_OWNERDRAW;
  item.text = text;
  item.bitmap = bitmap;
  // The index is taken before the item is stored, and the item is stored only once the platform
  // has accepted it. A refused item therefore leaves no gap, and the next one gets the same index.
  // Indexes follow the order of adding, not the position: a separator inserted at position 1 into
  // a menu of three items gets index 3.
  const uintptr_t index = items_.size();
  // The bitmap-right flag means something to DrawItem alone, so it stays in item.flags but is
  // masked out of what the platform gets.
  const UINT platformFlags = item.flags & ~kMenuItemBitmapRight;
  const bool added = position < 0 ? AppendMenu(platformFlags, id, dataOf(index))
                                  : InsertMenu(static_cast<UINT>(position), platformFlags | MF_BYPOSITION, id,
                                               dataOf(index));
  if (added) items_.push_back(item);
  return added;
}

// Rebuilds the top level of `source` as owner-drawn items. An entry whose details cannot be read
// is skipped. An empty source still gives true, and track then returns 0 because items_ is empty.
bool CZetPopupMenu::loadFrom(HMENU source) {
  if (m_hMenu || !isMenu(source)) return false;
  if (!ensurePopup()) return false;
  const int count = getMenuItemCount(source);
  for (int i = 0; i < count; ++i) {
    char16_t text[kMaxItemText + 1] = {};
    MENUITEMINFO info;
    info.fMask = MIIM_TYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
    info.dwTypeData = text;
    info.cch = kMaxItemText + 1;
    if (!getMenuItemInfo(source, static_cast<UINT>(i), true, &info)) continue;
    if (info.fType & MFT_SEPARATOR) {
      addItem(kSeparatorFlags, kSeparatorId, CString(), nullptr, -1);
      continue;
    }
    UINT flags = MF_OWNERDRAW;
    if (info.fState & MFS_CHECKED) flags |= MF_CHECKED;
    if (info.fState & MFS_GRAYED) flags |= MF_GRAYED;
    uintptr_t id = info.wID;
    // For a popup entry the id parameter carries the sub-menu's handle. The handle is shared with
    // the source and not copied, which is why the destructor detaches it.
    if (info.hSubMenu) {
      flags |= MF_POPUP;
      id = reinterpret_cast<uintptr_t>(info.hSubMenu);
    }
    addItem(flags, id, CString(text), nullptr, -1);
  }
  return true;
}

bool CZetPopupMenu::appendItem(UINT flags, UINT command, const CString& text, HBITMAP bitmap) {
  // Only a separator may go without text.
  if (text.IsEmpty() && !(flags & MF_SEPARATOR)) return false;
  return addItem(flags, command, text, bitmap, -1);
}

bool CZetPopupMenu::appendSeparator() { return addItem(kSeparatorFlags, kSeparatorId, CString(), nullptr, -1); }

bool CZetPopupMenu::insertSeparator(int position, int n) {
  // Each n gives a different id, for example 65533 for n = 2. The position is held at 0 or above
  // because addItem would take a negative one as a request to append.
  return addItem(kSeparatorFlags, kSeparatorId - static_cast<UINT>(n), CString(), nullptr, std::max(position, 0));
}

// Gives null for the placeholder and for other data out of range. The pointer holds only until the
// next item is added, since the vector may then move.
const MenuItem* CZetPopupMenu::itemFor(uintptr_t data) const {
  return data < items_.size() ? &items_[data] : nullptr;
}

// Blocks until the menu closes. With nothing to show it returns before the pause message, so
// neither that nor the closed message is sent.
int CZetPopupMenu::track(UINT flags, int x, int y, CWnd* owner, const RECT* exclude) {
  if (!m_hMenu || items_.empty()) return 0;
  send3DWindowMessage(kPause3DMessage, 0, 0);
  TPMPARAMS params;
  if (exclude) params.rcExclude = *exclude;
  // TPM_RETURNCMD is forced so that the choice comes back here to be logged. If the caller did not
  // ask for it, the WM_COMMAND is posted by hand below.
  const int command =
      static_cast<int>(TrackPopupMenuEx(flags | TPM_RETURNCMD, x, y, owner, exclude ? &params : nullptr));
  const HWND ownerWindow = owner ? owner->m_hWnd : 0;
  if (command != 0) {
    playClickSound();
    MENUITEMINFO info;
    info.fMask = MIIM_DATA;
    CString text;
    if (GetMenuItemInfo(static_cast<UINT>(command), &info, false)) {
      if (const MenuItem* item = itemFor(info.dwItemData)) text = item->text;
    }
    zet::core::logWide(u"Menu %d \"%ls\"", command, text);
    if (!(flags & TPM_RETURNCMD) && ownerWindow) postMessage(ownerWindow, WM_COMMAND, static_cast<WPARAM>(command), 0);
  }
  if (pause3DCounter() == 0) send3DWindowMessage(kResume3DMessage, 0, 0);
  // Posted after any WM_COMMAND and also when nothing was chosen, so the owner gets the command
  // first and then learns that the menu is gone.
  if (ownerWindow) postMessage(ownerWindow, kMenuClosedMessage, 0, 0);
  return command;
}

void CZetPopupMenu::MeasureItem(MEASUREITEMSTRUCT* measure) {
  const MenuItem* item = itemFor(measure->itemData);
  if (!item) {
    measure->itemWidth = 0;
    measure->itemHeight = 0;
    return;
  }
  int width = 0;
  int height = 0;
  if (item->flags & MF_SEPARATOR) {
    height = kSeparatorHeight;
  } else {
    // Measured on the screen, where the items are drawn.
    HDC dc = getDC(0);
    HGDIOBJ old = selectObject(dc, font_.m_hObject);
    SIZE text{0, 0};
    getTextExtentPoint32(dc, item->text.c_str(), item->text.GetLength(), text);
    TEXTMETRIC metrics;
    const int textHeight = getTextMetrics(dc, metrics) ? metrics.tmHeight : text.cy;
    selectObject(dc, old);
    releaseDC(0, dc);
    // The text starts kTextIndent after the check column: without that
    // room the widest item would always be cut.
    width = text.cx + bitmapSize(item->bitmap).cx + kSubMenuArrowSpace + checkWidth_ + kCheckGap + kTextIndent;
    // The height is rounded up until the space around the check mark is even. With text 20 high
    // and a mark 13 high, the larger of 15 and 34 is 34; 34 - 13 is odd, so the item becomes 35
    // and the mark has 11 pixels above and below.
    height = std::max(checkHeight_ + 2, textHeight * 170 / 100);
    if ((height - checkHeight_) % 2 != 0) ++height;
  }
  // The first and last items carry the frame's horizontal edges and get 2 more pixels, which keeps
  // the even spacing. A lone item gets them once.
  if (measure->itemData == 0 || measure->itemData + 1 == items_.size()) height += kEndItemExtra;
  // A minimum of 200 asks for an item at least 172 wide; 0 sets no minimum.
  if (minWidth_ > 0) width = std::max(width, minWidth_ - kMinWidthAllowance);
  measure->itemWidth = static_cast<UINT>(width);
  measure->itemHeight = static_cast<UINT>(height);
}

// Paints in layers: background, then contents, then this item's share of the frame, which must
// come last to stay on top.
void CZetPopupMenu::DrawItem(DRAWITEMSTRUCT* draw) {
  const MenuItem* item = itemFor(draw->itemData);
  if (!item) return;
  HDC dc = draw->hDC;
  const RECT r = draw->rcItem;
  const bool separator = (item->flags & MF_SEPARATOR) != 0;
  const bool selected = (draw->itemState & ODS_SELECTED) && !separator;
  const bool greyed = (item->flags & MF_GRAYED) || (draw->itemState & ODS_GRAYED);
  // Selection wins over focus, and a separator is never shown as selected.
  const COLORREF back = selected ? getThemeColor(11) : (draw->itemState & ODS_FOCUS) ? getThemeColor(22)
                                                                                      : getThemeColor(0);
  HBRUSH brush = createSolidBrush(back);
  fillRect(dc, r, brush);
  deleteObject(brush);
  const int checkColumn = r.left + kCheckLeft + checkWidth_;
  const int middle = (r.top + r.bottom) / 2;
  if (separator) {
    line(dc, checkColumn, middle - 1, r.right, middle - 1, getThemeColor(29));
    line(dc, checkColumn, middle, r.right, middle, getThemeColor(27));
  } else {
    const SIZE bitmap = bitmapSize(item->bitmap);
    const bool bitmapRight = (item->flags & kMenuItemBitmapRight) != 0;
    int textLeft = checkColumn + kTextIndent;
    int textRight = r.right - kSubMenuArrowSpace;
    // A bitmap on the right takes its width from the end of the text area, and one on the left
    // pushes the start along, so the two do not overlap.
    if (item->bitmap) {
      const int by = r.top + ((r.bottom - r.top) - bitmap.cy) / 2;
      if (bitmapRight) {
        drawBitmapAt(dc, item->bitmap, r.right - bitmap.cx - 2, by);
        textRight -= bitmap.cx;
      } else {
        drawBitmapAt(dc, item->bitmap, textLeft, by);
        textLeft += bitmap.cx;
      }
    }
    if (item->flags & MF_POPUP) {
      // A solid triangle pointing right, drawn as runs of lines.
      const int size = std::max(3, (r.bottom - r.top) / 4);
      const int tip = r.right - (r.bottom - r.top) / 4;
      const COLORREF colour = selected ? RGB(255, 255, 255) : RGB(0, 0, 0);
      // Each pass draws one column, shorter as it nears the tip. In an item 32 high, size is 8:
      // the first column reaches 8 above and below the middle, the last only 1.
      for (int i = 0; i < size; ++i) line(dc, tip - size + i, middle - (size - i), tip - size + i, middle + (size - i), colour);
    }
    setBkMode(dc, TRANSPARENT);
    // Greyed text keeps its grey even while the item is selected.
    setTextColor(dc, greyed ? getSysColor(COLOR_GRAYTEXT) : selected ? getThemeColor(12) : getThemeColor(1));
    HGDIOBJ old = selectObject(dc, font_.m_hObject);
    RECT textRect{textLeft, r.top, textRight, r.bottom};
    drawFittedText(dc, item->text, textRect);
    selectObject(dc, old);
    if ((item->flags & MF_CHECKED) && checkMark_.m_hObject) {
      drawBitmapAt(dc, checkMark_, r.left + kCheckLeft, r.top + ((r.bottom - r.top) - checkHeight_) / 2);
    }
  }
  // The frame, one item at a time.
  line(dc, r.left, r.top, r.left, r.bottom, getThemeColor(26));
  line(dc, r.left + 1, r.top, r.left + 1, r.bottom, getThemeColor(27));
  line(dc, r.right - 1, r.top, r.right - 1, r.bottom, getThemeColor(28));
  line(dc, r.right - 2, r.top, r.right - 2, r.bottom, getThemeColor(29));
  // The sides are drawn by every item, but the top edge only by index 0 and the bottom edge only
  // by the last index. A menu with one item draws both.
  if (draw->itemData == 0) {
    line(dc, r.left, r.top, r.right, r.top, getThemeColor(26));
    line(dc, r.left + 1, r.top + 1, r.right - 1, r.top + 1, getThemeColor(27));
  }
  if (draw->itemData + 1 == items_.size()) {
    line(dc, r.left, r.bottom - 1, r.right, r.bottom - 1, getThemeColor(28));
    line(dc, r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 2, getThemeColor(29));
  }
}

// The temporary menu can live on the stack because track returns only after the menu has closed. A
// result of 0 means either that nothing was chosen or that `source` could not be loaded.
int showPopupMenu(HMENU source, UINT flags, int x, int y, CWnd* owner, const RECT* exclude, int minWidth) {
  CZetPopupMenu menu;
  menu.setMinWidth(minWidth);
  if (!menu.loadFrom(source)) return 0;
  return menu.track(flags, x, y, owner, exclude);
}

}  // namespace zet::ui
