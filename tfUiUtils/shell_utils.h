// The toolkit's shell services around dialogs: the control classifier, the
// tap tracking that brings up the soft keyboard, the shell's full-screen
// state, the soft keyboard's layout state and module names. The input panel
// and the 3D-window messages have headers of their own, included here.
#pragma once

#include <cstdint>
#include <functional>

#include "os/cstring.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/dialog/resource_module.h"
#include "tfUiUtils/input_panel.h"
#include "tfUiUtils/window3d.h"

namespace zet::ui {

using zet::os::HWND;
using zet::os::MSG;

enum ControlKind : int {
  kControlLabel = 0,
  kControlImage = 1,
  kControlRealSizeImage = 2,
  kControlPushButton = 3,
  kControlRadioButton = 4,
  kControlCheckBox = 5,
  kControlGroupBox = 6,
  kControlOwnerDrawnButton = 7,
  kControlEdit = 8,
  kControlComboBox = 9,
  kControlListBox = 10,
  kControlListView = 11,
  kControlTreeView = 12,
  kControlToolbar = 13,
  kControlMap = 14,
  kControlProgress = 15,
  kControlTrackbar = 16,
  kControlDialog = 17,
  kControlOther = 18,
};

ControlKind classifyControl(HWND window);
// True when some child (or child of a child dialog) takes typed text.
bool hasEditableChild(HWND window);

// Tap tracking: a press and a release of the left button on the same
// editable window; true at the release that completes such a tap.
bool trackEditTap(const MSG* message);
void setTapTracking(bool on);
bool tapTracking();

// Runs the soft keyboard for `edit`, modally, with the in-keyboard flag set
// and the busy indicator kept away meanwhile (a request for it is given
// back afterwards); nothing when either window is gone or no keyboard is
// known. The keyboard dialog registers itself with setSoftKeyboardRunner.
void showSoftKeyboardFor(HWND edit, HWND owner);
using SoftKeyboardRunner = std::function<void(HWND edit, HWND owner)>;
void setSoftKeyboardRunner(SoftKeyboardRunner runner);
bool inSoftKeyboard();

// show: the window to the front with the input-panel button shown; else
// the window full screen with the task bar, input-panel button and menu
// bar hidden.
void setShellFullScreen(HWND window, bool show);

// The soft keyboard's layouts (bits 1, 2, 4, 8): current and available.
uint32_t keyboardLayout();
void setKeyboardLayout(uint32_t layout);
uint32_t availableKeyboardLayouts();
void setAvailableKeyboardLayouts(uint32_t mask);

// The name of a field-application module by its instance; empty when the
// instance is not one of them.
CString getModuleName(zet::os::HINSTANCE instance);

}  // namespace zet::ui
