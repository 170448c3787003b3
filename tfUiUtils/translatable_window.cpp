/*
 * Adapts window and menu handles to the interfaces the core translation walk uses, so the walk can
 * read and replace texts without knowing the platform. Window wrappers are created lazily and form
 * a chain, each owning its first child and next sibling. Menu items are replaced by a deleteItem
 * followed by an insertItem at the same position, with the item's state carried between the two
 * calls in the menu wrapper. The translate functions at the end check the handle and start the
 * walk from a wrapper on the stack.
 */
#include "tfUiUtils/translatable_window.h"

#include <vector>

#include "os/last_error.h"
#include "os/ui/core/window_tree.h"

namespace zet::ui {
namespace {

// Only the state bits a replacement keeps.
constexpr uint32_t kKeptState = os::MF_CHECKED | os::MF_GRAYED | os::MF_DISABLED;

}  // namespace

CString CWndTranslatable::getClassName() const { return CString(os::windowClassName(hwnd_).c_str()); }

CString CWndTranslatable::getText() const { return CString(os::windowText(hwnd_).c_str()); }

uint32_t CWndTranslatable::getStyle() const { return static_cast<uint32_t>(os::getWindowLong(hwnd_, os::GWL_STYLE)); }

void CWndTranslatable::setText(const CString& text) { os::setWindowText(hwnd_, text); }

core::TranslatableWindow* CWndTranslatable::getFirstChild() const {
  const os::HWND child = os::getWindow(hwnd_, os::GW_CHILD);
  if (!child) return nullptr;
  // The wrapper is reused while the first child is the same window; a different handle replaces
  // it, which ends the life of the pointer returned before.
  if (!firstChild_ || firstChild_->hwnd_ != child) firstChild_ = std::make_unique<CWndTranslatable>(child);
  return firstChild_.get();
}

core::TranslatableWindow* CWndTranslatable::getNextSibling() const {
  const os::HWND next = os::getWindow(hwnd_, os::GW_HWNDNEXT);
  if (!next) return nullptr;
  if (!nextSibling_ || nextSibling_->hwnd_ != next) nextSibling_ = std::make_unique<CWndTranslatable>(next);
  return nextSibling_.get();
}

CMenuTranslatable* CMenuTranslatable::subMenuObject(os::HMENU menu) const {
  if (!menu) return nullptr;
  // One wrapper per sub-menu handle, so repeated queries return the same object and its remembered
  // deletion state survives between them.
  auto& slot = subMenus_[menu];
  if (!slot) slot = std::make_unique<CMenuTranslatable>(menu);
  return slot.get();
}

bool CMenuTranslatable::getItemInfo(uint32_t item, bool byPosition, ItemInfo& info) const {
  if (!os::isMenu(menu_)) {
    os::setLastError(core::kErrorInvalidMenuHandle);
    return false;
  }
  char16_t text[512] = {};
  os::MENUITEMINFO mii;
  mii.fMask = os::MIIM_STATE | os::MIIM_ID | os::MIIM_SUBMENU | os::MIIM_TYPE;
  mii.dwTypeData = text;
  mii.cch = sizeof text / sizeof text[0];
  if (!os::getMenuItemInfo(menu_, item, byPosition, &mii)) return false;
  info.state = mii.fState & (os::MF_CHECKED | os::MF_GRAYED | os::MF_DISABLED | os::MF_HILITE);
  info.state |= mii.fType & (os::MF_SEPARATOR | os::MF_MENUBARBREAK | os::MF_MENUBREAK | os::MF_OWNERDRAW | os::MF_BITMAP);
  if (mii.hSubMenu) info.state |= core::kMenuPopup;
  // A popup has no command id to report, so it gets all ones and is recognised by kMenuPopup and
  // subMenu.
  info.id = mii.hSubMenu ? 0xFFFFFFFFu : mii.wID;
  info.subMenu = subMenuObject(mii.hSubMenu);
  // An owner-drawn or bitmap item has no text of its own.
  info.text = (mii.fType & (os::MF_OWNERDRAW | os::MF_BITMAP | os::MF_SEPARATOR)) ? CString() : CString(text);
  return true;
}

bool CMenuTranslatable::deleteItem(uint32_t position) {
  ItemInfo info;
  if (!getItemInfo(position, true, info)) return false;
  if (!os::removeMenu(menu_, position, os::MF_BYPOSITION)) return false;
  // Recorded only after the removal succeeded, so a failed call leaves the earlier record
  // untouched.
  deletedPosition_ = static_cast<long>(position);
  deletedState_ = info.state & kKeptState;
  return true;
}

bool CMenuTranslatable::insertItem(uint32_t position, uint32_t flags, uint32_t id, TranslatableMenu* subMenu,
                                   const CString& text) {
  // The core's popup and by-position bits are stripped here and added back below as the platform's
  // own flags.
  uint32_t osFlags = os::MF_STRING | (flags & ~(core::kMenuPopup | core::kMenuByPosition));
  uintptr_t item = id;
  if (flags & core::kMenuPopup) {
    auto* sub = dynamic_cast<CMenuTranslatable*>(subMenu);
    if (!sub) return false;
    osFlags |= os::MF_POPUP;
    item = reinterpret_cast<uintptr_t>(sub->menu_);
  }
  // After deleteItem(3) on a greyed item, insertItem(3) adds the grey bit, while insertItem(4)
  // does not. Either way the record is then dropped, so one deletion affects at most one
  // insertion.
  if (deletedPosition_ == static_cast<long>(position)) osFlags |= deletedState_;
  deletedPosition_ = -1;
  osFlags |= (flags & core::kMenuByPosition) ? os::MF_BYPOSITION : 0;
  return os::insertMenu(menu_, position, osFlags, item, text);
}

int translateWindow(os::HWND window) {
  if (!os::isWindow(window)) return -1;
  CWndTranslatable wrapper(window);
  return core::translateWindow(&wrapper);
}

int translateWindow(const os::CWnd& window) { return translateWindow(window.GetSafeHwnd()); }

int translateMenu(os::HMENU menu) {
  if (!os::isMenu(menu)) return 0;
  CMenuTranslatable wrapper(menu);
  return core::translateMenu(&wrapper);
}

}  // namespace zet::ui
