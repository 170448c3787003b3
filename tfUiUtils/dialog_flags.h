// Process-wide flags that dialogs read: the bold dialog font, the screen
// type last seen, the keyboard-key option, and which dialogs do not log
// their buttons' clicks (the keyboards: every key tap would be logged).
#pragma once

#include <cstdint>

#include "os/ui/core/messages.h"

namespace zet::ui {

void setDialogFontBold(bool bold);
bool isDialogFontBold();

// The screen type last seen (set at start and on the setting-change
// notification).
void setCurrentScreenType(uint32_t screenType);
uint32_t currentScreenTypeSeen();

// The keyboard-key option: the dialog base shows the keyboard key on its
// bar on activation and on the device key 135 while it is on.
void setKeyboardKeyOption(bool on);
bool isKeyboardKeyOptionOn();

// Clicks on the buttons of these dialogs are not logged. A dialog sets it
// for its own window; it is dropped when the dialog clears it or a window
// of the same handle can no longer exist (handles are never reused).
void setDialogClicksUnlogged(zet::os::HWND dialog, bool unlogged);
bool areDialogClicksUnlogged(zet::os::HWND dialog);

}  // namespace zet::ui
