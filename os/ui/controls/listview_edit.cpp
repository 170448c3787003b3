// Editing an item's label in place, in an "Edit" control over the label.
#include <algorithm>

#include "os/ui/controls/control_state.h"
#include "os/ui/controls/listview_internal.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/paint.h"
#include "os/ui/core/window_tree.h"

namespace zet::os::listview {
namespace {

using State = ControlState<ListView>;

// The edit's procedure in front of its own: Return, Escape and the loss of
// the focus end the edit.
// The edit class's own procedure, which this one runs in front of; taken
// from the class so that an edit outliving its list still gets it.
WNDPROC editClassProc() {
  WNDCLASS cls;
  return getClassInfo(u"Edit", &cls) ? cls.lpfnWndProc : defWindowProc;
}

LRESULT labelEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  static const WNDPROC previous = editClassProc();
  HWND list = getParent(edit);
  ListView* lv = State::get(list);
  if (!lv || lv->edit != edit) return callWindowProc(previous, edit, message, wParam, lParam);
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_WANTALLKEYS | callWindowProc(previous, edit, message, wParam, lParam);
    case WM_KEYDOWN:
      if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
        endLabelEdit(*lv, list, wParam == VK_RETURN);
        return 0;
      }
      break;
    case WM_CHAR:
      if (wParam == u'\r' || wParam == 27) return 0;
      break;
    case WM_KILLFOCUS:
      callWindowProc(previous, edit, message, wParam, lParam);
      endLabelEdit(*lv, list, true);
      return 0;
    default:
      break;
  }
  return callWindowProc(previous, edit, message, wParam, lParam);
}

}  // namespace

HWND beginLabelEdit(ListView& lv, HWND hwnd, int index) {
  if (lv.editing >= 0) endLabelEdit(lv, hwnd, true);
  if (index < 0 || index >= static_cast<int>(lv.items.size())) return 0;
  NMLVDISPINFO info;
  info.item.mask = LVIF_TEXT | LVIF_PARAM;
  info.item.iItem = index;
  info.item.lParam = lv.items[static_cast<size_t>(index)].lParam;
  // A non-zero answer refuses the edit.
  if (sendNotify(hwnd, LVN_BEGINLABELEDITW, &info.hdr)) return 0;
  if (index >= static_cast<int>(lv.items.size())) return 0;
  const ItemParts parts = itemParts(lv, hwnd, index);
  RECT r = parts.label;
  if (report(hwnd) && !lv.columns.empty()) r.right = std::max<int>(r.right, columnLeft(lv, 1));
  r.right = std::max<int>(r.right, r.left + 60);
  HWND edit = createWindowEx(0, u"Edit", lv.items[static_cast<size_t>(index)].text[0].c_str(),
                             WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, r.left, r.top, r.right - r.left,
                             r.bottom - r.top, hwnd, 0, nullptr);
  if (!edit) return 0;
  sendMessage(edit, WM_SETFONT, reinterpret_cast<WPARAM>(fontOrDefault(lv.font)), 0);
  lv.editing = index;
  lv.edit = edit;
  setWindowLong(edit, GWL_WNDPROC, reinterpret_cast<intptr_t>(labelEditProc));
  sendMessage(edit, EM_SETSEL, 0, -1);
  setFocus(edit);
  return edit;
}

void endLabelEdit(ListView& lv, HWND hwnd, bool keep) {
  if (lv.editing < 0) return;
  const int index = lv.editing;
  HWND edit = lv.edit;
  // Cleared first: destroying the edit takes its focus away, which ends an edit again.
  lv.editing = -1;
  lv.edit = 0;
  std::u16string text = windowText(edit);
  NMLVDISPINFO info;
  info.item.mask = LVIF_TEXT;
  info.item.iItem = index;
  info.item.pszText = keep ? text.data() : nullptr;
  info.item.cchTextMax = static_cast<int>(text.size()) + 1;
  const bool accepted = sendNotify(hwnd, LVN_ENDLABELEDITW, &info.hdr) != 0;
  if (getFocus() == edit) setFocus(hwnd);
  destroyWindow(edit);
  if (keep && accepted && index < static_cast<int>(lv.items.size())) {
    lv.items[static_cast<size_t>(index)].text[0] = text;
    invalidateRect(hwnd, nullptr, true);
  }
}

}  // namespace zet::os::listview
