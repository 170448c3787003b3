// The "gdi" demo: one screen that shows what the drawing layer does (text
// centred and ellipsized, lines, frames, blits, alpha and colour-keyed
// images), for uishot and for a person checking the drawing by eye.
#pragma once

#include "os/ui/types.h"

namespace zet::os {

void drawGdiDemo(HDC dc, const RECT& area);

}  // namespace zet::os
