// What a dialog keeps beside its window; internal to os/ui/dialog.
#pragma once

#include <vector>

#include "os/ui/dialog/dialog.h"

namespace zet::os {

// The window extra word holding the dialog's state (after the DWL_ words).
constexpr int kDialogStateSlot = 16;

struct DialogState {
  DLGPROC proc = nullptr;
  HINSTANCE module = nullptr;
  HFONT font = nullptr;
  HFONT ownedFont = nullptr;
  SIZE baseUnits;
  int defId = 0;
  // The control that had the focus when the dialog last lost activation.
  HWND focus = 0;
  std::vector<HBITMAP> images;
  bool modal = false;
  bool ended = false;
  intptr_t result = 0;
};

// Null for windows that are not dialogs.
DialogState* dialogState(HWND dialog);
// Moves the focus to a control as navigation does: an edit's text is
// selected, and a push button taking the focus shows as the default one.
void setDialogFocus(HWND dialog, HWND control);
void setDefaultId(HWND dialog, DialogState& st, int id);

}  // namespace zet::os
