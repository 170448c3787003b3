#include "os/ui/shell/gesture.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "os/ui/core/message_queue.h"
#include "os/ui/core/screen.h"

namespace zet::os {
namespace {

// The press the stylus makes now, and the recognition armed for it.
struct Recogniser {
  std::mutex mutex;
  uint32_t press = 0;  // counts presses; the current one while down
  bool down = false;
  bool moved = false;
  POINT start;
  // Armed: the press it waits on, the window told and the thread timer
  // that ends the wait (timer ids are counted per thread).
  uint32_t armedPress = 0;
  HWND asker = 0;
  HWND target = 0;
  uintptr_t timer = 0;
  DWORD timerThread = 0;
};

Recogniser& recogniser() {
  static Recogniser state;
  return state;
}

void holdTimeUp(HWND, UINT, uintptr_t id, DWORD) {
  killTimer(0, id);
  Recogniser& r = recogniser();
  HWND target = 0;
  POINT at;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    if (id != r.timer || currentThreadId() != r.timerThread) return;
    r.timer = 0;
    if (r.armedPress == r.press && r.down && !r.moved) {
      target = r.target;
      at = r.start;
    }
    r.armedPress = 0;
    r.asker = 0;
    r.target = 0;
  }
  if (target && isWindow(target))
    sendMessage(target, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(target),
                MAKELPARAM(static_cast<uint16_t>(at.x), static_cast<uint16_t>(at.y)));
}

}  // namespace

int holdSlop() { return std::max(4, screenDpi() / 24); }

DWORD shRecognizeGesture(const SHRGINFO* info) {
  if (!info || info->cbSize != sizeof(SHRGINFO) || !isWindow(info->hwndClient)) return 0;
  HWND target = info->hwndClient;
  if (info->dwFlags & SHRG_NOTIFYPARENT) {
    target = getParent(target);
    if (!target) return 0;
  }
  Recogniser& r = recogniser();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (!r.down || r.moved) return 0;
  // A timer of the calling thread: the window is told on its own thread.
  if (r.timer && r.timerThread == currentThreadId()) killTimer(0, r.timer);
  r.timer = setTimer(0, 0, kTapAndHoldMs, &holdTimeUp);
  r.timerThread = currentThreadId();
  r.armedPress = r.timer ? r.press : 0;
  r.asker = r.timer ? info->hwndClient : 0;
  r.target = r.timer ? target : 0;
  return 0;
}

bool holdPending(HWND window) {
  Recogniser& r = recogniser();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.timer && r.asker == window && r.armedPress == r.press && r.down && !r.moved;
}

void noteStylusDown(POINT screenPoint) {
  Recogniser& r = recogniser();
  std::lock_guard<std::mutex> lock(r.mutex);
  ++r.press;
  r.down = true;
  r.moved = false;
  r.start = screenPoint;
}

void noteStylusMove(POINT screenPoint) {
  Recogniser& r = recogniser();
  const int slop = holdSlop();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (r.down && (std::abs(screenPoint.x - r.start.x) > slop || std::abs(screenPoint.y - r.start.y) > slop))
    r.moved = true;
}

void noteStylusUp(POINT) {
  Recogniser& r = recogniser();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.down = false;
}

}  // namespace zet::os
