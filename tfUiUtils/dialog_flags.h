// Process-wide flags that dialogs read: the bold dialog font (kept with the
// dialog fonts) and which dialogs do not log
// their buttons' clicks (the keyboards: every key tap would be logged).
// The keyboard-key option is the dialog base's (CDlgBase::setKeyboardKeyOption).
#pragma once


#include "os/ui/types.h"
#include "tfUiUtils/dialog_font.h"

namespace zet::ui {

inline bool isDialogFontBold() { return dialogFontIsBold(); }

// Clicks on the buttons of these dialogs are not logged. A dialog sets it
// for its own window and clears it when its window goes; handles of
// destroyed windows are never reused, so a forgotten entry is harmless.
void setDialogClicksUnlogged(zet::os::HWND dialog, bool unlogged);
bool areDialogClicksUnlogged(zet::os::HWND dialog);

}  // namespace zet::ui
