/*
 * Keeps process-wide pointers to the installed notifier, translator, busy indicator and menu
 * provider in atomics, so that one thread can install while another asks. The setters store a bare
 * pointer and take no ownership: an object must be removed with null before it dies, and no caller
 * may still be using a pointer it fetched earlier. The notifier and translator getters put a
 * fallback in place of null, while the other two getters return null, which their callers must
 * check.
 */
#include "core/message_hooks.h"

#include <atomic>

#include "core/log.h"
#include "core/text_traits.h"

namespace zet::core {
namespace {

// Stands in while no user interface is installed: the text goes to the log
// and a question takes its default answer.
class LoggingNotifier : public MessageNotifier {
 public:
  int ask(const CString& text, uint32_t) override {
    logWide(u"Question answered Yes: %s", text);
    return kAnswerYes;
  }
  void showMessage(const CString& text) override { logWide(u"Message: %s", text); }
  void showInfo(const CString& text) override { logWide(u"Info: %s", text); }
  void showError(const CString& text) override { logWide(u"Error: %s", text); }
  void showNotice(const CString& text) override { logWide(u"Notice: %s", text); }
};

std::atomic<MessageNotifier*> installedNotifier{nullptr};
std::atomic<TextTranslator*> installedTranslator{nullptr};
std::atomic<UiServiceHook*> installedUiService{nullptr};
std::atomic<ApplicationVariant*> installedVariant{nullptr};

}  // namespace

int MessageNotifier::ask(const CString&, uint32_t) { return kAnswerYes; }
void MessageNotifier::showMessage(const CString&) {}
void MessageNotifier::showInfo(const CString&) {}
void MessageNotifier::showError(const CString& text) { showMessage(text); }
void MessageNotifier::showNotice(const CString&) {}
// The title is dropped. LoggingNotifier does not override this, so a titled error reaches its
// showError and is logged as "Error: ...".
void MessageNotifier::showTitledError(const CString&, const CString& text) { showError(text); }

CString TextTranslator::translate(const char* text) { return text ? fromUtf8(text) : CString(); }
CString TextTranslator::translate(const char16_t* text) { return CString(text); }

// The fallbacks are never destroyed: messages and texts may still come from
// static destructors at exit.
MessageNotifier* getMessageNotifier() {
  static MessageNotifier* const fallback = new LoggingNotifier;
  // One load serves both the test and the result: with a second load, a removal on another thread
  // in between could make this return null.
  MessageNotifier* notifier = installedNotifier.load();
  return notifier ? notifier : fallback;
}

void setMessageNotifier(MessageNotifier* notifier) { installedNotifier.store(notifier); }

TextTranslator* getTextTranslator() {
  static TextTranslator* const fallback = new TextTranslator;
  TextTranslator* translator = installedTranslator.load();
  return translator ? translator : fallback;
}

void setTextTranslator(TextTranslator* translator) { installedTranslator.store(translator); }

UiServiceHook* getUiServiceHook() { return installedUiService.load(); }
void setUiServiceHook(UiServiceHook* hook) { installedUiService.store(hook); }

ApplicationVariant* getApplicationVariant() { return installedVariant.load(); }
void setApplicationVariant(ApplicationVariant* variant) { installedVariant.store(variant); }

}  // namespace zet::core
