/*
 * Keeps one pending update rectangle per window, wakes the window's queue when area is added, and
 * turns that rectangle into a clipped device context when the window paints. Control runs from an
 * invalidation to WM_PAINT, then to beginPaint(), which takes the update area and hands out the
 * context, and endPaint(), which gives it back. visibleRegion() supplies the clipping for
 * contexts, frames and scroll bars alike. Helpers that are passed the CoreState need its lock held
 * by the caller; the public functions take it themselves and let go of it before sending messages,
 * because handlers call back in here.
 */
#include "os/ui/core/paint.h"

#include "os/last_error.h"
#include "os/ui/core/core_state.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/screen.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/gdi/gdi.h"
#include "os/ui/gdi/surface_dc.h"

namespace zet::os {
namespace ui_core {

// `clientArea` is in the window's own client coordinates and is cut to the client area; null
// stands for all of it. When the two do not overlap, neither the window nor its children are
// touched.
void invalidateWindow(CoreState& s, WindowRecord& w, const RECT* clientArea, bool erase, bool children) {
  const RECT client = clientRectOf(w);
  RECT area = client;
  if (clientArea && !intersectRect(&area, *clientArea, client)) return;
  if (!isRectEmpty(area)) {
    // One rectangle holds everything pending, so two distant areas also mark what lies between
    // them.
    w.update = w.hasUpdate ? unionRect(w.update, area) : area;
    w.hasUpdate = true;
    w.erase = w.erase || erase;
    wake(*w.queue);
  }
  if (!children) return;
  for (HWND h : w.children) {
    WindowRecord* child = find(s, h);
    if (!(child->style & WS_VISIBLE)) continue;
    const POINT from = clientOrigin(s, w);
    const POINT to = clientOrigin(s, *child);
    // From this window's client coordinates to the child's: with origins (10,20) and (30,50) the
    // shift is (-20,-30), and {25,35,60,70} becomes {5,5,40,40}. The recursive call cuts it to the
    // child.
    const RECT inChild = offsetRect(area, from.x - to.x, from.y - to.y);
    invalidateWindow(s, *child, &inChild, erase, true);
  }
}

namespace {

// `area` is in screen coordinates and shrinks to the overlap at each level down.
void invalidateUnder(CoreState& s, const std::vector<HWND>& windows, const RECT& area, HWND except) {
  for (HWND h : windows) {
    if (h == except) continue;
    WindowRecord* w = find(s, h);
    if (!(w->style & WS_VISIBLE) || w->destroying) continue;
    const RECT rect = screenRectOf(s, *w);
    RECT overlap;
    if (!intersectRect(&overlap, rect, area)) continue;
    const POINT origin = clientOrigin(s, *w);
    const RECT inClient = offsetRect(overlap, -origin.x, -origin.y);
    // Children are not left to invalidateWindow(): the recursion below visits them itself, so that
    // `except` and windows being destroyed are skipped at every depth.
    invalidateWindow(s, *w, &inClient, true, false);
    invalidateUnder(s, w->children, overlap, except);
  }
}

// The frame between a window's edge and its client area, in the colours of
// a plain border or a sunken edge.
void paintFrame(CoreState& s, const WindowRecord& w) {
  const RECT whole = screenRectOf(s, w);
  const POINT origin = clientOrigin(s, w);
  // A client area that starts at the window's left edge is taken to mean that there is no frame.
  if (origin.x == whole.left) return;
  RectList frame = visibleRegion(s, w, true);
  // What remains includes the strips of the scroll bars, so beginPaint() must paint the bars after
  // the frame.
  subtractRegion(frame, offsetRect(clientRectOf(w), origin.x, origin.y));
  const COLORREF color = getSysColor((w.exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)) ? COLOR_BTNSHADOW : COLOR_WINDOWFRAME);
  for (const RECT& r : frame) fillScreen(r, color);
}

// `limit` is in client coordinates. An empty one leaves an empty clip, which is what beginPaint()
// gets when nothing was pending. This takes the core lock itself, so callers must not hold it.
HDC makeDC(HWND hwnd, bool wholeWindow, const RECT* limit) {
  const Surface surface = screenSurface();
  CoreState& s = state();
  POINT origin{};
  RectList clip;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    if (!hwnd || hwnd == getDesktopWindow()) {
      clip.push_back(RECT{0, 0, surface.width, surface.height});
    } else {
      WindowRecord* w = findOrFail(s, hwnd);
      if (!w) return nullptr;
      origin = wholeWindow ? POINT{screenRectOf(s, *w).left, screenRectOf(s, *w).top} : clientOrigin(s, *w);
      clip = visibleRegion(s, *w, wholeWindow);
      if (limit) intersectRegion(clip, offsetRect(*limit, origin.x, origin.y));
    }
  }
  return createSurfaceDC(surface, origin, clip);
}

}  // namespace

// Used when something on the screen has to be shown afresh: windows under `area` get it added to
// their update areas, while the desktop is painted at once. `except` counts as absent, so the
// desktop shows where it stood.
void invalidateScreenArea(CoreState& s, const RECT& area, HWND except) {
  invalidateUnder(s, s.topLevel, area, except);
  // What no window covers shows the desktop.
  RectList bare{area};
  for (HWND h : s.topLevel) {
    WindowRecord* w = find(s, h);
    if (h != except && (w->style & WS_VISIBLE) && !w->destroying) subtractRegion(bare, screenRectOf(s, *w));
  }
  paintDesktop(s, bare);
}

// The result is in screen coordinates, and empty when the window is not shown. It starts as one
// rectangle and is cut by the screen, the window's children, and then, going up the parents, by
// each parent's client area and the siblings in front.
RectList visibleRegion(CoreState& s, const WindowRecord& w, bool wholeWindow) {
  if (!isShown(s, w)) return {};
  const SIZE screen = screenSize();
  const RECT whole = screenRectOf(s, w);
  const POINT origin = clientOrigin(s, w);
  RectList region{wholeWindow ? whole : offsetRect(clientRectOf(w), origin.x, origin.y)};
  intersectRegion(region, RECT{0, 0, screen.cx, screen.cy});
  // A window never paints over its own children, but for transparent ones
  // (group boxes): what lies under them is the parent's to paint.
  for (HWND h : w.children) {
    WindowRecord* child = find(s, h);
    if ((child->style & WS_VISIBLE) && !child->destroying && !(child->exStyle & WS_EX_TRANSPARENT)) {
      subtractRegion(region, screenRectOf(s, *child));
    }
  }
  for (const WindowRecord* cur = &w; cur && !region.empty(); cur = find(s, cur->parent)) {
    // Redrawing switched off in a window also silences everything inside it.
    if (cur->noRedraw) return {};
    WindowRecord* parent = find(s, cur->parent);
    if (parent) {
      const POINT parentOrigin = clientOrigin(s, *parent);
      intersectRegion(region, offsetRect(clientRectOf(*parent), parentOrigin.x, parentOrigin.y));
    }
    // Top-level windows always hide what is behind them; children only when they ask to.
    if (parent && !(cur->style & WS_CLIPSIBLINGS)) continue;
    const std::vector<HWND>& siblings = parent ? parent->children : s.topLevel;
    for (HWND h : siblings) {
      // Siblings are listed from front to back, so those before this window cover it and those
      // after it do not matter.
      if (h == cur->handle) break;
      WindowRecord* above = find(s, h);
      if ((above->style & WS_VISIBLE) && !above->destroying) subtractRegion(region, screenRectOf(s, *above));
    }
  }
  return region;
}

}  // namespace ui_core

using namespace ui_core;

bool invalidateRect(HWND hwnd, const RECT* rect, bool erase) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  if (!hwnd) {
    const SIZE size = screenSize();
    invalidateScreenArea(s, rect ? *rect : RECT{0, 0, size.cx, size.cy}, 0);
    return true;
  }
  WindowRecord* w = findOrFail(s, hwnd);
  if (!w) return false;
  // Without WS_CLIPCHILDREN the invalidation also reaches the visible children; with it they keep
  // their own state.
  invalidateWindow(s, *w, rect, erase, !(w->style & WS_CLIPCHILDREN));
  return true;
}

bool validateRect(HWND hwnd, const RECT* rect) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  WindowRecord* w = findOrFail(s, hwnd);
  if (!w) return false;
  // The update area is kept as one rectangle: only a rectangle that covers
  // it all can take it away.
  RECT covered;
  // With {10,10,50,50} pending, {0,0,60,60} clears it, but {0,0,30,60} overlaps only {10,10,30,50}
  // and leaves the whole update area in place.
  if (!rect || (intersectRect(&covered, *rect, w->update) && covered.left == w->update.left &&
                covered.top == w->update.top && covered.right == w->update.right && covered.bottom == w->update.bottom)) {
    w->hasUpdate = false;
    w->erase = false;
    w->update = RECT{};
  }
  return true;
}

bool getUpdateRect(HWND hwnd, RECT* rect, bool) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  WindowRecord* w = find(s, hwnd);
  if (!w) return false;
  if (rect) *rect = w->hasUpdate ? w->update : RECT{};
  return w->hasUpdate;
}

bool updateWindow(HWND hwnd) {
  {
    CoreState& s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    WindowRecord* w = findOrFail(s, hwnd);
    if (!w) return false;
    // Having nothing to paint counts as success. A hidden window or one with redrawing off keeps
    // its update area for later.
    if (!w->hasUpdate || !isShown(s, *w) || w->noRedraw) return true;
  }
  // The lock has to be released by now: the handler's beginPaint() takes the same mutex, which is
  // not recursive.
  sendMessage(hwnd, WM_PAINT, 0, 0);
  return true;
}

bool redrawWindow(HWND hwnd, const RECT* rect, UINT flags) {
  if (flags & RDW_INVALIDATE) {
    CoreState& s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    WindowRecord* w = find(s, hwnd);
    if (!w) return false;
    // RDW_ALLCHILDREN reaches the children even under WS_CLIPCHILDREN.
    invalidateWindow(s, *w, rect, (flags & RDW_ERASE) != 0,
                     (flags & RDW_ALLCHILDREN) || !(w->style & WS_CLIPCHILDREN));
  }
  if (flags & RDW_VALIDATE) validateRect(hwnd, rect);
  if (flags & RDW_UPDATENOW) {
    updateWindow(hwnd);
    // Children get just RDW_UPDATENOW, so they paint what is already pending and nothing new is
    // invalidated.
    for (HWND child : childWindows(hwnd)) redrawWindow(child, nullptr, RDW_UPDATENOW);
  }
  return true;
}

HDC beginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  RECT update{};
  bool erase = false;
  {
    CoreState& s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    WindowRecord* w = find(s, hwnd);
    if (!w || !paint) {
      setLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    update = w->hasUpdate ? w->update : RECT{};
    erase = w->erase;
    // Cleared before any drawing, so an invalidation that arrives during painting starts a new
    // update area and is not lost.
    w->hasUpdate = false;
    w->erase = false;
    w->update = RECT{};
    paintFrame(s, *w);
    paintScrollBars(s, *w);
  }
  // Outside the block above, as makeDC() locks the core state again. The update area was saved
  // first because the record no longer has it.
  HDC dc = makeDC(hwnd, false, &update);
  paint->hdc = dc;
  paint->rcPaint = update;
  paint->fErase = true;
  if (dc && erase) paint->fErase = sendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
  return dc;
}

bool endPaint(HWND, const PAINTSTRUCT* paint) {
  if (!paint || !paint->hdc) return false;
  deleteSurfaceDC(paint->hdc);
  // Raises the generation once the context is gone, so that a presenter picks up what was drawn
  // through it.
  noteScreenChanged();
  return true;
}

HDC getDC(HWND hwnd) { return makeDC(hwnd, false, nullptr); }

// Here (0,0) is the window's outer corner, not the client area's, and the clip includes the frame.
HDC getWindowDC(HWND hwnd) { return makeDC(hwnd, true, nullptr); }

int releaseDC(HWND, HDC dc) {
  if (!dc) return 0;
  deleteSurfaceDC(dc);
  noteScreenChanged();
  return 1;
}

}  // namespace zet::os
