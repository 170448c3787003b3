// Small window utilities of the toolkit.
#pragma once

#include "os/cstring.h"
#include "os/ui/types.h"

namespace zet::ui {

// Both windows belong to the same process and thread.
bool windowsShareThread(os::HWND a, os::HWND b);
// The combo box that has the focus (or whose edit has it) while its list is open; 0 otherwise.
os::HWND focusedDroppedCombo();
// When the focused window is a combo box (or its edit) whose list is open,
// sends it a Return key-down and gives true.
bool isComboDropped();
// The size of a text in a device context.
os::SIZE textExtent(os::HDC dc, const char16_t* text, int length);
// With `paint`, validates a pending update region by an empty paint; true
// when there was nothing to do or it was done.
bool flushPaint(os::HWND window, bool paint);

}  // namespace zet::ui
