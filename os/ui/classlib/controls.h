// Objects of the standard controls: thin wrappers of their messages, and
// the owner-draw calls (DrawItem, MeasureItem) that reach the control's own
// object through reflection.
#pragma once

#include <type_traits>

#include "os/ui/controls/controls.h"
#include "os/ui/classlib/wnd.h"

namespace zet::os {

// Turns method calls into messages to the control's window, adding no fields to what CWnd keeps,
// so the window must exist before they are used. Create picks the control by its window class
// name, and numeric results are the raw message answers, negative error values included. In the
// other direction, OnChildNotify brings owner-draw requests to the virtual DrawItem and, for lists
// and combo boxes, MeasureItem. Those defaults are empty, so an owner-drawn control needs a
// derived class that overrides them.
class CButton : public CWnd {
  DECLARE_DYNAMIC(CButton)

 public:
  bool Create(const char16_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(u"Button", text, style, rect, parent, id);
  }
  int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
  void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
  UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
  // The button kind sits in the low byte of the window style: 0x50010009 & 0xFF gives 9,
  // BS_AUTORADIOBUTTON, without the WS_ bits.
  UINT GetButtonStyle() const { return GetStyle() & 0xFF; }
  void SetButtonStyle(UINT style, bool redraw = true) { SendMessage(BM_SETSTYLE, style, redraw); }
  virtual void DrawItem(DRAWITEMSTRUCT*) {}
  bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CStatic : public CWnd {
  DECLARE_DYNAMIC(CStatic)

 public:
  bool Create(const char16_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(u"Static", text, style, rect, parent, id);
  }
  // Returns the bitmap the control showed before, so that the caller can dispose of it.
  HBITMAP SetBitmap(HBITMAP bitmap) {
    return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
  }
  virtual void DrawItem(DRAWITEMSTRUCT*) {}
  bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// Has no OnChildNotify override, as edit controls have no owner-draw mode.
class CEdit : public CWnd {
  DECLARE_DYNAMIC(CEdit)

 public:
  bool Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(u"Edit", u"", style, rect, parent, id);
  }
  // By the message's convention 0 and -1 select the whole text, and a start of -1 drops the
  // selection. Selecting does not scroll by itself, hence the second message unless noScroll is
  // set.
  void SetSel(int start, int end, bool noScroll = false) {
    SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end);
    if (!noScroll) SendMessage(EM_SCROLLCARET);
  }
  void LimitText(int limit) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(limit)); }
  void SetReadOnly(bool readOnly = true) { SendMessage(EM_SETREADONLY, readOnly); }
  // A zero character turns masking off.
  void SetPasswordChar(char16_t c) { SendMessage(EM_SETPASSWORDCHAR, c); }
  void Cut() { SendMessage(WM_CUT); }
  void Copy() { SendMessage(WM_COPY); }
  void Paste() { SendMessage(WM_PASTE); }
  void Clear() { SendMessage(WM_CLEAR); }
};

class CListBox : public CWnd {
  DECLARE_DYNAMIC(CListBox)

 public:
  // Gives the new item's index, which in a sorted list need not be the last one, or a negative
  // value on failure.
  int AddString(const char16_t* text) {
    return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
  }
  int GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
  // LB_ERR (-1) means that no item is selected.
  int GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
  // Passing -1 clears the selection; the message then answers -1 as well, so that result is no
  // sign of failure.
  int SetCurSel(int index) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index))); }
  void SetHorizontalExtent(int extent) { SendMessage(LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(extent)); }
  virtual void DrawItem(DRAWITEMSTRUCT*) {}
  virtual void MeasureItem(MEASUREITEMSTRUCT*) {}
  bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CComboBox : public CWnd {
  DECLARE_DYNAMIC(CComboBox)

 public:
  int AddString(const char16_t* text) {
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
  }
  int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
  // As in the list box, -1 clears the selection and also comes back as the answer.
  int SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
  bool GetDroppedState() const { return SendMessage(CB_GETDROPPEDSTATE) != 0; }
  void ShowDropDown(bool show = true) { SendMessage(CB_SHOWDROPDOWN, show); }
  // Index -1 addresses the selection field rather than a list item; the cast to WPARAM keeps it as
  // all ones.
  int SetItemHeight(int index, UINT height) {
    return static_cast<int>(SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(index), height));
  }
  // Asks through a function instead of a message, so it needs the handle itself.
  bool GetComboBoxInfo(COMBOBOXINFO* info) const { return getComboBoxInfo(m_hWnd, info); }
  virtual void DrawItem(DRAWITEMSTRUCT*) {}
  virtual void MeasureItem(MEASUREITEMSTRUCT*) {}
  bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

}  // namespace zet::os
