/*
 * Answers small questions about windows, such as a shared thread, an open combo list or a pending
 * repaint, and in two cases acts on the answer.
 */
#include "tfUiUtils/window_utils.h"

#include "os/ui/controls/controls.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/paint.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/gdi/gdi.h"
#include "tfUiUtils/shell_utils.h"

namespace zet::ui {

bool windowsShareThread(os::HWND a, os::HWND b) {
  os::DWORD processA = 0, processB = 0;
  const os::DWORD threadA = os::getWindowThreadProcessId(a, &processA);
  const os::DWORD threadB = os::getWindowThreadProcessId(b, &processB);
  // Thread id 0 means the handle gave no thread, so two invalid handles do not count as sharing
  // one.
  return threadA != 0 && threadA == threadB && processA == processB;
}

os::HWND focusedDroppedCombo() {
  os::HWND focus = os::getFocus();
  if (!focus) return 0;
  // The focus of an editable combo box is its edit field.
  os::HWND combo = classifyControl(focus) == kControlComboBox ? focus : os::getParent(focus);
  // The parent may be missing or of another kind, as with a plain edit field in a dialog.
  if (!combo || classifyControl(combo) != kControlComboBox) return 0;
  return os::sendMessage(combo, os::CB_GETDROPPEDSTATE, 0, 0) ? combo : os::HWND{0};
}

bool isComboDropped() {
  const os::HWND combo = focusedDroppedCombo();
  if (!combo) return false;
  os::sendMessage(combo, os::WM_KEYDOWN, os::VK_RETURN, 0);
  return true;
}

os::SIZE textExtent(os::HDC dc, const char16_t* text, int length) {
  os::SIZE size;
  if (!dc || !text || !os::getTextExtentPoint32(dc, text, length, size)) return os::SIZE{};
  return size;
}

bool flushPaint(os::HWND window, bool paint) {
  os::RECT update{};
  if (!os::getUpdateRect(window, &update, false)) return true;
  if (!paint) return false;
  os::PAINTSTRUCT ps;
  if (!os::beginPaint(window, &ps)) return false;
  // No content is drawn between begin and end, so it stays missing until the window is invalidated
  // again.
  return os::endPaint(window, &ps);
}

}  // namespace zet::ui
