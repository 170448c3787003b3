/*
 * Reads the shell's present SIPINFO, changes the flags or the rectangle in that copy and writes it
 * back, so the panel keeps its size when it moves.
 */
#include "tfUiUtils/input_panel.h"

#include "os/ui/shell/shell.h"

namespace zet::ui {

using namespace zet::os;

bool isSipVisible() {
  SIPINFO info;
  return sipGetInfo(&info) && (info.fdwFlags & SIPF_ON);
}

bool positionInputPanel(HWND window, bool show, int y) {
  SIPINFO info;
  if (!sipGetInfo(&info)) return false;
  if (!show) {
    info.fdwFlags = 0;
    return sipSetInfo(&info);
  }
  info.fdwFlags |= SIPF_ON;
  if (y >= 0) {
    const int width = info.rcSipRect.right - info.rcSipRect.left;
    const int height = info.rcSipRect.bottom - info.rcSipRect.top;
    RECT area{0, 0, 0, 0};
    if (window) getWindowRect(window, &area);
    // A panel 240 wide over a window from 100 to 580 starts at 100 + (480 - 240) / 2 = 220.
    const int left = area.left + ((area.right - area.left) - width) / 2;
    info.rcSipRect = RECT{left, y, left + width, y + height};
  }
  return sipSetInfo(&info);
}

}  // namespace zet::ui
