// "Button": push buttons, check boxes, radio buttons, group boxes and
// owner-drawn buttons.
#include "os/ui/controls/control_common.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/paint.h"
#include "os/ui/core/window_tree.h"

namespace zet::os::controls {
namespace {

// Pixels between the glyph of a check box or radio button and its label.
constexpr int kGlyphGap = 4;
// The default button's two one-pixel frames take pixels 0 and 1 of each side, so an inset of 3
// leaves one clear pixel before the label area and focus rectangle.
constexpr int kFocusInset = 3;

// One per window, made in WM_CREATE and deleted in WM_DESTROY. The font is borrowed: WM_SETFONT
// only stores the handle, and nothing here deletes it.
struct ButtonState {
  HFONT font = nullptr;
  WPARAM check = BST_UNCHECKED;
  bool pushed = false;
  bool focus = false;
  // The stylus went down on the button and has not come up yet.
  bool tracking = false;
  // Space went down on the button.
  bool spaceDown = false;
};

// The type is a number within the mask, not a set of flags: BS_AUTOCHECKBOX (3) contains the bits
// of both BS_DEFPUSHBUTTON (1) and BS_CHECKBOX (2). Compare the masked value for equality instead
// of testing bits.
DWORD typeOf(DWORD style) { return style & BS_TYPEMASK; }

bool isRadio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }
bool isCheck(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}

UINT labelFormat(DWORD style, UINT defaultAlign) {
  UINT format = (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
  // BS_CENTER is BS_LEFT and BS_RIGHT together, so it serves as the mask too. With neither bit set
  // the caller's default applies: centred for push buttons, beside the glyph for check boxes and
  // radio buttons.
  switch (style & BS_CENTER) {
    case BS_LEFT: format |= DT_LEFT; break;
    case BS_RIGHT: format |= DT_RIGHT; break;
    case BS_CENTER: format |= DT_CENTER; break;
    default: format |= defaultAlign; break;
  }
  return format;
}

// Draws the label inside `area` with the button's alignment, and gives the
// rectangle the text took.
RECT drawLabel(HDC dc, const std::u16string& text, const RECT& area, DWORD style, UINT defaultAlign) {
  const UINT format = labelFormat(style, defaultAlign);
  // DT_CALCRECT only measures and overwrites the rectangle it is given, so it works on a copy and
  // `area` stays whole for the alignment below.
  RECT measured = area;
  drawText(dc, text.c_str(), static_cast<int>(text.size()), measured, format | DT_CALCRECT);
  const int height = measured.bottom - measured.top;
  const int width = measured.right - measured.left;
  RECT r = area;
  switch (style & BS_VCENTER) {
    case BS_TOP: r.bottom = r.top + height; break;
    case BS_BOTTOM: r.top = r.bottom - height; break;
    default:
      // Taken for BS_VCENTER and for no vertical flag. In an area 24 high, text 16 high starts 4
      // below the top and ends at 20.
      r.top = area.top + (area.bottom - area.top - height) / 2;
      r.bottom = r.top + height;
      break;
  }
  drawText(dc, text.c_str(), static_cast<int>(text.size()), r, format);
  // The text is already drawn; this narrows the result to the text's own width for the focus
  // rectangle. Centred text 40 wide in an area from 0 to 100 gives 30 to 70. Left alignment needs
  // no shift.
  if (format & DT_CENTER) r.left = area.left + (area.right - area.left - width) / 2;
  else if (format & DT_RIGHT) r.left = area.right - width;
  r.right = r.left + width;
  return r;
}

// Leaves the drawing to the window that gets the button's notifications. The structure lives on
// this stack, so its pointer is good only while that window handles the message.
void ownerDraw(HWND hwnd, HDC dc, const RECT& client, const ButtonState& st) {
  DRAWITEMSTRUCT di;
  di.CtlType = ODT_BUTTON;
  di.CtlID = static_cast<UINT>(getDlgCtrlID(hwnd));
  // Changes of focus or pushed state also arrive here as a full repaint, so the receiver must draw
  // the whole button from itemState each time.
  di.itemAction = ODA_DRAWENTIRE;
  if (st.pushed) di.itemState |= ODS_SELECTED;
  if (!isWindowEnabled(hwnd)) di.itemState |= ODS_DISABLED;
  if (st.focus) di.itemState |= ODS_FOCUS;
  di.hwndItem = hwnd;
  di.hDC = dc;
  di.rcItem = client;
  sendMessage(notifyTarget(hwnd), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
}

void paintPush(HWND hwnd, HDC dc, const RECT& client, const ButtonState& st, DWORD style) {
  const bool enabled = isWindowEnabled(hwnd);
  fillRect(dc, client, getSysColorBrush(st.pushed ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
  HBRUSH frame = getSysColorBrush(enabled ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW);
  RECT edge = client;
  frameRect(dc, edge, frame);
  if (typeOf(style) == BS_DEFPUSHBUTTON) {
    edge = RECT{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    frameRect(dc, edge, frame);
  }
  // Disabled is tested first, so a disabled button keeps grey text even while pushed.
  setTextColor(dc, getSysColor(!enabled ? COLOR_GRAYTEXT : st.pushed ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
  const RECT inside{client.left + kFocusInset, client.top + kFocusInset, client.right - kFocusInset,
                    client.bottom - kFocusInset};
  drawLabel(dc, windowText(hwnd), inside, style, DT_CENTER);
  if (st.focus) drawFocusRect(dc, inside);
}

void paintCheckOrRadio(HWND hwnd, HDC dc, const RECT& client, const ButtonState& st, DWORD style) {
  const int box = getSystemMetrics(SM_CXMENUCHECK);
  const bool leftText = style & BS_LEFTTEXT;
  // Centres the glyph vertically: a box of 13 in a client area 20 high starts at 3. The label then
  // begins 13 + 4 = 17 pixels in from the glyph's side.
  const int top = client.top + (client.bottom - client.top - box) / 2;
  RECT glyph = leftText ? RECT{client.right - box, top, client.right, top + box}
                        : RECT{client.left, top, client.left + box, top + box};
  UINT state = isRadio(typeOf(style)) ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
  if (st.check != BST_UNCHECKED) state |= DFCS_CHECKED;
  // The indeterminate state is drawn as a checked glyph made inactive, so it shares its look with
  // a checked button that is disabled.
  if (st.check == BST_INDETERMINATE || !isWindowEnabled(hwnd)) state |= DFCS_INACTIVE;
  if (st.pushed) state |= DFCS_PUSHED;
  drawFrameControl(dc, glyph, DFC_BUTTON, state | DFCS_FLAT);
  RECT text = client;
  if (leftText) text.right -= box + kGlyphGap;
  else text.left += box + kGlyphGap;
  const RECT took = drawLabel(dc, windowText(hwnd), text, style, leftText ? DT_RIGHT : DT_LEFT);
  if (st.focus) drawFocusRect(dc, RECT{took.left - 1, took.top, took.right + 1, took.bottom});
}

void paintGroupBox(HWND hwnd, HDC dc, const RECT& client, HBRUSH background) {
  TEXTMETRIC tm;
  getTextMetrics(dc, tm);
  // The frame's top edge runs through the middle of the label line: with text 16 high it lies 8
  // below the client top.
  const RECT line{client.left, client.top + tm.tmHeight / 2, client.right, client.bottom};
  frameRect(dc, line, getSysColorBrush(COLOR_BTNSHADOW));
  const std::u16string text = windowText(hwnd);
  if (text.empty()) return;
  RECT label{client.left + tm.tmAveCharWidth, client.top, client.right - tm.tmAveCharWidth, client.top + tm.tmHeight};
  drawText(dc, text.c_str(), static_cast<int>(text.size()), label, DT_SINGLELINE | DT_CALCRECT);
  const RECT behind{label.left - 2, label.top, label.right + 2, label.bottom};
  // Wipes the piece of frame behind the label, two pixels wider on each side. It must come after
  // the frame and before the text.
  fillRect(dc, behind, background);
  drawText(dc, text.c_str(), static_cast<int>(text.size()), label, DT_SINGLELINE);
}

void paint(HWND hwnd, const ButtonState& st) {
  PAINTSTRUCT ps;
  HDC dc = beginPaint(hwnd, &ps);
  if (!dc) return;
  RECT client;
  getClientRect(hwnd, &client);
  const DWORD style = styleOf(hwnd);
  const DWORD type = typeOf(style);
  // Owner-drawn buttons leave before the font and colours are set up, so the receiver of
  // WM_DRAWITEM gets the device context without st.font selected.
  if (type == BS_OWNERDRAW) {
    ownerDraw(hwnd, dc, client, st);
    endPaint(hwnd, &ps);
    return;
  }
  HGDIOBJ oldFont = selectObject(dc, fontOr(st.font));
  HBRUSH background = controlColors(hwnd, dc, WM_CTLCOLORBTN);
  setBkMode(dc, TRANSPARENT);
  if (type == BS_GROUPBOX) {
    // The interior is not filled here, because the buttons framed by the box are siblings that may
    // already be painted there.
    paintGroupBox(hwnd, dc, client, background);
  } else {
    fillRect(dc, client, background);
    if (isCheck(type) || isRadio(type)) paintCheckOrRadio(hwnd, dc, client, st, style);
    else paintPush(hwnd, dc, client, st, style);
  }
  selectObject(dc, oldFont);
  endPaint(hwnd, &ps);
}

void setPushed(HWND hwnd, ButtonState& st, bool pushed) {
  // Stylus moves call this repeatedly; only a real change causes a repaint.
  if (st.pushed == pushed) return;
  st.pushed = pushed;
  invalidateRect(hwnd, nullptr, false);
}

bool sameGroupEnd(HWND h) { return !h || (styleOf(h) & WS_GROUP); }

// Checking an auto radio button unchecks the other radio buttons of its
// group: the siblings from the one with WS_GROUP up to the next with it.
void uncheckGroupSiblings(HWND hwnd) {
  HWND first = hwnd;
  // Walks back to the group's first window, or to the first sibling if none has WS_GROUP. For A
  // (WS_GROUP), B, C, D (WS_GROUP) and a click on B, the loop below starts at A, skips B, unchecks
  // C and stops at D.
  while (!(styleOf(first) & WS_GROUP)) {
    HWND prev = getWindow(first, GW_HWNDPREV);
    if (!prev) break;
    first = prev;
  }
  for (HWND h = first; h; h = getWindow(h, GW_HWNDNEXT)) {
    if (h != first && sameGroupEnd(h)) break;
    if (h == hwnd) continue;
    // Asking for the dialog code finds radio buttons by their behaviour, so other controls in the
    // group are left alone.
    if (sendMessage(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) sendMessage(h, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

// Auto types change their check before BN_CLICKED goes out, so a handler that reads it sees the
// new value. The other types only notify, and the application sets the check itself.
void click(HWND hwnd, ButtonState& st) {
  const DWORD type = typeOf(styleOf(hwnd));
  if (type == BS_AUTOCHECKBOX) {
    sendMessage(hwnd, BM_SETCHECK, st.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
  } else if (type == BS_AUTO3STATE) {
    // Cycles unchecked (0), checked (1), indeterminate (2) and back to 0.
    sendMessage(hwnd, BM_SETCHECK, (st.check + 1) % 3, 0);
  } else if (type == BS_AUTORADIOBUTTON) {
    sendMessage(hwnd, BM_SETCHECK, BST_CHECKED, 0);
    uncheckGroupSiblings(hwnd);
  }
  notifyParent(hwnd, BN_CLICKED);
}

LRESULT dialogCode(DWORD type) {
  switch (type) {
    case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX: return DLGC_STATIC;
    default: return DLGC_BUTTON;
  }
}

void setCheck(HWND hwnd, ButtonState& st, WPARAM check) {
  const DWORD style = styleOf(hwnd);
  const DWORD type = typeOf(style);
  if (!isCheck(type) && !isRadio(type)) return;
  // Values the type cannot show become checked: 2 sent to a BS_CHECKBOX is stored as 1, as is 7
  // sent to a BS_3STATE.
  if (check > BST_INDETERMINATE || (check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE)) {
    check = BST_CHECKED;
  }
  // A checked radio button is where Tab enters its group.
  if (isRadio(type)) setWindowLong(hwnd, GWL_STYLE, check ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP));
  // Comes after the tab stop update, so that the style is corrected even when the check itself
  // does not change.
  if (st.check == check) return;
  st.check = check;
  invalidateRect(hwnd, nullptr, false);
}

void mouse(HWND hwnd, ButtonState& st, UINT message, LPARAM lParam) {
  RECT client;
  getClientRect(hwnd, &client);
  const bool inside = ptInRect(client, pointOf(lParam));
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (getFocus() != hwnd) setFocus(hwnd);
      // Capture keeps moves and the release coming here after the stylus leaves the button.
      setCapture(hwnd);
      st.tracking = true;
      setPushed(hwnd, st, true);
      break;
    case WM_MOUSEMOVE:
      // Sliding off the button lifts it and sliding back presses it again; tracking lasts until
      // the release or a cancel.
      if (st.tracking) setPushed(hwnd, st, inside);
      break;
    case WM_LBUTTONUP: {
      if (!st.tracking) break;
      // Cleared before the capture is released, so that the WM_CAPTURECHANGED this causes finds
      // nothing to cancel. The pushed state is saved first because setPushed clears it.
      st.tracking = false;
      const bool wasPushed = st.pushed;
      setPushed(hwnd, st, false);
      if (getCapture() == hwnd) releaseCapture();
      // Kept last: a parent may destroy the button in answer to the click, which deletes `st`.
      if (wasPushed && inside) click(hwnd, st);
      break;
    }
    default: break;
  }
}

}  // namespace

LRESULT buttonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* st = stateOf<ButtonState>(hwnd);
  // Without state, messages before WM_CREATE and after WM_DESTROY, such as WM_NCDESTROY, get
  // default handling.
  if (!st && message != WM_CREATE) return defWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_CREATE:
      setState(hwnd, new ButtonState);
      // Taps inside a group box reach the buttons it frames.
      if (typeOf(styleOf(hwnd)) == BS_GROUPBOX) {
        setWindowLong(hwnd, GWL_EXSTYLE, getWindowLong(hwnd, GWL_EXSTYLE) | WS_EX_TRANSPARENT);
      }
      return 0;
    case WM_DESTROY:
      setState(hwnd, nullptr);
      delete st;
      return 0;
    case WM_PAINT:
      paint(hwnd, *st);
      return 0;
    case WM_ERASEBKGND:
      // Claims the erase as done; paint fills the background itself.
      return 1;
    case WM_SETTEXT: {
      const LRESULT r = defWindowProc(hwnd, message, wParam, lParam);
      invalidateRect(hwnd, nullptr, true);
      return r;
    }
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wParam);
      if (lParam) invalidateRect(hwnd, nullptr, true);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(st->font);
    case WM_ENABLE:
      invalidateRect(hwnd, nullptr, true);
      return 0;
    case WM_GETDLGCODE:
      return dialogCode(typeOf(styleOf(hwnd)));
    case BM_GETCHECK:
      return static_cast<LRESULT>(st->check);
    case BM_SETCHECK:
      setCheck(hwnd, *st, wParam);
      return 0;
    case BM_GETSTATE:
      // The check uses the low two bits and the flags lie above them: checked with focus is 1 | 8
      // = 9.
      return static_cast<LRESULT>(st->check) | (st->pushed ? BST_PUSHED : 0) | (st->focus ? BST_FOCUS : 0);
    case BM_SETSTATE:
      setPushed(hwnd, *st, wParam != 0);
      return 0;
    case BM_SETSTYLE: {
      const DWORD style = styleOf(hwnd);
      // Replaces only the type; alignment and the other style bits stay.
      setWindowLong(hwnd, GWL_STYLE, (style & ~BS_TYPEMASK) | (static_cast<DWORD>(wParam) & BS_TYPEMASK));
      if (lParam) invalidateRect(hwnd, nullptr, true);
      return 0;
    }
    case BM_CLICK: {
      RECT client;
      getClientRect(hwnd, &client);
      // The middle of the client area, (40, 12) for 80 by 24, so the release counts as inside.
      // Going through the stylus messages also gives the button the focus.
      const LPARAM at = pointParam(POINT{client.right / 2, client.bottom / 2});
      sendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
      sendMessage(hwnd, WM_LBUTTONUP, 0, at);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      if (typeOf(styleOf(hwnd)) != BS_GROUPBOX) mouse(hwnd, *st, message, lParam);
      return 0;
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
      // A press that loses the capture ends without a click.
      if (st->tracking) {
        st->tracking = false;
        setPushed(hwnd, *st, false);
      }
      return defWindowProc(hwnd, message, wParam, lParam);
    case WM_KEYDOWN:
      // Key repeat sends further WM_KEYDOWN messages; only the first one presses.
      if (wParam == VK_SPACE && !st->spaceDown) {
        st->spaceDown = true;
        setPushed(hwnd, *st, true);
      }
      return 0;
    case WM_KEYUP:
      if (wParam == VK_SPACE && st->spaceDown) {
        st->spaceDown = false;
        const bool wasPushed = st->pushed;
        setPushed(hwnd, *st, false);
        if (wasPushed) click(hwnd, *st);
      }
      return 0;
    case WM_SETFOCUS:
      st->focus = true;
      invalidateRect(hwnd, nullptr, false);
      if (styleOf(hwnd) & BS_NOTIFY) notifyParent(hwnd, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      st->focus = false;
      // Forgetting the key means that releasing Space after the focus has gone does not click. A
      // stylus press still being tracked keeps its pushed look.
      st->spaceDown = false;
      if (!st->tracking) setPushed(hwnd, *st, false);
      invalidateRect(hwnd, nullptr, false);
      if (styleOf(hwnd) & BS_NOTIFY) notifyParent(hwnd, BN_KILLFOCUS);
      return 0;
    default:
      return defWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace zet::os::controls
