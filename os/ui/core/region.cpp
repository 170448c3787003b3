/*
 * Rectangle arithmetic and, built on it, cutting and clipping of rectangle lists. Right and bottom
 * edges are exclusive throughout, so rectangles that merely touch do not overlap.
 */
#include "os/ui/core/region.h"

#include <algorithm>

namespace zet::os {

bool isRectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

bool intersectRect(RECT* out, const RECT& a, const RECT& b) {
  // Built in a local first, so `out` may be one of the inputs.
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (isRectEmpty(r)) r = RECT{};
  if (out) *out = r;
  return !isRectEmpty(r);
}

// The bounding box of both. Empty inputs are ignored, or a zero rectangle would stretch the result
// to (0,0).
RECT unionRect(const RECT& a, const RECT& b) {
  if (isRectEmpty(a)) return b;
  if (isRectEmpty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

RECT offsetRect(RECT r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

bool ptInRect(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

void intersectRegion(RectList& region, const RECT& r) {
  RectList out;
  for (const RECT& part : region) {
    RECT i;
    if (intersectRect(&i, part, r)) out.push_back(i);
  }
  region.swap(out);
}

void subtractRegion(RectList& region, const RECT& cut) {
  RectList out;
  for (const RECT& p : region) {
    RECT i;
    if (!intersectRect(&i, p, cut)) {
      out.push_back(p);
      continue;
    }
    // Up to four pieces around the cut: the bands above and below, then left and right of it.
    if (p.top < i.top) out.push_back(RECT{p.left, p.top, p.right, i.top});
    if (i.bottom < p.bottom) out.push_back(RECT{p.left, i.bottom, p.right, p.bottom});
    if (p.left < i.left) out.push_back(RECT{p.left, i.top, i.left, i.bottom});
    if (i.right < p.right) out.push_back(RECT{i.right, i.top, p.right, i.bottom});
  }
  region.swap(out);
}

}  // namespace zet::os
