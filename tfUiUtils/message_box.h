// Message boxes of the user interface. Until the toolkit's own boxes and
// dialogs exist, they answer from a queue of scripted answers (which tests
// fill) and remember what they showed; with nothing scripted, a box is
// handed to the core library's message notifier, which the user interface
// replaces: without it a message goes to the application log and a question
// takes its default answer.
#pragma once

#include <cstdint>
#include <vector>

#include "os/cstring.h"

namespace zet::ui {

// Styles: buttons in the low four bits, the icon in the next four.
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;

// Buttons a box answers with.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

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

// A box owned by the topmost open dialog; the button pressed.
int showMessageBoxToTopDialog(const CString& text, const CString& caption, uint32_t style);

// A dialog of the wizard with its text: the scripted button and check box,
// or IDCANCEL (the dialog closed without a choice) when nothing is scripted.
int runDialog(const CString& text, const CString& caption, bool* checked);

}  // namespace zet::ui
