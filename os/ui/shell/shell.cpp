/*
 * Records what programs ask of the shell, per window and for the input panel, and reports it back;
 * nothing is drawn here. Everything sits in one ShellState behind one mutex, held by each function
 * that touches it. The panel's defaults depend on the screen size, so the panel functions call
 * initialiseSip first, and resetInputPanel makes the next such call work them out afresh.
 */
#include "os/ui/shell/shell.h"

#include <map>
#include <mutex>

#include "os/ui/core/screen.h"

namespace zet::os {
namespace {

constexpr int kSipHeight = 80;

struct ShellState {
  std::mutex mutex;
  std::map<HWND, ShellFullScreenState> fullScreen;
  std::map<HWND, DWORD> doneButton;
  bool sipInitialised = false;
  DWORD sipFlags = SIPF_OFF;
  RECT sipRect;
};

ShellState& shell() {
  static ShellState state;
  return state;
}

// The caller holds the mutex. The panel starts off, across the full width at the bottom: a 240x320
// screen gives {0, 240, 240, 320}.
void initialiseSip(ShellState& s) {
  if (s.sipInitialised) return;
  const int width = getSystemMetrics(SM_CXSCREEN);
  const int height = getSystemMetrics(SM_CYSCREEN);
  s.sipRect = RECT{0, height - kSipHeight, width, height};
  s.sipFlags = SIPF_OFF;
  s.sipInitialised = true;
}

}  // namespace

bool shFullScreen(HWND window, DWORD flags) {
  if (!isWindow(window)) return false;
  ShellState& s = shell();
  std::lock_guard<std::mutex> lock(s.mutex);
  ShellFullScreenState& state = s.fullScreen[window];
  // Each pair tests hide before show, so show wins when both are given; a part named by neither
  // keeps its state.
  if (flags & SHFS_HIDETASKBAR) state.taskBarHidden = true;
  if (flags & SHFS_SHOWTASKBAR) state.taskBarHidden = false;
  if (flags & SHFS_HIDESIPBUTTON) state.sipButtonHidden = true;
  if (flags & SHFS_SHOWSIPBUTTON) state.sipButtonHidden = false;
  if (flags & SHFS_HIDESTARTICON) state.startIconHidden = true;
  if (flags & SHFS_SHOWSTARTICON) state.startIconHidden = false;
  state.lastFlags = flags;
  ++state.calls;
  return true;
}

ShellFullScreenState shellFullScreenState(HWND window) {
  ShellState& s = shell();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.fullScreen.find(window);
  // A window that never made a request reads as the defaults, and asking adds no entry.
  return it == s.fullScreen.end() ? ShellFullScreenState{} : it->second;
}

bool shDoneButton(HWND window, DWORD state) {
  if (!isWindow(window)) return false;
  ShellState& s = shell();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.doneButton[window] = state;
  return true;
}

DWORD shellDoneButtonState(HWND window) {
  ShellState& s = shell();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.doneButton.find(window);
  return it == s.doneButton.end() ? 0 : it->second;
}

HWND shFindMenuBar(HWND) { return 0; }

bool sipGetInfo(SIPINFO* info) {
  if (!info || info->cbSize != sizeof(SIPINFO)) return false;
  ShellState& s = shell();
  std::lock_guard<std::mutex> lock(s.mutex);
  initialiseSip(s);
  info->fdwFlags = s.sipFlags;
  info->rcSipRect = s.sipRect;
  const int width = getSystemMetrics(SM_CXSCREEN);
  const int height = getSystemMetrics(SM_CYSCREEN);
  // The desktop ends at the panel's top while it is on: 240 on a 240x320 screen with the default
  // panel, 320 when it is off.
  info->rcVisibleDesktop = RECT{0, 0, width, (s.sipFlags & SIPF_ON) ? s.sipRect.top : height};
  info->dwImDataSize = 0;
  info->pvImData = nullptr;
  return true;
}

bool sipSetInfo(const SIPINFO* info) {
  if (!info || info->cbSize != sizeof(SIPINFO)) return false;
  ShellState& s = shell();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Needed although both values are replaced next: without it, a later first use would overwrite
  // them with the defaults.
  initialiseSip(s);
  s.sipFlags = info->fdwFlags;
  s.sipRect = info->rcSipRect;
  return true;
}

bool sipShowIM(DWORD flags) {
  ShellState& s = shell();
  std::lock_guard<std::mutex> lock(s.mutex);
  initialiseSip(s);
  // Changes the SIPF_ON bit alone; other bits passed in are ignored and other stored bits stay.
  s.sipFlags = (s.sipFlags & ~SIPF_ON) | (flags & SIPF_ON);
  return true;
}

void resetInputPanel() {
  ShellState& s = shell();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Clearing the mark is enough, since initialiseSip then sets flags and rectangle again from the
  // current screen size.
  s.sipInitialised = false;
  s.fullScreen.clear();
  s.doneButton.clear();
}

}  // namespace zet::os
