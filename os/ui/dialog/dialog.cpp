/*
 * Builds dialog windows from templates, routes their messages and runs them modally. Each dialog
 * has one heap-allocated DialogState, handed over as the creation parameter, kept in a window slot
 * from WM_CREATE on and deleted at WM_NCDESTROY. A message passes from dialogWindowProc to
 * defDlgProc, which offers it to the dialog procedure and falls back on dialogDefault. A modal run
 * disables the owner, loops until endDialog records a result, then destroys the dialog. A
 * DialogState pointer must be fetched again after anything that may have destroyed the window.
 */
#include "os/ui/dialog/dialog.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

#include "os/last_error.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/screen.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/dialog/dialog_internal.h"
#include "os/ui/gdi/gdi.h"
#include "os/ui/mul_div.h"

namespace zet::os {
namespace {

thread_local std::function<bool(MSG&)> preTranslateHook;

// Messages whose answer is the dialog procedure's return value rather than DWL_MSGRESULT.
bool answersDirectly(UINT message) {
  return message == WM_INITDIALOG || (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC);
}

// Reports each class once per process; the lock is there because dialogs can be made on several
// threads. Characters outside ASCII are printed as question marks.
void logMissingClass(const char16_t* className) {
  static std::mutex lock;
  static std::set<std::u16string> told;
  std::lock_guard<std::mutex> guard(lock);
  if (!told.insert(className).second) return;
  std::string narrow;
  for (const char16_t* p = className; *p; ++p) narrow += *p < 0x80 ? static_cast<char>(*p) : '?';
  std::fprintf(stderr, "dialog: no window class \"%s\"; its controls are left out\n", narrow.c_str());
}

LRESULT colorAnswer(UINT message, HDC dc) {
  const bool field = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
  const int back = field ? COLOR_WINDOW : message == WM_CTLCOLORSCROLLBAR ? COLOR_SCROLLBAR : COLOR_BTNFACE;
  setTextColor(dc, getSysColor(field ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
  setBkColor(dc, getSysColor(back));
  return reinterpret_cast<LRESULT>(getSysColorBrush(back));
}

void restoreFocus(HWND dialog, DialogState& st) {
  HWND target = st.focus;
  if (!isChild(dialog, target) || !isWindowVisible(target) || !isWindowEnabled(target)) {
    target = getNextDlgTabItem(dialog, 0, false);
  }
  if (target) setDialogFocus(dialog, target);
}

LRESULT dialogDefault(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogState* st = dialogState(dialog);
  switch (message) {
    case WM_ERASEBKGND: {
      // The dialog asks itself for its background, so its procedure can answer WM_CTLCOLORDLG with
      // a brush of its own; otherwise colorAnswer supplies the button face.
      auto brush = reinterpret_cast<HBRUSH>(sendMessage(dialog, WM_CTLCOLORDLG, wParam, static_cast<LPARAM>(dialog)));
      RECT client;
      getClientRect(dialog, &client);
      fillRect(reinterpret_cast<HDC>(wParam), client, brush ? brush : getSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return colorAnswer(message, reinterpret_cast<HDC>(wParam));
    case WM_CLOSE: {
      HWND cancel = getDlgItem(dialog, IDCANCEL);
      if (cancel && !isWindowEnabled(cancel)) return 0;
      // Closing counts as a click on Cancel, and is sent even when no such button exists (lParam
      // is then 0). Nothing is destroyed here; ending the dialog is left to whoever handles the
      // command.
      sendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), static_cast<LPARAM>(cancel));
      return 0;
    }
    case WM_NEXTDLGCTL: {
      // A nonzero lParam makes wParam the window to focus; otherwise wParam is a direction,
      // nonzero for the previous tab stop.
      HWND target = lParam ? static_cast<HWND>(wParam) : getNextDlgTabItem(dialog, getFocus(), wParam != 0);
      if (target) setDialogFocus(dialog, target);
      return 0;
    }
    case DM_GETDEFID:
      return st && st->defId ? MAKELPARAM(static_cast<uint16_t>(st->defId), DC_HASDEFID) : 0;
    case DM_SETDEFID:
      if (st) setDefaultId(dialog, *st, static_cast<int>(wParam));
      return 1;
    case WM_ACTIVATE:
      if (!st) return 0;
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = getFocus();
        if (isChild(dialog, focus)) st->focus = focus;
      } else {
        restoreFocus(dialog, *st);
      }
      return 0;
    case WM_SETFOCUS:
      if (st) restoreFocus(dialog, *st);
      return 0;
    case WM_GETFONT:
      return st ? reinterpret_cast<LRESULT>(st->font) : 0;
    case WM_SETFONT:
      // ownedFont is left alone, so the template's font is still freed at the end and a font set
      // here stays the sender's.
      if (st) st->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_NCDESTROY:
      if (!st) return 0;
      // The slot is cleared first, so a message arriving later finds no state instead of a freed
      // one.
      setWindowLong(dialog, kDialogStateSlot, 0);
      for (HBITMAP image : st->images) deleteObject(image);
      if (st->ownedFont) deleteObject(st->ownedFont);
      delete st;
      return 0;
    default:
      return defWindowProc(dialog, message, wParam, lParam);
  }
}

LRESULT dialogWindowProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    auto* create = reinterpret_cast<CREATESTRUCT*>(lParam);
    // Stored before defDlgProc runs, so the dialog procedure already sees WM_CREATE, before its
    // controls exist and before WM_INITDIALOG.
    setWindowLong(dialog, kDialogStateSlot, reinterpret_cast<intptr_t>(create->lpCreateParams));
  }
  return defDlgProc(dialog, message, wParam, lParam);
}

void registerDialogClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASS cls;
    cls.lpfnWndProc = dialogWindowProc;
    cls.cbWndExtra = 32;
    cls.lpszClassName = kDialogClass;
    registerClass(cls);
  });
}

RECT toPixels(SIZE units, int x, int y, int cx, int cy) {
  // A horizontal unit is a quarter of the base width, a vertical one an eighth of the base height.
  // With base units 6 by 16, x = 10 and cx = 50 give 15 and 90. Converting x + cx as a whole keeps
  // controls that touch in the template touching in pixels.
  return RECT{mulDiv(x, units.cx, 4), mulDiv(y, units.cy, 8), mulDiv(x + cx, units.cx, 4), mulDiv(y + cy, units.cy, 8)};
}

HFONT templateFont(const DialogResource& resource) {
  LOGFONT font;
  // Points to pixels: 9 points at 96 dpi give 9 * 96 / 72 = 12, negated to mean character height.
  font.lfHeight = -mulDiv(resource.pointSize > 0 ? resource.pointSize : 9, screenDpi(), 72);
  font.lfWeight = resource.weight > 0 ? resource.weight : FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  const char16_t* face = resource.face ? resource.face : u"Tahoma";
  for (int i = 0; i < 31 && face[i]; ++i) font.lfFaceName[i] = face[i];
  return createFontIndirect(font);
}

void createItems(HWND dialog, DialogState& st, HINSTANCE module, const DialogResource& resource) {
  for (size_t i = 0; i < resource.itemCount; ++i) {
    const DialogItemResource& item = resource.items[i];
    const RECT r = toPixels(st.baseUnits, item.x, item.y, item.cx, item.cy);
    HWND control = createWindowEx(item.exStyle, item.className, item.text, item.style | WS_CHILD, r.left, r.top,
                                  r.right - r.left, r.bottom - r.top, dialog, static_cast<uintptr_t>(item.id),
                                  nullptr);
    if (!control) {
      if (!getClassInfo(item.className, nullptr)) logMissingClass(item.className);
      continue;
    }
    sendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(st.font), 0);
    if (item.imageId) {
      if (HBITMAP image = loadBitmap(module, item.imageId)) {
        st.images.push_back(image);
        sendMessage(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image));
      }
    }
    if (!st.defId && (sendMessage(control, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)) st.defId = item.id;
  }
}

}  // namespace

DialogState* dialogState(HWND dialog) {
  // The slot has this meaning only in windows of the dialog class, so a window of another class
  // gives null.
  if (windowClassName(dialog) != kDialogClass) return nullptr;
  return reinterpret_cast<DialogState*>(getWindowLong(dialog, kDialogStateSlot));
}

void setPreTranslateHook(std::function<bool(MSG&)> hook) { preTranslateHook = std::move(hook); }

bool callPreTranslateHook(MSG& msg) { return preTranslateHook && preTranslateHook(msg); }

SIZE dialogBaseUnitsOf(HFONT font) {
  HDC dc = createCompatibleDC(nullptr);
  HGDIOBJ old = selectObject(dc, font ? font : getStockObject(SYSTEM_FONT));
  TEXTMETRIC metrics;
  getTextMetrics(dc, metrics);
  SIZE extent;
  static const char16_t kAlphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  getTextExtentPoint32(dc, kAlphabet, 52, extent);
  selectObject(dc, old);
  deleteDC(dc);
  // The average letter width, rounded: 52 letters measuring 338 pixels give 338 / 26 = 13, then
  // (13 + 1) / 2 = 7.
  return SIZE{(extent.cx / 26 + 1) / 2, metrics.tmHeight};
}

long getDialogBaseUnits() {
  const SIZE units = dialogBaseUnitsOf(nullptr);
  return static_cast<long>(MAKELPARAM(static_cast<uint16_t>(units.cx), static_cast<uint16_t>(units.cy)));
}

bool mapDialogRect(HWND dialog, RECT* rect) {
  DialogState* st = dialogState(dialog);
  if (!st || !rect) return false;
  *rect = toPixels(st->baseUnits, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  return true;
}

HWND createDialogIndirectParam(HINSTANCE module, const DialogResource& resource, HWND parent, DLGPROC proc,
                               LPARAM param) {
  registerDialogClass();
  auto* st = new DialogState;
  st->proc = proc;
  st->module = module;
  // The font comes first, because the base units are measured with it and the positions and sizes
  // depend on them.
  st->font = templateFont(resource);
  st->ownedFont = st->font;
  st->baseUnits = dialogBaseUnitsOf(st->font);
  const bool child = (resource.style & WS_CHILD) != 0;
  RECT r = toPixels(st->baseUnits, resource.x, resource.y, resource.cx, resource.cy);
  // WS_VISIBLE is held back, so the dialog is shown only after its controls are made and
  // WM_INITDIALOG is answered.
  HWND dialog = createWindowEx(resource.exStyle, kDialogClass, resource.caption, resource.style & ~WS_VISIBLE,
                               r.left, r.top, r.right - r.left, r.bottom - r.top, parent, 0, st);
  if (!dialog) {
    deleteObject(st->font);
    delete st;
    return 0;
  }
  // The template gives the client area; the frame comes on top.
  RECT outer;
  RECT client;
  getWindowRect(dialog, &outer);
  getClientRect(dialog, &client);
  // The frame's thickness is the outer size less the client size. Outer 200 with client 194, for a
  // wanted 200, gives 206.
  int width = (outer.right - outer.left) + (r.right - r.left) - client.right;
  int height = (outer.bottom - outer.top) + (r.bottom - r.top) - client.bottom;
  if (!child && (resource.style & DS_CENTER)) {
    const SIZE screen = screenSize();
    r.left = (screen.cx - width) / 2;
    r.top = (screen.cy - height) / 2;
  }
  setWindowPos(dialog, 0, r.left, r.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  createItems(dialog, *st, module, resource);
  setDefaultId(dialog, *st, st->defId);
  const HWND first = getNextDlgTabItem(dialog, 0, false);
  const LRESULT wantsFocus = sendMessage(dialog, WM_INITDIALOG, static_cast<WPARAM>(first), param);
  // The procedure may have destroyed the dialog during WM_INITDIALOG, and `st` with it, so this
  // check must precede any further use of `st`.
  if (!isWindow(dialog)) return 0;
  if (wantsFocus && first) {
    if (isWindowVisible(dialog)) {
      setDialogFocus(dialog, first);
    } else {
      st->focus = first;
    }
  }
  if ((resource.style & WS_VISIBLE) && !st->ended) showWindow(dialog, SW_SHOW);
  return dialog;
}

HWND createDialogParam(HINSTANCE module, int id, HWND parent, DLGPROC proc, LPARAM param) {
  const DialogResource* resource = findDialogResource(module, id);
  if (!resource) {
    setLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  return createDialogIndirectParam(module, *resource, parent, proc, param);
}

HWND createDialog(HINSTANCE module, int id, HWND parent, DLGPROC proc) {
  return createDialogParam(module, id, parent, proc, 0);
}

intptr_t runModalDialog(HWND dialog, bool navigate) {
  DialogState* st = dialogState(dialog);
  if (!st) return -1;
  st->modal = true;
  HWND owner = getWindow(dialog, GW_OWNER);
  // An owner that was already disabled, as by an outer modal dialog, is left so afterwards.
  const bool disableOwner = owner && isWindowEnabled(owner);
  if (disableOwner) enableWindow(owner, false);
  if (!st->ended) showWindow(dialog, SW_SHOW);
  runModalLoop(dialog, [dialog, navigate](MSG& msg) {
    if (callPreTranslateHook(msg)) return true;
    return navigate && isDialogMessage(dialog, &msg);
  });
  // The dialog may have been destroyed inside the loop, which frees the old pointer; the answer is
  // then -1.
  st = dialogState(dialog);
  const intptr_t result = st && st->ended ? st->result : -1;
  // The owner comes back before the dialog goes, so that it is the one activated.
  if (disableOwner && isWindow(owner)) enableWindow(owner, true);
  if (isWindow(dialog)) destroyWindow(dialog);
  return result;
}

intptr_t dialogBoxParam(HINSTANCE module, int id, HWND parent, DLGPROC proc, LPARAM param) {
  HWND dialog = createDialogParam(module, id, parent, proc, param);
  if (!dialog) return -1;
  return runModalDialog(dialog, true);
}

intptr_t dialogBox(HINSTANCE module, int id, HWND parent, DLGPROC proc) {
  return dialogBoxParam(module, id, parent, proc, 0);
}

// Records the result and stops the loop without destroying the window; for a modal run,
// runModalDialog does that afterwards, so the dialog procedure can still use the dialog when this
// returns.
bool endDialog(HWND dialog, intptr_t result) {
  DialogState* st = dialogState(dialog);
  if (!st) {
    setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  st->ended = true;
  st->result = result;
  if (st->modal) return endModalLoop(dialog, static_cast<int>(result));
  // Not in a modal run (yet): a modal run about to start ends at once, a
  // modeless dialog is hidden.
  endModalLoop(dialog, static_cast<int>(result));
  showWindow(dialog, SW_HIDE);
  return true;
}

LRESULT defDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogState* st = dialogState(dialog);
  if (st && st->proc) {
    // Cleared for each message, so an earlier result is not returned again. A procedure must set
    // it last, since a message sent to the same dialog meanwhile clears it.
    setWindowLong(dialog, DWL_MSGRESULT, 0);
    const intptr_t handled = st->proc(dialog, message, wParam, lParam);
    if (handled) return answersDirectly(message) ? handled : getWindowLong(dialog, DWL_MSGRESULT);
  }
  return dialogDefault(dialog, message, wParam, lParam);
}

DLGPROC getDialogProc(HWND dialog) {
  DialogState* st = dialogState(dialog);
  return st ? st->proc : nullptr;
}

// Takes effect from the next message; a null procedure sends everything to dialogDefault. Null is
// returned both for a window that is no dialog and for a dialog that had no procedure.
DLGPROC setDialogProc(HWND dialog, DLGPROC proc) {
  DialogState* st = dialogState(dialog);
  if (!st) return nullptr;
  DLGPROC old = st->proc;
  st->proc = proc;
  return old;
}

}  // namespace zet::os
