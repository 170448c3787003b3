// CSoftKeyboardDlg: the on-screen keyboard. Push buttons for keys (from the
// key tables of soft_keyboard.h) type into an edit of its own; on OK the
// text goes back to the edit the keyboard was opened for. Holding a letter
// key opens the accent picker; two soft keys switch between the letter
// keyboard and the pads and to the next layout, ending the keyboard with an
// exit code its host (CKeyboardHostDlg) acts on.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "os/cstring.h"
#include "tfUiUtils/dlg_base.h"
#include "tfUiUtils/soft_keyboard.h"

namespace zet::ui {

// The keyboard's own edit.
constexpr int kKeyboardEditId = 5001;
// Holding a key with accented variants this long opens the accent picker.
constexpr uintptr_t kAccentTimer = 7787;
constexpr unsigned kAccentDelayMs = 1500;

// Candidates for the keyboard's suggestion keys (5073 to 5076): the words
// the edit's auto-completion dictionary offers for a text, and the word to
// remember when the keyboard ends with OK. Installed by whoever owns the
// dictionaries; without it the suggestion keys stay hidden.
struct KeyboardSuggestionSource {
  // Whether the edit has a word store at all: only then does the keyboard
  // give the suggestion keys a row.
  std::function<bool(os::HWND edit)> offers;
  std::function<std::vector<CString>(os::HWND edit, const CString& text)> candidates;
  std::function<void(os::HWND edit, const CString& text)> remember;
};
void setKeyboardSuggestionSource(KeyboardSuggestionSource source);

// Logs "Missed keyboard button id=%d" for each key of the table without a
// control in the dialog (the keyboard then opens without it); the count.
int reportMissingKeys(os::HWND dialog, const std::vector<KeyRecord>& table);

class CSoftKeyboardDlg : public CDlgBase {
  DECLARE_DYNAMIC(CSoftKeyboardDlg)

 public:
  // `target`: the edit typed for (0: none, the text stays with the keyboard).
  // `told`: the window told that the keyboard opens and closes (0: the parent's).
  CSoftKeyboardDlg(int inputKind, os::HWND target, os::CWnd* parent = nullptr, os::HWND told = 0,
                   unsigned layout = 0);
  ~CSoftKeyboardDlg() override;

  // Text and selection to start with instead of the target's (the host's running text).
  void setInitialText(const CString& text, int selStart, int selEnd);
  // The text and selection when the keyboard ended.
  const CString& text() const { return text_; }
  int selStart() const { return selStart_; }
  int selEnd() const { return selEnd_; }
  // 0 done (OK or Cancel), 1 next layout, 2 letter/pad switch.
  int exitCode() const { return exitCode_; }
  int inputKind() const { return inputKind_; }
  unsigned layout() const { return layout_; }
  bool shiftOn() const { return shift_; }
  bool capsOn() const { return caps_; }
  // The table shown now (the upper one while Shift or Caps is on).
  const std::vector<KeyRecord>& shownTable() const { return (shift_ || caps_) ? upper_ : lower_; }

  intptr_t DoModal() override;
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool PreTranslateMessage(os::MSG* msg) override;
  bool OnCommand(os::WPARAM wParam, os::LPARAM lParam) override;
  int OnEnterKey() override;
  int OnEscapeKey() override;
  int OnLeftKey() override;
  int OnRightKey() override;
  int OnUpKey() override { return 1; }
  int OnDownKey() override { return 1; }
  void OnScreenChanged() override;

  // Acts as a key tap (release) or a key press would; for the host and tests.
  void tapKey(int keyId);
  void pressKey(int keyId);
  // Inserts text at the cursor in place of the selection.
  void insertText(const CString& text);

 protected:
  void reloadKeyArt() override;
  void OnTimer(uintptr_t id);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  // The art of the letters/pad switch key, and the layout the layout key
  // switches to (this one when there is no other).
  uint32_t padSwitchImage() const;
  unsigned nextLayoutKey() const;
  void fillTables();
  void applyKeyStates();
  void applyFonts();
  void fitToScreen();
  // The row of suggestion keys between the edit and the keys, when the
  // edit typed for has a word store and the template has no such keys.
  void addSuggestionRow();
  void updateSuggestions();
  void moveCursor(int delta, bool toEnd, bool toStart);
  void deleteAtCursor(bool after);
  void toggleSign();
  void releaseShift();
  void setShift(bool on);
  void openAccentPicker();
  void endWithExitCode(int code);
  void finish(intptr_t result);
  bool isKeyWindow(os::HWND window, int* id) const;
  const KeyRecord* shownKey(int id) const;
  void readEdit();

  int inputKind_;
  os::HWND target_;
  os::HWND told_;
  unsigned layout_;
  CString forbidden_;
  CString text_;
  CString textAtOpening_;
  int selStart_ = 0;
  int selEnd_ = 0;
  bool haveInitialText_ = false;
  std::vector<KeyRecord> lower_;
  std::vector<KeyRecord> upper_;
  bool shift_ = false;
  bool caps_ = false;
  // Shift and Caps act when pressed; their release must not act again.
  int pressedKey_ = 0;
  int accentKey_ = 0;
  int exitCode_ = kKeyboardExitDone;
  bool modal_ = false;
  // Set once the keyboard is ending: nothing takes the focus any more.
  bool ending_ = false;
  bool leftThroughLayout_ = false;
  std::vector<CString> suggestions_;
  std::vector<os::HFONT> fonts_;
  os::HFONT editFont_ = nullptr;
};

}  // namespace zet::ui
