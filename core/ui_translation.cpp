/*
 * Passes the texts of windows and menus through the translation table, with the text now shown as
 * the key, and writes the answers back. For a window this covers its own text and its direct
 * children, less the controls that a filter on class and style leaves out. Menus are walked by
 * position until a query fails. A changed item is deleted and inserted again at the same place, so
 * positions stay valid during the walk, and sub-menus are handled by recursion.
 */
#include "core/ui_translation.h"

#include "core/format_text.h"
#include "core/translation_table.h"
#include "os/last_error.h"

namespace zet::core {
namespace {

constexpr int kMaxClassNameLength = 31;
constexpr int kMaxMenuTextLength = 255;

constexpr uint32_t kStaticBitmap = 0xE;
constexpr uint32_t kStaticIcon = 0x3;

// A test for any common bit would not do, as the bitmap and icon values share bit 0x2: 0x3 & 0xE
// gives 0x2, which is not 0xE, so an icon does not pass as a bitmap.
bool hasAllBits(uint32_t value, uint32_t bits) { return (value & bits) == bits; }

}  // namespace

bool isTranslatableControl(const TranslatableWindow* window) {
  if (!window) return false;
  CString name = window->getClassName().Left(kMaxClassNameLength);
  auto is = [&name](const char16_t* className) { return compareNoCase(name, className) == 0; };
  if (is(u"button")) return !window->getText().IsEmpty();
  for (const char16_t* userData : {u"combobox", u"edit", u"listbox", u"richedit", u"richedit20a", u"richedit20w"})
    if (is(userData)) return false;
  if (is(u"static")) {
    uint32_t style = window->getStyle();
    return !hasAllBits(style, kStaticBitmap) && !hasAllBits(style, kStaticIcon);
  }
  return true;
}

int translateControlText(TranslatableWindow* window) {
  if (!window) return -1;
  CString text = window->getText();
  CString translated = translateWideKey(text);
  if (translated != text) window->setText(translated);
  return 0;
}

// The result counts the direct children, translated or not; -1 means there was no window. Children
// of children are not visited.
int translateWindow(TranslatableWindow* window) {
  if (!window) return -1;
  translateControlText(window);
  int visited = 0;
  for (TranslatableWindow* child = window->getFirstChild(); child; child = child->getNextSibling()) {
    ++visited;
    if (isTranslatableControl(child)) child->setText(translateWideKey(child->getText()));
  }
  return visited;
}

bool isMenuHandle(const TranslatableMenu* menu) {
  if (!menu) return false;
  // Cleared first, so that an error left by an earlier call is not taken for this query's.
  os::setLastError(os::ERROR_SUCCESS);
  TranslatableMenu::ItemInfo info;
  if (menu->getItemInfo(0, true, info)) return true;
  // An empty menu fails the query too, but with another error.
  return os::getLastError() != kErrorInvalidMenuHandle;
}

int getMenuItemCount(const TranslatableMenu* menu) {
  if (!isMenuHandle(menu)) {
    os::setLastError(os::ERROR_INVALID_HANDLE);
    return -1;
  }
  TranslatableMenu::ItemInfo info;
  // The count is the first position whose query fails: with three items, positions 0 to 2 answer
  // and 3 ends the loop.
  int count = 0;
  while (menu->getItemInfo(static_cast<uint32_t>(count), true, info)) ++count;
  return count;
}

uint32_t getMenuItemState(const TranslatableMenu* menu, uint32_t item, uint32_t flags) {
  TranslatableMenu::ItemInfo info;
  if (!menu || !menu->getItemInfo(item, (flags & kMenuByPosition) != 0, info)) return 0;
  return info.state;
}

// When the query fails, the caller's text stays untouched. The result 0 also stands for an item
// whose text is empty.
int getMenuItemText(const TranslatableMenu* menu, uint32_t item, CString& text, uint32_t flags) {
  TranslatableMenu::ItemInfo info;
  if (!menu || !menu->getItemInfo(item, (flags & kMenuByPosition) != 0, info)) return 0;
  text = info.text;
  return text.GetLength();
}

int getMenuItemId(const TranslatableMenu* menu, uint32_t position) {
  TranslatableMenu::ItemInfo info;
  if (!menu || !menu->getItemInfo(position, true, info) || info.subMenu) return -1;
  return static_cast<int>(info.id);
}

bool replaceMenuItem(TranslatableMenu* menu, uint32_t item, uint32_t flags, uint32_t id, TranslatableMenu* subMenu,
                     const CString& text) {
  if (!menu) return false;
  uint32_t position = item;
  if (!(flags & kMenuByPosition)) {
    TranslatableMenu::ItemInfo info;
    // An id is turned into a position first, so that the new item goes in where the old one was.
    // Only this menu's own items are searched, and one with a sub-menu never matches by id.
    for (position = 0;; ++position) {
      if (!menu->getItemInfo(position, true, info)) return false;
      if (!info.subMenu && info.id == item) break;
    }
  }
  menu->deleteItem(position);
  return menu->insertItem(position, flags | kMenuByPosition, id, subMenu, text);
}

int translateMenu(TranslatableMenu* menu) {
  if (!menu) return 0;
  TranslatableMenu::ItemInfo info;
  for (uint32_t position = 0; menu->getItemInfo(position, true, info); ++position) {
    if (info.state & (kMenuSeparator | kMenuBarBreak | kMenuBreak)) continue;
    CString text = info.text.Left(kMaxMenuTextLength);
    if (text.IsEmpty()) continue;
    CString translated = translateWideKey(text);
    bool popup = (info.state & kMenuPopup) && info.subMenu;
    if (translated != text) {
      if (popup)
        replaceMenuItem(menu, position, kMenuPopup | kMenuByPosition, 0, info.subMenu, translated);
      else
        replaceMenuItem(menu, position, kMenuByPosition, info.id, nullptr, translated);
    }
    // A sub-menu is translated even when its title reads the same in both
    // languages; its items need not.
    if (popup) translateMenu(info.subMenu);
  }
  return 0;
}

}  // namespace zet::core
