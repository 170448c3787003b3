// Messages to the field application's 3D window (a top-level window titled
// "3DWindow"), paused while the toolkit's menus and dialogs cover it.
#pragma once

#include "os/ui/core/window_tree.h"

namespace zet::ui {

using zet::os::HWND;
using zet::os::LPARAM;
using zet::os::UINT;
using zet::os::WPARAM;

constexpr UINT kPause3DMessage = 41841;
constexpr UINT kResume3DMessage = 41842;
constexpr UINT kDialogActivated3DMessage = 41852;

// The 3D window: found by its title, else the remembered one while it is a
// window; 0 when none.
HWND find3DWindow();
// Sends and returns the window it went to (0: none).
HWND send3DWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);
bool post3DWindowMessage(UINT message, WPARAM wParam);

// Counted pause and resume through the remembered window: each pause needs
// its resume before the 3D window is told to resume.
void PostPause3D(WPARAM wParam);
void PostResume3D();
void SendPause3D(WPARAM wParam);
void SendResume3D();
unsigned pause3DCounter();

// The remembered 3D window (nothing in the installer sets it; tests and
// hosts embedding the toolkit may).
void setRemembered3DWindow(HWND window);
HWND remembered3DWindow();

}  // namespace zet::ui
