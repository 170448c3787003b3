// What the standard controls share: their state kept behind the window,
// notifications to the parent, fonts and colours. Internal to os/ui/controls.
#pragma once

#include <string>

#include "os/ui/controls/control_messages.h"
#include "os/ui/core/region.h"
#include "os/ui/core/screen.h"
#include "os/ui/gdi/gdi.h"

namespace zet::os::controls {

// The extra word where a control keeps its state.
constexpr int kStateSlot = 0;

intptr_t getWindowLongState(HWND hwnd);
template <class T>
T* stateOf(HWND hwnd) {
  return reinterpret_cast<T*>(getWindowLongState(hwnd));
}
void setState(HWND hwnd, void* state);

// WM_COMMAND to the parent (or owner) with the control's id and a code.
void notifyParent(HWND hwnd, uint16_t code);
HWND notifyTarget(HWND hwnd);
DWORD styleOf(HWND hwnd);

// The font a control draws with: the one given by WM_SETFONT, else the system font.
HFONT fontOr(HFONT font);
int fontHeight(HFONT font);

// Asks the parent for the colours to draw with (WM_CTLCOLOR*), after setting
// the defaults on the context; the brush to fill the background with.
HBRUSH controlColors(HWND hwnd, HDC dc, UINT message);

// A memory context with the font selected, for measuring text outside painting.
class MeasureDC {
 public:
  explicit MeasureDC(HFONT font);
  ~MeasureDC();
  MeasureDC(const MeasureDC&) = delete;
  MeasureDC& operator=(const MeasureDC&) = delete;
  int width(const char16_t* text, int count) const;
  HDC dc() const { return dc_; }

 private:
  HDC dc_;
};

LPARAM pointParam(POINT p);
POINT pointOf(LPARAM lParam);
bool isAltDown(LPARAM keyData);

// From a combo box's list window to its combo box: the stylus chose the
// selected item (wParam 1) or tapped outside the list (wParam 0).
constexpr UINT kComboListTapped = 0x016F;

// Class registration for one control.
void registerControlClass(const char16_t* name, WNDPROC proc, UINT style = CS_GLOBALCLASS);

LRESULT staticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT buttonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT editProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT listBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT comboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT progressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace zet::os::controls
