#include "os/ui/core/desktop.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <utility>

#include "os/ui/core/core_state.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/screen.h"
#include "os/ui/gdi/gdi.h"
#include "os/ui/gdi/surface_dc.h"

namespace zet::os {
namespace ui_core {
namespace {

// The strip's height and the entries' margins, at 96 dpi: as tall as the
// soft-key bar of such a screen, so that an entry is as easy to tap.
constexpr int kStripHeight = 26;
constexpr int kEntryMargin = 2;
constexpr int kTextPadding = 6;
constexpr int kFontHeight = 12;

int scaled(int pixelsAt96) { return (pixelsAt96 * screenDpi() + 48) / 96; }

struct Entry {
  HWND window;
  RECT rect;
  std::u16string title;
};

// Under the lock: the minimized windows with their places in the strip.
std::vector<Entry> entriesOf(CoreState& s) {
  std::vector<Entry> entries;
  for (HWND h : s.topLevel) {
    const WindowRecord* w = find(s, h);
    if ((w->style & WS_MINIMIZE) && !w->destroying) entries.push_back(Entry{h, RECT{}, w->text});
  }
  if (entries.empty()) return entries;
  const int width = screenSize().cx;
  const int margin = scaled(kEntryMargin);
  const int count = static_cast<int>(entries.size());
  const int each = std::max(1, (width - margin) / count - margin);
  for (int i = 0; i < count; ++i) {
    const int left = margin + i * (each + margin);
    entries[i].rect = RECT{left, margin, left + each, scaled(kStripHeight) - margin};
  }
  return entries;
}

RECT stripOf(const std::vector<Entry>& entries) {
  if (entries.empty()) return RECT{};
  return RECT{0, 0, screenSize().cx, scaled(kStripHeight)};
}

// One font for each dpi the screen had: never freed, there are few.
HFONT entryFont() {
  static std::mutex lock;
  static std::map<int, HFONT> fonts;
  std::lock_guard<std::mutex> guard(lock);
  HFONT& font = fonts[screenDpi()];
  if (!font) {
    LOGFONT description;
    description.lfHeight = -scaled(kFontHeight);
    description.lfWeight = 400;
    std::copy_n(u"Tahoma", 7, description.lfFaceName);
    font = createFontIndirect(description);
  }
  return font;
}

void paintEntries(const std::vector<Entry>& entries, const RectList& bare) {
  const RECT strip = stripOf(entries);
  RectList clip = bare;
  intersectRegion(clip, strip);
  if (clip.empty()) return;
  HDC dc = createSurfaceDC(screenSurface(), POINT{0, 0}, clip);
  if (!dc) return;
  fillRect(dc, strip, getSysColorBrush(COLOR_ACTIVECAPTION));
  selectObject(dc, entryFont());
  setBkMode(dc, TRANSPARENT);
  setTextColor(dc, getSysColor(COLOR_BTNTEXT));
  for (const Entry& entry : entries) {
    fillRect(dc, entry.rect, getSysColorBrush(COLOR_BTNFACE));
    frameRect(dc, entry.rect, getSysColorBrush(COLOR_BTNSHADOW));
    RECT text = entry.rect;
    text.left += scaled(kTextPadding);
    text.right -= scaled(kTextPadding);
    drawText(dc, entry.title.c_str(), static_cast<int>(entry.title.size()), text,
             DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  }
  deleteSurfaceDC(dc);
  noteScreenChanged();
}

}  // namespace

void paintDesktop(CoreState& s, const RectList& bare) {
  for (const RECT& r : bare) fillScreen(r, getSysColor(COLOR_BACKGROUND));
  paintEntries(entriesOf(s), bare);
}

RECT desktopStrip(CoreState& s) { return stripOf(entriesOf(s)); }

}  // namespace ui_core

using namespace ui_core;

namespace {

// The entry a press went down on, so that only a tap (a press and its
// release on one entry) restores a window.
std::atomic<HWND> pressedEntry{0};

// On the window's own thread, as a person's click on the entry would.
void restore(HWND window) {
  if (window) postMessage(window, WM_SYSCOMMAND, SC_RESTORE, 0);
}

}  // namespace

std::vector<DesktopEntry> desktopEntries() {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  std::vector<DesktopEntry> entries;
  for (const Entry& entry : entriesOf(s)) entries.push_back(DesktopEntry{entry.window, entry.rect});
  return entries;
}

HWND desktopEntryAt(POINT screenPoint) {
  for (const DesktopEntry& entry : desktopEntries()) {
    if (ptInRect(entry.rect, screenPoint)) return entry.window;
  }
  return 0;
}

void desktopStylus(UINT message, POINT screenPoint) {
  if (message == WM_LBUTTONDOWN) {
    pressedEntry = desktopEntryAt(screenPoint);
  } else if (message == WM_LBUTTONUP) {
    const HWND pressed = pressedEntry.exchange(0);
    if (pressed && pressed == desktopEntryAt(screenPoint)) restore(pressed);
  }
}

void desktopKey(UINT virtualKey) {
  if (virtualKey != VK_RETURN && virtualKey != VK_SPACE) return;
  const std::vector<DesktopEntry> entries = desktopEntries();
  if (!entries.empty()) restore(entries.front().window);
}

}  // namespace zet::os
