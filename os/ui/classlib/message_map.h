// Message maps: a table per class of the messages it handles, searched from
// the most derived class to CWnd. Each entry holds a small function that
// unpacks the message's parameters and calls the handler, so handlers have
// typed signatures and may stay protected.
#pragma once

#include "os/ui/core/messages.h"

namespace zet::os {

// Builds, by macro, the static tables that CWnd::dispatchToMap in wnd.cpp walks. BEGIN_MESSAGE_MAP
// opens an array inside GetThisMessageMap, the entry macros add elements whose thunk is a
// captureless lambda, and END_MESSAGE_MAP closes the array and links it to the base class. A thunk
// casts the window to ThisClass, decodes wParam and lParam, calls the handler and says by its bool
// whether the search may stop; the message's result travels separately, through a pointer. Order
// matters: within a class the first entry that matches and accepts wins, and a class is searched
// before its base.
class CWnd;

// Returns false when the handler declined (the _EX forms), so the message
// goes on as if unhandled.
using MessageThunk = bool (*)(CWnd* self, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

// The search compares `message` first, `code` just for commands, notifications and their reflected
// forms, and the id range just when the caller asks for it. Fields an entry leaves at 0 for other
// messages are not looked at.
struct MessageMapEntry {
  UINT message;  // 0 ends the table
  UINT code;     // notification code of WM_COMMAND and WM_NOTIFY entries
  // Both ends belong to the range: 100 and 109 match ids 100 to 109. An entry for a single id
  // stores it in both fields.
  UINT firstId;
  UINT lastId;
  // Null in the terminator alone, which the search never calls because it stops at message 0.
  MessageThunk thunk;
};

// The base is reached through a function instead of a map address, so each map can be a local
// static built on first use, whatever order the source files are initialised in.
struct MessageMap {
  const MessageMap* (*base)();
  const MessageMapEntry* entries;
};

// Notifications reflected to the control that sent them arrive in the
// control's own map under these numbers; they never enter a queue, so they
// may lie above the range of real messages.
constexpr UINT kReflectBase = 0xBC00;
// Every WM_CTLCOLOR* kind is reflected as this one, the kind in lParam.
constexpr UINT kReflectCtlColor = kReflectBase + 0x0019;

// The static function names one class's own table, the virtual one finds the table of the object's
// real class. A class without this macro inherits its base's GetMessageMap, so its search starts
// at the base's table. Members declared after the macro are protected until the next access
// specifier.
#define DECLARE_MESSAGE_MAP()                                       \
 protected:                                                         \
  static const ::zet::os::MessageMap* GetThisMessageMap();          \
  const ::zet::os::MessageMap* GetMessageMap() const override;

// ThisClass is what the thunks cast to, and TheBaseClass lets END_MESSAGE_MAP link the base
// without being told its name. The entries sit inside a member function, which gives their lambdas
// access to protected handlers. Naming a more distant ancestor as baseClass would leave out the
// entries of the classes between.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                             \
  const ::zet::os::MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const ::zet::os::MessageMap* theClass::GetThisMessageMap() {                             \
    using ThisClass = theClass;                                                            \
    using TheBaseClass = baseClass;                                                        \
    static const ::zet::os::MessageMapEntry entries[] = {
// The zero entry is the sole end mark of the array; without it the search would run past the end.
// Both statics last as long as the program, so the returned address stays valid.
#define END_MESSAGE_MAP()                                                       \
  {0, 0, 0, 0, nullptr}                                                         \
  }                                                                             \
  ;                                                                             \
  static const ::zet::os::MessageMap map{&TheBaseClass::GetThisMessageMap, entries}; \
  return &map;                                                                  \
  }

// An entry whose body sees `self` (the object as ThisClass), `wParam`,
// `lParam` and `result`; the body returns whether it handled the message.
#define ZET_MAP_ENTRY(msg, code, first, last, ...)                                                \
  {msg, code, first, last,                                                                        \
   []([[maybe_unused]] ::zet::os::CWnd* wnd_, [[maybe_unused]] ::zet::os::UINT message,          \
      [[maybe_unused]] ::zet::os::WPARAM wParam, [[maybe_unused]] ::zet::os::LPARAM lParam,      \
      [[maybe_unused]] ::zet::os::LRESULT* result) -> bool {                                     \
     [[maybe_unused]] auto* self = static_cast<ThisClass*>(wnd_);                                \
     __VA_ARGS__                                                                                  \
   }},
// For messages looked up without a code or id. The body is variadic so that a comma outside
// parentheses does not split it into separate macro arguments.
#define ZET_MSG(msg, ...) ZET_MAP_ENTRY(msg, 0, 0, 0, __VA_ARGS__)

// Generic entries.
#define ON_MESSAGE(msg, fn) ZET_MSG(msg, *result = self->fn(wParam, lParam); return true;)
// Code 0 fits menu and accelerator commands, for which OnCommand passes 0. A control's
// notification whose code is 0 matches as well, if the id does.
#define ON_COMMAND(id, fn) ZET_MAP_ENTRY(::zet::os::WM_COMMAND, 0, id, id, self->fn(); return true;)
// The handler receives the id, since several share it: with 200 to 209, a wParam whose low word is
// 204 calls fn(204).
#define ON_COMMAND_RANGE(first, last, fn) \
  ZET_MAP_ENTRY(::zet::os::WM_COMMAND, 0, first, last, self->fn(::zet::os::LOWORD(wParam)); return true;)
// A nonzero code can match just when lParam names a control, because OnCommand searches with code
// 0 otherwise.
#define ON_CONTROL(code, id, fn) ZET_MAP_ENTRY(::zet::os::WM_COMMAND, code, id, id, self->fn(); return true;)
// The handler may leave `result` alone: dispatchToMap sets it to 0 beforehand. OnNotify has
// already turned away a null header.
#define ON_NOTIFY(code, id, fn)                                                          \
  ZET_MAP_ENTRY(::zet::os::WM_NOTIFY, code, id, id,                                      \
                self->fn(reinterpret_cast<::zet::os::NMHDR*>(lParam), result); return true;)
// This and the following shorthands belong in the parent's map. They are reached after the control
// itself was offered the notification and declined it, or has no object.
#define ON_BN_CLICKED(id, fn) ON_CONTROL(::zet::os::BN_CLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(::zet::os::EN_CHANGE, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(::zet::os::EN_SETFOCUS, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(::zet::os::EN_KILLFOCUS, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(::zet::os::CBN_SELCHANGE, id, fn)
#define ON_CBN_DROPDOWN(id, fn) ON_CONTROL(::zet::os::CBN_DROPDOWN, id, fn)
#define ON_CBN_CLOSEUP(id, fn) ON_CONTROL(::zet::os::CBN_CLOSEUP, id, fn)
#define ON_CBN_SELENDOK(id, fn) ON_CONTROL(::zet::os::CBN_SELENDOK, id, fn)

// Reflected notifications, in the control's own map.
#define ON_CONTROL_REFLECT(code, fn) \
  ZET_MAP_ENTRY(::zet::os::kReflectBase + ::zet::os::WM_COMMAND, code, 0, 0, self->fn(); return true;)
// When fn returns false the search goes on through the control's remaining entries and base maps,
// and then the parent's own map gets its turn.
#define ON_CONTROL_REFLECT_EX(code, fn) \
  ZET_MAP_ENTRY(::zet::os::kReflectBase + ::zet::os::WM_COMMAND, code, 0, 0, return self->fn();)
// Counts as handled whatever fn does, so the parent's ON_NOTIFY entry for the same code is not
// reached. The ids are 0 because the map already belongs to the sending control.
#define ON_NOTIFY_REFLECT(code, fn)                                                      \
  ZET_MAP_ENTRY(::zet::os::kReflectBase + ::zet::os::WM_NOTIFY, code, 0, 0,             \
                self->fn(reinterpret_cast<::zet::os::NMHDR*>(lParam), result); return true;)
// What a declining handler writes to `result` is dropped, as dispatchToMap copies the answer out
// after a true return.
#define ON_NOTIFY_REFLECT_EX(code, fn)                                                   \
  ZET_MAP_ENTRY(::zet::os::kReflectBase + ::zet::os::WM_NOTIFY, code, 0, 0,             \
                return self->fn(reinterpret_cast<::zet::os::NMHDR*>(lParam), result);)
// Keeps the click from the parent; a button whose parent must hear it too needs
// ON_CONTROL_REFLECT_EX and a handler returning false.
#define ON_BN_CLICKED_REFLECT(fn) ON_CONTROL_REFLECT(::zet::os::BN_CLICKED, fn)
// HBRUSH CtlColor(CDC*, UINT kind): a null brush leaves the colours to the parent.
#define ON_WM_CTLCOLOR_REFLECT()                                                  \
  ZET_MSG(::zet::os::kReflectCtlColor, ::zet::os::CDC dc_;                        \
          dc_.Attach(reinterpret_cast<::zet::os::HDC>(wParam));                   \
          auto brush_ = self->CtlColor(&dc_, static_cast<::zet::os::UINT>(lParam)); \
          dc_.Detach(); *result = reinterpret_cast<::zet::os::LRESULT>(brush_); return brush_ != nullptr;)

// Standard messages with unpacked parameters.
#define ON_WM_CREATE() \
  ZET_MSG(::zet::os::WM_CREATE, *result = self->OnCreate(reinterpret_cast<::zet::os::CREATESTRUCT*>(lParam)); return true;)
// Like the other entries that leave `result` alone, this answers 0. Returning true also skips
// DefWindowProc, so a handler that wants the default behaviour has to call Default() itself.
#define ON_WM_DESTROY() ZET_MSG(::zet::os::WM_DESTROY, self->OnDestroy(); return true;)
#define ON_WM_CLOSE() ZET_MSG(::zet::os::WM_CLOSE, self->OnClose(); return true;)
#define ON_WM_PAINT() ZET_MSG(::zet::os::WM_PAINT, self->OnPaint(); return true;)
// dc_ merely borrows the sender's DC, so it must be detached before it goes out of scope, and the
// handler must not keep the pointer.
#define ON_WM_ERASEBKGND()                                                                          \
  ZET_MSG(::zet::os::WM_ERASEBKGND, ::zet::os::CDC dc_; dc_.Attach(reinterpret_cast<::zet::os::HDC>(wParam)); \
          *result = self->OnEraseBkgnd(&dc_); dc_.Detach(); return true;)
#define ON_WM_TIMER() ZET_MSG(::zet::os::WM_TIMER, self->OnTimer(static_cast<uintptr_t>(wParam)); return true;)
// The low word is the width and the high word the height: lParam 0x01E00280 gives 640 by 480.
#define ON_WM_SIZE()                                                                                  \
  ZET_MSG(::zet::os::WM_SIZE, self->OnSize(static_cast<::zet::os::UINT>(wParam),                      \
                                           static_cast<int16_t>(::zet::os::LOWORD(lParam)),            \
                                           static_cast<int16_t>(::zet::os::HIWORD(lParam))); return true;)
// The casts restore the sign of positions left of or above the origin: a low word of 0xFFF6 is
// -10, and would read as 65526 without them.
#define ON_WM_MOVE()                                                                     \
  ZET_MSG(::zet::os::WM_MOVE, self->OnMove(static_cast<int16_t>(::zet::os::LOWORD(lParam)), \
                                           static_cast<int16_t>(::zet::os::HIWORD(lParam))); return true;)
// The low word of wParam is the activation state and the high word tells whether the window is
// minimized. The other window may be null or a temporary object, so the handler must not store it.
#define ON_WM_ACTIVATE()                                                                              \
  ZET_MSG(::zet::os::WM_ACTIVATE,                                                                     \
          self->OnActivate(::zet::os::LOWORD(wParam), ::zet::os::CWnd::FromHandle(static_cast<::zet::os::HWND>(lParam)), \
                           ::zet::os::HIWORD(wParam) != 0); return true;)
#define ON_WM_SETFOCUS() \
  ZET_MSG(::zet::os::WM_SETFOCUS, self->OnSetFocus(::zet::os::CWnd::FromHandle(static_cast<::zet::os::HWND>(wParam))); return true;)
#define ON_WM_KILLFOCUS() \
  ZET_MSG(::zet::os::WM_KILLFOCUS, self->OnKillFocus(::zet::os::CWnd::FromHandle(static_cast<::zet::os::HWND>(wParam))); return true;)
#define ON_WM_ENABLE() ZET_MSG(::zet::os::WM_ENABLE, self->OnEnable(wParam != 0); return true;)
// Coordinates are signed because a captured mouse can leave the client area: lParam 0x0005FFFD
// gives x = -3, y = 5.
#define ZET_ON_MOUSE(msg, fn)                                                                   \
  ZET_MSG(msg, self->fn(static_cast<::zet::os::UINT>(wParam),                                   \
                        ::zet::os::POINT{static_cast<int16_t>(::zet::os::LOWORD(lParam)),        \
                                         static_cast<int16_t>(::zet::os::HIWORD(lParam))}); return true;)
#define ON_WM_LBUTTONDOWN() ZET_ON_MOUSE(::zet::os::WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() ZET_ON_MOUSE(::zet::os::WM_LBUTTONUP, OnLButtonUp)
// Relies on the window class having CS_DBLCLKS, which registerWindowObjectClass sets; a subclassed
// window depends on its own class for it.
#define ON_WM_LBUTTONDBLCLK() ZET_ON_MOUSE(::zet::os::WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_MOUSEMOVE() ZET_ON_MOUSE(::zet::os::WM_MOUSEMOVE, OnMouseMove)
// The wheel distance is signed: a high word of 0xFF88 is -120, which would be 65416 without the
// cast.
#define ON_WM_MOUSEWHEEL()                                                                              \
  ZET_MSG(::zet::os::WM_MOUSEWHEEL,                                                                     \
          *result = self->OnMouseWheel(::zet::os::LOWORD(wParam), static_cast<int16_t>(::zet::os::HIWORD(wParam)), \
                                       ::zet::os::POINT{static_cast<int16_t>(::zet::os::LOWORD(lParam)),          \
                                                        static_cast<int16_t>(::zet::os::HIWORD(lParam))}); return true;)
// Splits lParam into repeat count and flags: 0x001E0001 gives a count of 1 and flags 0x001E.
#define ZET_ON_KEY(msg, fn)                                                                   \
  ZET_MSG(msg, self->fn(static_cast<::zet::os::UINT>(wParam), ::zet::os::LOWORD(lParam),     \
                        ::zet::os::HIWORD(lParam)); return true;)
#define ON_WM_KEYDOWN() ZET_ON_KEY(::zet::os::WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() ZET_ON_KEY(::zet::os::WM_KEYUP, OnKeyUp)
#define ON_WM_SYSKEYDOWN() ZET_ON_KEY(::zet::os::WM_SYSKEYDOWN, OnSysKeyDown)
#define ON_WM_SYSKEYUP() ZET_ON_KEY(::zet::os::WM_SYSKEYUP, OnSysKeyUp)
#define ON_WM_CHAR() ZET_ON_KEY(::zet::os::WM_CHAR, OnChar)
// The third argument is null when lParam is 0, as for a window's own scroll bar. OnWndMsg does not
// reflect scroll messages by itself; a handler can pass one to the control with ReflectLastMsg.
#define ZET_ON_SCROLL(msg, fn)                                                                 \
  ZET_MSG(msg, self->fn(::zet::os::LOWORD(wParam), ::zet::os::HIWORD(wParam),                 \
                        ::zet::os::CWnd::FromHandle(static_cast<::zet::os::HWND>(lParam))); return true;)
#define ON_WM_VSCROLL() ZET_ON_SCROLL(::zet::os::WM_VSCROLL, OnVScroll)
#define ON_WM_HSCROLL() ZET_ON_SCROLL(::zet::os::WM_HSCROLL, OnHScroll)
// The string pointer is passed on as it came, so the handler has to allow for null.
#define ON_WM_SETTINGCHANGE()                                                                     \
  ZET_MSG(::zet::os::WM_SETTINGCHANGE,                                                            \
          self->OnSettingChange(static_cast<::zet::os::UINT>(wParam), reinterpret_cast<const char16_t*>(lParam)); return true;)
// The signed casts keep the keyboard's special position: lParam 0xFFFFFFFF arrives as the point
// (-1, -1).
#define ON_WM_CONTEXTMENU()                                                                           \
  ZET_MSG(::zet::os::WM_CONTEXTMENU,                                                                  \
          self->OnContextMenu(::zet::os::CWnd::FromHandle(static_cast<::zet::os::HWND>(wParam)),      \
                              ::zet::os::POINT{static_cast<int16_t>(::zet::os::LOWORD(lParam)),        \
                                               static_cast<int16_t>(::zet::os::HIWORD(lParam))}); return true;)
#define ON_WM_GETDLGCODE() ZET_MSG(::zet::os::WM_GETDLGCODE, *result = self->OnGetDlgCode(); return true;)
// Every WM_CTLCOLOR* kind finds this one entry; OnCtlColor gets the kind (0..6).
#define ON_WM_CTLCOLOR()                                                                                \
  ZET_MSG(::zet::os::WM_CTLCOLORMSGBOX, ::zet::os::CDC dc_; dc_.Attach(reinterpret_cast<::zet::os::HDC>(wParam)); \
          *result = reinterpret_cast<::zet::os::LRESULT>(self->OnCtlColor(                              \
              &dc_, ::zet::os::CWnd::FromHandle(static_cast<::zet::os::HWND>(lParam)),                    \
              message - ::zet::os::WM_CTLCOLORMSGBOX));                                                   \
          dc_.Detach(); return true;)
// Answers 1 whichever way OnDrawItem dealt with the item, even if it went on to the default
// procedure.
#define ON_WM_DRAWITEM() \
  ZET_MSG(::zet::os::WM_DRAWITEM, self->OnDrawItem(static_cast<int>(wParam), reinterpret_cast<::zet::os::DRAWITEMSTRUCT*>(lParam)); *result = 1; return true;)
// The handler replies by filling in the structure, which the sender reads after the call; the 1
// just says it was processed.
#define ON_WM_MEASUREITEM() \
  ZET_MSG(::zet::os::WM_MEASUREITEM, self->OnMeasureItem(static_cast<int>(wParam), reinterpret_cast<::zet::os::MEASUREITEMSTRUCT*>(lParam)); *result = 1; return true;)

}  // namespace zet::os
