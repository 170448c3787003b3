// Device contexts: surface and memory contexts, their selected objects and
// colours, saved states, and the handle registry that keeps stale handles
// from being followed.
#include <unordered_set>

#include "os/last_error.h"
#include "os/ui/gdi/gdi.h"
#include "os/ui/gdi/gdi_internal.h"
#include "os/ui/gdi/surface_dc.h"

namespace zet::os {

namespace {

// Guards the set of live handles. It is not recursive, so code holding it must not call isLiveDC,
// isLiveObject or the register functions.
std::mutex registryLock;
// Holds contexts and objects together, by address. The set is allocated once and never freed, so
// it can still be used while other statics are being destroyed at exit.
std::unordered_set<const void*>& liveHandles() {
  static auto* handles = new std::unordered_set<const void*>();
  return *handles;
}

int screenDpi = 96;

// The caller owns the returned region. Empty or inverted rectangles are skipped, and an empty list
// gives an empty region, which as a base clip shuts out all drawing rather than lifting the limit.
cairo_region_t* regionOf(const std::vector<RECT>& rects) {
  cairo_region_t* region = drawing().cairo_region_create();
  for (const RECT& r : rects) {
    if (r.right <= r.left || r.bottom <= r.top) continue;
    cairo_rectangle_int_t ri{r.left, r.top, r.right - r.left, r.bottom - r.top};
    drawing().cairo_region_union_rectangle(region, &ri);
  }
  return region;
}

// The count covers each current and saved state that refers to the object; deleteObject refuses
// while it is above zero.
void retain(HGDIOBJ object) {
  if (object) ++object->selected;
}
void release(HGDIOBJ object) {
  if (object) --object->selected;
}

// Counts the objects but not userClip, which is owned outright by one state. Whoever duplicates a
// state must also copy that region, as saveDC does.
void retainState(const DcState& s) {
  retain(s.pen);
  retain(s.brush);
  retain(s.font);
  retain(s.bitmap);
}
void releaseState(DcState& s) {
  release(s.pen);
  release(s.brush);
  release(s.font);
  release(s.bitmap);
  if (s.userClip) drawing().cairo_region_destroy(s.userClip);
  s.userClip = nullptr;
}

// The bitmap is not set here; createCompatibleDC sets it later and retains it itself.
void initialState(DcState& s) {
  s.pen = getStockObject(BLACK_PEN);
  s.brush = getStockObject(WHITE_BRUSH);
  s.font = getStockObject(SYSTEM_FONT);
  retainState(s);
}

// A cairo context is tied to one surface for life, so a change of bitmap needs a new one. The new
// bitmap must already be in dc->state, where targetSurface looks for it. updateClip then restores
// the clip and origin, which the new context lacks.
void rebuildCairo(HDC dc) {
  if (dc->cr) drawing().cairo_destroy(dc->cr);
  dc->cr = drawing().cairo_create(targetSurface(dc));
  drawing().cairo_set_antialias(dc->cr, CAIRO_ANTIALIAS_NONE);
  updateClip(dc);
}

// The result is registered but not yet drawable: the caller still has to supply a surface or
// bitmap and then call rebuildCairo.
HDC newContext(bool memory) {
  auto* dc = new DeviceContext();
  dc->memory = memory;
  initialState(dc->state);
  registerDC(dc);
  return dc;
}

// Unregistering comes first, so the handle stops passing isLiveDC before anything is freed. The
// states are released before the default bitmap's count is tested, because this context's own
// references would otherwise keep it above zero.
void freeContext(HDC dc) {
  unregisterDC(dc);
  releaseState(dc->state);
  for (DcState& s : dc->saved) releaseState(s);
  if (dc->cr) drawing().cairo_destroy(dc->cr);
  if (dc->clip) drawing().cairo_region_destroy(dc->clip);
  if (dc->baseClip) drawing().cairo_region_destroy(dc->baseClip);
  if (dc->ownSurface) drawing().cairo_surface_destroy(dc->ownSurface);
  // The context's own 1x1 bitmap goes with it, unless another context still
  // draws into it (it was handed out by selectObject).
  if (dc->defaultBitmap && dc->defaultBitmap->selected == 0) {
    {
      std::lock_guard<std::mutex> lock(registryLock);
      liveHandles().erase(dc->defaultBitmap);
    }
    delete dc->defaultBitmap;
  }
  delete dc;
}

}  // namespace

void registerObject(GdiObject* object) {
  std::lock_guard<std::mutex> lock(registryLock);
  liveHandles().insert(object);
}

bool isLiveObject(HGDIOBJ object, GdiKind kind) {
  if (!object) return false;
  std::lock_guard<std::mutex> lock(registryLock);
  // Membership is tested before kind is read, so a stale pointer is compared but never followed.
  return liveHandles().count(object) && object->kind == kind;
}

void registerDC(HDC dc) {
  std::lock_guard<std::mutex> lock(registryLock);
  liveHandles().insert(dc);
}

void unregisterDC(HDC dc) {
  std::lock_guard<std::mutex> lock(registryLock);
  liveHandles().erase(dc);
}

bool isLiveDC(HDC dc) {
  if (!dc) return false;
  std::lock_guard<std::mutex> lock(registryLock);
  return liveHandles().count(dc) != 0;
}

bool deleteObject(HGDIOBJ object) {
  {
    std::lock_guard<std::mutex> lock(registryLock);
    if (!object || !liveHandles().count(object)) {
      setLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    // Stock objects are never freed; deleting them is harmless, as on the device.
    if (object->stock) return true;
    // Freeing what a context still draws with would leave it drawing with freed memory.
    if (object->selected > 0) {
      setLastError(ERROR_BUSY);
      return false;
    }
    // Erased under the same lock as the checks, so of two calls with one handle only the first can
    // reach the delete below.
    liveHandles().erase(object);
  }
  delete object;
  return true;
}

cairo_surface_t* targetSurface(HDC dc) {
  if (!dc->memory) return dc->ownSurface;
  // The cast relies on selectObject letting only live objects of kind Bitmap into this slot.
  return static_cast<BitmapObject*>(dc->state.bitmap)->surface;
}

// Call this after beginRawDraw, so that finished cairo drawing is in the memory it points to.
// Cairo gives the stride in bytes, and each pixel takes four. The pointer holds only while the
// same surface is the target.
PixelTarget pixelTarget(HDC dc) {
  cairo_surface_t* s = targetSurface(dc);
  PixelTarget t;
  t.pixels = reinterpret_cast<uint32_t*>(drawing().cairo_image_surface_get_data(s));
  t.width = drawing().cairo_image_surface_get_width(s);
  t.height = drawing().cairo_image_surface_get_height(s);
  t.stridePixels = drawing().cairo_image_surface_get_stride(s) / 4;
  t.hasAlpha = drawing().cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
  return t;
}

static BitmapObject* selectedBitmap(HDC dc) {
  return dc->memory ? static_cast<BitmapObject*>(dc->state.bitmap) : nullptr;
}

// Must precede direct pixel access: the flush makes cairo write out pending drawing. Code that
// writes pixels then calls endRawDraw, which tells cairo that the memory changed behind its back.
void beginRawDraw(HDC dc) {
  if (BitmapObject* b = selectedBitmap(dc)) b->pullFromDib();
  drawing().cairo_surface_flush(targetSurface(dc));
}

void endRawDraw(HDC dc) {
  drawing().cairo_surface_mark_dirty(targetSurface(dc));
  if (BitmapObject* b = selectedBitmap(dc)) b->pushToDib();
}

// False means the clip is empty and nothing was started. Otherwise any path left in the cairo
// context is dropped, so it cannot join the next shape.
bool beginCairoDraw(HDC dc) {
  if (drawing().cairo_region_is_empty(dc->clip)) return false;
  if (BitmapObject* b = selectedBitmap(dc)) b->pullFromDib();
  drawing().cairo_new_path(dc->cr);
  return true;
}

void endCairoDraw(HDC dc) {
  // Flushed before pushToDib, so that the bitmap's pixels include the drawing just done.
  drawing().cairo_surface_flush(targetSurface(dc));
  if (BitmapObject* b = selectedBitmap(dc)) b->pushToDib();
}

// The clip is the surface's rectangle cut by baseClip and then by userClip; a null one sets no
// limit. Run this after a change to either region, the origin or the target surface. Raw drawing
// and beginCairoDraw use the region itself, while cairo gets the same area as a path.
void updateClip(HDC dc) {
  if (dc->clip) drawing().cairo_region_destroy(dc->clip);
  cairo_surface_t* s = targetSurface(dc);
  cairo_rectangle_int_t whole{0, 0, drawing().cairo_image_surface_get_width(s),
                              drawing().cairo_image_surface_get_height(s)};
  dc->clip = drawing().cairo_region_create_rectangle(&whole);
  if (dc->baseClip) drawing().cairo_region_intersect(dc->clip, dc->baseClip);
  if (dc->state.userClip) drawing().cairo_region_intersect(dc->clip, dc->state.userClip);
  if (!dc->cr) return;
  // cairo_clip can only shrink the current clip, so without this reset a wider region would never
  // take effect.
  drawing().cairo_reset_clip(dc->cr);
  // The region is in device pixels: build it before the origin is applied
  // again, or a context with an origin (a window's) gets its clip shifted
  // by that origin on every update.
  drawing().cairo_identity_matrix(dc->cr);
  drawing().cairo_new_path(dc->cr);
  int n = drawing().cairo_region_num_rectangles(dc->clip);
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t r;
    drawing().cairo_region_get_rectangle(dc->clip, i, &r);
    drawing().cairo_rectangle(dc->cr, r.x, r.y, r.width, r.height);
  }
  // A zero-sized rectangle encloses nothing, so an empty region blocks all cairo drawing.
  if (n == 0) drawing().cairo_rectangle(dc->cr, 0, 0, 0, 0);
  drawing().cairo_clip(dc->cr);
  drawing().cairo_identity_matrix(dc->cr);
  drawing().cairo_translate(dc->cr, dc->origin.x, dc->origin.y);
}

void setSourceColor(cairo_t* cr, COLORREF c) {
  drawing().cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Cairo draws straight into surface.data, which stays the caller's and must outlive the context. A
// row needs at least four bytes a pixel, so a width of 100 requires a stride of 400 or more.
HDC createSurfaceDC(const Surface& surface, POINT origin, const std::vector<RECT>& clip) {
  if (!surface.data || surface.width <= 0 || surface.height <= 0 || surface.stride < surface.width * 4) {
    setLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HDC dc = newContext(false);
  dc->ownSurface = drawing().cairo_image_surface_create_for_data(surface.data, CAIRO_FORMAT_RGB24, surface.width,
                                                                 surface.height, surface.stride);
  dc->origin = origin;
  dc->baseClip = regionOf(clip);
  // Comes last because updateClip, called from it, reads the surface, the origin and baseClip.
  rebuildCairo(dc);
  return dc;
}

bool deleteSurfaceDC(HDC dc) {
  if (!isLiveDC(dc) || dc->memory) {
    setLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // The pixel buffer outlives the context, so pending drawing has to reach it now.
  drawing().cairo_surface_flush(dc->ownSurface);
  freeContext(dc);
  return true;
}

// The argument is only checked for being null or live; the new context takes no settings from it.
HDC createCompatibleDC(HDC dc) {
  if (dc && !isLiveDC(dc)) {
    setLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HDC memory = newContext(true);
  // A new memory context draws into a 1x1 bitmap until one is selected.
  memory->defaultBitmap = newBitmap(1, 1, false);
  memory->defaultBitmap->bitsPixel = 1;
  // Callers select it back before deleting the context; deleting it is refused quietly, as for stock objects.
  memory->defaultBitmap->stock = true;
  registerObject(memory->defaultBitmap);
  memory->state.bitmap = memory->defaultBitmap;
  // Matches the release that selectObject or freeContext will do when this bitmap leaves the slot.
  retain(memory->state.bitmap);
  rebuildCairo(memory);
  return memory;
}

bool deleteDC(HDC dc) {
  if (!isLiveDC(dc)) {
    setLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (!dc->memory) return deleteSurfaceDC(dc);
  freeContext(dc);
  return true;
}

// Returns the new depth, so the first save gives 1, and 0 means failure. That number can be passed
// to restoreDC.
int saveDC(HDC dc) {
  if (!isLiveDC(dc)) return 0;
  DcState copy = dc->state;
  // Each state destroys its own userClip, so sharing one region would free it twice.
  if (copy.userClip) copy.userClip = drawing().cairo_region_copy(copy.userClip);
  retainState(copy);
  dc->saved.push_back(copy);
  return static_cast<int>(dc->saved.size());
}

bool restoreDC(HDC dc, int saved) {
  if (!isLiveDC(dc)) return false;
  int count = static_cast<int>(dc->saved.size());
  // Positive numbers count from the first save, negative ones back from the latest. With three
  // saves, -1 gives index 2 and 1 gives index 0, which also discards the two later saves. Zero
  // gives -1 and is refused.
  int index = saved < 0 ? count + saved : saved - 1;
  if (index < 0 || index >= count) return false;
  HGDIOBJ oldBitmap = dc->state.bitmap;
  releaseState(dc->state);
  // The saved state's references and clip region move into the current state. That is why nothing
  // is retained here, and why resize drops this entry without releasing it; only the later entries
  // are released.
  dc->state = dc->saved[index];
  for (int i = index + 1; i < count; ++i) releaseState(dc->saved[i]);
  dc->saved.resize(index);
  if (oldBitmap != dc->state.bitmap)
    rebuildCairo(dc);
  else
    updateClip(dc);
  return true;
}

HGDIOBJ selectObject(HDC dc, HGDIOBJ object) {
  if (!isLiveDC(dc) || !object) {
    setLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HGDIOBJ* slot = nullptr;
  if (isLiveObject(object, GdiKind::Pen)) slot = &dc->state.pen;
  else if (isLiveObject(object, GdiKind::Brush)) slot = &dc->state.brush;
  else if (isLiveObject(object, GdiKind::Font)) slot = &dc->state.font;
  else if (isLiveObject(object, GdiKind::Bitmap)) {
    // Only a memory context draws into a bitmap, and a bitmap into one context at a time.
    if (!dc->memory || (object->selected > 0 && object != dc->state.bitmap)) {
      setLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    slot = &dc->state.bitmap;
  } else if (isLiveObject(object, GdiKind::Region)) {
    // For a region the return value is selectClipRgn's result code dressed as a handle, not a
    // previous object, so it must not be selected back or deleted.
    return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(selectClipRgn(dc, object)));
  } else {
    setLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HGDIOBJ previous = *slot;
  // Retaining first keeps the count from touching zero when the object is already the selected
  // one.
  retain(object);
  release(previous);
  *slot = object;
  if (slot == &dc->state.bitmap && previous != object) {
    // The clip a memory context had belonged to the old bitmap's size.
    rebuildCairo(dc);
  }
  return previous;
}

HGDIOBJ getCurrentObject(HDC dc, UINT kind) {
  if (!isLiveDC(dc)) return nullptr;
  switch (kind) {
    case OBJ_PEN: return dc->state.pen;
    case OBJ_BRUSH: return dc->state.brush;
    case OBJ_FONT: return dc->state.font;
    case OBJ_BITMAP: return dc->state.bitmap;
    default: return nullptr;
  }
}

COLORREF setTextColor(HDC dc, COLORREF color) {
  if (!isLiveDC(dc)) return CLR_INVALID;
  COLORREF old = dc->state.textColor;
  // Dropping the top byte also keeps a stored colour from ever equalling CLR_INVALID, which
  // callers take as failure. setBkColor does the same.
  dc->state.textColor = color & 0xFFFFFF;
  return old;
}

COLORREF getTextColor(HDC dc) { return isLiveDC(dc) ? dc->state.textColor : CLR_INVALID; }

COLORREF setBkColor(HDC dc, COLORREF color) {
  if (!isLiveDC(dc)) return CLR_INVALID;
  COLORREF old = dc->state.bkColor;
  dc->state.bkColor = color & 0xFFFFFF;
  return old;
}

COLORREF getBkColor(HDC dc) { return isLiveDC(dc) ? dc->state.bkColor : CLR_INVALID; }

// Returns the previous mode, or 0 for a dead context or an unknown mode, in which case the setting
// is unchanged. setPolyFillMode follows the same pattern.
int setBkMode(HDC dc, int mode) {
  if (!isLiveDC(dc) || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int old = dc->state.bkMode;
  dc->state.bkMode = mode;
  return old;
}

int getBkMode(HDC dc) { return isLiveDC(dc) ? dc->state.bkMode : 0; }

int setPolyFillMode(HDC dc, int mode) {
  if (!isLiveDC(dc) || (mode != ALTERNATE && mode != WINDING)) return 0;
  int old = dc->state.polyFillMode;
  dc->state.polyFillMode = mode;
  return old;
}

void setScreenDpi(int dpi) {
  // Zero and negative values are ignored, so the last valid setting stays in force. It is shared
  // by all contexts.
  if (dpi > 0) screenDpi = dpi;
}

int getDeviceCaps(HDC dc, int index) {
  if (!isLiveDC(dc)) return 0;
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return screenDpi;
    // The size is that of the surface drawn into, not of a screen: a new memory context reports 1
    // by 1 until a bitmap is selected.
    case HORZRES: return drawing().cairo_image_surface_get_width(targetSurface(dc));
    case VERTRES: return drawing().cairo_image_surface_get_height(targetSurface(dc));
    case BITSPIXEL: return 32;
    default: return 0;
  }
}

}  // namespace zet::os
