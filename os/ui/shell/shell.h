// Stand-ins for the device shell's calls the toolkit makes: the full-screen
// state of windows, the done button, the menu-bar lookup and the soft input
// panel. Nothing of this exists on the host, so the shell's answers are
// kept here where tests and the presenters can read them.
#pragma once

#include <cstdint>

#include "os/ui/core/window_tree.h"

namespace zet::os {

// SHFullScreen flags.
constexpr DWORD SHFS_SHOWTASKBAR = 0x0001;
constexpr DWORD SHFS_HIDETASKBAR = 0x0002;
constexpr DWORD SHFS_SHOWSIPBUTTON = 0x0004;
constexpr DWORD SHFS_HIDESIPBUTTON = 0x0008;
constexpr DWORD SHFS_SHOWSTARTICON = 0x0010;
constexpr DWORD SHFS_HIDESTARTICON = 0x0020;

// SHDoneButton states.
constexpr DWORD SHDB_SHOW = 1;
constexpr DWORD SHDB_HIDE = 2;

// The full-screen call: the flags are remembered per window; false for a
// window that does not exist.
bool shFullScreen(HWND window, DWORD flags);
// What the shell shows for a window: the task bar and input-panel button
// stay shown until a call hides them.
struct ShellFullScreenState {
  bool taskBarHidden = false;
  bool sipButtonHidden = false;
  bool startIconHidden = false;
  DWORD lastFlags = 0;
  int calls = 0;
};
ShellFullScreenState shellFullScreenState(HWND window);

bool shDoneButton(HWND window, DWORD state);
// The last done-button state given for a window (0: none).
DWORD shellDoneButtonState(HWND window);

// The menu bar the shell made for a window; the simulated shell makes none.
HWND shFindMenuBar(HWND window);

// The soft input panel.
constexpr DWORD SIPF_OFF = 0x0;
constexpr DWORD SIPF_ON = 0x1;
constexpr DWORD SIPF_DOCKED = 0x2;
constexpr DWORD SIPF_LOCKED = 0x4;

struct SIPINFO {
  DWORD cbSize = sizeof(SIPINFO);
  DWORD fdwFlags = 0;
  RECT rcVisibleDesktop;
  RECT rcSipRect;
  DWORD dwImDataSize = 0;
  void* pvImData = nullptr;
};

// False when cbSize is not that of the record.
bool sipGetInfo(SIPINFO* info);
// Takes the flags and the panel rectangle.
bool sipSetInfo(const SIPINFO* info);
bool sipShowIM(DWORD flags);
// The panel's starting place: 80 pixels high across the bottom of the screen.
void resetInputPanel();

}  // namespace zet::os
