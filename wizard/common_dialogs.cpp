#include "wizard/common_dialogs.h"

#include "core/format_text.h"
#include "core/translation_table.h"
#include "tfUiUtils/message_box.h"

namespace zet::wizard {

int showFileExistsDialog(const CString& fileName, bool& applyToAll) {
  CString text;
  core::formatText(text, core::translate("The file {1} already exists.\n\nWhat do you want to do with it?").c_str(), 1,
                   fileName.c_str());
  return ui::runDialog(text, core::translate("File in Use"), &applyToAll);
}

int showLockedFilesDialog(const std::vector<engine::LockingApplication>& applications) {
  CString text;
  if (applications.empty()) {
    text = core::translate(
        "Some files that should be updated are locked. Close all the applications and then click Retry or click "
        "Ignore to continue the setup. If you select ignore a reboot will be required at the end of the setup.");
  }
  for (const engine::LockingApplication& application : applications) {
    if (!text.IsEmpty()) text += u'\n';
    text += application.name + CString::Formatted(u" (PID: %d)", static_cast<int>(application.processId));
  }
  return ui::runDialog(text, core::translate("File in Use"), nullptr);
}

}  // namespace zet::wizard
