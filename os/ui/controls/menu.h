// Popup menus: items with a command, a text or owner data, a state and an
// optional sub-menu, and tracking, which shows the menu in its own modal
// loop until an item is chosen or the menu is dismissed.
#pragma once

#include "os/ui/controls/common_controls.h"

namespace zet::os {

struct Menu;
using HMENU = Menu*;

// Item flags of appendMenu / insertMenu / removeMenu / checkMenuItem.
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_BITMAP = 0x0004;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_MENUBARBREAK = 0x0020;
constexpr UINT MF_MENUBREAK = 0x0040;
constexpr UINT MF_HILITE = 0x0080;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;

// Item types and states of MENUITEMINFO.
constexpr UINT MFT_STRING = MF_STRING;
constexpr UINT MFT_BITMAP = MF_BITMAP;
constexpr UINT MFT_OWNERDRAW = MF_OWNERDRAW;
constexpr UINT MFT_SEPARATOR = MF_SEPARATOR;
constexpr UINT MFT_RIGHTJUSTIFY = 0x4000;
constexpr UINT MFS_ENABLED = 0x0000;
constexpr UINT MFS_UNCHECKED = 0x0000;
constexpr UINT MFS_GRAYED = 0x0003;
constexpr UINT MFS_DISABLED = MFS_GRAYED;
constexpr UINT MFS_CHECKED = MF_CHECKED;
constexpr UINT MFS_HILITE = MF_HILITE;
constexpr UINT MFS_DEFAULT = 0x1000;

constexpr UINT MIIM_STATE = 0x0001;
constexpr UINT MIIM_ID = 0x0002;
constexpr UINT MIIM_SUBMENU = 0x0004;
constexpr UINT MIIM_CHECKMARKS = 0x0008;
constexpr UINT MIIM_TYPE = 0x0010;
constexpr UINT MIIM_DATA = 0x0020;

struct MENUITEMINFO {
  UINT cbSize = sizeof(MENUITEMINFO);
  UINT fMask = 0;
  UINT fType = 0;
  UINT fState = 0;
  UINT wID = 0;
  HMENU hSubMenu = nullptr;
  HBITMAP hbmpChecked = nullptr;
  HBITMAP hbmpUnchecked = nullptr;
  uintptr_t dwItemData = 0;
  // The text: written into when reading (up to cch units with the end
  // mark; cch gets the length), read when setting.
  char16_t* dwTypeData = nullptr;
  UINT cch = 0;
};

// trackPopupMenuEx flags.
constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_VCENTERALIGN = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
constexpr UINT TPM_HORIZONTAL = 0x0000;
constexpr UINT TPM_VERTICAL = 0x0040;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

struct TPMPARAMS {
  UINT cbSize = sizeof(TPMPARAMS);
  // Screen coordinates the menu must not cover.
  RECT rcExclude;
};

// The window class of a shown menu.
extern const char16_t* const kMenuWindowClass;

HMENU createMenu();
HMENU createPopupMenu();
// Destroys the menu and its sub-menus.
bool destroyMenu(HMENU menu);
bool isMenu(HMENU menu);

// `item` is the text, or the item data of an owner-drawn item; `id` is the
// command, or the sub-menu's handle with MF_POPUP. insertMenu inserts before
// the item at `position` (MF_BYPOSITION; -1 appends) or with that command.
bool appendMenu(HMENU menu, UINT flags, uintptr_t id, const char16_t* item);
bool insertMenu(HMENU menu, UINT position, UINT flags, uintptr_t id, const char16_t* item);
// removeMenu keeps a removed item's sub-menu alive; deleteMenu destroys it.
bool removeMenu(HMENU menu, UINT position, UINT flags);
bool deleteMenu(HMENU menu, UINT position, UINT flags);
// The previous check state (MF_CHECKED or MF_UNCHECKED), -1 when no such item.
DWORD checkMenuItem(HMENU menu, UINT item, UINT flags);
// The previous state (MF_GRAYED / MF_DISABLED bits), -1 when no such item.
int enableMenuItem(HMENU menu, UINT item, UINT flags);
int getMenuItemCount(HMENU menu);
UINT getMenuItemID(HMENU menu, int position);
HMENU getSubMenu(HMENU menu, int position);
bool getMenuItemInfo(HMENU menu, UINT item, bool byPosition, MENUITEMINFO* info);
bool setMenuItemInfo(HMENU menu, UINT item, bool byPosition, const MENUITEMINFO* info);

// Shows the popup at x, y (screen) for `owner`, which gets the owner-draw
// messages, until an item is chosen or the menu is dismissed (a tap outside,
// Escape, WM_CANCELMODE). With TPM_RETURNCMD it gives the chosen command (0
// when none); otherwise it posts WM_COMMAND with the command to the owner
// and gives true when one was chosen. The menu avoids `params->rcExclude`.
intptr_t trackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const TPMPARAMS* params);

}  // namespace zet::os
