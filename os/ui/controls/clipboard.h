// The device's clipboard, in this process: text in the formats CF_TEXT,
// CF_OEMTEXT (both narrow, the default code page) and CF_UNICODETEXT. A text
// set in one form is offered in the others too, as the device does.
//
// Unlike the device, setClipboardData copies the caller's NUL-terminated
// text instead of taking over a memory block: the caller keeps its memory.
// What getClipboardData gives stays valid until the clipboard is emptied.
#pragma once

#include "os/ui/controls/control_messages.h"

namespace zet::os {

// One window (or thread, with 0) holds the clipboard open at a time.
bool openClipboard(HWND owner);
bool closeClipboard();
// Drops every format; the clipboard must be open.
bool emptyClipboard();
// The stored copy, null when the format is no text format or the clipboard is not open.
const void* setClipboardData(UINT format, const void* data);
const void* getClipboardData(UINT format);
// The format after `format` (0: the first), 0 after the last.
UINT enumClipboardFormats(UINT format);
bool isClipboardFormatAvailable(UINT format);
int countClipboardFormats();

}  // namespace zet::os
