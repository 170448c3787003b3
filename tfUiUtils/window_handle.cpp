/*
 * Forwards messages to the held window, turning the timer service's message into a timer tick
 * whose id is taken from wParam; a zero handle yields false or 0 before the message queue is
 * involved.
 */
#include "tfUiUtils/window_handle.h"

#include "os/ui/core/message_queue.h"
#include "os/ui/core/timer_delivery.h"
#include "os/ui/core/window_tree.h"

namespace zet::ui {

bool CWindowHandle::PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!hwnd_) return false;
  if (message == core::kTimerMessage) return os::postTimerTick(hwnd_, wParam);
  return os::postMessage(hwnd_, message, wParam, lParam);
}

os::LRESULT CWindowHandle::SendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!hwnd_) return 0;
  return os::sendMessage(hwnd_, message, wParam, lParam);
}

bool CWindowHandle::IsWindow() { return hwnd_ && os::isWindow(hwnd_); }

}  // namespace zet::ui
