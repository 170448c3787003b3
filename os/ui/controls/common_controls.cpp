/*
 * Registers the common controls' window classes and carries their notifications to the parent as
 * WM_NOTIFY.
 */
#include "os/ui/controls/common_controls.h"

#include "os/ui/controls/listview.h"
#include "os/ui/controls/menu_internal.h"
#include "os/ui/controls/treeview.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/window_tree.h"

namespace zet::os {

bool registerCommonControls() {
  // Registration stops at the first class that fails, and later calls get that same result.
  static const bool registered =
      menu_internal::registerMenuWindowClass() && registerHeaderClass() && registerListViewClass() &&
      registerTreeViewClass();
  return registered;
}

LRESULT sendNotify(HWND from, UINT code, NMHDR* hdr) {
  hdr->hwndFrom = from;
  hdr->idFrom = static_cast<uintptr_t>(getDlgCtrlID(from));
  hdr->code = code;
  HWND parent = getParent(from);
  // Without a parent the answer equals CDRF_DODEFAULT.
  if (!parent) return 0;
  return sendMessage(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
}

}  // namespace zet::os
