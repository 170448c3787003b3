/*
 * Routes the owner-draw messages a parent window sends back to its child controls. Each
 * OnChildNotify override calls one shared template, which picks the virtual DrawItem or
 * MeasureItem of the control's own object and hands other messages to CWnd. The template keeps no
 * state.
 */
#include "os/ui/classlib/controls.h"

namespace zet::os {
namespace {

// Owner-draw messages go to the object's DrawItem and MeasureItem; the rest
// to its reflection entries.
template <typename Control>
bool ownerDrawNotify(Control& control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result, bool measures) {
  // lParam is read as a DRAWITEMSTRUCT for this message only; the pointer goes on unchecked, so
  // the sender must supply the structure.
  if (message == WM_DRAWITEM) {
    control.DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
  } else if (measures && message == WM_MEASUREITEM) {
    // CButton and CStatic have no MeasureItem, so this call must not even be compiled for them.
    if constexpr (!std::is_same_v<Control, CButton> && !std::is_same_v<Control, CStatic>) {
      control.MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
    }
  } else {
    // The qualified name bypasses virtual dispatch; a plain call would re-enter the override and
    // recurse without end.
    return control.CWnd::OnChildNotify(message, wParam, lParam, result);
  }
  // A caller may pass no result; otherwise 1 reports the message as handled, even when DrawItem is
  // the empty default.
  if (result) *result = 1;
  return true;
}

}  // namespace

IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)

bool CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return ownerDrawNotify(*this, message, wParam, lParam, result, false);
}

bool CStatic::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return ownerDrawNotify(*this, message, wParam, lParam, result, false);
}

bool CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return ownerDrawNotify(*this, message, wParam, lParam, result, true);
}

bool CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return ownerDrawNotify(*this, message, wParam, lParam, result, true);
}

}  // namespace zet::os
