// The two hooks through which the core library talks to the user without
// knowing the user interface: a message notifier that shows messages and
// asks questions, and a text translator. The user interface installs one
// object serving both when it starts and removes it when it ends. Until
// then a process-wide fallback answers: it writes every message to the
// application log and shows nothing, so that a run without windows never
// blocks on a message.
#pragma once

#include <cstdint>

#include "os/cstring.h"

namespace zet::core {

// The platform's button ids of a yes/no question.
constexpr int kAnswerYes = 6;
constexpr int kAnswerNo = 7;

class MessageNotifier {
 public:
  virtual ~MessageNotifier() = default;
  // A yes/no question; `kind` carries the box's options. Answers with a
  // button id (kAnswerYes...).
  virtual int ask(const CString& text, uint32_t kind);
  // The message the core library and the file dialog show.
  virtual void showMessage(const CString& text);
  virtual void showInfo(const CString& text);
  // Forwards to showMessage unless overridden.
  virtual void showError(const CString& text);
  virtual void showNotice(const CString& text);
  // An error box of its own title, owned by no window (the language
  // dictionary's parse errors). Forwards to showError unless overridden.
  virtual void showTitledError(const CString& title, const CString& text);
};

class TextTranslator {
 public:
  virtual ~TextTranslator() = default;
  // A UTF-8 text, unchanged but widened unless overridden.
  virtual CString translate(const char* text);
  // A copy unless overridden.
  virtual CString translate(const char16_t* text);
};

// The user interface's busy indicator, for code below it that works for a
// while: the wait cursor installs itself while it lives.
class UiServiceHook {
 public:
  virtual ~UiServiceHook() = default;
  // Shows the indicator, with the text when one is given.
  virtual void showWithText(const CString& /*text*/) {}
  // Restarts the indicator for a new stretch of work.
  virtual void beginBusy() {}
  // Shows or hides it; `signal` hides at once.
  virtual void Show(bool /*show*/, bool /*signal*/) {}
};

// The application's menu provider, asked by the dialogs for their menu key.
class ApplicationVariant {
 public:
  virtual ~ApplicationVariant() = default;
  // The bitmap of the menu of that kind; 0 when the application has none.
  virtual int menuBitmap(int /*menuKind*/, uint32_t& /*bitmapId*/) { return 0; }
};

// The installed busy indicator, or null; null removes it.
UiServiceHook* getUiServiceHook();
void setUiServiceHook(UiServiceHook* hook);

// The installed menu provider, or null; null removes it.
ApplicationVariant* getApplicationVariant();
void setApplicationVariant(ApplicationVariant* variant);

// The installed notifier, or the logging fallback when none is installed.
MessageNotifier* getMessageNotifier();
// Installs the notifier; null removes it.
void setMessageNotifier(MessageNotifier* notifier);

// The installed translator, or the pass-through fallback.
TextTranslator* getTextTranslator();
void setTextTranslator(TextTranslator* translator);

}  // namespace zet::core
