// CWindowHandle: a reference-counted holder of a dialog's window handle.
// Other threads keep it and reach the dialog through it after the dialog
// object may be gone; the timer service holds it as a timer's target.
#pragma once

#include <memory>

#include "core/tic_timer.h"
#include "os/ui/types.h"

namespace zet::ui {

class CWindowHandle : public core::TimerTarget {
 public:
  explicit CWindowHandle(os::HWND hwnd = 0) : hwnd_(hwnd) {}
  // Posts to the window; nothing (0) without one. The timer service's
  // message arrives as the window's WM_TIMER with the timer id, so that a
  // dialog handles both kinds of timer in one place.
  bool PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  // Sends to the window (on its own thread); 0 without one.
  virtual os::LRESULT SendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
  virtual os::HWND GetSafeHwnd() const { return hwnd_; }
  // True while the window exists.
  bool IsWindow() override;

 private:
  const os::HWND hwnd_;
};

using WindowHandlePtr = std::shared_ptr<CWindowHandle>;

}  // namespace zet::ui
