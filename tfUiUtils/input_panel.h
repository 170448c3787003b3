// The soft input panel: whether it is up, showing and placing it.
#pragma once

#include "os/ui/core/window_tree.h"

namespace zet::ui {

using zet::os::HWND;

bool isSipVisible();
// Hides the panel, or shows it with its top at `y` (when not negative),
// centred on `window`. Gives the platform call's success.
bool positionInputPanel(HWND window, bool show, int y);

}  // namespace zet::ui
