/*
 * Routes the core library's messages, questions and text translation to the user interface. The
 * constructor registers one object as both notifier and translator, keeping the earlier notifier
 * as a fallback for when no screen is up. Questions run as filtered boxes on the calling thread.
 * Typed messages go first to the main window as a heap-allocated text whose ownership travels in
 * the message's LPARAM, and become a box or a fallback call only without that window.
 */
#include "tfUiUtils/message_hooks_ui.h"

#include "core/translation_table.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/window_tree.h"
#include "tfUiUtils/dialog_stack.h"
#include "tfUiUtils/message_box.h"
#include "tfUiUtils/ui_thread.h"

namespace zet::ui {

// Bits 16-17 of the flags become the style's default-button bits 8-9: 0x10000 >> 8 gives 0x100,
// MB_DEFBUTTON2, so No is the default.
uint32_t questionStyle(uint32_t flags) { return MB_YESNO | MB_ICONQUESTION | ((flags >> 8) & 0x300); }

// Takes back ownership of the text that showTypedMessage released, so call it just once per
// message; a second call would free the text twice.
std::unique_ptr<CString> takeTypedMessageText(os::LPARAM lParam) {
  return std::unique_ptr<CString>(reinterpret_cast<CString*>(lParam));
}

// The earlier notifier must be read before this object registers itself, or the fallback would
// call itself without end.
UiMessageNotifier::UiMessageNotifier() : fallback_(core::getMessageNotifier()) {
  core::setMessageNotifier(this);
  core::setTextTranslator(this);
}

UiMessageNotifier::~UiMessageNotifier() {
  // Deregisters only what is still this object, so a notifier installed later stays in place.
  if (core::getMessageNotifier() == this) core::setMessageNotifier(nullptr);
  if (core::getTextTranslator() == this) core::setTextTranslator(nullptr);
}

UiMessageNotifier& UiMessageNotifier::instance() {
  static UiMessageNotifier notifier;
  return notifier;
}

int UiMessageNotifier::ask(const CString& text, uint32_t flags) {
  if (!screenIsUp()) return fallback_->ask(text, flags);
  MessageBoxOptions options;
  options.yesToAll = options.noToAll = (flags & kQuestionToAllFlag) != 0;
  return messageBoxWithFiltering(text, core::translate("Warning"), questionStyle(flags), options);
}

CString UiMessageNotifier::translate(const char* text) { return core::translate(text ? text : ""); }

CString UiMessageNotifier::translate(const char16_t* text) { return core::translateWideKey(text ? text : u""); }

// The result depends on the route: the window's reply for a send, 1 or 0 for a post, 0 from the
// fallback, otherwise the box's button.
intptr_t UiMessageNotifier::showTypedMessage(const CString& text, int type) {
  const os::HWND main = getMainWindowHandle();
  if (os::isWindow(main)) {
    auto owned = std::make_unique<CString>(text);
    const os::LPARAM lParam = reinterpret_cast<os::LPARAM>(owned.get());
    // The receiver owns the text from here on.
    if (isUiThread()) {
      return os::sendMessage(main, kMsgTypedMessage, static_cast<os::WPARAM>(type),
                             reinterpret_cast<os::LPARAM>(owned.release()));
    }
    // A post that fails leaves the text with us, so it is not lost to a leak.
    const bool posted = os::postMessage(main, kMsgTypedMessage, static_cast<os::WPARAM>(type), lParam);
    // Released only after a successful post; the receiver may already have freed the text, so it
    // must not be touched here.
    if (posted) owned.release();
    return posted;
  }
  if (!screenIsUp()) {
    if (type == kTypedError) {
      fallback_->showError(text);
    } else if (type == kTypedInfo) {
      fallback_->showInfo(text);
    } else {
      fallback_->showMessage(text);
    }
    return 0;
  }
  CString caption;
  uint32_t style = 0;
  switch (type) {
    case kTypedWarning:
      caption = core::translate("Warning");
      style = MB_TOPMOST | MB_ICONWARNING;
      break;
    case kTypedError:
      caption = core::translate("Error");
      style = MB_TOPMOST | MB_ICONERROR;
      break;
    default:
      caption = core::translate("Info");
      style = MB_TOPMOST | MB_ICONINFORMATION;
      break;
  }
  if (isUiThread()) return messageBoxWithFiltering(text, caption, style);
  // From another thread with no main window: a box of that thread's own,
  // owned by nobody, so that it never waits for the user-interface thread.
  return showMessageBox(0, text, caption, style);
}

void UiMessageNotifier::showTitledError(const CString& title, const CString& text) {
  if (!screenIsUp()) {
    fallback_->showTitledError(title, text);
    return;
  }
  showMessageBox(0, text, title, MB_TOPMOST | MB_ICONERROR);
}

}  // namespace zet::ui
