/*
 * Holds the one screen of the process: a 32-bit pixel buffer with its size, dpi and change
 * counter, and the system metrics derived from them. The first use loads it from the device
 * profile through ensureLoaded(). Its mutex may be taken while the core lock is held, as painting
 * does, but never the other way round. Functions here that lock it must not be called with it
 * already held, since it is not recursive.
 */
#include "os/ui/core/screen.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "os/device/profile.h"
#include "os/device/metrics_provider.h"
#include "os/ui/core/core_state.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/gdi/gdi.h"
#include "os/ui/core/window_tree.h"

namespace zet::os {
namespace {

struct Screen {
  std::mutex lock;
  bool loaded = false;
  int width = 0;
  int height = 0;
  int dpi = 96;
  std::shared_ptr<std::vector<uint32_t>> pixels;
  // Contexts made before a change of size may still point into old pixels.
  std::vector<std::shared_ptr<std::vector<uint32_t>>> retired;
  std::atomic<uint64_t> generation{0};
};

Screen& screen() {
  // Never destroyed, so code that still runs while the process exits can use it.
  static Screen* s = new Screen;
  return *s;
}

// COLORREF keeps red in the low byte and the pixels keep blue there: 0x332211 becomes 0x112233.
uint32_t pixelOf(COLORREF c) {
  return (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) | GetBValue(c);
}

// Under the screen's lock.
void resize(Screen& s, int width, int height) {
  if (s.pixels) s.retired.push_back(s.pixels);
  // At least one pixel a side, so the buffer is never empty.
  s.width = std::clamp(width, 1, kMaxScreenSide);
  s.height = std::clamp(height, 1, kMaxScreenSide);
  s.pixels = std::make_shared<std::vector<uint32_t>>(static_cast<size_t>(s.width) * s.height,
                                                     pixelOf(getSysColor(COLOR_BACKGROUND)));
  s.loaded = true;
  ++s.generation;
}

// Called under the screen's lock. It uses resize() directly, as setScreenSize() would lock again;
// resize() also sets `loaded`.
void ensureLoaded(Screen& s) {
  if (s.loaded) return;
  auto profile = deviceProfile();
  s.dpi = profile->dpi > 0 ? profile->dpi : 96;
  setScreenDpi(s.dpi);
  resize(s, profile->screenWidth, profile->screenHeight);
}

// Rounds to the nearest pixel: 13 at 144 dpi is (1872 + 48) / 96 = 20. screenDpi() takes the
// screen's lock.
int scaled(int pixelsAt96) { return (pixelsAt96 * screenDpi() + 48) / 96; }

}  // namespace

bool isDeviceScreenSize(int width, int height) {
  return width >= kMinScreenSide && width <= kMaxScreenSide && height >= kMinScreenSide && height <= kMaxScreenSide;
}

void loadScreenFromProfile() {
  auto profile = deviceProfile();
  {
    Screen& s = screen();
    std::lock_guard<std::mutex> lock(s.lock);
    s.dpi = profile->dpi > 0 ? profile->dpi : 96;
    setScreenDpi(s.dpi);
  }
  // After the block, because setScreenSize() takes the same lock. The dpi is already in place when
  // windows hear of the new size.
  setScreenSize(profile->screenWidth, profile->screenHeight);
}

void setScreenResolution(int dpi) {
  Screen& s = screen();
  std::lock_guard<std::mutex> lock(s.lock);
  // Loading first matters: a later first load would put the profile's dpi over the one set here.
  ensureLoaded(s);
  s.dpi = dpi > 0 ? dpi : 96;
  setScreenDpi(s.dpi);
}

void setScreenSize(int width, int height) {
  {
    Screen& s = screen();
    std::lock_guard<std::mutex> lock(s.lock);
    const bool same = s.loaded && s.width == width && s.height == height;
    resize(s, width, height);
    if (same) return;
  }
  using namespace ui_core;
  // The screen's lock is free again here. invalidateRect() holds the core lock while it asks for
  // the screen size, so nesting the two in the opposite order could deadlock.
  CoreState& core = state();
  std::lock_guard<std::mutex> lock(core.lock);
  for (HWND h : core.topLevel) {
    WindowRecord* w = find(core, h);
    // Hidden windows have nothing to repaint but still get the message below.
    if (isShown(core, *w)) invalidateWindow(core, *w, nullptr, true, true);
    // Posted, not sent: a thread busy elsewhere must not hold up the change.
    w->queue->posted.push_back(MSG{h, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0, 0, {}});
    wake(*w->queue);
  }
}

void rotateScreen() {
  const SIZE size = screenSize();
  setScreenSize(size.cy, size.cx);
}

int screenDpi() {
  Screen& s = screen();
  std::lock_guard<std::mutex> lock(s.lock);
  ensureLoaded(s);
  return s.dpi;
}

SIZE screenSize() {
  Screen& s = screen();
  std::lock_guard<std::mutex> lock(s.lock);
  ensureLoaded(s);
  return SIZE{s.width, s.height};
}

Surface screenSurface() {
  Screen& s = screen();
  std::lock_guard<std::mutex> lock(s.lock);
  ensureLoaded(s);
  // The stride is in bytes, four to a pixel. The raw pointer outlives a resize because resize()
  // keeps the old buffer in `retired`.
  return Surface{reinterpret_cast<uint8_t*>(s.pixels->data()), s.width, s.height, s.width * 4};
}

// Atomic, so a presenter can poll it without the lock.
uint64_t screenGeneration() { return screen().generation.load(); }

void noteScreenChanged() { ++screen().generation; }

void fillScreen(const RECT& area, COLORREF color) {
  Screen& s = screen();
  std::lock_guard<std::mutex> lock(s.lock);
  ensureLoaded(s);
  // Cut to the screen: left -5 and right 10 fill columns 0 to 9. An area wholly off to one side
  // gives left >= right and writes nothing.
  const int left = std::max(area.left, 0);
  const int right = std::min(area.right, s.width);
  const uint32_t pixel = pixelOf(color);
  for (int y = std::max(area.top, 0); y < std::min(area.bottom, s.height); ++y) {
    if (left < right) std::fill_n(s.pixels->data() + static_cast<size_t>(y) * s.width + left, right - left, pixel);
  }
  ++s.generation;
}

namespace {

// Sizes given for 96 dpi grow with the screen, while borders and edges keep their pixel width at
// any dpi. Unknown indexes give 0.
int screenMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
      return screenSize().cx;
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
      return screenSize().cy;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK:
      return scaled(13);
    case SM_CXBORDER:
    case SM_CYBORDER:
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 1;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    case SM_CXICON:
    case SM_CYICON:
      return scaled(32);
    case SM_CXSMICON:
    case SM_CYSMICON:
      return scaled(16);
    case SM_CYCAPTION:
    case SM_CYMENU:
      return scaled(26);
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return scaled(4);
    default:
      return 0;
  }
}

// The device layer answers getSystemMetrics; with a screen linked in, the
// screen's own metrics are the answer.
const bool metricsInstalled = (setSystemMetricsProvider(&screenMetrics), true);

}  // namespace

}  // namespace zet::os
