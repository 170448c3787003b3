// Top-level windows of the device, as far as code below the user interface
// looks for them: by window class and title, and WM_COPYDATA sent to them.
//
// Windows of other programs: a program shows a top-level window titled T
// while it holds the FIFO "windows/T" of the device's state folder
// (".device") open for reading ('/' in T becomes '_'); the window class is
// not modelled. WM_COPYDATA to such a window writes one record into the
// FIFO: the identifier and the byte count (32-bit little-endian each), then
// the bytes. A test's recording program is such a window: `mkfifo` and a
// reader of the FIFO.
#pragma once

#include <cstdint>

namespace zet::os {

// A window of the device; 0 is none.
using WindowHandle = uintptr_t;

constexpr uint32_t WM_COPYDATA = 74;

// The top-level window of that class and title (either may be null to match
// any). The program's own windows are found once the window system has
// installed its finder; a window of another program is found by its title
// only. 0 with ERROR_FILE_NOT_FOUND when no window matches.
WindowHandle findWindow(const char16_t* className, const char16_t* title);

using WindowFinder = WindowHandle (*)(const char16_t* className, const char16_t* title);
void setWindowFinder(WindowFinder finder);

// Sends WM_COPYDATA with no sender window to a window of another program;
// returns once the record is in the window's queue. False when the window
// is gone or is none of another program's.
bool sendCopyData(WindowHandle window, uint32_t identifier, const void* data, uint32_t size);

}  // namespace zet::os
