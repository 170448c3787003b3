// Translating the texts of windows and menus in place, when a dialog or menu
// is created. The walk is here; the windows and menus themselves belong to
// the UI toolkit, which implements the two small interfaces below.
#pragma once

#include <cstdint>

#include "os/cstring.h"

namespace zet::core {

class TranslatableWindow {
 public:
  virtual ~TranslatableWindow() = default;
  virtual CString getClassName() const = 0;
  virtual CString getText() const = 0;
  virtual uint32_t getStyle() const = 0;
  virtual void setText(const CString& text) = 0;
  // The direct children in order (GW_CHILD, then GW_HWNDNEXT); null at the end.
  virtual TranslatableWindow* getFirstChild() const = 0;
  virtual TranslatableWindow* getNextSibling() const = 0;
};

// Menu state and flag bits as the platform's legacy menu calls give them.
constexpr uint32_t kMenuByPosition = 0x400;
constexpr uint32_t kMenuPopup = 0x10;
constexpr uint32_t kMenuSeparator = 0x800;
constexpr uint32_t kMenuBarBreak = 0x20;
constexpr uint32_t kMenuBreak = 0x40;

// The platform's "invalid menu handle" error.
constexpr uint32_t kErrorInvalidMenuHandle = 1401;

class TranslatableMenu {
 public:
  struct ItemInfo {
    uint32_t state = 0;
    uint32_t id = 0;
    TranslatableMenu* subMenu = nullptr;
    CString text;
  };
  virtual ~TranslatableMenu() = default;
  // The item by position or by command id; false (with the last error set)
  // when there is none.
  virtual bool getItemInfo(uint32_t item, bool byPosition, ItemInfo& info) const = 0;
  virtual bool deleteItem(uint32_t position) = 0;
  // Inserts before the position; a pop-up item (kMenuPopup in the flags)
  // opens the sub-menu, any other item carries the command id.
  virtual bool insertItem(uint32_t position, uint32_t flags, uint32_t id, TranslatableMenu* subMenu,
                          const CString& text) = 0;
};

// Whether the texts of a child control are translated: not those of edits,
// lists and combo boxes (they hold the user's data), of empty buttons, or of
// statics that show a picture.
bool isTranslatableControl(const TranslatableWindow* window);
// Translates the window's own text; -1 for no window, else 0.
int translateControlText(TranslatableWindow* window);
// The window's own text and those of its direct children; the number of
// children visited, -1 for no window.
int translateWindow(TranslatableWindow* window);

bool isMenuHandle(const TranslatableMenu* menu);
// -1 (last error 6) when it is no menu.
int getMenuItemCount(const TranslatableMenu* menu);
// 0 on failure.
uint32_t getMenuItemState(const TranslatableMenu* menu, uint32_t item, uint32_t flags);
// The item's text and its length; 0 on failure.
int getMenuItemText(const TranslatableMenu* menu, uint32_t item, CString& text, uint32_t flags);
// -1 for an item that opens a sub-menu, or on failure.
int getMenuItemId(const TranslatableMenu* menu, uint32_t position);
// Replaces the item (found by command id unless kMenuByPosition is given)
// with a new one at the same position.
bool replaceMenuItem(TranslatableMenu* menu, uint32_t item, uint32_t flags, uint32_t id, TranslatableMenu* subMenu,
                     const CString& text);
// Translates every item text of the menu and its sub-menus; 0.
int translateMenu(TranslatableMenu* menu);

}  // namespace zet::core
