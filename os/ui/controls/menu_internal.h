// The menus' items, shared by the menu data and the tracking of a shown menu.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "os/ui/controls/menu.h"

namespace zet::os::menu_internal {

struct MenuItem {
  UINT type = 0;   // MFT_ bits
  UINT state = 0;  // MFS_ bits
  UINT id = 0;
  HMENU sub = nullptr;
  uintptr_t data = 0;
  std::u16string text;
  HBITMAP checkedBitmap = nullptr;
  HBITMAP uncheckedBitmap = nullptr;

  bool separator() const { return (type & MF_SEPARATOR) != 0; }
  bool ownerDrawn() const { return (type & MF_OWNERDRAW) != 0; }
  bool disabled() const { return (state & (MF_GRAYED | MF_DISABLED)) != 0; }
  bool checked() const { return (state & MF_CHECKED) != 0; }
};

std::mutex& menuLock();
// Under the lock:
bool validMenu(HMENU menu);
std::pair<HMENU, int> locate(HMENU menu, UINT item, bool byPosition);

bool registerMenuWindowClass();

// Taking the lock:
std::vector<MenuItem> snapshot(HMENU menu);
bool isMenuLive(HMENU menu);

}  // namespace zet::os::menu_internal
