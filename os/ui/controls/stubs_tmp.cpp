/*
 * Passes list box, combo box and progress messages straight to defWindowProc, and has
 * getComboBoxInfo return false without touching the structure it is given.
 */
#include "os/ui/controls/control_common.h"
#include "os/ui/core/window_tree.h"
namespace zet::os::controls {
LRESULT listBoxProc(HWND h, UINT m, WPARAM w, LPARAM l) { return defWindowProc(h, m, w, l); }
LRESULT comboBoxProc(HWND h, UINT m, WPARAM w, LPARAM l) { return defWindowProc(h, m, w, l); }
LRESULT progressProc(HWND h, UINT m, WPARAM w, LPARAM l) { return defWindowProc(h, m, w, l); }
}
namespace zet::os { bool getComboBoxInfo(HWND, COMBOBOXINFO*) { return false; } }
