// What the list view, header and tree view share inside: their state kept
// with the window, the custom-draw calls to the owner, text copies, and a
// the vertical scroll bar and the check-box images.
#pragma once

#include <algorithm>
#include <string>

#include "os/ui/controls/common_controls.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/gdi/gdi.h"
#include "os/ui/gdi/image_list.h"

namespace zet::os {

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

// Sets the vertical scroll bar (rows 0..total-1, a page of `page` rows, the first shown row).
void setRowScrollBar(HWND hwnd, int total, int page, int top);
// The check-box state images a control makes for itself when it is given
// none: a blank image, then unchecked and checked, for state images 1 and 2.
HIMAGELIST makeCheckBoxImages(HFONT font);

// Tells the owner that the control got or lost the focus, and repaints it.
void focusChanged(HWND hwnd, UINT message);

// The first row after a WM_VSCROLL request or a wheel turn, kept in range.
int scrolledPosition(UINT request, int position, int page, int total, int thumb);

}  // namespace zet::os
