// Timer ticks that come from outside the window system (a timer service
// with its own thread) delivered as the window's own WM_TIMER, on the
// window's thread, through its queue.
#pragma once

#include "os/ui/core/messages.h"

namespace zet::os {

// Posts WM_TIMER (the timer id, 0) to the window's queue. A tick for the
// same window and id that is still waiting there is not doubled: a window
// busy for a while gets one tick, not a pile of them that fills its queue.
// False when the window does not exist (or its queue is full).
bool postTimerTick(HWND hwnd, uintptr_t timerId);

}  // namespace zet::os
