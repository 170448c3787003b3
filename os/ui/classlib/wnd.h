// The window object of the class library: a C++ object attached to a window
// handle, receiving the window's messages through its message map. Objects
// are attached when they create a window, when they subclass one (the
// previous procedure keeps running behind them) or, for dialogs, when the
// dialog is made. Notifications a control sends its parent are offered back
// to the control's own object first (reflection).
#pragma once

#include <cstdint>

#include "os/cstring.h"

#include "os/ui/controls/common_controls.h"
#include "os/ui/controls/control_messages.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/paint.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/dialog/dialog.h"
#include "os/ui/classlib/gdi_objects.h"
#include "os/ui/classlib/message_map.h"
#include "os/ui/classlib/runtime_class.h"

namespace zet::os {

// The class of windows that objects create without naming one.
constexpr const char16_t* kWindowObjectClass = u"ZetWnd";

class CWnd : public CObject {
  DECLARE_DYNAMIC(CWnd)

 public:
  CWnd() = default;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;
  // A window still attached is destroyed with its object, so that no
  // window is left calling into freed memory.
  ~CWnd() override;

  HWND m_hWnd = 0;

  // The object attached to a window; for a window without one, a temporary
  // object of this thread that lives until the next idle time (DeleteTempMap).
  static CWnd* FromHandle(HWND hwnd);
  static CWnd* FromHandlePermanent(HWND hwnd);
  static void DeleteTempMap();

  bool Attach(HWND hwnd);
  HWND Detach();
  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return GetSafeHwnd(); }

  // Creation: `className` null makes a window of kWindowObjectClass.
  virtual bool PreCreateWindow(CREATESTRUCT& cs);
  virtual bool Create(const char16_t* className, const char16_t* windowName, DWORD style, const RECT& rect,
                      CWnd* parent, UINT id);
  bool CreateEx(DWORD exStyle, const char16_t* className, const char16_t* windowName, DWORD style, const RECT& rect,
                CWnd* parent, UINT id, void* param = nullptr);
  virtual bool DestroyWindow();

  // Subclassing: the object takes the window's messages, passing what it
  // does not handle to the procedure the window had.
  bool SubclassWindow(HWND hwnd);
  bool SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();
  virtual void PreSubclassWindow() {}
  // Attaches and subclasses a window this object is making, on its first message.
  void attachForCreation(HWND hwnd);

  // Message handling.
  virtual bool PreTranslateMessage(MSG* msg);
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The message being handled, to the previous procedure.
  LRESULT Default();
  const MSG* GetCurrentMessage() const;
  virtual bool OnCommand(WPARAM wParam, LPARAM lParam);
  virtual bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  // A notification this control sent its parent; true when handled here.
  virtual bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  bool ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // Offers the message being handled to the child's object.
  static bool ReflectLastMsg(HWND child, LRESULT* result = nullptr);
  static bool reflectToChild(HWND child, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // After WM_NCDESTROY, the object already detached: objects made with new
  // for their window's lifetime delete themselves here.
  virtual void PostNcDestroy() {}

  // The handlers CWnd's own map binds; they reflect to the control.
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
  void OnDrawItem(int id, DRAWITEMSTRUCT* item);
  void OnMeasureItem(int id, MEASUREITEMSTRUCT* item);

  // Modal loop of this window with the PreTranslateMessage chain.
  int RunModalLoop();
  bool EndModalLoop(int result);
  // The PreTranslateMessage chain from the message's window up to its
  // top-level window; true when an object ate the message.
  static bool WalkPreTranslateTree(MSG* msg);

  // Wrappers of the window calls.
  static CWnd* GetFocus() { return FromHandle(getFocus()); }
  static CWnd* GetActiveWindow() { return FromHandle(getActiveWindow()); }
  CWnd* GetDlgItem(int id) const { return FromHandle(getDlgItem(m_hWnd, id)); }
  int GetDlgCtrlID() const { return getDlgCtrlID(m_hWnd); }
  CWnd* GetParent() const { return FromHandle(getParent(m_hWnd)); }
  CWnd* GetOwner() const { return FromHandle(getWindow(m_hWnd, GW_OWNER)); }
  CWnd* GetWindow(UINT relation) const { return FromHandle(getWindow(m_hWnd, relation)); }
  CWnd* GetTopLevelParent() const;
  CWnd* SetFocus() { return FromHandle(setFocus(m_hWnd)); }
  void SetWindowText(const char16_t* text) { setWindowText(m_hWnd, text); }
  void GetWindowText(CString& text) const { text = CString(windowText(m_hWnd).c_str()); }
  int GetWindowText(char16_t* buffer, int size) const { return getWindowText(m_hWnd, buffer, size); }
  int GetWindowTextLength() const { return getWindowTextLength(m_hWnd); }
  void SetDlgItemText(int id, const char16_t* text) { setDlgItemText(m_hWnd, id, text); }
  void MoveWindow(int x, int y, int width, int height, bool repaint = true) {
    moveWindow(m_hWnd, x, y, width, height, repaint);
  }
  void MoveWindow(const RECT& r, bool repaint = true) {
    MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, repaint);
  }
  bool SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return setWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : 0, x, y, cx, cy, flags);
  }
  bool ShowWindow(int command) { return showWindow(m_hWnd, command); }
  bool IsWindowVisible() const { return isWindowVisible(m_hWnd); }
  bool EnableWindow(bool enable = true) { return enableWindow(m_hWnd, enable); }
  bool IsWindowEnabled() const { return isWindowEnabled(m_hWnd); }
  void Invalidate(bool erase = true) { invalidateRect(m_hWnd, nullptr, erase); }
  void InvalidateRect(const RECT* rect, bool erase = true) { invalidateRect(m_hWnd, rect, erase); }
  void ValidateRect(const RECT* rect) { validateRect(m_hWnd, rect); }
  void UpdateWindow() { updateWindow(m_hWnd); }
  bool RedrawWindow(const RECT* rect = nullptr, UINT flags = RDW_INVALIDATE | RDW_ERASE) {
    return redrawWindow(m_hWnd, rect, flags);
  }
  void SetRedraw(bool redraw = true) { sendMessage(m_hWnd, WM_SETREDRAW, redraw, 0); }
  void SetFont(CFont* font, bool redraw = true) {
    sendMessage(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
  }
  CFont* GetFont() const;
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return sendMessage(m_hWnd, message, wParam, lParam);
  }
  bool PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return postMessage(m_hWnd, message, wParam, lParam);
  }
  LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return sendDlgItemMessage(m_hWnd, id, message, wParam, lParam);
  }
  uintptr_t SetTimer(uintptr_t id, UINT milliseconds, TIMERPROC proc = nullptr) {
    return setTimer(m_hWnd, id, milliseconds, proc);
  }
  bool KillTimer(uintptr_t id) { return killTimer(m_hWnd, id); }
  void GetClientRect(RECT* rect) const { getClientRect(m_hWnd, rect); }
  void GetWindowRect(RECT* rect) const { getWindowRect(m_hWnd, rect); }
  void ScreenToClient(POINT* point) const { screenToClient(m_hWnd, point); }
  void ClientToScreen(POINT* point) const { clientToScreen(m_hWnd, point); }
  void ScreenToClient(RECT* rect) const;
  void ClientToScreen(RECT* rect) const;
  DWORD GetStyle() const { return static_cast<DWORD>(getWindowLong(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(getWindowLong(m_hWnd, GWL_EXSTYLE)); }
  bool ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0);
  bool ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags = 0);
  CWnd* SetCapture() { return FromHandle(setCapture(m_hWnd)); }
  void CheckDlgButton(int id, UINT check) { checkDlgButton(m_hWnd, id, check); }
  UINT IsDlgButtonChecked(int id) const { return isDlgButtonChecked(m_hWnd, id); }
  CWnd* GetNextDlgTabItem(CWnd* control, bool previous = false) const {
    return FromHandle(getNextDlgTabItem(m_hWnd, control ? control->m_hWnd : 0, previous));
  }
  CWnd* GetNextDlgGroupItem(CWnd* control, bool previous = false) const {
    return FromHandle(getNextDlgGroupItem(m_hWnd, control ? control->m_hWnd : 0, previous));
  }
  bool IsChild(const CWnd* wnd) const { return wnd && isChild(m_hWnd, wnd->m_hWnd); }
  CDC* GetDC();
  int ReleaseDC(CDC* dc);

  // CWnd's map ends every chain; derived classes use DECLARE_MESSAGE_MAP.
 protected:
  static const MessageMap* GetThisMessageMap();
  virtual const MessageMap* GetMessageMap() const;

  // The procedure the window had before this object took it (null: the
  // window's class procedure is ours, so the default is defWindowProc).
  WNDPROC m_pfnSuper = nullptr;

 private:
  friend LRESULT windowObjectProc(HWND, UINT, WPARAM, LPARAM);
  friend class CDialog;
  // Finds the entry for a message in this class's map or its bases'; the
  // WM_COMMAND and WM_NOTIFY forms match the code and the id.
  // `original` is the message the handler sees when the search used another key.
  bool dispatchToMap(UINT message, UINT code, UINT id, bool matchId, WPARAM wParam, LPARAM lParam,
                     LRESULT* result, UINT original = 0);
  void finishNcDestroy();
};

// The procedure of windows with an object; exposed for classes that
// register their own window class.
LRESULT windowObjectProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Makes this thread's modal loops run the PreTranslateMessage chain.
void installPreTranslateChain();

}  // namespace zet::os
