/*
 * Holds the plumbing the standard controls work on: state behind the window, messages to the
 * parent or owner, fonts, colours and text measuring. registerControlClass reserves the extra
 * window word that setState fills and stateOf reads, so a control's class must be registered this
 * way before its state can be kept. registerStandardControls ties the class names to their
 * procedures and then registers the common controls.
 */
#include "os/ui/controls/control_common.h"

#include <mutex>

#include "os/ui/controls/common_controls.h"
#include "os/ui/controls/controls.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/window_tree.h"

namespace zet::os {
namespace controls {

intptr_t getWindowLongState(HWND hwnd) { return getWindowLong(hwnd, kStateSlot); }

void setState(HWND hwnd, void* state) { setWindowLong(hwnd, kStateSlot, reinterpret_cast<intptr_t>(state)); }

DWORD styleOf(HWND hwnd) { return static_cast<DWORD>(getWindowLong(hwnd, GWL_STYLE)); }

// A child reports to its parent, a top-level window such as a drop-down list to its owner, which
// may be 0.
HWND notifyTarget(HWND hwnd) {
  if (styleOf(hwnd) & WS_CHILD) return getParent(hwnd);
  return getWindow(hwnd, GW_OWNER);
}

void notifyParent(HWND hwnd, uint16_t code) {
  const HWND target = notifyTarget(hwnd);
  if (!target) return;
  sendMessage(target, WM_COMMAND, MAKEWPARAM(static_cast<uint16_t>(getDlgCtrlID(hwnd)), code),
              static_cast<LPARAM>(hwnd));
}

HFONT fontOr(HFONT font) { return font ? font : static_cast<HFONT>(getStockObject(SYSTEM_FONT)); }

int fontHeight(HFONT font) {
  MeasureDC m(font);
  TEXTMETRIC tm;
  getTextMetrics(m.dc(), tm);
  return tm.tmHeight;
}

HBRUSH controlColors(HWND hwnd, HDC dc, UINT message) {
  const bool edit = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
  setTextColor(dc, getSysColor(isWindowEnabled(hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  const int background = edit ? COLOR_WINDOW : COLOR_BTNFACE;
  setBkColor(dc, getSysColor(background));
  const HWND parent = notifyTarget(hwnd);
  // Sent after the defaults are set, so that the parent can override them on the same context. If
  // it answers 0, its colour changes stay and only the brush is the default.
  LRESULT brush = parent ? sendMessage(parent, message, reinterpret_cast<WPARAM>(dc), static_cast<LPARAM>(hwnd)) : 0;
  if (brush) return reinterpret_cast<HBRUSH>(brush);
  return getSysColorBrush(background);
}

MeasureDC::MeasureDC(HFONT font) : dc_(createCompatibleDC(nullptr)) { selectObject(dc_, fontOr(font)); }

MeasureDC::~MeasureDC() { deleteDC(dc_); }

int MeasureDC::width(const char16_t* text, int count) const {
  if (count <= 0) return 0;
  SIZE size;
  getTextExtentPoint32(dc_, text, count, size);
  return size.cx;
}

LPARAM pointParam(POINT p) { return MAKELPARAM(static_cast<uint16_t>(p.x), static_cast<uint16_t>(p.y)); }

POINT pointOf(LPARAM lParam) {
  // The halves are sign-extended, because under capture a point may lie left of or above the
  // window: 0xFFFB gives -5.
  return POINT{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
}

// Bit 29 of a key message's data: Alt was down.
bool isAltDown(LPARAM keyData) { return (static_cast<uint32_t>(keyData) >> 29) & 1; }

void registerControlClass(const char16_t* name, WNDPROC proc, UINT style) {
  WNDCLASS cls;
  cls.style = style;
  cls.lpfnWndProc = proc;
  // Room for one pointer, which is zero in a new window, so stateOf gives null until setState is
  // called.
  cls.cbWndExtra = sizeof(void*);
  cls.lpszClassName = name;
  registerClass(cls);
}

}  // namespace controls

void registerStandardControls() {
  static std::once_flag once;
  // Threads arriving together wait here until the classes are registered.
  std::call_once(once, [] {
    using namespace controls;
    registerControlClass(u"Static", staticProc);
    registerControlClass(u"Button", buttonProc, CS_GLOBALCLASS | CS_DBLCLKS);
    registerControlClass(u"Edit", editProc, CS_GLOBALCLASS | CS_DBLCLKS);
    registerControlClass(u"ListBox", listBoxProc, CS_GLOBALCLASS | CS_DBLCLKS);
    registerControlClass(u"ComboLBox", listBoxProc, CS_GLOBALCLASS | CS_DBLCLKS);
    registerControlClass(u"ComboBox", comboBoxProc, CS_GLOBALCLASS | CS_DBLCLKS);
    registerControlClass(u"msctls_progress32", progressProc);
  });
  // Dialogs hold list views, tree views and headers as well.
  registerCommonControls();
}

}  // namespace zet::os
