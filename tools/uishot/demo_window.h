// The demos uishot shows: a full-screen window that draws one of the drawing
// layer's demos and marks where it was tapped, so that a test sees it react.
#pragma once

#include <string>

#include "os/ui/core/messages.h"

namespace zet::os {

// Makes a demo's window, shown and active (a modeless dialog is fine).
using DemoFactory = HWND (*)();

// Demos of the toolkit and the wizard register themselves from their own
// source files (demo_*.cpp beside this one):
//   static DemoRegistrar registrar("name", &makeWindow);
struct DemoRegistrar {
  DemoRegistrar(const char* name, DemoFactory factory);
};

// The demo's window, shown and active; 0 for an unknown demo name.
HWND createDemoWindow(const std::string& name);
// The names of all demos, separated by spaces, for the usage text.
std::string demoNames();
// The colour of the mark drawn where the demo was last tapped.
constexpr COLORREF kTapMarkColor = RGB(255, 0, 255);

}  // namespace zet::os
