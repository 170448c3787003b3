// Stand-in controls for the dialog tests ("TestButton", "TestEdit"): they
// answer WM_GETDLGCODE, BM_* and EM_SETSEL as the device's controls do,
// so that navigation is tested apart from the real controls.
#pragma once

#include <vector>

#include "os/ui/dialog/dialog.h"

namespace zet::os::test {

void registerTestControls();
// WM_COMMAND notifications the test dialog procedure saw: (id, code).
struct Command {
  int id;
  int code;
};
std::vector<Command>& commands();
intptr_t recordingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// A key press as the modal loop would see it, given to isDialogMessage.
bool pressKey(HWND dialog, UINT key);

}  // namespace zet::os::test
