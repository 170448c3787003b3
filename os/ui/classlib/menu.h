// Menu and image-list objects of the class library. A menu object owns its
// popup menu (destroyed with the object unless detached) and, for
// owner-drawn items, measures and draws them: the owner-draw messages a
// window object gets while the menu is tracked reach the menu object's
// MeasureItem and DrawItem.
#pragma once

#include <cstdint>

#include "os/ui/controls/menu.h"
#include "os/ui/gdi/image_list.h"
#include "os/ui/classlib/wnd.h"

namespace zet::os {

class CMenu : public CObject {
  DECLARE_DYNAMIC(CMenu)

 public:
  CMenu() = default;
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;
  ~CMenu() override { DestroyMenu(); }

  HMENU m_hMenu = nullptr;

  // The object attached to a menu; for a menu without one, a temporary
  // object of this thread that lives until the next idle time.
  static CMenu* FromHandle(HMENU menu);
  static CMenu* FromHandlePermanent(HMENU menu);
  static void DeleteTempMap();
  bool Attach(HMENU menu);
  HMENU Detach();
  HMENU GetSafeHmenu() const { return m_hMenu; }
  operator HMENU() const { return m_hMenu; }

  bool CreateMenu() { return adopt(createMenu()); }
  bool CreatePopupMenu() { return adopt(createPopupMenu()); }
  // Destroys the menu (and its sub-menus); false when there was none.
  bool DestroyMenu();

  bool AppendMenu(UINT flags, uintptr_t id = 0, const char16_t* item = nullptr) {
    return appendMenu(m_hMenu, flags, id, item);
  }
  bool InsertMenu(UINT position, UINT flags, uintptr_t id = 0, const char16_t* item = nullptr) {
    return insertMenu(m_hMenu, position, flags, id, item);
  }
  bool RemoveMenu(UINT position, UINT flags) { return removeMenu(m_hMenu, position, flags); }
  bool DeleteMenu(UINT position, UINT flags) { return deleteMenu(m_hMenu, position, flags); }
  UINT CheckMenuItem(UINT item, UINT flags) { return checkMenuItem(m_hMenu, item, flags); }
  UINT EnableMenuItem(UINT item, UINT flags) { return static_cast<UINT>(enableMenuItem(m_hMenu, item, flags)); }
  int GetMenuItemCount() const { return getMenuItemCount(m_hMenu); }
  UINT GetMenuItemID(int position) const { return getMenuItemID(m_hMenu, position); }
  CMenu* GetSubMenu(int position) const { return FromHandle(getSubMenu(m_hMenu, position)); }
  bool GetMenuItemInfo(UINT item, MENUITEMINFO* info, bool byPosition = false) const {
    return getMenuItemInfo(m_hMenu, item, byPosition, info);
  }
  bool SetMenuItemInfo(UINT item, const MENUITEMINFO* info, bool byPosition = false) {
    return setMenuItemInfo(m_hMenu, item, byPosition, info);
  }
  // Tracks the menu for `wnd` (see trackPopupMenuEx); while it is shown, the
  // owner-draw calls of its items come to this object.
  intptr_t TrackPopupMenuEx(UINT flags, int x, int y, CWnd* wnd, const TPMPARAMS* params = nullptr);

  // Owner-drawn items: the object sizes and paints them.
  virtual void MeasureItem(MEASUREITEMSTRUCT*) {}
  virtual void DrawItem(DRAWITEMSTRUCT*) {}

  // The menu object an owner-draw message of a menu item is for (null: none).
  static CMenu* ownerDrawTarget(const MEASUREITEMSTRUCT& item);
  static CMenu* ownerDrawTarget(const DRAWITEMSTRUCT& item);

 private:
  bool adopt(HMENU menu);
};

class CImageList : public CObject {
  DECLARE_DYNAMIC(CImageList)

 public:
  CImageList() = default;
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;
  ~CImageList() override { DeleteImageList(); }

  HIMAGELIST m_hImageList = nullptr;

  bool Create(int cx, int cy, UINT flags, int initial, int grow);
  bool DeleteImageList();
  bool Attach(HIMAGELIST list);
  HIMAGELIST Detach();
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  operator HIMAGELIST() const { return m_hImageList; }

  int Add(CBitmap* image, CBitmap* mask) {
    return imageListAdd(m_hImageList, image ? static_cast<HBITMAP>(*image) : nullptr,
                        mask ? static_cast<HBITMAP>(*mask) : nullptr);
  }
  int Add(CBitmap* image, COLORREF mask) {
    return imageListAddMasked(m_hImageList, image ? static_cast<HBITMAP>(*image) : nullptr, mask);
  }
  bool Replace(int index, CBitmap* image, CBitmap* mask) {
    return imageListReplace(m_hImageList, index, image ? static_cast<HBITMAP>(*image) : nullptr,
                            mask ? static_cast<HBITMAP>(*mask) : nullptr);
  }
  bool Remove(int index) { return imageListRemove(m_hImageList, index); }
  int GetImageCount() const { return imageListGetImageCount(m_hImageList); }
  COLORREF SetBkColor(COLORREF color) { return imageListSetBkColor(m_hImageList, color); }
  COLORREF GetBkColor() const { return imageListGetBkColor(m_hImageList); }
  bool Draw(CDC* dc, int index, POINT at, UINT style) {
    return dc && imageListDraw(m_hImageList, index, dc->m_hDC, at.x, at.y, style);
  }
};

}  // namespace zet::os
