// The toolkit's menu resources and the titled frame control.
#pragma once

#include "os/cstring.h"
#include "os/ui/mfc/menu.h"
#include "os/ui/mfc/wnd.h"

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
  int captionWidth_ = 0;
  int captionHeight_ = 0;
};

}  // namespace zet::ui
