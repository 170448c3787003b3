// Dialogs: windows of class "Dialog" built from a template of a resource
// module, with dialog units from the template's font, modal runs that
// disable the owner, keyboard navigation between the controls (Tab, arrows
// inside a group, Enter, Escape, the default button) and the dialog's
// default procedure.
#pragma once

#include <functional>

#include "os/ui/controls/control_messages.h"
#include "os/ui/dialog/resource_module.h"

namespace zet::os {

// Returns true when it handled the message; the answer then is in the
// dialog's DWL_MSGRESULT (or the return value for WM_INITDIALOG and the
// WM_CTLCOLOR* messages).
using DLGPROC = intptr_t (*)(HWND, UINT, WPARAM, LPARAM);

constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
// The high word of DM_GETDEFID's answer when there is a default button.
constexpr uint16_t DC_HASDEFID = 0x534B;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The class name of dialogs.
constexpr const char16_t* kDialogClass = u"Dialog";

// A dialog from a module's template (the variant for the current screen
// type): created hidden unless the template says WS_VISIBLE; a child of
// `parent` when the template has WS_CHILD, else owned by it. `param` is
// WM_INITDIALOG's lParam. 0 when the template is missing or a window cannot
// be made (controls of classes that do not exist are left out and logged).
HWND createDialogParam(HINSTANCE module, int id, HWND parent, DLGPROC proc, LPARAM param);
HWND createDialog(HINSTANCE module, int id, HWND parent, DLGPROC proc);
HWND createDialogIndirectParam(HINSTANCE module, const DialogResource& resource, HWND parent, DLGPROC proc,
                               LPARAM param);
// Runs the dialog modally: its owner is disabled while it runs; gives the
// value given to endDialog, or -1 when the dialog could not be made or the
// thread got WM_QUIT (which is posted again for the loop outside).
intptr_t dialogBoxParam(HINSTANCE module, int id, HWND parent, DLGPROC proc, LPARAM param);
intptr_t dialogBox(HINSTANCE module, int id, HWND parent, DLGPROC proc);
// Runs an existing dialog modally (shown, its top-level owner disabled),
// then destroys it. With `navigate`, the loop calls isDialogMessage itself;
// without it, the thread's pre-translate hook is expected to.
intptr_t runModalDialog(HWND dialog, bool navigate);
// Ends a modal run with the result; a modeless dialog is hidden.
bool endDialog(HWND dialog, intptr_t result);

LRESULT defDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The dialog procedure a dialog was made with; replacing it returns the old one.
DLGPROC getDialogProc(HWND dialog);
DLGPROC setDialogProc(HWND dialog, DLGPROC proc);

// Dialog units.
// The base units of the system font: average width in the low word, height
// in the high word.
long getDialogBaseUnits();
// Converts a rectangle from the dialog's units to pixels (x * width / 4,
// y * height / 8 of the dialog font's base units).
bool mapDialogRect(HWND dialog, RECT* rect);
// The base units of a font (the system font when null).
SIZE dialogBaseUnitsOf(HFONT font);

// Navigation.
HWND getNextDlgTabItem(HWND dialog, HWND control, bool previous);
HWND getNextDlgGroupItem(HWND dialog, HWND control, bool previous);
// Handles the keys that move between controls and press buttons, and
// dispatches any other message of the dialog's windows; false for messages
// of other windows.
bool isDialogMessage(HWND dialog, MSG* msg);
bool checkDlgButton(HWND dialog, int id, UINT check);
UINT isDlgButtonChecked(HWND dialog, int id);
bool checkRadioButton(HWND dialog, int first, int last, int checked);
bool setDlgItemText(HWND dialog, int id, const char16_t* text);
LRESULT sendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);

// The thread's hook that sees every message of every modal loop first (the
// class library's PreTranslateMessage chain); an empty function removes it.
void setPreTranslateHook(std::function<bool(MSG&)> hook);
bool callPreTranslateHook(MSG& msg);

}  // namespace zet::os
