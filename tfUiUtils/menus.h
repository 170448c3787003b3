// The toolkit's menu resources and the titled frame control.
#pragma once

#include "os/cstring.h"
#include "os/ui/classlib/menu.h"
#include "os/ui/classlib/wnd.h"
#include "tfUiUtils/zet_button.h"

namespace zet::ui {

using zet::os::HMENU;

// The file list's context menu: its first sub-menu holds Open, Rename, a
// separator and Delete.
constexpr int kFileListMenuId = 8800;
constexpr int kFileListDeleteCommand = 33700;
constexpr int kFileListOpenCommand = 33701;
constexpr int kFileListRenameCommand = 33702;

// A new menu for the toolkit's menu resource `id` (the caller destroys
// it); null for an unknown id. Item texts are English keys, translated when
// the menu is shown.
HMENU loadToolkitMenu(int id);

// A button that opens its own popup menu below itself when tapped; the
// chosen item reaches the parent as WM_COMMAND.
class CZetMenuButton : public CZetButton {
 public:
  CZetMenuButton();
  bool appendMenuItem(UINT command, const CString& text, UINT flags = 0);
  bool appendMenuSeparator();
  os::CMenu& menu() { return menu_; }
  bool menuShown() const { return menuShown_; }

 protected:
  bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  void trackMenu();
  os::CMenu menu_;
  bool menuShown_ = false;
  int trackAnchor_ = 1;
  int trackFlags_ = 0;
};

// A titled frame drawn in theme colour 3; a caption wider than the box is
// shortened to end in an ellipsis.
class CZetGroupBox : public zet::os::CWnd {
 public:
  const CString& caption() const { return caption_; }
  // The caption as painted: shortened to fit `clientWidth`.
  static CString fitCaption(zet::os::HDC dc, const CString& caption, int clientWidth, zet::os::SIZE* size);

 protected:
  void PreSubclassWindow() override;
  zet::os::LRESULT WindowProc(zet::os::UINT message, zet::os::WPARAM wParam, zet::os::LPARAM lParam) override;

 private:
  void paint();
  CString caption_;
};

// Auto-deleting form, for the template's group boxes the dialog base wraps.
class CZetAutoGroupBox : public CZetGroupBox {
 public:
  void PostNcDestroy() override { delete this; }
};

}  // namespace zet::ui
