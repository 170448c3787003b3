// What the list view, header and tree view share inside: their state kept
// with the window, the custom-draw calls to the owner, text copies, and a
// flat vertical scroll bar drawn inside the client area.
#pragma once

#include <algorithm>
#include <string>

#include "os/ui/controls/common_controls.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/gdi/gdi.h"

namespace zet::os {

// WM_GETDLGCODE and the answer of controls that handle arrows and characters themselves.
constexpr UINT kGetDlgCodeMessage = 0x0087;
constexpr LRESULT kWantArrowsAndChars = 0x0001 | 0x0080;

// The window's extra slot that holds a control's state.
constexpr int kControlStateSlot = 0;

template <class T>
struct ControlState {
  static T* get(HWND hwnd) { return reinterpret_cast<T*>(getWindowLong(hwnd, kControlStateSlot)); }
  static T* attach(HWND hwnd) {
    T* state = new T;
    setWindowLong(hwnd, kControlStateSlot, reinterpret_cast<intptr_t>(state));
    return state;
  }
  static void detach(HWND hwnd) {
    delete get(hwnd);
    setWindowLong(hwnd, kControlStateSlot, 0);
  }
};

bool registerControlClass(const char16_t* name, WNDPROC proc);
RECT clientRect(HWND hwnd);
// Copies into a caller's buffer of `size` units, always ended, cut when needed.
void copyText(const std::u16string& text, char16_t* buffer, int size);
HFONT fontOrDefault(HFONT font);
int fontHeight(HFONT font);
int textWidth(HFONT font, const std::u16string& text);
int headerHeight(HFONT font);
POINT pointFromLParam(LPARAM lParam);
void fillSolid(HDC dc, const RECT& r, COLORREF color);

// Sends NM_CUSTOMDRAW stages for one painting of a control.
class CustomDraw {
 public:
  CustomDraw(HWND hwnd, HDC dc) : hwnd_(hwnd), dc_(dc) {}
  LRESULT stage(DWORD stage, const RECT& rc, uintptr_t item = 0, UINT state = 0, LPARAM lParam = 0);
  // For records that extend NMCUSTOMDRAW (list and tree items with colours).
  template <class Record>
  LRESULT send(Record& record) {
    record.nmcd.hdc = dc_;
    return sendNotify(hwnd_, NM_CUSTOMDRAW, &record.nmcd.hdr);
  }

 private:
  HWND hwnd_;
  HDC dc_;
};

// A flat vertical scroll bar inside the right edge of a control's client
// area: no arrows, a track and a thumb, paged by a tap on the track and
// moved by dragging the thumb.
class ScrollStrip {
 public:
  // `total` and `page` in rows; the strip shows only when total > page.
  void set(int total, int page) {
    total_ = total;
    page_ = std::max(1, page);
  }
  bool shown(HWND hwnd) const;
  int width() const;
  // The strip's rectangle in the client area (empty when not shown).
  RECT rect(HWND hwnd) const;
  void draw(HWND hwnd, HDC dc, int position) const;
  // For a tap at `p` inside the strip: the scroll request it makes, and
  // starts a drag when it is on the thumb. False when `p` is outside.
  bool press(HWND hwnd, POINT p, int position, UINT* request);
  // A tap: pages by WM_VSCROLL to the control, or starts a drag with the
  // stylus captured. False when the tap is not on the strip.
  bool tap(HWND hwnd, POINT p, int position);
  // The end of a tap: true when it ended a drag.
  bool lift();
  // While dragging: the new first row for the stylus at `p`.
  bool dragging() const { return dragging_; }
  int drag(HWND hwnd, POINT p) const;
  void release() { dragging_ = false; }

 private:
  RECT thumb(HWND hwnd, int position) const;
  int total_ = 0;
  int page_ = 1;
  bool dragging_ = false;
  int grabOffset_ = 0;
};

// Tells the owner that the control got or lost the focus, and repaints it.
void focusChanged(HWND hwnd, UINT message);

// The first row after a WM_VSCROLL request or a wheel turn, kept in range.
int scrolledPosition(UINT request, int position, int page, int total, int thumb);

}  // namespace zet::os
