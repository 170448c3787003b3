// Regions as lists of non-overlapping rectangles: enough for the window
// system's clipping (a few windows overlap at a time).
#pragma once

#include <vector>

#include "os/ui/types.h"

namespace zet::os {

using RectList = std::vector<RECT>;

bool isRectEmpty(const RECT& r);
// False (and an empty result) when they do not overlap.
bool intersectRect(RECT* out, const RECT& a, const RECT& b);
RECT unionRect(const RECT& a, const RECT& b);
RECT offsetRect(RECT r, int dx, int dy);
bool ptInRect(const RECT& r, POINT p);

void intersectRegion(RectList& region, const RECT& r);
void subtractRegion(RectList& region, const RECT& r);

}  // namespace zet::os
