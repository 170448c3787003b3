// Input from a presenter (a script, or a person at the X11 window), turned
// into the messages the device would make: the stylus goes to the window
// under it (or the one holding the capture), keys and typed text to the
// window with the focus (or the active one); what no window takes falls on
// the desktop (os/ui/core/desktop.h). The shell's tap-and-hold recogniser
// follows every press. Safe from any thread.
#pragma once

#include <string>

#include "os/ui/core/messages.h"

namespace zet::os {

void stylusDown(POINT screenPoint);
void stylusMove(POINT screenPoint);
void stylusUp(POINT screenPoint);
void keyDown(UINT virtualKey);
void keyUp(UINT virtualKey);
void typeText(const std::u16string& text);
// The person closes the window that shows the screen: what is on top gets
// WM_CLOSE, the active window, else the frontmost one shown or minimized
// (never a hidden helper such as a combo box's list).
void closeScreenWindow();
// Bit 15 is set while the key is down (between keyDown and keyUp).
int16_t getKeyState(UINT virtualKey);

// A key's number from its name ("RETURN", "ESCAPE", "TAB", "F1", "LEFT"...,
// or a decimal number); 0 when unknown.
UINT virtualKeyFromName(const std::string& name);

}  // namespace zet::os
