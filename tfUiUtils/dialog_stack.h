// The process-wide state of the open dialogs: the stack of open dialogs
// (message boxes of worker threads look up their owner on it), the main
// window that owns boxes when no dialog is open, and the nesting depth of
// dialogs. The stack is used from several threads and guarded by its own
// lock; the depth counter is atomic.
#pragma once

#include <vector>

#include "os/ui/types.h"

namespace zet::ui {

// Puts the window on top; a window already on the stack is moved to the
// top, one already on top stays.
void pushDialog(os::HWND window);
// Removes the topmost occurrence of the window.
void removeDialog(os::HWND window);
// The top window after popping windows that no longer exist; 0 when empty.
os::HWND topDialog();
// The top dialog, else the main window, else the desktop window.
os::HWND messageBoxOwner();
// The stack, bottom first (for tests and the log).
std::vector<os::HWND> dialogStackSnapshot();
// Empties the stack (tests).
void clearDialogStack();

void setMainWindowHandle(os::HWND window);
os::HWND getMainWindowHandle();

// Adds 1 (up) or -1 to the dialog-depth counter; the new value.
int changeDialogDepth(bool up);
int dialogDepth();

}  // namespace zet::ui
