/*
 * Scans the posted messages of the window's queue under the core lock and posts a WM_TIMER with
 * lParam 0 only when an equal one is not waiting.
 */
#include "os/ui/core/timer_delivery.h"

#include <algorithm>

#include "os/ui/core/core_state.h"
#include "os/ui/core/message_queue.h"

namespace zet::os {

using namespace ui_core;

bool postTimerTick(HWND hwnd, uintptr_t timerId) {
  {
    CoreState& s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    WindowRecord* w = findOrFail(s, hwnd);
    if (!w) return false;
    const auto& posted = w->queue->posted;
    const bool waiting = std::any_of(posted.begin(), posted.end(), [&](const MSG& m) {
      return m.hwnd == hwnd && m.message == WM_TIMER && m.wParam == timerId && m.lParam == 0;
    });
    // A tick already waiting counts as delivered.
    if (waiting) return true;
  }
  return postMessage(hwnd, WM_TIMER, timerId, 0);
}

}  // namespace zet::os
