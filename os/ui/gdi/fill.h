// Filling with brushes: what the window layer needs of the drawing layer to
// erase a window's background with its class brush.
#pragma once

#include "os/ui/types.h"

namespace zet::os {

// Fills the rectangle (logical coordinates, right and bottom outside) with
// the brush; nonzero on success.
int fillRect(HDC dc, const RECT* rect, HBRUSH brush);
// The shared brush of a system colour (COLOR_*); never to be deleted.
HBRUSH getSysColorBrush(int index);

}  // namespace zet::os
