#include "tfUiUtils/message_box.h"

#include "core/message_hooks.h"

namespace zet::ui {

int showMessageBoxToTopDialog(const CString& text, const CString&, uint32_t style) {
  core::MessageNotifier* notifier = core::getMessageNotifier();
  if ((style & 0xF) == MB_YESNO) return notifier->ask(text, style) == core::kAnswerYes ? IDYES : IDNO;
  switch (style & 0xF0) {
    case MB_ICONERROR:
      notifier->showError(text);
      break;
    case MB_ICONINFORMATION:
      notifier->showInfo(text);
      break;
    default:
      notifier->showMessage(text);
      break;
  }
  return IDOK;
}

}  // namespace zet::ui
