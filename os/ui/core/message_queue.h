// Messages: each thread's bounded queue, posting, sending across threads,
// retrieving with filters, WM_PAINT and WM_TIMER made when the queue is
// empty (in that order), timers on the device clock, modal loops and the
// idle hook.
#pragma once

#include <functional>

#include "os/ui/core/messages.h"

namespace zet::os {

// Posted messages a queue holds before a post fails with ERROR_NOT_ENOUGH_QUOTA.
constexpr size_t kMessageQueueLimit = 10000;

bool postMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
bool postThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the window's procedure on its own thread and gives its result; while
// waiting, the sender serves the sends made to it. 0 when the window is gone.
LRESULT sendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// True while the calling thread serves a send from another thread.
bool inSendMessage();
void postQuitMessage(int exitCode);

// Waits for a message: >0 for one, 0 for WM_QUIT, -1 on a bad window filter.
// `hwnd` 0 takes any of the thread's; `first`..`last` both 0 take any message.
int getMessage(MSG* msg, HWND hwnd, UINT first, UINT last);
bool peekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT removeFlags);
// Waits until the queue has something.
bool waitMessage();
// True while the thread that made the window waits for a message with none
// to take: what it was given so far is handled, and input to it is next.
bool waitingForInput(HWND hwnd);
LRESULT dispatchMessage(const MSG* msg);
// Posts WM_CHAR for the keys that type a character (Backspace, Tab, Return, Escape, Space).
bool translateMessage(const MSG* msg);

// A timer of `hwnd` (or of the thread when 0, with an id chosen here) that
// makes WM_TIMER every `milliseconds` of the device clock; 0 is allowed and
// fires whenever the queue is empty. Gives the id, 0 on failure.
uintptr_t setTimer(HWND hwnd, uintptr_t id, UINT milliseconds, TIMERPROC proc);
bool killTimer(HWND hwnd, uintptr_t id);
// Wakes every waiting thread, for a device clock that was moved by hand.
void wakeAllThreads();

// Runs a message loop until endModalLoop for the window (which may come
// before the loop starts), the window's destruction, or WM_QUIT, which is
// posted again for the loop outside. Gives the result, -1 for the last two.
// `preTranslate` sees each message first and may consume it.
int runModalLoop(HWND hwnd, const std::function<bool(MSG&)>& preTranslate = {});
bool endModalLoop(HWND hwnd, int result);

// Called by modal loops while the queue is empty, with a count that starts
// at 0 for each idle spell; returning false stops the calls until the next
// message. One per thread; an empty function removes it.
void setIdleHook(std::function<bool(long count)> hook);

}  // namespace zet::os
