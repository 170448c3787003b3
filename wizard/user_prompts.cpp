#include "wizard/user_prompts.h"

#include "core/format_text.h"
#include "core/translation_table.h"
#include "engine/admin_log.h"
#include "engine/installer.h"
#include "tfUiUtils/message_box.h"
#include "tfUiUtils/screen_type.h"

namespace zet::wizard {

CString promptTitle(const engine::InstallerMessages& prompts, bool withTitle) {
  if (const engine::Installer* installer = prompts.installer()) {
    return installer->buildInstallerTitle(withTitle && ui::getScreenType() == ui::kScreenPpc);
  }
  CString title;
  core::formatText(title, core::translate("{1} Installer"), 1, u"TARVEN");
  return title;
}

int UserPrompts::showPrompt(const CString& text, uint32_t style, bool withTitle) {
  return ui::showMessageBoxToTopDialog(text, promptTitle(*this, withTitle), style);
}

void UserPrompts::showMessage(const CString& text, int32_t severity, bool withTitle) {
  engine::adminLog(text);
  static const uint32_t icons[] = {ui::MB_ICONINFORMATION, ui::MB_ICONWARNING, ui::MB_ICONERROR};
  const uint32_t icon = severity >= 0 && severity <= engine::kSeverityError ? icons[severity] : 0;
  showPrompt(text, ui::MB_OK | icon, withTitle);
}

}  // namespace zet::wizard
