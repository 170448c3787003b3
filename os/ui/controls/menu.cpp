// Menus as data: items, their states and sub-menus. Menus may be built on
// one thread and shown on another, so every access takes the one lock.
#include "os/ui/controls/menu.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "os/ui/controls/menu_internal.h"

namespace zet::os {

using menu_internal::MenuItem;

// An HMENU is a pointer to this. Items refer to sub-menus by handle, so a sub-menu can be
// destroyed while an item still names it.
struct Menu {
  std::vector<MenuItem> items;
};

namespace menu_internal {
namespace {

// The handles that may be dereferenced. Membership is tested by pointer value alone, so a handle
// to a destroyed menu can be looked up without touching its memory. Use it only with menuLock
// held.
std::set<HMENU>& liveMenus() {
  static std::set<HMENU> menus;
  return menus;
}

// Callers pass type, state and lookup flags in one word; these two masks sort out what an item
// stores. MF_POPUP and MF_BYPOSITION are in neither and so are not kept.
constexpr UINT kTypeFlags = MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP | MF_MENUBREAK | MF_MENUBARBREAK;
constexpr UINT kStateFlags = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE;

}  // namespace

// Not recursive: a function that holds it must not call snapshot, isMenuLive or the public menu
// functions that lock, or the thread blocks on itself. The helpers validMenu, locate,
// destroyLocked and createLocked expect the caller to hold it.
std::mutex& menuLock() {
  static std::mutex lock;
  return lock;
}

bool validMenu(HMENU menu) { return menu && liveMenus().count(menu) != 0; }

// The menu and index of an item: by position in `menu`, or by command in it
// and, depth first, in its sub-menus.
std::pair<HMENU, int> locate(HMENU menu, UINT item, bool byPosition) {
  // Also ends the search at a sub-menu that was destroyed on its own while its handle stayed in
  // the parent item.
  if (!validMenu(menu)) return {nullptr, -1};
  if (byPosition) {
    if (item >= menu->items.size()) return {nullptr, -1};
    return {menu, static_cast<int>(item)};
  }
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const MenuItem& it = menu->items[i];
    // An item with a sub-menu is not matched by its own id; only the contents are searched. If the
    // first item opens a sub-menu holding 101 and the second is command 101, the one in the
    // sub-menu is found.
    if (it.sub) {
      auto found = locate(it.sub, item, false);
      if (found.first) return found;
    } else if (it.id == item && !(it.type & MF_SEPARATOR)) {
      return {menu, static_cast<int>(i)};
    }
  }
  return {nullptr, -1};
}

// Returns a copy, so the caller can walk the items without the lock. Sub-menu handles in it may
// die in the meantime and need checking again; an invalid menu gives an empty list, the same as a
// menu without items.
std::vector<MenuItem> snapshot(HMENU menu) {
  std::lock_guard<std::mutex> guard(menuLock());
  return validMenu(menu) ? menu->items : std::vector<MenuItem>{};
}

bool isMenuLive(HMENU menu) {
  std::lock_guard<std::mutex> guard(menuLock());
  return validMenu(menu);
}

namespace {

MenuItem itemFromFlags(UINT flags, uintptr_t id, const char16_t* item) {
  MenuItem m;
  m.type = flags & kTypeFlags;
  m.state = flags & kStateFlags;
  if (flags & MF_POPUP) {
    // For MF_POPUP the id argument is the sub-menu's handle. The caller must have checked it, as
    // nothing is validated here.
    m.sub = reinterpret_cast<HMENU>(id);
    m.id = static_cast<UINT>(id);
  } else {
    m.id = static_cast<UINT>(id);
  }
  // For owner-drawn items the pointer is the owner's own value: it is stored as a number and not
  // read as text.
  if (m.type & MF_OWNERDRAW) {
    m.data = reinterpret_cast<uintptr_t>(item);
  } else if (item && !(m.type & MF_SEPARATOR)) {
    m.text = item;
  }
  return m;
}

void destroyLocked(HMENU menu) {
  // Erasing before descending makes each menu die once. If A holds B and B holds A, destroying A
  // erases A, then B, and B's item for A finds nothing left to erase. The menu is deleted only
  // after its items have been walked.
  if (!liveMenus().erase(menu)) return;
  for (MenuItem& item : menu->items) {
    if (item.sub) destroyLocked(item.sub);
  }
  delete menu;
}

HMENU createLocked() {
  HMENU menu = new Menu;
  liveMenus().insert(menu);
  return menu;
}

}  // namespace
}  // namespace menu_internal

using namespace menu_internal;

HMENU createMenu() {
  std::lock_guard<std::mutex> guard(menuLock());
  return createLocked();
}

HMENU createPopupMenu() { return createMenu(); }

// Takes the sub-menus down too. A parent item that named this menu is not updated; its stale
// handle simply fails validMenu from then on.
bool destroyMenu(HMENU menu) {
  std::lock_guard<std::mutex> guard(menuLock());
  if (!validMenu(menu)) return false;
  destroyLocked(menu);
  return true;
}

bool isMenu(HMENU menu) { return isMenuLive(menu); }

bool appendMenu(HMENU menu, UINT flags, uintptr_t id, const char16_t* item) {
  // The largest UINT is clamped to the item count by insertMenu: with 3 items, min(4294967295, 3)
  // puts the new one at the end. MF_BYPOSITION is forced, as the number would otherwise be looked
  // up as a command. No lock here, since insertMenu takes it.
  return insertMenu(menu, static_cast<UINT>(-1), flags | MF_BYPOSITION, id, item);
}

bool insertMenu(HMENU menu, UINT position, UINT flags, uintptr_t id, const char16_t* item) {
  std::lock_guard<std::mutex> guard(menuLock());
  if (!validMenu(menu)) return false;
  if ((flags & MF_POPUP) && !validMenu(reinterpret_cast<HMENU>(id))) return false;
  MenuItem m = itemFromFlags(flags, id, item);
  if (flags & MF_BYPOSITION) {
    size_t at = std::min<size_t>(position, menu->items.size());
    menu->items.insert(menu->items.begin() + static_cast<long>(at), std::move(m));
    return true;
  }
  // Without MF_BYPOSITION, position is a command id, and the new item goes in front of that
  // command, in whichever sub-menu holds it.
  auto found = locate(menu, position, false);
  if (!found.first) return false;
  found.first->items.insert(found.first->items.begin() + found.second, std::move(m));
  return true;
}

namespace {

bool removeItem(HMENU menu, UINT position, UINT flags, bool destroySub) {
  std::lock_guard<std::mutex> guard(menuLock());
  auto found = locate(menu, position, (flags & MF_BYPOSITION) != 0);
  if (!found.first) return false;
  auto it = found.first->items.begin() + found.second;
  // Read before the erase, which invalidates the iterator.
  HMENU sub = it->sub;
  found.first->items.erase(it);
  if (destroySub && sub) destroyLocked(sub);
  return true;
}

}  // namespace

// The sub-menu of a removed item stays alive, and the caller must destroy it or attach it
// elsewhere.
bool removeMenu(HMENU menu, UINT position, UINT flags) { return removeItem(menu, position, flags, false); }

bool deleteMenu(HMENU menu, UINT position, UINT flags) { return removeItem(menu, position, flags, true); }

DWORD checkMenuItem(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::mutex> guard(menuLock());
  auto found = locate(menu, item, (flags & MF_BYPOSITION) != 0);
  // All bits set means not found, which differs from 0, the answer for an item that was unchecked.
  if (!found.first) return static_cast<DWORD>(-1);
  UINT& state = found.first->items[static_cast<size_t>(found.second)].state;
  DWORD previous = state & MF_CHECKED;
  state = (state & ~MF_CHECKED) | (flags & MF_CHECKED);
  return previous;
}

int enableMenuItem(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::mutex> guard(menuLock());
  auto found = locate(menu, item, (flags & MF_BYPOSITION) != 0);
  if (!found.first) return -1;
  UINT& state = found.first->items[static_cast<size_t>(found.second)].state;
  int previous = static_cast<int>(state & (MF_GRAYED | MF_DISABLED));
  // Both bits are replaced together and the others kept: passing neither enables the item and
  // leaves its check mark alone.
  state = (state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return previous;
}

int getMenuItemCount(HMENU menu) {
  std::lock_guard<std::mutex> guard(menuLock());
  // -1 tells an invalid handle from an empty menu, which gives 0.
  return validMenu(menu) ? static_cast<int>(menu->items.size()) : -1;
}

UINT getMenuItemID(HMENU menu, int position) {
  std::lock_guard<std::mutex> guard(menuLock());
  // The sign is tested before the cast, which would turn a negative position into a huge index.
  if (!validMenu(menu) || position < 0 || static_cast<size_t>(position) >= menu->items.size()) {
    return static_cast<UINT>(-1);
  }
  const MenuItem& item = menu->items[static_cast<size_t>(position)];
  // An item with a sub-menu has no command id to give, so it answers like a bad position.
  return item.sub ? static_cast<UINT>(-1) : item.id;
}

HMENU getSubMenu(HMENU menu, int position) {
  std::lock_guard<std::mutex> guard(menuLock());
  if (!validMenu(menu) || position < 0 || static_cast<size_t>(position) >= menu->items.size()) return nullptr;
  return menu->items[static_cast<size_t>(position)].sub;
}

// Writes only the fields named in fMask. For text, cch goes in as the buffer's capacity with the
// terminator and comes out as a length without it.
bool getMenuItemInfo(HMENU menu, UINT item, bool byPosition, MENUITEMINFO* info) {
  if (!info) return false;
  std::lock_guard<std::mutex> guard(menuLock());
  auto found = locate(menu, item, byPosition);
  if (!found.first) return false;
  const MenuItem& m = found.first->items[static_cast<size_t>(found.second)];
  if (info->fMask & MIIM_STATE) info->fState = m.state;
  if (info->fMask & MIIM_ID) info->wID = m.id;
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = m.sub;
  if (info->fMask & MIIM_CHECKMARKS) {
    info->hbmpChecked = m.checkedBitmap;
    info->hbmpUnchecked = m.uncheckedBitmap;
  }
  if (info->fMask & MIIM_DATA) info->dwItemData = m.data;
  if (info->fMask & MIIM_TYPE) {
    info->fType = m.type;
    const bool hasText = !(m.type & (MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP));
    // The test for cch > 0 keeps cch - 1 from wrapping. With "Open" and cch 3, n is min(4, 2) = 2:
    // the buffer gets "Op" and a terminator, and cch becomes 2.
    if (hasText && info->dwTypeData && info->cch > 0) {
      size_t n = std::min<size_t>(m.text.size(), info->cch - 1);
      std::copy_n(m.text.data(), n, info->dwTypeData);
      info->dwTypeData[n] = 0;
      info->cch = static_cast<UINT>(n);
    } else {
      // With no buffer this is a length query: "Open" gives 4, so the next call needs room for 5.
      info->cch = hasText ? static_cast<UINT>(m.text.size()) : 0;
    }
  }
  return true;
}

bool setMenuItemInfo(HMENU menu, UINT item, bool byPosition, const MENUITEMINFO* info) {
  if (!info) return false;
  std::lock_guard<std::mutex> guard(menuLock());
  auto found = locate(menu, item, byPosition);
  if (!found.first) return false;
  // Checked before the first field is written, so a refusal leaves the item unchanged. A null
  // handle is allowed and detaches the sub-menu; the one replaced is not destroyed.
  if ((info->fMask & MIIM_SUBMENU) && info->hSubMenu && !validMenu(info->hSubMenu)) return false;
  MenuItem& m = found.first->items[static_cast<size_t>(found.second)];
  // Replaces the whole state, unlike checkMenuItem and enableMenuItem, so the caller must pass the
  // bits it wants to keep.
  if (info->fMask & MIIM_STATE) m.state = info->fState;
  if (info->fMask & MIIM_ID) m.id = info->wID;
  if (info->fMask & MIIM_SUBMENU) m.sub = info->hSubMenu;
  if (info->fMask & MIIM_CHECKMARKS) {
    m.checkedBitmap = info->hbmpChecked;
    m.uncheckedBitmap = info->hbmpUnchecked;
  }
  if (info->fMask & MIIM_DATA) m.data = info->dwItemData;
  if (info->fMask & MIIM_TYPE) {
    m.type = info->fType;
    const bool hasText = !(m.type & (MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP));
    // The text is read up to its terminator and cch is not used. A type without text, or a null
    // pointer, clears the old text.
    m.text = hasText && info->dwTypeData ? std::u16string(info->dwTypeData) : std::u16string();
  }
  return true;
}

}  // namespace zet::os
