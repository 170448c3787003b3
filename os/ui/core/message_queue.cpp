/*
 * Carries messages to window procedures: a post goes into the ThreadQueue of the window's thread,
 * a send calls the procedure at once or hands a record to the other thread, and takeMessage picks
 * what a thread gets next. Quit, paint and timer messages are made on demand from a flag, update
 * areas and due times when no posted message matches. The queues share the one lock in CoreState,
 * which is released around window procedures and while waiting, so a record looked up before
 * either may be gone after it. Waiting threads sleep on their queue's condition variable, and wake
 * makes them look again.
 */
#include "os/ui/core/message_queue.h"

#include <algorithm>
#include <chrono>

#include "os/device/clock.h"
#include "os/last_error.h"
#include "os/ui/core/core_state.h"
#include "os/ui/core/window_tree.h"

namespace zet::os {
using namespace ui_core;

namespace {

// Only messages to no window, when given as the window filter.
const HWND kThreadMessagesOnly = static_cast<HWND>(-1);

// A count and not a flag: a procedure serving one send may send in turn and serve another while it
// waits, and the outer one must still count when the inner one ends.
thread_local int servingSends = 0;
thread_local std::function<bool(long)> idleHook;

// Both limits are inclusive. With 0x0100 and 0x0108, WM_CHAR (0x0102) passes and WM_PAINT (0x000F)
// does not.
bool inRange(UINT message, UINT first, UINT last) {
  return (first == 0 && last == 0) || (message >= first && message <= last);
}

// A window given as filter matches that window alone, not its children.
bool matchesWindow(HWND messageWindow, HWND filter) {
  if (filter == 0) return true;
  if (filter == kThreadMessagesOnly) return messageWindow == 0;
  return messageWindow == filter;
}

// The signed difference keeps this right when the 32-bit clock wraps: due 0xFFFFFFFB and now 5
// differ by 10, so the timer is due. It holds while the two are less than 2^31 ms apart.
bool isDue(uint32_t due, uint32_t now) { return static_cast<int32_t>(now - due) >= 0; }

// Serves the oldest send made to this thread; the lock is released while
// the window procedure runs.
void serveOneSend(std::unique_lock<std::mutex>& lock, ThreadQueue& q) {
  // The record lives on the sender's stack and stays valid because the sender does not return
  // before done is set. It leaves the queue before the lock is released, or a nested serve would
  // run it a second time.
  SendRecord* send = q.sends.front();
  q.sends.pop_front();
  const MSG msg = send->msg;
  lock.unlock();
  ++servingSends;
  const LRESULT result = callProc(msg.hwnd, msg.message, msg.wParam, msg.lParam);
  --servingSends;
  lock.lock();
  // Copied out so that the wake below needs nothing from the record once it is marked done.
  auto sender = send->sender;
  send->result = result;
  send->done = true;
  wake(*sender);
}

void serveSends(std::unique_lock<std::mutex>& lock, ThreadQueue& q) {
  while (!q.sends.empty()) serveOneSend(lock, q);
}

// The first window of the thread that has something to paint, parents
// before children and back to front, so that what is in front paints last.
WindowRecord* windowToPaint(CoreState& s, const ThreadQueue& q, const std::vector<HWND>& windows, HWND filter) {
  // The lists run front to back, so going through them in reverse starts with the rearmost window.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    WindowRecord* w = find(s, *it);
    // Skips the window with its whole subtree: children of a hidden window get no WM_PAINT either.
    if (!(w->style & WS_VISIBLE) || w->destroying || w->noRedraw) continue;
    if (w->hasUpdate && w->queue.get() == &q && matchesWindow(w->handle, filter)) return w;
    // Descends even when the window itself is another thread's or fails the filter, since a child
    // may still qualify.
    if (WindowRecord* child = windowToPaint(s, q, w->children, filter)) return child;
  }
  return nullptr;
}

// Tries the sources in a fixed order: sends, posted messages, quit, paint, timers. Sends are
// served here and not returned, so even a peek can run window procedures.
bool takeMessage(std::unique_lock<std::mutex>& lock, CoreState& s, ThreadQueue& q, MSG* out, HWND filter,
                 UINT first, UINT last, bool remove) {
  // Must come first: it may release the lock, which would invalidate an iterator or window pointer
  // taken earlier.
  serveSends(lock, q);
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!matchesWindow(it->hwnd, filter) || !inRange(it->message, first, last)) continue;
    *out = *it;
    if (remove) q.posted.erase(it);
    return true;
  }
  const uint32_t now = getTickCount();
  // Quit waits until no posted message matches, but then ignores both the window and the range
  // filter.
  if (q.quit) {
    *out = MSG{0, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, now, {}};
    if (remove) q.quit = false;
    return true;
  }
  if (filter != kThreadMessagesOnly && inRange(WM_PAINT, first, last)) {
    // The update area is left as it is whatever `remove` says, so the same WM_PAINT is made again
    // until the window's update is cleared.
    if (WindowRecord* w = windowToPaint(s, q, s.topLevel, filter)) {
      *out = MSG{w->handle, WM_PAINT, 0, 0, now, {}};
      return true;
    }
  }
  if (inRange(WM_TIMER, first, last)) {
    for (TimerRecord& t : q.timers) {
      if (!isDue(t.due, now) || !matchesWindow(t.hwnd, filter)) continue;
      *out = MSG{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), now, {}};
      // Counted from now and not from the old due time, so a late timer gives one message and no
      // burst: period 100, due at 1000 and taken at 1350, it is next due at 1450.
      if (remove) t.due = now + t.period;
      return true;
    }
  }
  return false;
}

// How long to sleep before the thread's next timer is due (milliseconds of
// the device clock, waited in host time: a clock moved by hand wakes the
// queues itself); negative for no timer.
int64_t untilNextTimer(const ThreadQueue& q) {
  // Example: timers due at 1500 and 1800 with the clock at 1200 give 300; one already due gives 0.
  if (q.timers.empty()) return -1;
  const uint32_t now = getTickCount();
  int64_t wait = INT64_MAX;
  for (const TimerRecord& t : q.timers) wait = std::min<int64_t>(wait, isDue(t.due, now) ? 0 : int64_t{t.due - now});
  return wait;
}

// May return with nothing to take, after a timeout or a wake meant for something else, so callers
// call takeMessage again in a loop.
void waitForMore(std::unique_lock<std::mutex>& lock, ThreadQueue& q) {
  const int64_t wait = untilNextTimer(q);
  q.waiting = true;
  if (wait < 0) {
    q.wake.wait(lock);
  } else {
    // At least 1 ms, so that a timer that is due but shut out by the caller's filter does not make
    // the loop spin.
    q.wake.wait_for(lock, std::chrono::milliseconds(std::max<int64_t>(wait, 1)));
  }
  q.waiting = false;
}

bool validFilter(CoreState& s, HWND filter) {
  if (filter == 0 || filter == kThreadMessagesOnly || find(s, filter)) return true;
  setLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

// Needs the lock. A full queue refuses the new message and keeps the old ones.
bool postTo(ThreadQueue& q, const MSG& msg) {
  if (q.posted.size() >= kMessageQueueLimit) {
    setLastError(ERROR_NOT_ENOUGH_QUOTA);
    return false;
  }
  q.posted.push_back(msg);
  wake(q);
  return true;
}

}  // namespace

namespace ui_core {

void wake(ThreadQueue& q) { q.wake.notify_all(); }

// Needs the lock, and w.queue must still be set. Waiting sends are left in place, because their
// senders sleep until each is marked done.
void forgetWindowMessages(CoreState&, WindowRecord& w) {
  ThreadQueue& q = *w.queue;
  const HWND hwnd = w.handle;
  q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                 q.posted.end());
  q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(), [&](const TimerRecord& t) { return t.hwnd == hwnd; }),
                 q.timers.end());
  // A modal loop of the window must notice that it is gone.
  wake(q);
}

}  // namespace ui_core

bool postMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Handed on before the lock is taken: postThreadMessage takes it itself, and the mutex is not
  // recursive.
  if (hwnd == 0) return postThreadMessage(currentThreadId(), message, wParam, lParam);
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  const MSG msg{hwnd, message, wParam, lParam, getTickCount(), {}};
  if (hwnd == HWND_BROADCAST) {
    bool all = true;
    for (HWND h : s.topLevel) {
      WindowRecord* w = find(s, h);
      MSG copy = msg;
      copy.hwnd = h;
      // The post stands before `&& all`, so one full queue does not keep the message from the
      // remaining windows.
      all = postTo(*w->queue, copy) && all;
    }
    return all;
  }
  WindowRecord* w = findOrFail(s, hwnd);
  if (!w) return false;
  return postTo(*w->queue, msg);
}

bool postThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  // Makes the caller's own queue if it has none yet, so that a thread can post to itself before
  // its first getMessage.
  if (threadId == currentThreadId()) currentQueue(s);
  auto it = s.queues.find(threadId);
  // The table holds weak pointers, so an entry can outlast its queue; that counts as an unknown
  // thread.
  std::shared_ptr<ThreadQueue> q = it == s.queues.end() ? nullptr : it->second.lock();
  if (!q || !q->alive) {
    setLastError(ERROR_INVALID_THREAD_ID);
    return false;
  }
  return postTo(*q, MSG{0, message, wParam, lParam, getTickCount(), {}});
}

LRESULT sendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CoreState& s = state();
  if (hwnd == HWND_BROADCAST) {
    // One window after the other, without the lock, since each send takes it.
    for (HWND h : topLevelWindows()) sendMessage(h, message, wParam, lParam);
    return 0;
  }
  std::unique_lock<std::mutex> lock(s.lock);
  WindowRecord* w = findOrFail(s, hwnd);
  if (!w) return 0;
  std::shared_ptr<ThreadQueue> mine = currentQueue(s);
  std::shared_ptr<ThreadQueue> target = w->queue;
  // On the window's own thread the call is direct and so overtakes whatever is posted.
  if (target == mine) {
    lock.unlock();
    return callProc(hwnd, message, wParam, lParam);
  }
  if (!target->alive) return 0;
  SendRecord send;
  send.msg = MSG{hwnd, message, wParam, lParam, getTickCount(), {}};
  send.sender = mine;
  // The queue now points into this stack frame, so the function must not return before `done` is
  // set.
  target->sends.push_back(&send);
  wake(*target);
  // Sends made to this thread meanwhile are served here, so that two
  // threads sending to each other do not wait for ever.
  while (!send.done) {
    if (!mine->sends.empty()) {
      serveOneSend(lock, *mine);
      continue;
    }
    // Posts and timers wake this variable too, so the loop tests `done` again after each wake.
    mine->wake.wait(lock);
  }
  return send.result;
}

bool inSendMessage() { return servingSends > 0; }

// Sets a flag and queues nothing, so the queue limit does not apply; a second call before the quit
// is taken replaces the exit code.
void postQuitMessage(int exitCode) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  std::shared_ptr<ThreadQueue> q = currentQueue(s);
  q->quit = true;
  q->quitCode = exitCode;
  wake(*q);
}

int getMessage(MSG* msg, HWND hwnd, UINT first, UINT last) {
  CoreState& s = state();
  std::unique_lock<std::mutex> lock(s.lock);
  if (!validFilter(s, hwnd)) return -1;
  std::shared_ptr<ThreadQueue> q = currentQueue(s);
  while (!takeMessage(lock, s, *q, msg, hwnd, first, last, true)) {
    // The window can be destroyed while a send is served or the thread sleeps; without this test
    // the caller would wait for a window that no longer exists.
    if (hwnd && hwnd != kThreadMessagesOnly && !find(s, hwnd)) {
      setLastError(ERROR_INVALID_WINDOW_HANDLE);
      return -1;
    }
    waitForMore(lock, *q);
  }
  return msg->message == WM_QUIT ? 0 : 1;
}

// False also stands for a bad window filter; the last error is then set.
bool peekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT removeFlags) {
  CoreState& s = state();
  std::unique_lock<std::mutex> lock(s.lock);
  if (!validFilter(s, hwnd)) return false;
  std::shared_ptr<ThreadQueue> q = currentQueue(s);
  return takeMessage(lock, s, *q, msg, hwnd, first, last, (removeFlags & PM_REMOVE) != 0);
}

bool waitingForInput(HWND hwnd) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  const WindowRecord* w = find(s, hwnd);
  if (!w || !w->queue) return false;
  const ThreadQueue& q = *w->queue;
  // `waiting` stays true from a post until the sleeping thread runs again, so the queues are
  // tested as well.
  return q.waiting && q.posted.empty() && q.sends.empty();
}

bool waitMessage() {
  CoreState& s = state();
  std::unique_lock<std::mutex> lock(s.lock);
  std::shared_ptr<ThreadQueue> q = currentQueue(s);
  // Nothing is removed, so the message found is still there for the next getMessage.
  MSG msg;
  while (!takeMessage(lock, s, *q, &msg, 0, 0, 0, false)) waitForMore(lock, *q);
  return true;
}

LRESULT dispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  // A timer with a procedure bypasses the window procedure, and works for thread timers, which
  // have no window.
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, getTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  return callProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

bool translateMessage(const MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN) return false;
  const UINT key = static_cast<UINT>(msg->wParam);
  // For these five keys the key code is also the character code (Return is 13 in both), so it is
  // passed on unchanged as WM_CHAR's wParam.
  if (key != VK_BACK && key != VK_TAB && key != VK_RETURN && key != VK_ESCAPE && key != VK_SPACE) return false;
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  WindowRecord* w = find(s, msg->hwnd);
  if (!w) return false;
  // The character comes next, before anything posted after the key.
  w->queue->posted.push_front(MSG{msg->hwnd, WM_CHAR, key, msg->lParam, msg->time, msg->pt});
  return true;
}

uintptr_t setTimer(HWND hwnd, uintptr_t id, UINT milliseconds, TIMERPROC proc) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  std::shared_ptr<ThreadQueue> q;
  if (hwnd) {
    WindowRecord* w = findOrFail(s, hwnd);
    if (!w) return 0;
    q = w->queue;
  } else {
    q = currentQueue(s);
    // The id passed in is ignored for a thread timer.
    id = q->nextThreadTimerId++;
  }
  const uint32_t due = getTickCount() + milliseconds;
  for (TimerRecord& t : q->timers) {
    // Setting a timer that exists restarts it with the new period and procedure instead of adding
    // a second one.
    if (t.hwnd == hwnd && t.id == id) {
      t = TimerRecord{hwnd, id, milliseconds, due, proc};
      wake(*q);
      return id ? id : 1;
    }
  }
  q->timers.push_back(TimerRecord{hwnd, id, milliseconds, due, proc});
  wake(*q);
  // 0 would mean failure, so a window timer with id 0 gives 1; its record, and so killTimer, still
  // use 0.
  return id ? id : 1;
}

bool killTimer(HWND hwnd, uintptr_t id) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  std::shared_ptr<ThreadQueue> q;
  if (hwnd) {
    WindowRecord* w = findOrFail(s, hwnd);
    if (!w) return false;
    q = w->queue;
  } else {
    q = currentQueue(s);
  }
  auto it = std::find_if(q->timers.begin(), q->timers.end(),
                         [&](const TimerRecord& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == q->timers.end()) {
    setLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  q->timers.erase(it);
  return true;
}

void wakeAllThreads() {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  for (auto& entry : s.queues) {
    if (auto q = entry.second.lock()) wake(*q);
  }
}

// Each pass looks for the end of the loop, then runs the idle hook or takes one message. The lock
// is held just for the look, as the hook and the procedures need it free.
int runModalLoop(HWND hwnd, const std::function<bool(MSG&)>& preTranslate) {
  CoreState& s = state();
  bool idle = true;
  long idleCount = 0;
  int result = -1;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(s.lock);
      WindowRecord* w = find(s, hwnd);
      if (!w) break;
      if (w->modalEnded) {
        // Cleared so that a later loop for the same window does not end at once.
        w->modalEnded = false;
        result = w->modalResult;
        break;
      }
    }
    MSG msg;
    if (idle && idleHook && !peekMessage(&msg, 0, 0, 0, PM_NOREMOVE)) {
      // Goes back to the top after each call, so a hook that ends the loop or posts a message is
      // noticed before the next call.
      if (!idleHook(idleCount++)) idle = false;
      continue;
    }
    if (getMessage(&msg, 0, 0, 0) <= 0) {
      // The loop outside must see the quit too.
      postQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (!(preTranslate && preTranslate(msg))) {
      translateMessage(&msg);
      dispatchMessage(&msg);
    }
    // Paint and timer messages do not start a new idle spell; otherwise a running timer would call
    // the hook again after every tick.
    if (msg.message != WM_PAINT && msg.message != WM_TIMER) {
      idle = true;
      idleCount = 0;
    }
  }
  return result;
}

bool endModalLoop(HWND hwnd, int result) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  WindowRecord* w = findOrFail(s, hwnd);
  if (!w) return false;
  w->modalEnded = true;
  // Posted past the queue limit on purpose: a refused post could leave the loop asleep with its
  // end already set.
  w->modalResult = result;
  // The loop may be waiting for a message: give it one, whatever the queue holds.
  w->queue->posted.push_back(MSG{hwnd, WM_NULL, 0, 0, getTickCount(), {}});
  wake(*w->queue);
  return true;
}

// Replaces the calling thread's hook alone; loops on other threads keep theirs.
void setIdleHook(std::function<bool(long count)> hook) { idleHook = std::move(hook); }

}  // namespace zet::os
