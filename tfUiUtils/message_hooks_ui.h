// The user interface's side of the core library's message and translation
// hooks: code below the user interface asks questions and shows messages
// through core::getMessageNotifier() and translates through
// core::getTextTranslator(); this object answers both with message boxes
// and the translation table. One process-wide instance installs itself at
// start-up and removes itself at exit. Without a screen (a silent run) the
// boxes are not shown: messages are logged and questions answered Yes.
#pragma once

#include <cstdint>
#include <memory>

#include "core/message_hooks.h"
#include "os/cstring.h"
#include "os/ui/types.h"

namespace zet::ui {

// A typed message handed to the main window: wParam the type, lParam a
// CString made with new that the receiver owns (takeTypedMessageText).
constexpr os::UINT kMsgTypedMessage = 41911;

// Types of typed messages.
constexpr int kTypedWarning = 0;
constexpr int kTypedInfo = 2;
constexpr int kTypedError = 3;

// The style of a question: Yes/No with the question icon, and the default
// button from bits 16-17 of the flags.
uint32_t questionStyle(uint32_t flags);
// Bit 0 of a question's flags adds both to-All buttons.
constexpr uint32_t kQuestionToAllFlag = 0x1;

// For the receiver of kMsgTypedMessage: takes the text the message carries.
std::unique_ptr<CString> takeTypedMessageText(os::LPARAM lParam);

class UiMessageNotifier : public core::MessageNotifier, public core::TextTranslator {
 public:
  // Installs itself as both hooks.
  UiMessageNotifier();
  // Removes both hooks.
  ~UiMessageNotifier() override;
  UiMessageNotifier(const UiMessageNotifier&) = delete;
  UiMessageNotifier& operator=(const UiMessageNotifier&) = delete;

  // The process-wide instance.
  static UiMessageNotifier& instance();

  // A Yes/No question: 6 Yes, 7 No, 24 Yes to All, 25 No to All.
  int ask(const CString& text, uint32_t flags) override;
  // Typed messages: a warning (type 0), info (2), error (3); the last
  // operation forwards to the warning.
  void showMessage(const CString& text) override { showTypedMessage(text, kTypedWarning); }
  void showInfo(const CString& text) override { showTypedMessage(text, kTypedInfo); }
  void showError(const CString& text) override { showTypedMessage(text, kTypedError); }
  void showNotice(const CString& text) override { showMessage(text); }
  void showTitledError(const CString& title, const CString& text) override;

  CString translate(const char* text) override;
  CString translate(const char16_t* text) override;

  // Hands the text to the main window when one is registered (sent on the
  // user-interface thread, posted from others), else shows a box of the
  // type's caption and style. The send's or post's result, or the button.
  intptr_t showTypedMessage(const CString& text, int type);

 private:
  // What answered before the user interface came: without a screen it
  // still does (it logs, and answers questions with Yes).
  core::MessageNotifier* const fallback_;
};

}  // namespace zet::ui
