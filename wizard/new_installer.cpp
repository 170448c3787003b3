/*
 * Turns the newer installer offered by the bulletin into a file path and hands that path to the
 * installer object. The size of the package drives the work: a storage is picked for it first, and
 * the space code that comes back decides between going on, asking the user for a folder and giving
 * up. The automatic and the manual route end in the same storeUpdatePackageInfo() call, whose
 * result is the caller's answer.
 */
#include "wizard/new_installer.h"

#include "core/path_text.h"
#include "core/translation_table.h"
#include "engine/admin_log.h"
#include "platform/path_functions.h"
#include "platform/storage_choice.h"
#include "tfUiUtils/file_dialog.h"
#include "tfUiUtils/message_box.h"
#include "wizard/common_dialogs.h"
#include "wizard/user_prompts.h"

namespace zet::wizard {
namespace {

constexpr uint32_t kWarningStyle = 48;        // OK, exclamation
constexpr uint32_t kQuestionStyle = 36;       // Yes/No, question
constexpr uint32_t kAbortQuestionStyle = 52;  // Yes/No, exclamation

void warn(engine::Installer& installer, const char* text) {
  installer.getMessages()->showMessage(core::translate(text), engine::kSeverityWarning, true);
}

// Lets the user pick the folder until one can hold the installer: false
// when the user gives up, or will not risk a folder with little room.
bool chooseFolderByHand(UserPrompts& prompts, engine::Installer& installer, uint64_t size, const CString& folder,
                        CString& path) {
  // Kept outside the loop, so that each new dialog opens in the folder picked last.
  ui::COpenFileDlg::Options options = fileDialogOptions(installer);
  options.openFile = false;
  options.initialFolder = folder;
  options.fileName = installer.getUpdatePackageFileName();
  options.filter = core::translate("Executable files (*.exe)|");
  for (;;) {
    ui::COpenFileDlg dialog(options);
    if (dialog.DoModal() != os::IDOK) {
      // Only Yes gives up. Any other answer opens the file dialog again.
      if (prompts.showPrompt(core::translate("Are you sure you want to abort the update?"), kAbortQuestionStyle,
                             true) == ui::IDYES)
        return false;
      continue;
    }
    path = dialog.GetPathName();
    const CString chosenFolder = core::getFolderPart(path);
    options.initialFolder = chosenFolder;
    // Set in each case that leaves the switch by break; the other two return, so the prompt after
    // the switch has a text whenever it is reached.
    const char* warning = nullptr;
    switch (platform::checkFreeSpace(*installer.getInputServices(), chosenFolder, size)) {
      case platform::kSpaceEnough:
        return true;
      case platform::kSpaceTight:
        // A No ends the whole choice with false here, whereas the refusals below lead to another
        // round of the dialog.
        return prompts.showPrompt(core::translate("The folder you have selected could not have enough space "
                                                  "available.\n\nDo you want to save the installer in that folder "
                                                  "anyway?"),
                                  kQuestionStyle, true) == ui::IDYES;
      case platform::kSpaceTooSmall:
        warning = "There is no enough space to store the installer.\n\nPlease select a different folder";
        break;
      case platform::kSpaceNotWritable:
        warning = "The folder you have selected is read only.\n\nPlease select a different folder";
        break;
      default:
        warning = "Cannot save the installer in the folder you have selected.\n\nPlease select a different folder";
        break;
    }
    prompts.showPrompt(core::translate(warning), kWarningStyle, true);
  }
}

}  // namespace

bool saveNewInstaller(engine::Installer& installer) {
  CString version;
  uint64_t size = 0;
  if (!installer.getUpdatePackageVersion(version, size)) {
    engine::adminLogSection(u"The update bulletin offers no newer installer");
    return false;
  }
  CString folder;
  // Starts as unknown, so a call that leaves the code alone counts as finding no disk.
  int code = platform::kSpaceUnknown;
  platform::chooseStorageForSize(*installer.getInputServices(), size, folder, code);
  if (code == platform::kSpaceUnknown) {
    warn(installer, "There is no disk where to store the installer.");
    return false;
  }
  CString path = platform::combinePath(folder, installer.getUpdatePackageFileName());
  // Null when the run's messages are of another class; the folder dialog is then skipped, as it is
  // in a silent run or without a screen.
  auto* prompts = dynamic_cast<UserPrompts*>(installer.getMessages().get());
  // This test comes first because it takes all the short codes at once. The branches below serve
  // the runs that cannot ask: tight space is logged and accepted, the other two end the attempt.
  // chooseFolderByHand() replaces the path in place.
  if (code != platform::kSpaceEnough && prompts && !installer.isSilent() && ui::screenIsUp()) {
    if (!chooseFolderByHand(*prompts, installer, size, folder, path)) return false;
  } else if (code == platform::kSpaceTight) {
    // Without a window no other folder can be chosen: room enough for the
    // installer, if not for much else, serves.
    engine::adminLog(u"Little space is left on " + folder + u" beside the new installer");
  } else if (code == platform::kSpaceTooSmall) {
    warn(installer, "There is no enough space to store the installer.");
    return false;
  } else if (code == platform::kSpaceNotWritable) {
    warn(installer, "The folder you have selected is read only.");
    return false;
  }
  return installer.storeUpdatePackageInfo(path);
}

}  // namespace zet::wizard
