// Rectangle regions and the clip of a context.
#include "os/last_error.h"
#include "os/ui/gdi/gdi.h"
#include "os/ui/gdi/gdi_internal.h"

namespace zet::os {

namespace {

// Keeps rectangle-based regions in cairo region objects and applies them to the clip of a device
// context. A handle is checked through liveRegion or isLiveDC before use, and results are reported
// as the kind that kindOf derives from the number of rectangles. A context holds two regions:
// state.userClip, the caller's own clip in surface coordinates, and clip, which drawing is tested
// against. The functions that change a clip edit the first, call updateClip, and then read the
// second, in that order; callers pass and receive logical coordinates, shifted by the context's
// origin.
RegionObject* liveRegion(HRGN region) {
  return isLiveObject(region, GdiKind::Region) ? static_cast<RegionObject*>(region) : nullptr;
}

cairo_rectangle_int_t rectOf(int left, int top, int right, int bottom) {
  // Swapped corners are put in order, since cairo takes a size and not corners: (10, 5, 4, 20)
  // becomes x 4, y 5, width 6, height 15.
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  return cairo_rectangle_int_t{left, top, right - left, bottom - top};
}

int kindOf(const cairo_region_t* region) {
  // A 10 by 10 square with a square hole in its middle is stored as four rectangles and so is
  // COMPLEXREGION.
  int n = drawing().cairo_region_num_rectangles(region);
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The clip a context draws through, moved to the context's own coordinates.
int clipKind(HDC dc) { return kindOf(dc->clip); }

// The caller's clip, or the whole surface when none was set.
cairo_region_t* userClipOrAll(HDC dc) {
  if (dc->state.userClip) return dc->state.userClip;
  cairo_surface_t* s = targetSurface(dc);
  cairo_rectangle_int_t all{0, 0, drawing().cairo_image_surface_get_width(s),
                            drawing().cairo_image_surface_get_height(s)};
  // Null means no clip, which cannot be cut smaller, so it is first replaced with a rectangle over
  // the whole surface. The region is stored in the context, which owns it from here on.
  dc->state.userClip = drawing().cairo_region_create_rectangle(&all);
  return dc->state.userClip;
}

}  // namespace

RegionObject::~RegionObject() {
  if (region) drawing().cairo_region_destroy(region);
}

HRGN createRectRgn(int left, int top, int right, int bottom) {
  auto* region = new RegionObject();
  cairo_rectangle_int_t r = rectOf(left, top, right, bottom);
  region->region = drawing().cairo_region_create_rectangle(&r);
  registerObject(region);
  return region;
}

HRGN createRectRgnIndirect(const RECT& rect) { return createRectRgn(rect.left, rect.top, rect.right, rect.bottom); }

bool setRectRgn(HRGN handle, int left, int top, int right, int bottom) {
  RegionObject* region = liveRegion(handle);
  if (!region) return false;
  // The handle stays the same and its content is replaced; contexts are not affected, since
  // selectClipRgn gave them copies.
  drawing().cairo_region_destroy(region->region);
  cairo_rectangle_int_t r = rectOf(left, top, right, bottom);
  region->region = drawing().cairo_region_create_rectangle(&r);
  return true;
}

int combineRgn(HRGN dest, HRGN first, HRGN second, int mode) {
  RegionObject *d = liveRegion(dest), *a = liveRegion(first), *b = liveRegion(second);
  if (!d || !a || (mode != RGN_COPY && !b)) {
    setLastError(ERROR_INVALID_HANDLE);
    return ERROR;
  }
  // Working on a copy lets dest be the same region as first or second, and leaves dest unchanged
  // when the operation fails.
  cairo_region_t* result = drawing().cairo_region_copy(a->region);
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  switch (mode) {
    case RGN_AND: status = drawing().cairo_region_intersect(result, b->region); break;
    case RGN_OR: status = drawing().cairo_region_union(result, b->region); break;
    case RGN_XOR: status = drawing().cairo_region_xor(result, b->region); break;
    case RGN_DIFF: status = drawing().cairo_region_subtract(result, b->region); break;
    case RGN_COPY: break;
    // An unknown mode is turned into a cairo failure, so the cleanup below frees the copy.
    default: status = CAIRO_STATUS_INVALID_STATUS;
  }
  if (status != CAIRO_STATUS_SUCCESS) {
    drawing().cairo_region_destroy(result);
    setLastError(ERROR_INVALID_PARAMETER);
    return ERROR;
  }
  drawing().cairo_region_destroy(d->region);
  d->region = result;
  return kindOf(result);
}

int getRgnBox(HRGN handle, RECT& box) {
  RegionObject* region = liveRegion(handle);
  if (!region) return ERROR;
  cairo_rectangle_int_t r;
  drawing().cairo_region_get_extents(region->region, &r);
  box = RECT{r.x, r.y, r.x + r.width, r.y + r.height};
  return kindOf(region->region);
}

bool ptInRegion(HRGN handle, int x, int y) {
  RegionObject* region = liveRegion(handle);
  return region && drawing().cairo_region_contains_point(region->region, x, y);
}

bool offsetRgn(HRGN handle, int dx, int dy) {
  RegionObject* region = liveRegion(handle);
  if (!region) return false;
  drawing().cairo_region_translate(region->region, dx, dy);
  return true;
}

int selectClipRgn(HDC dc, HRGN handle) {
  if (!isLiveDC(dc)) return ERROR;
  RegionObject* region = handle ? liveRegion(handle) : nullptr;
  // A bad handle is refused before the old clip is destroyed; a null handle is valid and removes
  // the caller's clip.
  if (handle && !region) return ERROR;
  if (dc->state.userClip) drawing().cairo_region_destroy(dc->state.userClip);
  dc->state.userClip = nullptr;
  if (region) {
    // The context keeps its own copy, in surface coordinates.
    dc->state.userClip = drawing().cairo_region_copy(region->region);
    drawing().cairo_region_translate(dc->state.userClip, dc->origin.x, dc->origin.y);
  }
  updateClip(dc);
  return clipKind(dc);
}

int intersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  if (!isLiveDC(dc)) return ERROR;
  cairo_rectangle_int_t r = rectOf(left + dc->origin.x, top + dc->origin.y, right + dc->origin.x, bottom + dc->origin.y);
  drawing().cairo_region_intersect_rectangle(userClipOrAll(dc), &r);
  updateClip(dc);
  return clipKind(dc);
}

int excludeClipRect(HDC dc, int left, int top, int right, int bottom) {
  if (!isLiveDC(dc)) return ERROR;
  cairo_rectangle_int_t r = rectOf(left + dc->origin.x, top + dc->origin.y, right + dc->origin.x, bottom + dc->origin.y);
  drawing().cairo_region_subtract_rectangle(userClipOrAll(dc), &r);
  updateClip(dc);
  return clipKind(dc);
}

int getClipBox(HDC dc, RECT& box) {
  if (!isLiveDC(dc)) return ERROR;
  cairo_rectangle_int_t r;
  drawing().cairo_region_get_extents(dc->clip, &r);
  // Back to logical coordinates: with the origin at x 10, a clip from 10 to 60 is reported as 0 to
  // 50.
  box = RECT{r.x - dc->origin.x, r.y - dc->origin.y, r.x + r.width - dc->origin.x, r.y + r.height - dc->origin.y};
  return clipKind(dc);
}

}  // namespace zet::os
