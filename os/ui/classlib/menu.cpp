#include "os/ui/classlib/menu.h"

#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace zet::os {
namespace {

// Guards the shared table and is not recursive, so FromHandlePermanent must not be called while it
// is held.
std::mutex menusLock;
std::unordered_map<HMENU, CMenu*>& menus() {
  static std::unordered_map<HMENU, CMenu*> map;
  return map;
}
thread_local std::map<HMENU, std::unique_ptr<CMenu>> temporaries;
// The menu object this thread is tracking, asked first for its items.
thread_local CMenu* tracking = nullptr;

// The menu, among `menu` and its sub-menus, holding the owner-drawn item
// with this command and item data.
HMENU menuHolding(HMENU menu, UINT id, uintptr_t data) {
  // Searches depth first and returns the menu that directly holds the item: if the root has items
  // 10 and 11 and its sub-menu has 12, a search for 12 gives the sub-menu's handle.
  const int count = getMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    MENUITEMINFO info;
    info.fMask = MIIM_ID | MIIM_TYPE | MIIM_DATA | MIIM_SUBMENU;
    if (!getMenuItemInfo(menu, static_cast<UINT>(i), true, &info)) continue;
    if (info.hSubMenu) {
      // An entry that opens a sub-menu is only descended into, never matched itself.
      if (HMENU inner = menuHolding(info.hSubMenu, id, data)) return inner;
    } else if ((info.fType & MFT_OWNERDRAW) && info.wID == id && info.dwItemData == data) {
      return menu;
    }
  }
  return nullptr;
}

}  // namespace

IMPLEMENT_DYNAMIC(CMenu, CObject)
IMPLEMENT_DYNAMIC(CImageList, CObject)

CMenu* CMenu::FromHandlePermanent(HMENU menu) {
  std::lock_guard<std::mutex> hold(menusLock);
  auto it = menus().find(menu);
  return it == menus().end() ? nullptr : it->second;
}

// Prefers the attached object; otherwise repeated calls on one thread return the same temporary
// until the table is cleared.
CMenu* CMenu::FromHandle(HMENU menu) {
  if (!menu) return nullptr;
  if (CMenu* object = FromHandlePermanent(menu)) return object;
  auto& slot = temporaries[menu];
  if (!slot) {
    slot = std::make_unique<CMenu>();
    // Set directly instead of through Attach, so the temporary is never registered as the menu's
    // permanent object.
    slot->m_hMenu = menu;
  }
  return slot.get();
}

// Pointers to temporaries obtained from FromHandle on this thread are invalid afterwards.
void CMenu::DeleteTempMap() {
  // A temporary object never owns its menu.
  for (auto& entry : temporaries) entry.second->m_hMenu = nullptr;
  // With their handles cleared, the destructors find no menu to destroy.
  temporaries.clear();
}

bool CMenu::Attach(HMENU menu) {
  if (!menu || m_hMenu || !isMenu(menu)) return false;
  {
    std::lock_guard<std::mutex> hold(menusLock);
    // emplace does not overwrite, so a menu that already has an object keeps it and this attach
    // fails.
    if (!menus().emplace(menu, this).second) return false;
  }
  m_hMenu = menu;
  return true;
}

HMENU CMenu::Detach() {
  HMENU menu = m_hMenu;
  if (!menu) return nullptr;
  {
    std::lock_guard<std::mutex> hold(menusLock);
    auto it = menus().find(menu);
    // A temporary may hold the same handle as a registered object; the check keeps it from
    // removing that object's entry.
    if (it != menus().end() && it->second == this) menus().erase(it);
  }
  m_hMenu = nullptr;
  return menu;
}

bool CMenu::adopt(HMENU menu) {
  if (!menu) return false;
  if (Attach(menu)) return true;
  // Nobody else knows the new menu, so it is destroyed here. For example, a second CreatePopupMenu
  // on one object returns false and keeps the first menu.
  destroyMenu(menu);
  return false;
}

bool CMenu::DestroyMenu() {
  if (!m_hMenu) return false;
  // Detach unregisters the handle before it is destroyed, so the table does not keep a dead one
  // that may be reused.
  return destroyMenu(Detach());
}

intptr_t CMenu::TrackPopupMenuEx(UINT flags, int x, int y, CWnd* wnd, const TPMPARAMS* params) {
  // Saved and restored so that a nested call gives the outer menu back its place.
  CMenu* const outer = tracking;
  tracking = this;
  const intptr_t result = trackPopupMenuEx(m_hMenu, flags, x, y, wnd ? wnd->m_hWnd : 0, params);
  tracking = outer;
  return result;
}

CMenu* CMenu::ownerDrawTarget(const MEASUREITEMSTRUCT& item) {
  // The message names no menu: the item is looked for in the tracked menu,
  // then in every menu that has an object.
  if (tracking && tracking->m_hMenu) {
    if (HMENU menu = menuHolding(tracking->m_hMenu, item.itemID, item.itemData)) return FromHandlePermanent(menu);
  }
  // Handles are copied out so the search runs without the lock, which FromHandlePermanent takes
  // again.
  std::vector<HMENU> candidates;
  {
    std::lock_guard<std::mutex> hold(menusLock);
    for (const auto& entry : menus()) candidates.push_back(entry.first);
  }
  for (HMENU candidate : candidates) {
    if (HMENU menu = menuHolding(candidate, item.itemID, item.itemData)) return FromHandlePermanent(menu);
  }
  return nullptr;
}

CMenu* CMenu::ownerDrawTarget(const DRAWITEMSTRUCT& item) {
  // For menu items hwndItem carries the menu handle, so no search is needed.
  return FromHandlePermanent(reinterpret_cast<HMENU>(item.hwndItem));
}

bool CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  // Refuses to replace a list already held; delete or detach it first.
  if (m_hImageList) return false;
  m_hImageList = imageListCreate(cx, cy, flags, initial, grow);
  return m_hImageList != nullptr;
}

bool CImageList::DeleteImageList() {
  if (!m_hImageList) return false;
  return imageListDestroy(Detach());
}

bool CImageList::Attach(HIMAGELIST list) {
  // Unlike CGdiObject::Attach, this fails while a list is held instead of deleting it.
  if (!list || m_hImageList) return false;
  m_hImageList = list;
  return true;
}

HIMAGELIST CImageList::Detach() {
  HIMAGELIST list = m_hImageList;
  m_hImageList = nullptr;
  return list;
}

}  // namespace zet::os
