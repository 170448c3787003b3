// Windows for the window-system tests: a class whose procedure runs a
// handler given per window and records what it received.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "os/device/clock.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/window_tree.h"

namespace zet::os::test {

using Handler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// A top-level (or child, with WS_CHILD and a parent) window of the test class.
HWND makeWindow(Handler handler = {}, DWORD style = WS_POPUP | WS_VISIBLE, HWND parent = 0, int id = 0,
                RECT rect = RECT{0, 0, 100, 100});
// Messages the test windows received, in order (only those at or above WM_USER, and WM_TIMER/WM_PAINT/WM_SETTINGCHANGE).
struct Received {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
};
std::vector<Received> received();
void clearReceived();

// Takes and dispatches messages until the queue is empty (WM_PAINT and
// due timers included).
void pump();

// The device clock held still for a test; destroys every window left behind.
class VirtualTime {
 public:
  VirtualTime();
  ~VirtualTime();
  void advance(uint32_t milliseconds);

 private:
  ManualClock clock_{0, 1000};
};

}  // namespace zet::os::test
