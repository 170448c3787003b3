// The dialog fonts: the font description of the toolkit's dialog template,
// read once, and the bold and normal fonts made from it; which of the two
// dialogs use is a process-wide choice.
#pragma once

#include "os/ui/gdi/gdi_types.h"
#include "os/ui/types.h"

namespace zet::ui {

// The record of the template the description is read from, types 0, 3, 1, 2.
constexpr uint32_t kDialogFontTemplates[4] = {13638, 29004, 13636, 13640};

// The description (92 bytes) of the font of the template above, from the
// toolkit's resources; read on first use.
const os::LOGFONT& getDialogLogFont();
os::HFONT getBoldFont();
os::HFONT getNormalFont();
// Bold or normal by the process-wide choice.
os::HFONT getDialogFont();
bool dialogFontIsBold();
void setDialogFontBold(bool bold);

// Forgets the description and the fonts, so that the next use reads them
// again (a test's screen of another resolution).
void resetDialogFonts();

// Sends WM_SETFONT with the bold or normal font to the window and every
// child that is not a dialog, and keeps the choice process-wide.
void applyDialogFont(os::HWND window, bool bold, bool redraw);

}  // namespace zet::ui
