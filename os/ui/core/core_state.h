// The window system's shared state: the window table, the classes and the
// threads' queues, all under one lock. Internal to os/ui/core; the rest of the
// system uses the calls of window_tree.h, message_queue.h and paint.h.
// Window procedures are never called with the lock held.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/ui/core/messages.h"
#include "os/ui/core/region.h"

namespace zet::os::ui_core {

struct ClassRecord {
  WNDCLASS cls;
};

struct SendRecord;

struct TimerRecord {
  HWND hwnd = 0;
  uintptr_t id = 0;
  uint32_t period = 0;
  uint32_t due = 0;
  TIMERPROC proc = nullptr;
};

struct ThreadQueue {
  DWORD threadId = 0;
  bool alive = true;
  std::condition_variable wake;
  std::deque<MSG> posted;
  // Sends from other threads waiting for this thread to serve them.
  std::deque<SendRecord*> sends;
  bool quit = false;
  int quitCode = 0;
  // In getMessage or waitMessage with nothing to take.
  bool waiting = false;
  std::vector<TimerRecord> timers;
  uintptr_t nextThreadTimerId = 1;
};

struct SendRecord {
  MSG msg;
  LRESULT result = 0;
  bool done = false;
  std::shared_ptr<ThreadQueue> sender;
};

// A scroll bar inside a window (WS_VSCROLL or WS_HSCROLL).
struct ScrollState {
  int min = 0;
  int max = 100;
  UINT page = 0;
  int pos = 0;
  int trackPos = 0;
};

struct WindowRecord {
  HWND handle = 0;
  std::shared_ptr<const ClassRecord> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  uintptr_t id = 0;
  std::u16string text;
  // In the parent's client coordinates; the screen's for top-level windows.
  RECT rect;
  HWND parent = 0;
  HWND owner = 0;
  // Front to back.
  std::vector<HWND> children;
  std::shared_ptr<ThreadQueue> queue;
  std::map<int, intptr_t> extra;
  intptr_t userData = 0;
  // WM_SETICON's icons (bitmaps), small and big; the caller owns them.
  intptr_t icons[2] = {0, 0};
  // Client coordinates; a bounding rectangle is enough, painting more than
  // the exact region costs nothing a person sees.
  bool hasUpdate = false;
  RECT update;
  bool erase = false;
  bool noRedraw = false;
  bool destroying = false;
  bool modalEnded = false;
  // Horizontal, vertical.
  ScrollState scroll[2];
  int modalResult = 0;
};

struct CoreState {
  std::mutex lock;
  struct Slot {
    uint16_t generation = 0;
    std::unique_ptr<WindowRecord> window;
  };
  std::vector<Slot> slots;
  std::vector<uint16_t> freeSlots;
  // Top-level windows, front to back.
  std::vector<HWND> topLevel;
  std::map<std::u16string, std::shared_ptr<const ClassRecord>> classes;
  std::map<DWORD, std::weak_ptr<ThreadQueue>> queues;
  HWND focus = 0;
  HWND capture = 0;
  HWND active = 0;
};

CoreState& state();

// Under the lock:
WindowRecord* find(CoreState& s, HWND hwnd);
// find, setting the last error when there is no such window.
WindowRecord* findOrFail(CoreState& s, HWND hwnd);
// The calling thread's queue, made on first use.
std::shared_ptr<ThreadQueue> currentQueue(CoreState& s);
// Origin of the window's client area and of the window itself on the screen.
POINT clientOrigin(CoreState& s, const WindowRecord& w);
RECT screenRectOf(CoreState& s, const WindowRecord& w);
RECT clientRectOf(const WindowRecord& w);
// Visible on the screen: it and all its ancestors are shown.
bool isShown(CoreState& s, const WindowRecord& w);
// Marks an area of the screen to be painted again by every window under it.
void invalidateScreenArea(CoreState& s, const RECT& area, HWND except);
// Paints the parts of the screen no window covers: the desktop, with the
// task strip of the minimized windows (os/ui/core/desktop.h).
void paintDesktop(CoreState& s, const RectList& bare);
RECT desktopStrip(CoreState& s);
void invalidateWindow(CoreState& s, WindowRecord& w, const RECT* clientArea, bool erase, bool children);
// The parts of the screen the window's client area (or whole window) shows.
RectList visibleRegion(CoreState& s, const WindowRecord& w, bool wholeWindow);
// Paints the window's scroll bars, in the frame's part of the screen.
void paintScrollBars(CoreState& s, const WindowRecord& w);
// Wakes the thread whose queue it is.
void wake(ThreadQueue& q);
// Drops timers and posted messages of a window being destroyed.
void forgetWindowMessages(CoreState& s, WindowRecord& w);

// Calls a window procedure, outside the lock.
LRESULT callProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace zet::os::ui_core
