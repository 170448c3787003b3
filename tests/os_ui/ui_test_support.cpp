/*
 * Gives all test windows one class, whose procedure logs selected messages and then calls the
 * handler kept for that window, or defWindowProc if it has none. makeWindow leaves the handler in
 * a thread-local slot, and WM_CREATE files it under the new handle. The log and the handler map
 * are shared between threads and guarded by lock. VirtualTime empties the log when a test starts
 * and the map when it ends.
 */
#include "tests/os_ui/ui_test_support.h"

#include <map>

#include "os/ui/core/paint.h"

namespace zet::os::test {
namespace {

std::mutex lock;
std::map<HWND, Handler> handlers;
std::vector<Received> log;

bool recorded(UINT message) {
  return message >= WM_USER || message == WM_TIMER || message == WM_PAINT || message == WM_SETTINGCHANGE;
}

LRESULT recordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The handler is copied and then run with the lock released: it may send messages or make
  // windows, which lead back here, and the mutex is not recursive.
  Handler handler;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (recorded(message)) log.push_back(Received{hwnd, message, wParam});
    auto it = handlers.find(hwnd);
    if (it != handlers.end()) handler = it->second;
  }
  if (message == WM_PAINT) {
    // Paint as an application does, so that the window is valid again.
    PAINTSTRUCT paint;
    beginPaint(hwnd, &paint);
    endPaint(hwnd, &paint);
  }
  if (handler) return handler(hwnd, message, wParam, lParam);
  return defWindowProc(hwnd, message, wParam, lParam);
}

// The window of the test being made: WM_CREATE comes before the handle is known.
thread_local Handler pending;

LRESULT testProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Filing the handler before the message is passed on lets it see its own WM_CREATE.
  if (message == WM_CREATE && pending) {
    std::lock_guard<std::mutex> guard(lock);
    handlers[hwnd] = pending;
  }
  return recordingProc(hwnd, message, wParam, lParam);
}

const bool registered = [] {
  WNDCLASS cls;
  cls.lpfnWndProc = testProc;
  cls.lpszClassName = u"TestWindow";
  return registerClass(cls);
}();

}  // namespace

HWND makeWindow(Handler handler, DWORD style, HWND parent, int id, RECT rect) {
  pending = std::move(handler);
  HWND hwnd = createWindowEx(0, u"TestWindow", u"", style, rect.left, rect.top, rect.right - rect.left,
                             rect.bottom - rect.top, parent, static_cast<uintptr_t>(id), nullptr);
  pending = nullptr;
  return hwnd;
}

std::vector<Received> received() {
  std::lock_guard<std::mutex> guard(lock);
  return log;
}

void clearReceived() {
  std::lock_guard<std::mutex> guard(lock);
  log.clear();
}

void pump() {
  MSG msg;
  while (peekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // peekMessage has already removed the quit, so it is posted again for the loop outside.
      postQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    translateMessage(&msg);
    dispatchMessage(&msg);
  }
}

VirtualTime::VirtualTime() {
  (void)registered;
  setDeviceClock(&clock_);
  clearReceived();
}

VirtualTime::~VirtualTime() {
  // Windows are destroyed while their handlers are still filed and before the lock is taken,
  // because their last messages run through recordingProc, which locks it too.
  for (HWND h : topLevelWindows()) destroyWindow(h);
  MSG msg;
  while (peekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
  }
  setDeviceClock(nullptr);
  std::lock_guard<std::mutex> guard(lock);
  handlers.clear();
}

void VirtualTime::advance(uint32_t milliseconds) {
  clock_.advance(milliseconds);
  // Wakes threads waiting for messages, so that they look at their timers against the new time.
  wakeAllThreads();
}

}  // namespace zet::os::test
