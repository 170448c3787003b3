/*
 * Keeps the table of windows and their order, and carries out what programs ask of them: creation,
 * destruction, showing, moving, focus, capture and activation. A handle packs a slot index and a
 * generation, and find turns it back into the record, which lives in the shared CoreState. Parents
 * list their children and CoreState lists the top-level windows, front-most first; siblingsOf
 * picks the list and restackTopLevel restores the order of bands and owners. Records are read and
 * changed under the state's lock, and window procedures run with it released, since they call back
 * into functions that take it. After such a call a record must be looked up again by its handle.
 */
#include "os/ui/core/window_tree.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "os/last_error.h"
#include "os/ui/core/core_state.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/paint.h"
#include "os/ui/core/screen.h"
#include "os/ui/gdi/gdi.h"
#include "os/wide_text.h"
#include "os/window.h"

namespace zet::os {
namespace ui_core {
namespace {

// The generation fills the upper half of a 32-bit handle and stops here so that bit 31 stays
// clear, which find relies on.
constexpr uint16_t kLastGeneration = 0x7FFF;
// The desktop is no window of the table: index 0, which no window gets.
constexpr HWND kDesktop = HWND{1} << 16;

// Class names compare without regard to case, for the letters A to Z only: "Button" and "BUTTON"
// both give "button". A null name gives an empty key, which registerClass refuses.
std::u16string classKey(const char16_t* name) {
  std::u16string key = name ? name : u"";
  for (char16_t& c : key) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return key;
}

// Windows that make up the frame of a window, in pixels from its edge to its client area.
int frameWidth(const WindowRecord& w) {
  int width = 0;
  // The two border styles share one pixel, while the extended edges add up: WS_BORDER with
  // WS_EX_CLIENTEDGE gives 1 + 2 = 3 on each side.
  if (w.style & (WS_BORDER | WS_DLGFRAME)) width += 1;
  if (w.exStyle & WS_EX_CLIENTEDGE) width += 2;
  if (w.exStyle & WS_EX_STATICEDGE) width += 1;
  if (w.exStyle & WS_EX_DLGMODALFRAME) width += 2;
  return width;
}

// Ties a thread's queue to the life of the thread: the thread_local instance below is destroyed as
// its thread ends, and the destructor closes the queue and removes the thread's windows.
// currentQueue fills it on first use, so a thread that never needed a queue has nothing to clear.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder();
};
thread_local QueueHolder threadQueue;

// Gives the list itself, not a copy, so changes to it change the tree. A non-zero parent must
// still be in the table, because its record is used unchecked. Caller holds the lock.
std::vector<HWND>& siblingsOf(CoreState& s, const WindowRecord& w) {
  if (w.parent) return find(s, w.parent)->children;
  return s.topLevel;
}

// Must run while w.parent still names the old parent, since that field chooses the list. A window
// that is not in the list leaves it unchanged.
void unlink(CoreState& s, WindowRecord& w) {
  auto& list = siblingsOf(s, w);
  list.erase(std::remove(list.begin(), list.end(), w.handle), list.end());
}

// A top-level window lies in the top-most band when it is top-most itself
// or a window that owns it (directly or through others) is: what a window
// owns is never hidden behind it.
bool inTopmostBand(CoreState& s, const WindowRecord& w) {
  // The walk begins with the window itself. The depth limit ends it even when owners form a ring,
  // which setting GWL_HWNDPARENT can produce.
  const WindowRecord* up = &w;
  for (std::size_t depth = 0; up && depth <= s.topLevel.size(); ++depth, up = find(s, up->owner)) {
    if (up->exStyle & WS_EX_TOPMOST) return true;
  }
  return false;
}

// The top-level windows in their order: the top-most band first, and every
// owned window in front of the windows that own it, the rest as it was.
void restackTopLevel(CoreState& s) {
  auto& list = s.topLevel;
  // The partition is stable, so windows keep their order within each band. The handles in the list
  // must all be live here, as the result of find is used unchecked.
  std::stable_partition(list.begin(), list.end(), [&](HWND h) { return inTopmostBand(s, *find(s, h)); });
  // Each pass moves a window behind one of its owners to just before the
  // front-most of them; a chain of n windows settles in n passes.
  for (std::size_t pass = 0; pass <= list.size(); ++pass) {
    bool moved = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
      // front stays at i unless some owner stands earlier in the list. With [A, X, B] and B owned
      // by A, i is 2, front becomes 0, and the list turns into [B, A, X].
      std::size_t front = i;
      const WindowRecord* up = find(s, find(s, list[i])->owner);
      for (std::size_t depth = 0; up && depth <= list.size(); ++depth, up = find(s, up->owner)) {
        const auto at = std::find(list.begin(), list.end(), up->handle);
        if (at != list.end()) front = std::min(front, static_cast<std::size_t>(at - list.begin()));
      }
      if (front == i) continue;
      const HWND owned = list[i];
      // front is smaller than i here, so erasing at i does not shift the place to insert at.
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(front), owned);
      moved = true;
      // Brought in front, it shows what its owner covered.
      WindowRecord* shown = find(s, owned);
      if (isShown(s, *shown)) invalidateWindow(s, *shown, nullptr, true, true);
    }
    if (!moved) break;
  }
}

// New top-level windows go in front of their band (top-most or not); new
// children behind their siblings, so that creation order is tab order.
void linkInFront(CoreState& s, WindowRecord& w) {
  auto& list = siblingsOf(s, w);
  // A child, or a window of the top-most band, goes to the very front; any other top-level window
  // goes just behind the top-most band. createWindowEx appends new children itself and does not
  // come here for them. The window must not be in the list yet, so callers that move one unlink it
  // first.
  auto at = list.begin();
  if (!w.parent && !inTopmostBand(s, w)) {
    while (at != list.end() && inTopmostBand(s, *find(s, *at))) ++at;
  }
  list.insert(at, w.handle);
  if (!w.parent) restackTopLevel(s);
}

// Frees the children before the window and drops its pending messages while the record still
// exists. It does not take the window out of its parent's or the top-level list: callers run
// unlink first, or the list would keep a dead handle. Focus, capture and activation are cleared so
// that none of them names a freed window.
void freeSubtree(CoreState& s, HWND hwnd) {
  WindowRecord* w = find(s, hwnd);
  if (!w) return;
  for (HWND child : std::vector<HWND>(w->children)) freeSubtree(s, child);
  forgetWindowMessages(s, *w);
  if (s.focus == hwnd) s.focus = 0;
  if (s.capture == hwnd) s.capture = 0;
  if (s.active == hwnd) s.active = 0;
  const uint16_t index = static_cast<uint16_t>(hwnd & 0xFFFF);
  CoreState::Slot& slot = s.slots[index];
  // Raising the generation makes old handles stale. A window in slot 5 at generation 1 had the
  // handle 0x00010005; the next one there gets 0x00020005, and find rejects the first.
  slot.window.reset();
  // A slot whose generations are used up is never handed out again, so no handle recurs.
  if (++slot.generation <= kLastGeneration) s.freeSlots.push_back(index);
}

// Lists a window before its children. destroyWindow uses the list forwards for WM_DESTROY and
// backwards for WM_NCDESTROY, where children must come first.
void collectSubtree(CoreState& s, HWND hwnd, std::vector<HWND>& out) {
  WindowRecord* w = find(s, hwnd);
  if (!w) return;
  out.push_back(hwnd);
  for (HWND child : w->children) collectSubtree(s, child, out);
}

// Climbs parents, not owners, so a button in a dialog gives the dialog and not the window that
// owns it. Zero, the desktop and unknown handles give 0.
HWND topLevelOf(CoreState& s, HWND hwnd) {
  WindowRecord* w = find(s, hwnd);
  while (w && w->parent) w = find(s, w->parent);
  return w ? w->handle : 0;
}

// The window to activate when the active one goes: its owner when it can
// take it, else the front-most shown and enabled top-level window.
HWND nextActive(CoreState& s, const WindowRecord& leaving) {
  // The leaving window may still be in the top-level list, so the search below skips it by handle.
  // With no candidate the result is 0 and nothing gets activated.
  WindowRecord* owner = find(s, leaving.owner);
  if (owner && !owner->destroying && isShown(s, *owner) && !(owner->style & WS_DISABLED)) return owner->handle;
  for (HWND h : s.topLevel) {
    WindowRecord* w = find(s, h);
    if (h != leaving.handle && !w->destroying && isShown(s, *w) && !(w->style & WS_DISABLED)) return h;
  }
  return 0;
}

// A text label that does not notify answers a hit test as transparent on
// the device: a tap on it goes to what lies under it, the page at last.
// (The static styles live with the controls, a layer above this one.)
bool passesTapsThrough(const WindowRecord& w) {
  constexpr DWORD kStaticTypeMask = 0x1F, kStaticNotify = 0x100;
  const DWORD type = w.style & kStaticTypeMask;
  const bool text = type <= 2 || type == 0xB || type == 0xC;  // left, centre, right, simple, no word wrap
  // The type bits have this meaning only for the static class. The name is compared last, after
  // the style tests have passed, because that builds a lower-case copy.
  return (w.style & WS_CHILD) && text && !(w.style & kStaticNotify) &&
         classKey(w.cls->cls.lpszClassName.c_str()) == u"static";
}

// Lists are searched from the front, so the first window that contains the point wins, and then
// its children are tried the same way. The point stays in screen coordinates throughout. Disabled
// windows are found like others.
HWND hitTest(CoreState& s, const std::vector<HWND>& windows, POINT p) {
  for (HWND h : windows) {
    WindowRecord* w = find(s, h);
    // Skipping a window skips its children too, because the recursion comes only after these
    // tests.
    if (!(w->style & WS_VISIBLE) || w->destroying || (w->exStyle & WS_EX_TRANSPARENT)) continue;
    if (passesTapsThrough(*w)) continue;
    if (!ptInRect(screenRectOf(s, *w), p)) continue;
    HWND inner = hitTest(s, w->children, p);
    return inner ? inner : h;
  }
  return 0;
}

}  // namespace

// One instance for the process, made on first use; the language builds a local static once even
// when several threads arrive together. Callers take its lock before they use the fields.
CoreState& state() {
  // Never destroyed: threads may still end after the process's static objects are gone.
  static CoreState* s = new CoreState;
  return *s;
}

// The caller holds the lock, and the pointer may be used only while it is held, since another
// thread can free the window afterwards. The handle 0x00020005 means slot 5 at generation 2, and
// it matches only while that slot holds a window of generation 2.
WindowRecord* find(CoreState& s, HWND hwnd) {
  const size_t index = hwnd & 0xFFFF;
  // Index 0 covers both the null handle and kDesktop, so neither has a record. The shift rejects
  // values whose upper half lies beyond kLastGeneration.
  if (index == 0 || index >= s.slots.size() || (hwnd >> 31) != 0) return nullptr;
  CoreState::Slot& slot = s.slots[index];
  if (!slot.window || slot.generation != (hwnd >> 16)) return nullptr;
  return slot.window.get();
}

WindowRecord* findOrFail(CoreState& s, HWND hwnd) {
  WindowRecord* w = find(s, hwnd);
  if (!w) setLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// Runs as the owning thread ends. The thread's windows are dropped without WM_DESTROY or
// WM_NCDESTROY, so their procedures do not run here.
QueueHolder::~QueueHolder() {
  if (!queue) return;
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  queue->alive = false;
  // This thread will answer no more messages. Marking the sends as done and waking their senders
  // lets those threads go on instead of waiting for it.
  for (SendRecord* send : queue->sends) {
    send->done = true;
    wake(*send->sender);
  }
  queue->sends.clear();
  // A thread's windows end with it.
  std::vector<HWND> owned;
  for (size_t i = 1; i < s.slots.size(); ++i) {
    WindowRecord* w = s.slots[i].window.get();
    // Only windows without a living parent are collected, because freeSubtree takes their children
    // along. Handles are kept rather than pointers and are looked up again below, as freeing one
    // window may remove others.
    if (w && w->queue == queue && !find(s, w->parent)) owned.push_back(w->handle);
  }
  for (HWND h : owned) {
    WindowRecord* w = find(s, h);
    if (!w) continue;
    // The area must be worked out while the record and its parent link still exist, so this comes
    // before unlink and freeSubtree.
    if (isShown(s, *w)) invalidateScreenArea(s, screenRectOf(s, *w), h);
    unlink(s, *w);
    freeSubtree(s, h);
  }
  // The holder still has its own reference, so the queue outlives its removal from the table until
  // this destructor is finished.
  s.queues.erase(queue->threadId);
}

// The caller holds the lock, since a first call adds the new queue to s.queues. Later calls on the
// same thread return the same queue.
std::shared_ptr<ThreadQueue> currentQueue(CoreState& s) {
  if (!threadQueue.queue) {
    auto q = std::make_shared<ThreadQueue>();
    q->threadId = currentThreadId();
    s.queues[q->threadId] = q;
    threadQueue.queue = q;
  }
  return threadQueue.queue;
}

// In client coordinates, so left and top are 0. A window 100 by 80 with WS_BORDER has a client
// area of 98 by 78, and a vertical bar 13 wide would leave 85 by 78. A window smaller than its
// frame and bars gets an empty area, not a negative one.
RECT clientRectOf(const WindowRecord& w) {
  const int frame = frameWidth(w);
  RECT r{0, 0, w.rect.right - w.rect.left - 2 * frame, w.rect.bottom - w.rect.top - 2 * frame};
  // Scroll bars take their room from the client area's right and bottom.
  if (w.style & WS_VSCROLL) r.right -= getSystemMetrics(SM_CXVSCROLL);
  if (w.style & WS_HSCROLL) r.bottom -= getSystemMetrics(SM_CYHSCROLL);
  if (r.right < 0) r.right = 0;
  if (r.bottom < 0) r.bottom = 0;
  return r;
}

// A child's rect is relative to its parent's client area, so this and clientOrigin call each other
// up to the top-level window. With a parent at (10, 20) that has a frame of 1, a child at (5, 5)
// lies at (16, 26) on the screen.
RECT screenRectOf(CoreState& s, const WindowRecord& w) {
  WindowRecord* parent = find(s, w.parent);
  if (!parent) return w.rect;
  const POINT origin = clientOrigin(s, *parent);
  return offsetRect(w.rect, origin.x, origin.y);
}

POINT clientOrigin(CoreState& s, const WindowRecord& w) {
  const RECT r = screenRectOf(s, w);
  const int frame = frameWidth(w);
  return POINT{r.left + frame, r.top + frame};
}

// A window counts as shown only when it and every parent above it are visible and not being
// destroyed. Owners have no part in it. Code that hides or destroys a window must therefore ask
// before it changes the flags.
bool isShown(CoreState& s, const WindowRecord& w) {
  for (const WindowRecord* cur = &w; cur; cur = find(s, cur->parent)) {
    if (!(cur->style & WS_VISIBLE) || cur->destroying) return false;
  }
  return true;
}

// Calls the procedure directly on the current thread, without a queue. The pointer is copied under
// the lock and called after it is released, because the procedure may call functions that take the
// same non-recursive mutex. A handle that is gone gives 0.
LRESULT callProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  {
    CoreState& s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    WindowRecord* w = find(s, hwnd);
    if (w) proc = w->proc;
  }
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

}  // namespace ui_core

using namespace ui_core;

namespace {

// The constant below exists for the effect of its initialiser, which installs this function as the
// finder during static initialisation.
HWND findWindowForOs(const char16_t* className, const char16_t* title) { return findWindowW(className, title); }

// Code below the user interface looks windows up through os/window.h.
const bool finderInstalled = (setWindowFinder(&findWindowForOs), true);

// State changes told to windows of other threads are posted: the screen has
// one focus and one active window for all threads, and a thread that waits
// for another must not hold up one that merely changes them.
void notify(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // This takes the lock, so notify must be called without it. A thread id of 0 means the window is
  // gone, and the message is dropped.
  DWORD thread = getWindowThreadProcessId(hwnd, nullptr);
  if (thread == currentThreadId()) {
    sendMessage(hwnd, message, wParam, lParam);
  } else if (thread) {
    postMessage(hwnd, message, wParam, lParam);
  }
}

// Tells a window its client size and the position of its client area. It sends messages, so the
// lock must not be held.
void sendSizeAndMove(HWND hwnd) {
  RECT client;
  RECT rect;
  if (!getClientRect(hwnd, &client) || !getWindowRect(hwnd, &rect)) return;
  sendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<uint16_t>(client.right), static_cast<uint16_t>(client.bottom)));
  // Read only after WM_SIZE has been handled, so a move made by that handler is included. A child
  // reports its position in its parent's client area, other windows theirs on the screen. The
  // 16-bit casts keep a negative value in its own half: -5 becomes 0xFFFB.
  POINT origin{0, 0};
  clientToScreen(hwnd, &origin);
  HWND parent = getWindowLong(hwnd, GWL_STYLE) & WS_CHILD ? getParent(hwnd) : 0;
  if (parent) screenToClient(parent, &origin);
  sendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<uint16_t>(origin.x), static_cast<uint16_t>(origin.y)));
}

}  // namespace

DWORD currentThreadId() {
  thread_local const DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
  return id;
}

// Classes are kept under their lower-case key, while the record keeps the name as it was given. A
// second registration of the same name fails and leaves the first one in place.
bool registerClass(const WNDCLASS& cls) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  const std::u16string key = classKey(cls.lpszClassName.c_str());
  if (key.empty() || !cls.lpfnWndProc) {
    setLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (s.classes.count(key)) {
    setLastError(ERROR_CLASS_ALREADY_EXISTS);
    return false;
  }
  s.classes[key] = std::make_shared<ClassRecord>(ClassRecord{cls});
  return true;
}

// Windows made from the class hold their own reference to its record, so they keep working after
// the name is gone. New windows can no longer be made from it.
bool unregisterClass(const char16_t* className) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  if (s.classes.erase(classKey(className)) == 0) {
    setLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return false;
  }
  return true;
}

// A null cls makes this a plain test whether the class exists.
bool getClassInfo(const char16_t* className, WNDCLASS* cls) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  auto it = s.classes.find(classKey(className));
  if (it == s.classes.end()) {
    setLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return false;
  }
  if (cls) *cls = it->second->cls;
  return true;
}

// Works in two stages. Under the lock it checks the arguments and puts a hidden window into the
// table and the tree; then, with the lock released, it sends WM_CREATE, the size and position, and
// shows the window if asked. The window can thus be found by its handle from the first message on.
// The checks come before a slot is taken, so a refusal there leaves nothing to undo.
HWND createWindowEx(DWORD exStyle, const char16_t* className, const char16_t* text, DWORD style, int x, int y,
                    int width, int height, HWND parent, uintptr_t idOrMenu, void* param) {
  CoreState& s = state();
  HWND hwnd = 0;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    auto cls = s.classes.find(classKey(className));
    if (cls == s.classes.end()) {
      setLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return 0;
    }
    WindowRecord* parentWindow = find(s, parent);
    if (parent && parent != kDesktop && !parentWindow) {
      setLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // The desktop has no record, so a child window cannot name it as parent, while other windows
    // can and end up without an owner.
    if ((style & WS_CHILD) && !parentWindow) {
      setLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // An index has 16 bits and 0 is not handed out, so the table holds at most 0xFFFF windows at a
    // time.
    if (s.freeSlots.empty() && s.slots.size() > 0xFFFF) {
      setLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    if (s.slots.empty()) s.slots.resize(1);  // index 0 is the desktop's
    uint16_t index;
    if (!s.freeSlots.empty()) {
      // The index that was freed first is used first, which spreads the generations over the
      // slots.
      index = s.freeSlots.front();
      s.freeSlots.erase(s.freeSlots.begin());
    } else {
      index = static_cast<uint16_t>(s.slots.size());
      s.slots.emplace_back();
      s.slots.back().generation = 1;
    }
    // Taken only now, because emplace_back may move the slots to new memory.
    CoreState::Slot& slot = s.slots[index];
    slot.window = std::make_unique<WindowRecord>();
    WindowRecord& w = *slot.window;
    w.handle = (HWND{slot.generation} << 16) | index;
    hwnd = w.handle;
    w.cls = cls->second;
    w.proc = cls->second->cls.lpfnWndProc;
    // Visibility is held back until the end: nothing is painted before WM_CREATE has been handled,
    // and showWindow would return early if the flag were already set.
    w.style = style & ~WS_VISIBLE;
    w.exStyle = exStyle;
    w.text = text ? text : u"";
    const SIZE screen = screenSize();
    // A default x also replaces y, and a default width also replaces the height: a default-sized
    // window starts with the size of the screen.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
      width = screen.cx;
      height = screen.cy;
    }
    w.rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    if (style & WS_CHILD) {
      w.parent = parent;
      w.id = idOrMenu;
    } else {
      // Whatever window is given, the owner is the top-level window above it. A box opened with a
      // button as its parent is owned by the window that holds the button.
      w.owner = topLevelOf(s, parent);
    }
    w.queue = currentQueue(s);
    if (w.parent) {
      // parentWindow is still valid although the slots may have grown, because each slot holds its
      // record through a pointer.
      parentWindow->children.push_back(hwnd);
    } else {
      linkInFront(s, w);
    }
  }
  // Carries the position and size after the defaults were filled in, and the style as asked for,
  // including WS_VISIBLE, which the window itself does not have yet.
  CREATESTRUCT create;
  create.lpCreateParams = param;
  create.hwndParent = parent;
  create.id = idOrMenu;
  create.x = x;
  create.y = y;
  create.cx = width;
  create.cy = height;
  create.style = style;
  create.lpszName = text;
  create.lpszClass = className;
  create.dwExStyle = exStyle;
  // An answer of -1 refuses the creation. The error is set after destroyWindow, whose handlers
  // could otherwise replace it.
  if (callProc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    destroyWindow(hwnd);
    setLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The procedure may have destroyed its own window during WM_CREATE. The same question is asked
  // again at the end, after more messages have been sent.
  if (!isWindow(hwnd)) return 0;
  sendSizeAndMove(hwnd);
  if (style & WS_VISIBLE) showWindow(hwnd, SW_SHOW);
  return isWindow(hwnd) ? hwnd : 0;
}

// Goes through owned windows first, then marks the subtree, sends the farewell messages without
// the lock, and frees the records last. During those messages the handles still work, so a
// procedure can read its text or its data. Calling it again for a window that is already on its
// way out returns true and does nothing.
bool destroyWindow(HWND hwnd) {
  CoreState& s = state();
  std::vector<HWND> owned;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    WindowRecord* w = findOrFail(s, hwnd);
    if (!w) return false;
    // Only the thread whose queue the window uses may destroy it, so the procedures run on their
    // own thread.
    if (w->queue != currentQueue(s)) {
      setLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    if (w->destroying) return true;
    for (size_t i = 1; i < s.slots.size(); ++i) {
      WindowRecord* other = s.slots[i].window.get();
      if (other && other->owner == hwnd && !other->destroying) owned.push_back(other->handle);
    }
  }
  for (HWND h : owned) destroyWindow(h);

  std::vector<HWND> subtree;
  HWND activate = 0;
  bool wasActive = false;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    WindowRecord* w = find(s, hwnd);
    // Destroying the owned windows ran procedures without the lock, so this window may be gone or
    // already marked by now.
    if (!w || w->destroying) return true;
    // Must come before the marking below, as isShown is false for a window that is being
    // destroyed.
    if (isShown(s, *w)) invalidateScreenArea(s, screenRectOf(s, *w), hwnd);
    // A minimized window's entry leaves the desktop with it.
    const RECT strip = (w->style & WS_MINIMIZE) ? desktopStrip(s) : RECT{};
    collectSubtree(s, hwnd, subtree);
    // From here on the windows are left out of hit tests, can take neither focus nor activation,
    // and no longer count as shown.
    for (HWND h : subtree) find(s, h)->destroying = true;
    if (!isRectEmpty(strip)) invalidateScreenArea(s, strip, hwnd);
    wasActive = s.active == hwnd;
    if (wasActive) activate = nextActive(s, *w);
  }
  for (HWND h : subtree) callProc(h, WM_DESTROY, 0, 0);
  // The last message a window gets, children first: who keeps state beside a
  // window frees it here.
  for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) callProc(*it, WM_NCDESTROY, 0, 0);
  {
    std::lock_guard<std::mutex> lock(s.lock);
    WindowRecord* w = find(s, hwnd);
    if (w) {
      unlink(s, *w);
      freeSubtree(s, hwnd);
    }
  }
  // freeSubtree has cleared the activation if it still named this window, so the next one becomes
  // active without a WM_ACTIVATE going to a dead handle.
  if (wasActive && activate) setActiveWindow(activate);
  return true;
}

bool isWindow(HWND hwnd) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  return find(s, hwnd) != nullptr;
}

LRESULT callWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

// Handles what a window's own procedure leaves over. Text, icons and the redraw flag are kept in
// the record, so a procedure that handles those messages itself must store them elsewhere. Cases
// that call other window functions do so without the lock.
LRESULT defWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CoreState& s = state();
  switch (message) {
    case WM_SETTEXT: {
      std::lock_guard<std::mutex> lock(s.lock);
      WindowRecord* w = find(s, hwnd);
      if (!w) return 0;
      const auto* text = reinterpret_cast<const char16_t*>(lParam);
      w->text = text ? text : u"";
      // The desktop's entry of a minimized window shows its title.
      if (w->style & WS_MINIMIZE) invalidateScreenArea(s, desktopStrip(s), 0);
      return 1;
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard<std::mutex> lock(s.lock);
      WindowRecord* w = find(s, hwnd);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_GETTEXT: {
      std::lock_guard<std::mutex> lock(s.lock);
      WindowRecord* w = find(s, hwnd);
      auto* buffer = reinterpret_cast<char16_t*>(lParam);
      if (!w || !buffer || wParam == 0) return 0;
      // wParam counts the buffer in characters with the closing zero. For "hello" and a size of 4,
      // n is 3 and the buffer gets "hel" and the zero.
      const size_t n = std::min<size_t>(w->text.size(), wParam - 1);
      std::copy_n(w->text.data(), n, buffer);
      buffer[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      beginPaint(hwnd, &paint);
      endPaint(hwnd, &paint);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = nullptr;
      RECT client;
      {
        std::lock_guard<std::mutex> lock(s.lock);
        WindowRecord* w = find(s, hwnd);
        if (!w) return 0;
        brush = w->cls->cls.hbrBackground;
        client = clientRectOf(*w);
      }
      // Returning 0 tells the sender that the background was not erased.
      if (!brush) return 0;
      // Small numbers stand for a system colour plus one, as classes give them.
      const auto value = reinterpret_cast<uintptr_t>(brush);
      // A value of 6 stands for system colour 5. Larger values than the number of colours are
      // taken as real brush handles. The drawing happens after the lock is released.
      if (value <= static_cast<uintptr_t>(kSysColorCount)) brush = getSysColorBrush(static_cast<int>(value) - 1);
      return fillRect(reinterpret_cast<HDC>(wParam), client, brush) ? 1 : 0;
    }
    case WM_SETICON: {
      std::lock_guard<std::mutex> lock(s.lock);
      WindowRecord* w = find(s, hwnd);
      if (!w) return 0;
      intptr_t& icon = w->icons[wParam == ICON_BIG ? 1 : 0];
      const intptr_t previous = icon;
      icon = lParam;
      return previous;
    }
    case WM_GETICON: {
      std::lock_guard<std::mutex> lock(s.lock);
      WindowRecord* w = find(s, hwnd);
      return w ? w->icons[wParam == ICON_BIG ? 1 : 0] : 0;
    }
    case WM_CLOSE:
      destroyWindow(hwnd);
      return 0;
    case WM_SETREDRAW: {
      std::lock_guard<std::mutex> lock(s.lock);
      WindowRecord* w = find(s, hwnd);
      if (w) w->noRedraw = wParam == 0;
      return 0;
    }
    case WM_ACTIVATE: {
      if (LOWORD(wParam) == WA_INACTIVE) return 0;
      const HWND focus = getFocus();
      // Focus moves to the window itself only when it is not already inside. This keeps the
      // control that setFocus chose before it activated the window.
      if (focus != hwnd && !isChild(hwnd, focus)) setFocus(hwnd);
      return 0;
    }
    case WM_CANCELMODE:
      if (getCapture() == hwnd) releaseCapture();
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command are masked off, so values that differ only there are
      // treated alike.
      if ((wParam & 0xFFF0) == SC_MINIMIZE) showWindow(hwnd, SW_MINIMIZE);
      if ((wParam & 0xFFF0) == SC_RESTORE) showWindow(hwnd, SW_RESTORE);
      return 0;
    default:
      return 0;
  }
}

HWND getDesktopWindow() { return kDesktop; }

HWND getParent(HWND hwnd) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  WindowRecord* w = find(s, hwnd);
  if (!w) return 0;
  if (w->parent) return w->parent;
  // An owner is reported as the parent only for WS_POPUP windows; for other top-level windows the
  // answer is 0.
  return (w->style & WS_POPUP) ? w->owner : 0;
}

HWND setParent(HWND child, HWND newParent) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  WindowRecord* w = find(s, child);
  if (newParent == kDesktop) newParent = 0;
  WindowRecord* parent = find(s, newParent);
  if (!w || (newParent && !parent)) {
    setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Refuses to put a window into itself or into one of its descendants. The parents would then
  // form a ring, and walks up the tree such as isShown would not end.
  for (WindowRecord* up = parent; up; up = find(s, up->parent)) {
    if (up == w) {
      setLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  }
  // A top-level window reports the desktop as its former parent, which keeps 0 free to mean
  // failure.
  const HWND old = w->parent ? w->parent : kDesktop;
  // The order matters: the old area and the old list both depend on the present parent, so they
  // are dealt with before the field changes. The rect is kept as it is and from then on is read
  // relative to the new parent.
  if (isShown(s, *w)) invalidateScreenArea(s, screenRectOf(s, *w), child);
  unlink(s, *w);
  w->parent = newParent;
  linkInFront(s, *w);
  if (isShown(s, *w)) invalidateWindow(s, *w, nullptr, true, true);
  return old;
}

HWND getWindow(HWND hwnd, UINT relation) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  WindowRecord* w = find(s, hwnd);
  if (!w) return 0;
  if (relation == GW_OWNER) return w->owner;
  if (relation == GW_CHILD) return w->children.empty() ? 0 : w->children.front();
  // The list holds at least the window itself, so front and back are valid. The next window is the
  // one behind, the previous one the one in front.
  const auto& list = siblingsOf(s, *w);
  auto at = std::find(list.begin(), list.end(), hwnd);
  switch (relation) {
    case GW_HWNDFIRST:
      return list.front();
    case GW_HWNDLAST:
      return list.back();
    case GW_HWNDNEXT:
      return at + 1 < list.end() ? *(at + 1) : 0;
    case GW_HWNDPREV:
      return at != list.begin() ? *(at - 1) : 0;
    default:
      return 0;
  }
}

HWND getTopWindow(HWND parent) {
  if (!parent || parent == kDesktop) {
    CoreState& s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    return s.topLevel.empty() ? 0 : s.topLevel.front();
  }
  return getWindow(parent, GW_CHILD);
}

// The search starts at the parent, so a window is not its own child. Any depth counts, but
// ownership does not.
bool isChild(HWND parent, HWND hwnd) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  WindowRecord* w = find(s, hwnd);
  for (w = w ? find(s, w->parent) : nullptr; w; w = find(s, w->parent)) {
    if (w->handle == parent) return true;
  }
  return false;
}

HWND getDlgItem(HWND dialog, int id) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  WindowRecord* w = find(s, dialog);
  if (!w) return 0;
  // Looks at direct children only and gives the first in their order when several share an id.
  for (HWND h : w->children) {
    if (static_cast<int>(find(s, h)->id) == id) return h;
  }
  setLastError(ERROR_INVALID_WINDOW_HANDLE);
  return 0;
}

int getDlgCtrlID(HWND hwnd) { return static_cast<int>(getWindowLong(hwnd, GWL_ID)); }

// A null class or title matches anything, and the front-most match wins. The class ignores case,
// the title must match exactly. Titles come from the stored text, so no message is sent to the
// windows.
HWND findWindowW(const char16_t* className, const char16_t* title) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  const std::u16string key = className ? classKey(className) : std::u16string();
  for (HWND h : s.topLevel) {
    WindowRecord* w = find(s, h);
    if (w->destroying) continue;
    if (className && classKey(w->cls->cls.lpszClassName.c_str()) != key) continue;
    if (title && w->text != title) continue;
    return h;
  }
  setLastError(ERROR_FILE_NOT_FOUND);
  return 0;
}

// Gives a copy, so the caller can go through it while windows come and go. A handle in it may be
// dead by the time it is used.
std::vector<HWND> topLevelWindows() {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  return s.topLevel;
}

std::vector<HWND> childWindows(HWND parent) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  if (parent == kDesktop) return s.topLevel;
  WindowRecord* w = find(s, parent);
  return w ? w->children : std::vector<HWND>();
}

namespace {

// Marks a top-level window minimized or not; its entry on the desktop
// comes or goes.
void setMinimized(CoreState& s, WindowRecord& w, bool minimized) {
  // Children are not marked, and a window already in the wanted state is left alone. The caller
  // holds the lock.
  if (w.parent || ((w.style & WS_MINIMIZE) != 0) == minimized) return;
  const RECT before = desktopStrip(s);
  if (minimized) {
    w.style |= WS_MINIMIZE;
  } else {
    w.style &= ~WS_MINIMIZE;
  }
  const RECT after = desktopStrip(s);
  // When there was no strip before, the new one is repainted; otherwise the old one is, which also
  // clears the area when the last entry goes.
  invalidateScreenArea(s, isRectEmpty(before) ? after : before, 0);
}

}  // namespace

// Minimizing hides the window and marks it as minimized. The flags change under the lock, and the
// messages and activation follow after it is released. The result is whether the window was
// visible before, not whether the call worked.
bool showWindow(HWND hwnd, int command) {
  CoreState& s = state();
  const bool minimize = command == SW_MINIMIZE;
  const bool show = command != SW_HIDE && !minimize;
  bool wasVisible = false;
  bool activate = false;
  bool deactivate = false;
  HWND activateNext = 0;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    WindowRecord* w = findOrFail(s, hwnd);
    if (!w) return false;
    wasVisible = (w->style & WS_VISIBLE) != 0;
    // Done before the early return below, so the mark is right even when the visibility does not
    // change. SW_HIDE leaves the mark as it is.
    if (minimize || show) setMinimized(s, *w, minimize);
    if (wasVisible == show) return wasVisible;
    if (!show) {
      // The area must be invalidated while the window still counts as shown, so the flag is
      // cleared afterwards.
      if (isShown(s, *w)) invalidateScreenArea(s, screenRectOf(s, *w), hwnd);
      w->style &= ~WS_VISIBLE;
      if (s.active == hwnd) activateNext = nextActive(s, *w);
      // A minimized window keeps neither the keys nor the activation: with
      // nothing else shown they fall on the desktop.
      deactivate = minimize && s.active == hwnd && !activateNext;
      if (deactivate) s.active = 0;
    } else {
      w->style |= WS_VISIBLE;
      if (isShown(s, *w)) invalidateWindow(s, *w, nullptr, true, true);
      activate = !w->parent && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE;
    }
  }
  callProc(hwnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
  // Only this case sends WA_INACTIVE here. When another window takes over, s.active still names
  // this one, and setActiveWindow tells it.
  if (deactivate) {
    // The window remembers its focused control before it goes.
    notify(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    const HWND focus = getFocus();
    if (focus == hwnd || isChild(hwnd, focus)) setFocus(0);
  }
  if (activate) setActiveWindow(hwnd);
  if (activateNext) setActiveWindow(activateNext);
  return wasVisible;
}

bool isIconic(HWND hwnd) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  const WindowRecord* w = find(s, hwnd);
  return w && (w->style & WS_MINIMIZE) != 0;
}

bool isWindowVisible(HWND hwnd) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  WindowRecord* w = find(s, hwnd);
  return w && isShown(s, *w);
}

bool enableWindow(HWND hwnd, bool enable) {
  CoreState& s = state();
  bool wasDisabled = false;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    WindowRecord* w = findOrFail(s, hwnd);
    if (!w) return false;
    wasDisabled = (w->style & WS_DISABLED) != 0;
    // Nothing changes, so no message is sent. Enabling an enabled window returns false, disabling
    // a disabled one returns true.
    if (wasDisabled == !enable) return wasDisabled;
    if (enable) {
      w->style &= ~WS_DISABLED;
    } else {
      w->style |= WS_DISABLED;
    }
  }
  // A disabled window must not go on receiving input: focus is taken from it and from any window
  // inside it, capture only from the window itself.
  if (!enable) {
    const HWND focus = getFocus();
    if (focus == hwnd || isChild(hwnd, focus)) setFocus(0);
    if (getCapture() == hwnd) releaseCapture();
  }
  notify(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
  return wasDisabled;
}

bool isWindowEnabled(HWND hwnd) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  WindowRecord* w = find(s, hwnd);
  return w && !(w->style & WS_DISABLED);
}

bool moveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint) {
  return setWindowPos(hwnd, 0, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Changes place, size and order in one step under the lock, then shows or hides and sends WM_SIZE
// and WM_MOVE once it is released. The flags say which arguments to ignore. Negative sizes become
// 0.
bool setWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  CoreState& s = state();
  bool moved = false;
  bool sized = false;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    WindowRecord* w = findOrFail(s, hwnd);
    if (!w) return false;
    RECT r = w->rect;
    if (!(flags & SWP_NOMOVE)) r = offsetRect(r, x - r.left, y - r.top);
    if (!(flags & SWP_NOSIZE)) {
      r.right = r.left + std::max(width, 0);
      r.bottom = r.top + std::max(height, 0);
    }
    moved = r.left != w->rect.left || r.top != w->rect.top;
    sized = r.right - r.left != w->rect.right - w->rect.left || r.bottom - r.top != w->rect.bottom - w->rect.top;
    const bool reorder = !(flags & SWP_NOZORDER);
    const bool shown = isShown(s, *w);
    // Repaints what the window uncovers at its old place; the call after the change repaints the
    // window at its new one.
    if (shown && (moved || sized || reorder)) invalidateScreenArea(s, screenRectOf(s, *w), hwnd);
    w->rect = r;
    if (reorder) {
      if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
      // Taken out first, so naming the window itself as insertAfter finds no sibling and ends in
      // linkInFront.
      unlink(s, *w);
      auto& list = siblingsOf(s, *w);
      if (insertAfter == HWND_BOTTOM) {
        list.push_back(hwnd);
      } else if (find(s, insertAfter) && std::find(list.begin(), list.end(), insertAfter) != list.end()) {
        // The window goes directly behind insertAfter. A handle that is no sibling, and special
        // values such as HWND_TOP, lead to linkInFront instead.
        list.insert(std::find(list.begin(), list.end(), insertAfter) + 1, hwnd);
      } else {
        linkInFront(s, *w);
      }
      // The request may have broken the order, for example by putting a normal window behind a
      // top-most one's neighbour or an owned window behind its owner. This puts bands and owners
      // right again.
      if (!w->parent) restackTopLevel(s);
    }
    if (shown && (moved || sized || reorder || (flags & SWP_FRAMECHANGED))) {
      invalidateWindow(s, *w, nullptr, true, true);
    }
  }
  if (flags & SWP_SHOWWINDOW) showWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) showWindow(hwnd, SW_HIDE);
  if (sized || moved) sendSizeAndMove(hwnd);
  return true;
}

// Changes the order only: setWindowPos activates nothing unless it is asked to show the window.
bool bringWindowToTop(HWND hwnd) { return setWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

bool getWindowRect(HWND hwnd, RECT* rect) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  if (hwnd == kDesktop) {
    const SIZE size = screenSize();
    *rect = RECT{0, 0, size.cx, size.cy};
    return true;
  }
  WindowRecord* w = findOrFail(s, hwnd);
  if (!w) return false;
  *rect = screenRectOf(s, *w);
  return true;
}

bool getClientRect(HWND hwnd, RECT* rect) {
  if (hwnd == kDesktop) return getWindowRect(hwnd, rect);
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  WindowRecord* w = findOrFail(s, hwnd);
  if (!w) return false;
  *rect = clientRectOf(*w);
  return true;
}

namespace {

bool originOf(HWND hwnd, POINT* origin) {
  // Zero and the desktop both mean screen coordinates, so their origin is (0, 0) and not an error.
  // For an unknown handle the callers return failure and leave their points untouched.
  if (!hwnd || hwnd == kDesktop) {
    *origin = POINT{};
    return true;
  }
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  WindowRecord* w = findOrFail(s, hwnd);
  if (!w) return false;
  *origin = clientOrigin(s, *w);
  return true;
}

}  // namespace

bool clientToScreen(HWND hwnd, POINT* point) {
  POINT origin;
  if (!originOf(hwnd, &origin)) return false;
  point->x += origin.x;
  point->y += origin.y;
  return true;
}

bool screenToClient(HWND hwnd, POINT* point) {
  POINT origin;
  if (!originOf(hwnd, &origin)) return false;
  point->x -= origin.x;
  point->y -= origin.y;
  return true;
}

int mapWindowPoints(HWND from, HWND to, POINT* points, unsigned count) {
  POINT a;
  POINT b;
  if (!originOf(from, &a) || !originOf(to, &b)) return 0;
  // With from at (10, 20) and to at (4, 5), each point moves by (6, 15). The result packs the
  // shift with y in the upper half, here 0x000F0006. A result of 0 can mean failure or simply
  // equal origins.
  const int dx = a.x - b.x;
  const int dy = a.y - b.y;
  for (unsigned i = 0; i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return static_cast<int>(static_cast<uint16_t>(dx) | (static_cast<uint32_t>(static_cast<uint16_t>(dy)) << 16));
}

HWND windowFromPoint(POINT screenPoint) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  return hitTest(s, s.topLevel, screenPoint);
}

HWND childWindowFromPoint(HWND parent, POINT clientPoint) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  WindowRecord* w = find(s, parent);
  if (!w) return 0;
  const RECT client = clientRectOf(*w);
  if (!ptInRect(client, clientPoint)) return 0;
  // Unlike windowFromPoint, this looks at direct children only and includes hidden ones. Their
  // rects are already in the parent's client coordinates, so no conversion is needed. A point on
  // no child gives the parent, one outside the client area 0.
  for (HWND h : w->children) {
    WindowRecord* child = find(s, h);
    if (ptInRect(child->rect, clientPoint)) return h;
  }
  return parent;
}

intptr_t getWindowLong(HWND hwnd, int index) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  WindowRecord* w = findOrFail(s, hwnd);
  if (!w) return 0;
  switch (index) {
    case GWL_WNDPROC:
      return reinterpret_cast<intptr_t>(w->proc);
    case GWL_STYLE:
      return static_cast<intptr_t>(w->style);
    case GWL_EXSTYLE:
      return static_cast<intptr_t>(w->exStyle);
    case GWL_ID:
      return static_cast<intptr_t>(w->id);
    case GWL_USERDATA:
      return w->userData;
    case GWL_HWNDPARENT:
      return static_cast<intptr_t>(w->parent ? w->parent : w->owner);
    default: {
      // An index that was never set reads as 0, without adding an entry.
      auto it = w->extra.find(index);
      return it == w->extra.end() ? 0 : it->second;
    }
  }
}

// Stores the value and returns the former one; 0 can also mean that the window does not exist. A
// new style is only stored here: nothing is repainted and no message is sent.
intptr_t setWindowLong(HWND hwnd, int index, intptr_t value) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  WindowRecord* w = findOrFail(s, hwnd);
  if (!w) return 0;
  intptr_t old = 0;
  switch (index) {
    case GWL_WNDPROC:
      old = reinterpret_cast<intptr_t>(w->proc);
      // Takes effect with the next message. The old pointer is returned so that the new procedure
      // can pass messages on through callWindowProc.
      w->proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWL_STYLE:
      old = static_cast<intptr_t>(w->style);
      w->style = static_cast<DWORD>(value);
      break;
    case GWL_EXSTYLE:
      old = static_cast<intptr_t>(w->exStyle);
      w->exStyle = static_cast<DWORD>(value);
      break;
    case GWL_ID:
      old = static_cast<intptr_t>(w->id);
      w->id = static_cast<uintptr_t>(value);
      break;
    case GWL_USERDATA:
      old = w->userData;
      w->userData = value;
      break;
    case GWL_HWNDPARENT:
      old = static_cast<intptr_t>(w->owner);
      // Only a window without a parent gets a new owner. The order is then rebuilt, since the
      // window must stand in front of that owner.
      if (!w->parent) {
        w->owner = topLevelOf(s, static_cast<HWND>(value));
        restackTopLevel(s);
      }
      break;
    default:
      old = w->extra[index];
      w->extra[index] = value;
      break;
  }
  return old;
}

std::u16string windowClassName(HWND hwnd) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  WindowRecord* w = find(s, hwnd);
  return w ? w->cls->cls.lpszClassName : std::u16string();
}

int getClassName(HWND hwnd, char16_t* buffer, int size) {
  const std::u16string name = windowClassName(hwnd);
  if (name.empty() || size <= 0) return 0;
  // One place is kept for the closing zero: "button" with a size of 4 gives "but" and the result
  // 3.
  const size_t n = std::min<size_t>(name.size(), static_cast<size_t>(size) - 1);
  std::copy_n(name.data(), n, buffer);
  buffer[n] = 0;
  return static_cast<int>(n);
}

bool setWindowText(HWND hwnd, const char16_t* text) {
  if (!isWindow(hwnd)) {
    setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  // Goes through a message so that a window can handle its own text. A null text is sent as an
  // empty one.
  return sendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) != 0;
}

int getWindowText(HWND hwnd, char16_t* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Cleared first, so the buffer is a valid empty string even when the window does not fill it.
  buffer[0] = 0;
  return static_cast<int>(sendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int getWindowTextLength(HWND hwnd) { return static_cast<int>(sendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

std::u16string windowText(HWND hwnd) {
  // One extra character makes room for the closing zero. The text may change between the two
  // messages, so the final length is what the second one reports.
  std::u16string text(static_cast<size_t>(std::max(getWindowTextLength(hwnd), 0)) + 1, u'\0');
  text.resize(static_cast<size_t>(getWindowText(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

// Reads the record without sending a message, so it does not run the window's procedure. A window
// that handles WM_SETTEXT itself may show something else.
std::u16string storedWindowText(HWND hwnd) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  WindowRecord* w = find(s, hwnd);
  return w ? w->text : std::u16string();
}

intptr_t storedWindowIcon(HWND hwnd, WPARAM which) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  WindowRecord* w = find(s, hwnd);
  return w ? w->icons[which == ICON_BIG ? 1 : 0] : 0;
}

DWORD getWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  WindowRecord* w = find(s, hwnd);
  if (!w) return 0;
  if (processId) *processId = static_cast<DWORD>(getpid());
  return w->queue->threadId;
}

// Setting 0 takes the focus from everyone. The result is the former holder, but 0 also comes back
// when the request is refused.
HWND setFocus(HWND hwnd) {
  CoreState& s = state();
  HWND old = 0;
  HWND top = 0;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    WindowRecord* w = find(s, hwnd);
    if (hwnd && (!w || w->destroying)) {
      setLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    old = s.focus;
    if (old == hwnd) return old;
    top = topLevelOf(s, hwnd);
    // A window that waits on a box of its own takes no keys, whatever a late
    // message of its thread asks.
    if (hwnd && (find(s, top)->style & WS_DISABLED)) return 0;
    // Stored before the activation below, so that the default handling of WM_ACTIVATE finds the
    // focus already inside the window and leaves it there.
    s.focus = hwnd;
    if (top == s.active) top = 0;
  }
  if (top) setActiveWindow(top);
  // The loser is told first, and each side gets the other's handle. Windows of other threads get
  // these messages posted, so they may handle them later.
  if (old) notify(old, WM_KILLFOCUS, hwnd, 0);
  if (hwnd) notify(hwnd, WM_SETFOCUS, old, 0);
  return old;
}

HWND getFocus() {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  return s.focus;
}

HWND setCapture(HWND hwnd) {
  CoreState& s = state();
  HWND old = 0;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    // An unknown handle leaves the present capture alone; giving it up is done with
    // releaseCapture.
    if (!find(s, hwnd)) return 0;
    old = s.capture;
    s.capture = hwnd;
  }
  if (old && old != hwnd) notify(old, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(hwnd));
  return old;
}

bool releaseCapture() {
  CoreState& s = state();
  HWND old = 0;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    old = s.capture;
    // Cleared before the message goes out, so a handler that asks for the capture already sees 0.
    s.capture = 0;
  }
  if (old) notify(old, WM_CAPTURECHANGED, 0, 0);
  return true;
}

HWND getCapture() {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  return s.capture;
}

HWND setActiveWindow(HWND hwnd) {
  CoreState& s = state();
  HWND old = 0;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    // A child stands for the top-level window that contains it.
    hwnd = topLevelOf(s, hwnd);
    WindowRecord* w = find(s, hwnd);
    // A disabled window stays behind the box it waits on.
    if (!w || w->destroying || (w->style & WS_DISABLED)) return 0;
    old = s.active;
    if (old == hwnd) return old;
    s.active = hwnd;
    // Kept to see whether the move to the front changed anything; a window that was already in its
    // place is not repainted.
    const std::vector<HWND> before = s.topLevel;
    unlink(s, *w);
    linkInFront(s, *w);
    // Coming to the front uncovers what others hid of it.
    if (before != s.topLevel && isShown(s, *w)) invalidateWindow(s, *w, nullptr, true, true);
  }
  // Sent after the lock is released, the old window first. Since s.active is already set, a
  // handler that activates the same window again returns at once.
  if (old) notify(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), static_cast<LPARAM>(hwnd));
  notify(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), static_cast<LPARAM>(old));
  return old;
}

HWND getActiveWindow() {
  CoreState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  return s.active;
}

bool setForegroundWindow(HWND hwnd) {
  if (!isWindow(hwnd)) return false;
  // The result of the activation is not passed on: a disabled window stays inactive, yet the call
  // returns true because the window exists.
  setActiveWindow(hwnd);
  return true;
}

HWND getForegroundWindow() { return getActiveWindow(); }

}  // namespace zet::os
