/*
 * Ties CWnd objects to windows and routes the windows' messages through them. A process-wide table
 * maps handles to objects, while temporary wrappers, the object under creation and the current
 * message are kept per thread. A message enters windowObjectProc, which finds or attaches the
 * object; OnWndMsg then offers commands and notifications to the child that sent them before
 * dispatchToMap searches the class maps. What nobody takes goes to DefWindowProc, which for a
 * subclassed window means its former procedure. WM_NCDESTROY ends the tie, after which the object
 * may be gone.
 */
#include "os/ui/classlib/wnd.h"

#include "os/ui/classlib/menu.h"
#include "os/ui/classlib/thread.h"

#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace zet::os {
namespace {

// Windows with an object; any thread may look up any window.
std::mutex objectsLock;
// A local static, so the table exists at the first call however early that is. Callers hold
// objectsLock for as long as they use the reference.
std::unordered_map<HWND, CWnd*>& objects() {
  static std::unordered_map<HWND, CWnd*> map;
  return map;
}

// Per thread, so it needs no lock. The wrappers are held by pointer and keep their address until
// DeleteTempMap.
thread_local std::map<HWND, std::unique_ptr<CWnd>> temporaries;
// A single slot: a second GetFont on the thread points the same wrapper at another font.
thread_local std::unique_ptr<CFont> temporaryFont;
// The object whose window is being made on this thread, attached by the
// first message the window gets.
thread_local CWnd* creating = nullptr;
// The messages being handled on this thread, innermost last.
thread_local MSG currentMessage;

const MessageMapEntry kNoEntries[] = {{0, 0, 0, 0, nullptr}};
// Marks the end of the chain. Its base is null, so a walk must compare against this address before
// it calls base().
const MessageMap kNoMap{nullptr, kNoEntries};

// Windows may be made on several threads at once, and call_once lets one of them register the
// class while the others wait.
void registerWindowObjectClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASS cls;
    cls.style = CS_DBLCLKS;
    cls.lpfnWndProc = windowObjectProc;
    cls.lpszClassName = kWindowObjectClass;
    registerClass(cls);
  });
}

// Relies on the WM_CTLCOLOR* numbers being contiguous, which also lets a kind be computed by
// subtraction.
bool isCtlColor(UINT message) { return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC; }

}  // namespace

// CWnd's map is built by hand: its base is no window class.
const CRuntimeClass CWnd::classCWnd{"CWnd", RUNTIME_CLASS(CObject)};
const CRuntimeClass* CWnd::GetRuntimeClass() const { return RUNTIME_CLASS(CWnd); }

const MessageMap* CWnd::GetMessageMap() const { return GetThisMessageMap(); }
const MessageMap* CWnd::GetThisMessageMap() {
  using ThisClass = CWnd;
  // Being last in the chain, these run when no derived class took the message, and their handlers
  // pass it to the child control or menu concerned.
  static const MessageMapEntry entries[] = {
      ON_WM_CTLCOLOR()
      ON_WM_DRAWITEM()
      ON_WM_MEASUREITEM()
      {0, 0, 0, 0, nullptr}};
  static const MessageMap map{[] { return &kNoMap; }, entries};
  return &map;
}

// The procedure of our own window class and of subclassed windows alike.
LRESULT windowObjectProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  // The first message of a new window arrives before createWindowEx has returned its handle, so
  // the object is taken from `creating`. Clearing it keeps a window made by a handler from being
  // attached to the same object, and tells CreateEx that the attachment was tried.
  if (!wnd && creating) {
    wnd = creating;
    creating = nullptr;
    wnd->attachForCreation(hwnd);
  }
  if (!wnd) return defWindowProc(hwnd, message, wParam, lParam);
  // Handlers can send further messages, which come through here again. Restoring the outer message
  // afterwards keeps Default() and ReflectLastMsg right for the rest of the outer handler.
  const MSG saved = currentMessage;
  currentMessage = MSG{hwnd, message, wParam, lParam, 0, {}};
  const LRESULT result = wnd->WindowProc(message, wParam, lParam);
  currentMessage = saved;
  // Comes after WindowProc so that handlers still have the window during WM_NCDESTROY. `wnd` must
  // not be used after this call.
  if (message == WM_NCDESTROY) wnd->finishNcDestroy();
  return result;
}

// Attach, RunModalLoop and thread start all call this; the per-thread flag lets the first call
// alone set the hook.
void installPreTranslateChain() {
  thread_local bool installed = false;
  if (installed) return;
  installed = true;
  setPreTranslateHook([](MSG& msg) { return CWnd::WalkPreTranslateTree(&msg); });
}

// A temporary wrapper is not in the table and leaves here without touching its window. Derived
// parts of the object are already gone, so GetMessageMap gives CWnd's map and derived handlers
// miss WM_DESTROY; a class that needs it must destroy its window in its own destructor.
CWnd::~CWnd() {
  if (!m_hWnd || FromHandlePermanent(m_hWnd) != this) return;
  // A window can be destroyed just by the thread that made it.
  if (getWindowThreadProcessId(m_hWnd, nullptr) == currentThreadId()) {
    ::zet::os::destroyWindow(m_hWnd);
  }
  // Still set when the window belongs to another thread or was not destroyed. It gets its old
  // procedure back, and no further message looks up this object.
  if (m_hWnd) UnsubclassWindow();
}

// Null for a window that merely has a temporary wrapper.
CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  std::lock_guard<std::mutex> lock(objectsLock);
  auto it = objects().find(hwnd);
  return it == objects().end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  if (CWnd* wnd = FromHandlePermanent(hwnd)) return wnd;
  // Creates an empty slot on the first request; later requests on this thread get the same wrapper
  // until DeleteTempMap.
  auto& slot = temporaries[hwnd];
  if (!slot) {
    slot = std::make_unique<CWnd>();
    slot->m_hWnd = hwnd;
  }
  return slot.get();
}

// Runs at idle time and at thread end, so pointers from FromHandle or GetFont must not be kept
// beyond the current message.
void CWnd::DeleteTempMap() {
  // Emptied first: a temporary object never owns its window.
  for (auto& entry : temporaries) entry.second->m_hWnd = 0;
  temporaries.clear();
  // The window keeps owning its font.
  if (temporaryFont) temporaryFont->Detach();
  temporaryFont.reset();
}

// Refuses a null or dead handle, an object that already has a window, and a window that already
// has an object. On failure nothing has changed.
bool CWnd::Attach(HWND hwnd) {
  if (!hwnd || m_hWnd || !isWindow(hwnd)) return false;
  {
    std::lock_guard<std::mutex> lock(objectsLock);
    // emplace does not replace an existing entry, and test and insertion share one lock, so of two
    // threads attaching the same window one gets false.
    if (!objects().emplace(hwnd, this).second) return false;
  }
  m_hWnd = hwnd;
  installPreTranslateChain();
  return true;
}

// Leaves the window and its procedure as they are; UnsubclassWindow puts the procedure back first.
HWND CWnd::Detach() {
  HWND hwnd = m_hWnd;
  if (!hwnd) return 0;
  {
    std::lock_guard<std::mutex> lock(objectsLock);
    auto it = objects().find(hwnd);
    // A temporary wrapper must not remove the entry of the window's real object.
    if (it != objects().end() && it->second == this) objects().erase(it);
  }
  m_hWnd = 0;
  return hwnd;
}

void CWnd::attachForCreation(HWND hwnd) {
  if (!Attach(hwnd)) return;
  PreSubclassWindow();
  const auto old = reinterpret_cast<WNDPROC>(getWindowLong(hwnd, GWL_WNDPROC));
  // Windows of our own class already have this procedure. Storing it as m_pfnSuper would make
  // DefWindowProc call back into windowObjectProc without end.
  if (old != windowObjectProc) {
    m_pfnSuper = old;
    setWindowLong(hwnd, GWL_WNDPROC, reinterpret_cast<intptr_t>(&windowObjectProc));
  }
}

void CWnd::finishNcDestroy() {
  if (!m_hWnd) return;
  // The window is ending, so its procedure is forgotten instead of restored, which leaves the
  // object ready for another Create.
  m_pfnSuper = nullptr;
  // The end of a thread's main window ends the thread's message loop.
  CWinThread* thread = currentWinThread();
  // Cleared before quitting, so the thread does not keep a pointer to an object that PostNcDestroy
  // may delete.
  if (thread && thread->m_pMainWnd == this) {
    thread->m_pMainWnd = nullptr;
    postQuitMessage(0);
  }
  // Detaching first means that if PostNcDestroy deletes the object, the destructor finds no
  // window. Nothing may touch members after PostNcDestroy.
  Detach();
  PostNcDestroy();
}

bool CWnd::PreCreateWindow(CREATESTRUCT&) { return true; }

bool CWnd::Create(const char16_t* className, const char16_t* windowName, DWORD style, const RECT& rect,
                  CWnd* parent, UINT id) {
  return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id);
}

// Gives false with no window made if the object already has one or PreCreateWindow refuses.
// PreCreateWindow may change anything in `cs`, so the values are read back from there.
bool CWnd::CreateEx(DWORD exStyle, const char16_t* className, const char16_t* windowName, DWORD style,
                    const RECT& rect, CWnd* parent, UINT id, void* param) {
  if (m_hWnd) return false;
  registerWindowObjectClass();
  CREATESTRUCT cs;
  cs.lpCreateParams = param;
  cs.hwndParent = parent ? parent->m_hWnd : 0;
  cs.id = id;
  cs.x = rect.left;
  cs.y = rect.top;
  cs.cx = rect.right - rect.left;
  cs.cy = rect.bottom - rect.top;
  cs.style = style;
  cs.dwExStyle = exStyle;
  cs.lpszName = windowName;
  cs.lpszClass = className ? className : kWindowObjectClass;
  if (!PreCreateWindow(cs)) return false;
  CWnd* const outer = creating;
  // Must be set before the call, since the first messages arrive inside createWindowEx.
  creating = this;
  HWND hwnd = createWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, cs.style, cs.x, cs.y, cs.cx, cs.cy,
                             cs.hwndParent, cs.id, cs.lpCreateParams);
  // A window of another class never called our procedure: it is subclassed now.
  if (creating == this) {
    creating = outer;
    if (hwnd) attachForCreation(hwnd);
  }
  // Also false when the window was made but could not be attached, or was destroyed again during
  // its creation.
  return hwnd != 0 && m_hWnd == hwnd;
}

bool CWnd::DestroyWindow() {
  if (!m_hWnd) return false;
  return ::zet::os::destroyWindow(m_hWnd);
}

// Takes over an existing window. PreSubclassWindow runs with m_hWnd set but the old procedure
// still in place.
bool CWnd::SubclassWindow(HWND hwnd) {
  if (!Attach(hwnd)) return false;
  PreSubclassWindow();
  const auto old = reinterpret_cast<WNDPROC>(setWindowLong(hwnd, GWL_WNDPROC, reinterpret_cast<intptr_t>(&windowObjectProc)));
  if (old != windowObjectProc) m_pfnSuper = old;
  return true;
}

bool CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  return parent && SubclassWindow(getDlgItem(parent->m_hWnd, static_cast<int>(id)));
}

// A window of our own class has no m_pfnSuper and keeps windowObjectProc, which passes its
// messages to defWindowProc once the object is detached.
HWND CWnd::UnsubclassWindow() {
  if (!m_hWnd) return 0;
  if (m_pfnSuper) setWindowLong(m_hWnd, GWL_WNDPROC, reinterpret_cast<intptr_t>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

bool CWnd::PreTranslateMessage(MSG*) { return false; }

// Asks the target window first and then its parents, up to and including the first one that is not
// a child; the first true consumes the message. Windows without an object are skipped, and a
// message with no window gives false.
bool CWnd::WalkPreTranslateTree(MSG* msg) {
  for (HWND hwnd = msg->hwnd; hwnd; hwnd = getParent(hwnd)) {
    CWnd* wnd = FromHandlePermanent(hwnd);
    if (wnd && wnd->PreTranslateMessage(msg)) return true;
    // Owners of a pop-up are not asked: their keys are not this window's.
    if (!(getWindowLong(hwnd, GWL_STYLE) & WS_CHILD)) break;
  }
  return false;
}

// Passes messages through the same hook as other loops, so PreTranslateMessage works inside a
// modal window too.
int CWnd::RunModalLoop() {
  installPreTranslateChain();
  return runModalLoop(m_hWnd, [](MSG& msg) { return callPreTranslateHook(msg); });
}

bool CWnd::EndModalLoop(int result) { return endModalLoop(m_hWnd, result); }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (OnWndMsg(message, wParam, lParam, &result)) return result;
  return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper) return callWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return defWindowProc(m_hWnd, message, wParam, lParam);
}

// Reads the message from currentMessage, so it repeats the original parameters and makes sense
// just inside a handler.
LRESULT CWnd::Default() {
  return DefWindowProc(currentMessage.message, currentMessage.wParam, currentMessage.lParam);
}

// Points at the thread's one slot, which the next message overwrites; copy it to keep it.
const MSG* CWnd::GetCurrentMessage() const { return &currentMessage; }

bool CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return false;
    *result = 1;
    return true;
  }
  if (message == WM_NOTIFY) {
    // A separate variable leaves the caller's result untouched when nobody handles the
    // notification.
    LRESULT answer = 0;
    if (!OnNotify(wParam, lParam, &answer)) return false;
    *result = answer;
    return true;
  }
  // Every colour message is searched under one number, while the real one goes along as
  // `original`: WM_CTLCOLOREDIT finds the ON_WM_CTLCOLOR entry, whose thunk then computes kind 1.
  const UINT key = isCtlColor(message) ? WM_CTLCOLORMSGBOX : message;
  return dispatchToMap(key, 0, 0, false, wParam, lParam, result, message);
}

// Walks from the object's real class down to CWnd. `matchId` is false where ids play no part, and
// an `original` of 0 means the thunk sees `message` itself. `result` is written just when an entry
// accepts.
bool CWnd::dispatchToMap(UINT message, UINT code, UINT id, bool matchId, WPARAM wParam, LPARAM lParam,
                         LRESULT* result, UINT original) {
  const bool coded = message == WM_COMMAND || message == WM_NOTIFY || message == kReflectBase + WM_COMMAND ||
                     message == kReflectBase + WM_NOTIFY;
  for (const MessageMap* map = GetMessageMap(); map && map != &kNoMap; map = map->base()) {
    for (const MessageMapEntry* e = map->entries; e->message; ++e) {
      if (e->message != message) continue;
      if (coded && e->code != code) continue;
      if (matchId && (id < e->firstId || id > e->lastId)) continue;
      LRESULT answer = 0;
      if (!e->thunk(this, original ? original : message, wParam, lParam, &answer)) {
        // A refusal moves on to the next entry, first in this class and then in its bases.
        continue;
      }
      *result = answer;
      return true;
    }
  }
  return false;
}

bool CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const auto control = static_cast<HWND>(lParam);
  if (control && reflectToChild(control, WM_COMMAND, wParam, lParam, nullptr)) return true;
  LRESULT ignored = 0;
  // Commands of the range entries come with any code a menu or accelerator gives (0 or 1).
  const UINT code = HIWORD(wParam);
  // An accelerator with wParam 0x00010067 and lParam 0 is searched as code 0, id 103, and so finds
  // the same ON_COMMAND entry as the menu item.
  return dispatchToMap(WM_COMMAND, control ? code : 0, LOWORD(wParam), true, wParam, lParam, &ignored);
}

// Sender and id come from the header, not from wParam, and the thunks see wParam as 0.
bool CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (!header) return false;
  if (header->hwndFrom && reflectToChild(header->hwndFrom, WM_NOTIFY, 0, lParam, result)) return true;
  return dispatchToMap(WM_NOTIFY, header->code, static_cast<UINT>(header->idFrom), true, 0, lParam, result);
}

// Just a child with a permanent object can take a message; for others the false lets the parent
// handle it.
bool CWnd::reflectToChild(HWND child, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  CWnd* wnd = FromHandlePermanent(child);
  if (!wnd) return false;
  LRESULT answer = 0;
  if (!wnd->OnChildNotify(message, wParam, lParam, &answer)) return false;
  if (result) *result = answer;
  return true;
}

// Lets a parent's handler forward the message it is handling, with its original parameters, to a
// child.
bool CWnd::ReflectLastMsg(HWND child, LRESULT* result) {
  return reflectToChild(child, currentMessage.message, currentMessage.wParam, currentMessage.lParam, result);
}

bool CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return ReflectChildNotify(message, wParam, lParam, result);
}

// Translates the parent's message to its reflected number and searches this control's own map;
// kinds not listed here count as unhandled.
bool CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  LRESULT answer = 0;
  bool handled = false;
  if (message == WM_COMMAND) {
    handled = dispatchToMap(kReflectBase + WM_COMMAND, HIWORD(wParam), 0, false, wParam, lParam, &answer);
  } else if (message == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    handled = header && dispatchToMap(kReflectBase + WM_NOTIFY, header->code, 0, false, wParam, lParam, &answer);
  } else if (isCtlColor(message)) {
    // lParam carries the kind instead of the window, which is the control itself:
    // WM_CTLCOLORSTATIC arrives as 6.
    handled = dispatchToMap(kReflectCtlColor, 0, 0, false, wParam, message - WM_CTLCOLORMSGBOX, &answer);
  } else if (message == WM_DRAWITEM || message == WM_MEASUREITEM || message == WM_HSCROLL || message == WM_VSCROLL) {
    handled = dispatchToMap(kReflectBase + message, 0, 0, false, wParam, lParam, &answer);
  }
  if (handled && result) *result = answer;
  return handled;
}

// The child chooses its colours first, then the default procedure. The message number is rebuilt
// from the kind, so kind 1 becomes WM_CTLCOLORMSGBOX + 1.
HBRUSH CWnd::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
  LRESULT brush = 0;
  if (wnd && reflectToChild(wnd->m_hWnd, WM_CTLCOLORMSGBOX + kind, reinterpret_cast<WPARAM>(dc->m_hDC),
                            static_cast<LPARAM>(wnd->m_hWnd), &brush)) {
    return reinterpret_cast<HBRUSH>(brush);
  }
  return reinterpret_cast<HBRUSH>(DefWindowProc(WM_CTLCOLORMSGBOX + kind, reinterpret_cast<WPARAM>(dc->m_hDC),
                                                static_cast<LPARAM>(wnd ? wnd->m_hWnd : 0)));
}

void CWnd::OnDrawItem(int id, DRAWITEMSTRUCT* item) {
  const WPARAM wParam = static_cast<WPARAM>(id);
  const LPARAM lParam = reinterpret_cast<LPARAM>(item);
  // Menu items have no control to reflect to, so the CMenu object draws them; without one the
  // default procedure does.
  if (item && item->CtlType == ODT_MENU) {
    if (CMenu* menu = CMenu::ownerDrawTarget(*item)) return menu->DrawItem(item);
  } else if (item && reflectToChild(item->hwndItem, WM_DRAWITEM, wParam, lParam, nullptr)) {
    return;
  }
  DefWindowProc(WM_DRAWITEM, wParam, lParam);
}

void CWnd::OnMeasureItem(int id, MEASUREITEMSTRUCT* item) {
  const WPARAM wParam = static_cast<WPARAM>(id);
  const LPARAM lParam = reinterpret_cast<LPARAM>(item);
  if (item && item->CtlType == ODT_MENU) {
    // The structure holds no window handle, so unlike in OnDrawItem the control has to be found by
    // its id.
    if (CMenu* menu = CMenu::ownerDrawTarget(*item)) return menu->MeasureItem(item);
  } else if (item && id != 0 && reflectToChild(getDlgItem(m_hWnd, id), WM_MEASUREITEM, wParam, lParam, nullptr)) {
    return;
  }
  DefWindowProc(WM_MEASUREITEM, wParam, lParam);
}

// Stops at the first window without WS_CHILD, so owners of a pop-up are not followed. The result
// may be a temporary object.
CWnd* CWnd::GetTopLevelParent() const {
  HWND hwnd = m_hWnd;
  while (hwnd && (getWindowLong(hwnd, GWL_STYLE) & WS_CHILD)) hwnd = getParent(hwnd);
  return FromHandle(hwnd);
}

void CWnd::ScreenToClient(RECT* rect) const {
  // Treats the rectangle as two points, left-top and right-bottom, which relies on RECT's four
  // fields lying in that order.
  auto* corners = reinterpret_cast<POINT*>(rect);
  mapWindowPoints(0, m_hWnd, corners, 2);
}

void CWnd::ClientToScreen(RECT* rect) const {
  auto* corners = reinterpret_cast<POINT*>(rect);
  mapWindowPoints(m_hWnd, 0, corners, 2);
}

namespace {

bool modifyLong(HWND hwnd, int index, DWORD remove, DWORD add, UINT swpFlags) {
  const auto style = static_cast<DWORD>(getWindowLong(hwnd, index));
  // Removal comes first, so a bit in both masks ends up set: style 6, remove 2, add 10 gives 4 |
  // 10 = 14.
  const DWORD changed = (style & ~remove) | add;
  // False means there was nothing to change, not that an error occurred.
  if (changed == style) return false;
  setWindowLong(hwnd, index, static_cast<intptr_t>(changed));
  // The added flags keep size, position, order and activation, so the zeros are ignored and just
  // the caller's flags, such as SWP_FRAMECHANGED, take effect.
  if (swpFlags) setWindowPos(hwnd, 0, 0, 0, 0, 0, swpFlags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

}  // namespace

bool CWnd::ModifyStyle(DWORD remove, DWORD add, UINT swpFlags) {
  return modifyLong(m_hWnd, GWL_STYLE, remove, add, swpFlags);
}

bool CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags) {
  return modifyLong(m_hWnd, GWL_EXSTYLE, remove, add, swpFlags);
}

CFont* CWnd::GetFont() const {
  auto font = reinterpret_cast<HFONT>(sendMessage(m_hWnd, WM_GETFONT, 0, 0));
  if (!font) return nullptr;
  // The window keeps owning its font; the wrapper lives until the next idle time.
  if (!temporaryFont) temporaryFont = std::make_unique<CFont>();
  // Lets go of the previous window's font before the wrapper takes another.
  temporaryFont->Detach();
  temporaryFont->Attach(font);
  return temporaryFont.get();
}

// The caller owns the wrapper and must hand it to ReleaseDC on the same window, which also deletes
// it.
CDC* CWnd::GetDC() {
  HDC dc = getDC(m_hWnd);
  if (!dc) return nullptr;
  auto* wrapper = new CDC;
  wrapper->Attach(dc);
  return wrapper;
}

int CWnd::ReleaseDC(CDC* dc) {
  if (!dc) return 0;
  // Detached before the delete, so the wrapper no longer holds the DC when it is destroyed.
  const int released = releaseDC(m_hWnd, dc->Detach());
  delete dc;
  return released;
}

}  // namespace zet::os
