// The owner-drawn popup menu every soft-key menu, button menu and list
// context menu is shown through: items measured and drawn in the theme's
// colours and the dialog font, with check marks, bitmaps and sub-menu
// arrows, and a `track` that pauses the 3D window while the menu covers it.
#pragma once

#include <cstdint>
#include <vector>

#include "os/cstring.h"
#include "os/ui/classlib/gdi_objects.h"
#include "os/ui/classlib/menu.h"
#include "os/ui/classlib/wnd.h"

namespace zet::ui {

using zet::os::HBITMAP;
using zet::os::HMENU;
using zet::os::RECT;
using zet::os::SIZE;
using zet::os::UINT;

// Posted to a menu's owner when a popup menu has closed.
constexpr UINT kMenuClosedMessage = 41872;
// Item flags beyond the platform's: the bitmap sits at the right edge.
constexpr UINT kMenuItemBitmapRight = 1u << 29;
// The id of an appended separator; inserted separators count down from it.
constexpr UINT kSeparatorId = 0xFFFF;

struct MenuItem {
  UINT flags = 0;
  CString text;
  HBITMAP bitmap = nullptr;
};

class CZetPopupMenu : public zet::os::CMenu {
 public:
  CZetPopupMenu();
  ~CZetPopupMenu() override;

  // Copies the items of `source` (only while this menu has no popup).
  bool loadFrom(HMENU source);
  bool appendItem(UINT flags, UINT command, const CString& text, HBITMAP bitmap = nullptr);
  bool appendSeparator();
  bool insertSeparator(int position, int n);
  // Shows the menu; gives the chosen command or 0. Without TPM_RETURNCMD
  // in `flags` the command is also posted to the owner as WM_COMMAND.
  int track(UINT flags, int x, int y, zet::os::CWnd* owner, const RECT* exclude);

  void MeasureItem(zet::os::MEASUREITEMSTRUCT* item) override;
  void DrawItem(zet::os::DRAWITEMSTRUCT* item) override;

  void setMinWidth(int width) { minWidth_ = width; }
  const std::vector<MenuItem>& items() const { return items_; }
  bool ownerDrawn() const { return ownerDrawn_; }

  // The menus alive now (process-wide).
  static size_t liveMenuCount();

 private:
  bool ensurePopup();
  bool addItem(UINT flags, uintptr_t id, const CString& text, HBITMAP bitmap, int position);
  SIZE checkMarkSize() const;
  const MenuItem* itemFor(uintptr_t data) const;

  zet::os::CBitmap checkMark_;
  int checkWidth_ = 0;
  int checkHeight_ = 0;
  bool ownerDrawn_ = true;
  zet::os::CFont font_;
  int minWidth_ = 0;
  std::vector<MenuItem> items_;
};

// Loads a temporary owner-drawn copy of `source`, tracks it and destroys it.
int showPopupMenu(HMENU source, UINT flags, int x, int y, zet::os::CWnd* owner, const RECT* exclude = nullptr,
                  int minWidth = 0);

}  // namespace zet::ui
