// The windows and menus of the class library as the core library's
// translation walk sees them, so that every dialog and menu is translated
// in place when it opens.
#pragma once

#include <map>
#include <memory>

#include "core/ui_translation.h"
#include "os/ui/classlib/menu.h"
#include "os/ui/classlib/wnd.h"

namespace zet::ui {

// A window by handle; the children and siblings it hands out live as long as it does.
class CWndTranslatable : public core::TranslatableWindow {
 public:
  explicit CWndTranslatable(os::HWND hwnd) : hwnd_(hwnd) {}
  explicit CWndTranslatable(const os::CWnd& wnd) : hwnd_(wnd.GetSafeHwnd()) {}
  CString getClassName() const override;
  CString getText() const override;
  uint32_t getStyle() const override;
  void setText(const CString& text) override;
  TranslatableWindow* getFirstChild() const override;
  TranslatableWindow* getNextSibling() const override;
  os::HWND hwnd() const { return hwnd_; }

 private:
  os::HWND hwnd_;
  mutable std::unique_ptr<CWndTranslatable> firstChild_;
  mutable std::unique_ptr<CWndTranslatable> nextSibling_;
};

// A menu by handle; its sub-menus' objects live as long as it does.
class CMenuTranslatable : public core::TranslatableMenu {
 public:
  explicit CMenuTranslatable(os::HMENU menu) : menu_(menu) {}
  bool getItemInfo(uint32_t item, bool byPosition, ItemInfo& info) const override;
  // Removes the item, keeping its sub-menu alive for the item put in its place.
  bool deleteItem(uint32_t position) override;
  // A replacement at the position just deleted keeps the check and enabled state of the item it replaces.
  bool insertItem(uint32_t position, uint32_t flags, uint32_t id, TranslatableMenu* subMenu,
                  const CString& text) override;
  os::HMENU hmenu() const { return menu_; }

 private:
  CMenuTranslatable* subMenuObject(os::HMENU menu) const;

  os::HMENU menu_;
  mutable std::map<os::HMENU, std::unique_ptr<CMenuTranslatable>> subMenus_;
  // The state of the item deleted last and its position (-1: none).
  long deletedPosition_ = -1;
  uint32_t deletedState_ = 0;
};

// Translates the window's text and its children's; the number of children
// visited, -1 without a window.
int translateWindow(os::HWND window);
int translateWindow(const os::CWnd& window);
// Translates every item of the menu and its sub-menus.
int translateMenu(os::HMENU menu);

}  // namespace zet::ui
