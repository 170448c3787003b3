// The device's screen: its size and dpi (from the device profile), its
// pixels, rotation, and the system metrics that follow from it. The system
// colours are the drawing layer's (os/ui/gdi/gdi.h).
#pragma once

#include <functional>

#include "os/ui/core/messages.h"

namespace zet::os {

// The sides, in pixels, that a device's screen may have. A profile that
// gives another size describes no device; the screen keeps within them.
constexpr int kMinScreenSide = 64;
constexpr int kMaxScreenSide = 8192;
bool isDeviceScreenSize(int width, int height);

// Takes size and dpi from the device profile, at the first use of the screen
// or when called again (a test's new device root).
void loadScreenFromProfile();
// A new size (a rotation when width and height swap): the screen is cleared,
// every window is to be painted again, and every top-level window gets
// WM_SETTINGCHANGE with SETTINGCHANGE_RESET.
void setScreenSize(int width, int height);
void rotateScreen();
int screenDpi();
// A dpi other than the profile's (a developer tool showing a VGA screen).
void setScreenResolution(int dpi);
SIZE screenSize();

// The screen's pixels. They stay valid until the next change of size.
Surface screenSurface();
// Counts the changes of the screen's pixels that the window system knows of
// (painting, clearing), so that a presenter knows when to show them again.
uint64_t screenGeneration();
void noteScreenChanged();

// Fills screen areas with a colour, bypassing windows (desktop and frames).
void fillScreen(const RECT& area, COLORREF color);

int getSystemMetrics(int index);

}  // namespace zet::os
