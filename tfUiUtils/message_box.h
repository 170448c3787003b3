// The message-box functions: the one road by which the system shows a
// message or asks a question. They choose the owner window, translate the
// default caption, add the warning icon, play a sound and run the toolkit's
// message-box dialog (message_box_dlg.h).
//
// Tests and unattended runs answer from a queue of scripted answers: a
// queued answer wins over any box, and every box asked for is remembered.
// With nothing queued and no screen up (no window shown, as in a silent
// run), a box is not shown: it goes to the core library's message notifier,
// which logs it and answers a question with Yes.
#pragma once

#include <cstdint>
#include <vector>

#include "os/cstring.h"
#include "os/ui/types.h"

namespace zet::ui {

// Styles: buttons in the low four bits, the icon in the next four, the
// default button in bits 8-11.
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_RETRYCANCEL = 0x5;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
constexpr uint32_t MB_DEFBUTTON2 = 0x100;
constexpr uint32_t MB_DEFBUTTON3 = 0x200;
constexpr uint32_t MB_TOPMOST = 0x40000;

// Buttons a box answers with.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// What the caller asks of a box beyond its text, caption and style.
struct MessageBoxOptions {
  // 0: none; otherwise the box ends by itself after that many ms with IDOK.
  uint32_t timeout = 0;
  // Adds "Yes to All" (24) / "No to All" (25) to Yes/No and Yes/No/Cancel boxes.
  bool yesToAll = false;
  bool noToAll = false;
  // The box is made without a modal loop and the call returns IDCANCEL at once.
  bool modeless = false;
  // The buttons start disabled; only with a time-out.
  bool lockButtons = false;
  // When given, the box shows its check box and its final state is written here.
  bool* dontShowAgain = nullptr;
  // A sound of the toolkit's table, -1 for none.
  int sound = -1;
  CString extraText;
};

// The full box: `owner` may be 0 (then the main window of the calling
// thread's application object, or none). Gives the button pressed.
int showMessageBox(os::HWND owner, const CString& text, const CString& caption, uint32_t style,
                   const MessageBoxOptions& options = MessageBoxOptions());
// A box owned by the topmost open dialog (else the main window); the button pressed.
int showMessageBoxToTopDialog(const CString& text, const CString& caption, uint32_t style);
// A box that waits in a loop of its own rather than a modal loop: messages
// from 0x8000 up stay queued while it is up. The button pressed, or 0 when a
// quit message ended the wait (the quit is posted again for the outer loop).
int messageBoxWithFiltering(const CString& text, const CString& caption, uint32_t style,
                            const MessageBoxOptions& options = MessageBoxOptions());
int showMessageBoxFiltered(const CString& text, const CString& caption, uint32_t style);

// True when a box can be shown: a window of the program is on the screen.
bool screenIsUp();

// What a box or dialog showed.
struct ShownBox {
  CString text;
  CString caption;
  uint32_t style = 0;
};

// The next box or dialog ends with the button, its check box (if it has
// one) in the given state. Answers are taken in the order they were queued.
void queueAnswer(int button, bool checked = false);
// The boxes and dialogs shown since the last call, oldest first.
std::vector<ShownBox> takeShownBoxes();
// Drops the answers not taken and what was shown.
void clearAnswers();

// A dialog of the wizard with its text: the scripted button and check box,
// or IDCANCEL (the dialog closed without a choice) when nothing is scripted.
int runDialog(const CString& text, const CString& caption, bool* checked);

}  // namespace zet::ui
