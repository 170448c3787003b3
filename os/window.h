// Top-level windows of the device, as far as code below the user interface
// looks for them: by window class and title.
#pragma once

#include <cstdint>

namespace zet::os {

// A window of the device; 0 is none.
using WindowHandle = uintptr_t;

// The top-level window of that class and title (either may be null to match
// any). The simulated device runs no program that shows a window, so no
// window of another program is ever found; the program's own windows are
// found once the window system has installed its finder.
WindowHandle findWindow(const char16_t* className, const char16_t* title);

using WindowFinder = WindowHandle (*)(const char16_t* className, const char16_t* title);
void setWindowFinder(WindowFinder finder);

}  // namespace zet::os
