// Message boxes of the user interface. Until windows exist, a box is handed
// to the core library's message notifier, which the user interface replaces:
// without it a message goes to the application log and a question takes its
// default answer.
#pragma once

#include <cstdint>

#include "os/cstring.h"

namespace zet::ui {

// Styles: buttons in the low four bits, the icon in the next four.
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;

// Buttons a box answers with.
constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// A box owned by the topmost open dialog; the button pressed.
int showMessageBoxToTopDialog(const CString& text, const CString& caption, uint32_t style);

}  // namespace zet::ui
