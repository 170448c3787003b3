// The device's desktop: what the screen shows where no window is. A
// top-level window the user minimizes leaves an entry in the task strip
// along the top of the desktop, as the device's start menu lists its
// running programs; a tap on the entry brings the window back, and so do
// Return and Space while no window takes the keys.
#pragma once

#include <vector>

#include "os/ui/core/messages.h"

namespace zet::os {

struct DesktopEntry {
  HWND window;
  RECT rect;  // on the screen
};

// The minimized top-level windows with their entries, left to right.
std::vector<DesktopEntry> desktopEntries();
// The window whose entry is under a point of the screen; 0 when none is.
HWND desktopEntryAt(POINT screenPoint);

// Input that falls on the desktop: a press and a release on one entry
// restore its window; Return or Space restores the first entry's.
void desktopStylus(UINT message, POINT screenPoint);
void desktopKey(UINT virtualKey);

}  // namespace zet::os
