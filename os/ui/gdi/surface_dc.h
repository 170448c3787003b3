// Device contexts over a surface: how the window layer and the presenters
// get something to draw with into the screen's pixels (or any other
// surface) without knowing how drawing is done.
#pragma once

#include <vector>

#include "os/ui/types.h"

namespace zet::os {

// A device context drawing into `surface`. Logical (0, 0) is at `origin`
// (surface coordinates); drawing is clipped to the union of `clip`
// (surface coordinates; empty means nothing is drawn). The context starts
// with the default objects selected (black pen, white brush, system font),
// opaque background mode, black text on white. The surface must outlive
// the context.
HDC createSurfaceDC(const Surface& surface, POINT origin, const std::vector<RECT>& clip);
// Frees a context made by createSurfaceDC, putting back what it had selected.
bool deleteSurfaceDC(HDC dc);

}  // namespace zet::os
