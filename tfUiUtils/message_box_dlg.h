// The toolkit's own message box: a themed dialog with up to five buttons
// laid out by the platform's message-box style, "Yes to All" and "No to
// All", a check box that stops further showings, an extra text and a
// time-out. The message-box functions (message_box.h) create it, run it
// modally or modelessly and return its result.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "os/cstring.h"
#include "tfUiUtils/dlg_base.h"

namespace zet::ui {

// Templates by screen type (0, 3, 1, 2), as every dialog of the toolkit.
constexpr uint32_t kMessageBoxDialogIds[4] = {13638, 29004, 13636, 13640};

// Controls of the templates.
constexpr int kMsgBoxFirstButton = 20005;  // the five push buttons: 20005..20009
constexpr int kMsgBoxButtonCount = 5;
constexpr int kMsgBoxText = 20095;
constexpr int kMsgBoxIconStop = 20089;
constexpr int kMsgBoxIconInformation = 20090;
constexpr int kMsgBoxIconQuestion = 20091;
constexpr int kMsgBoxIconExclamation = 20092;
constexpr int kMsgBoxCheckBox = 20079;
constexpr int kMsgBoxExtraText = 20110;

// The time-out's timer (through the core timer service), and the one that
// unlocks locked buttons.
constexpr uint32_t kMsgBoxTimeoutTimer = 4;
constexpr uint32_t kMsgBoxUnlockTimer = 5;
// How long locked buttons stay locked: long enough that a tap meant for
// the screen below does not answer a box that has just come up.
constexpr uint32_t kMsgBoxLockMs = 2000;

// Results beyond the platform's IDOK..IDNO.
constexpr int IDYESTOALL = 24;
constexpr int IDNOTOALL = 25;
constexpr int IDAPPEND = 26;
constexpr int IDOVERWRITE = 27;

// A button's value in `MessageBoxButton::shown`.
constexpr int kButtonShown = 5;

struct MessageBoxButton {
  int result = 0;  // what the dialog ends with when the button is pressed
  int shown = 0;   // kButtonShown when used, else 0 (hidden, no tab stop)
  bool isDefault = false;
  CString caption;  // translated
};

// The buttons a style asks for, in control-id order 20005..20009.
struct MessageBoxButtonLayout {
  std::array<MessageBoxButton, kMsgBoxButtonCount> buttons;
  // The button that takes the keyboard focus, -1 for none.
  int focus = -1;
  // Yes/No with both to-All buttons: the first and third buttons line up
  // with the fourth and fifth, in a square of four.
  bool alignFirstAndThird = false;
};

// The button records for a style (low four bits: the buttons; bits 8-11:
// the default button) and the to-All flags.
MessageBoxButtonLayout layoutMessageBoxButtons(uint32_t style, bool yesToAll, bool noToAll);
// The icon control the style shows, 0 for none.
int messageBoxIconControl(uint32_t style);
// The beep the style makes: its icon bits, -1 for the style 0xFFFFFFFF, 0 for none.
int messageBoxBeep(uint32_t style);
// The device's message beep; nothing sounds on the host, so each beep is
// recorded for the tests to see (0x10..0x40 by icon, -1 the simple beep).
void messageBeep(int type);
// The beeps since the last call, oldest first.
std::vector<int> takeMessageBeeps();
// The text with every '&' doubled, so that a static control shows it literally.
CString escapeAmpersands(const CString& text);

class CMessageBoxDlg : public CDlgBase {
 public:
  // `owner` may be 0. A dialog made with `deleteOnDestroy` deletes itself
  // once its window is gone (modeless use).
  CMessageBoxDlg(os::HWND owner, const CString& text, const CString& caption, uint32_t style, uint32_t timeoutMs,
                 bool yesToAll, bool noToAll, bool deleteOnDestroy = false);
  ~CMessageBoxDlg() override;

  // Set before the dialog runs.
  bool m_showCheckBox = false;
  bool m_checked = false;
  bool m_lockButtons = false;
  CString m_extraText;

  // Runs the box modally on the calling thread; the button's result, 2 when
  // it was closed without one, -1 when it could not be made.
  intptr_t DoModal() override;
  // Makes the box as a shown modeless window; false when it could not be made.
  bool createModeless();
  // 0 while the box is open.
  int result() const { return m_result; }
  // The template id for the current screen type.
  static uint32_t templateId();

  const MessageBoxButtonLayout& buttonLayout() const { return m_layout; }
  int beep() const { return m_beep; }

  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool PreTranslateMessage(os::MSG* msg) override;
  bool OnCommand(os::WPARAM wParam, os::LPARAM lParam) override;

 protected:
  void PostNcDestroy() override;
  void OnTimer(uintptr_t id);
  void OnClose();
  void OnDestroy();

  DECLARE_MESSAGE_MAP()

 private:
  // The templates' record, one for every screen type.
  static DialogIdRecord templateRecord();
  bool makeOwnedWindow();
  void showIcon();
  void placeControls(os::SIZE templateClient);
  void applyButtons();
  void setButtonsLocked(bool locked);
  // Ends the box with the result, on its own thread.
  void finish(int result);
  void endBox();
  void killTimers();

  os::HWND m_owner;
  CString m_text;
  CString m_caption;
  uint32_t m_style;
  uint32_t m_timeout;
  bool m_yesToAll;
  bool m_noToAll;
  bool m_deleteOnDestroy;
  bool m_modeless = false;
  bool m_locked = false;
  int m_result = 0;
  int m_beep = 0;
  MessageBoxButtonLayout m_layout;
  // Holds the window handle the timer service posts to, while timers run.
  WindowHandlePtr m_timerTarget;
};

}  // namespace zet::ui
