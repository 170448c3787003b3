/*
 * Puts the installer's questions and messages to the user as translated message boxes. The yes/no
 * questions build their text and go through ask to showPrompt, which finds the title and the owner
 * window; showMessage joins them at showPrompt. File conflicts and locked files have dialogs of
 * their own, whose buttons are turned into engine codes. The methods only report the answer, and
 * acting on it is left to the caller.
 */
#include "wizard/user_prompts.h"

#include "core/format_text.h"
#include "core/translation_table.h"
#include "engine/admin_log.h"
#include "engine/installer.h"
#include "os/ui/core/window_tree.h"
#include "tfUiUtils/dialog_stack.h"
#include "tfUiUtils/message_box.h"
#include "tfUiUtils/screen_type.h"
#include "wizard/common_dialogs.h"

namespace zet::wizard {
namespace {

constexpr uint32_t kQuestionStyle = ui::MB_YESNO | ui::MB_ICONQUESTION;

// The English text itself is the key, so rewording a prompt also changes what is looked up in the
// translation table.
CString translated(const char* key) { return core::translate(key); }

// Translates first and fills {1} afterwards, so a translation may place the argument wherever its
// grammar needs it. Untranslated, "{1} Installer" with "TARVEN" gives "TARVEN Installer".
CString translated(const char* key, const CString& argument) {
  CString text;
  core::formatText(text, translated(key).c_str(), 1, argument.c_str());
  return text;
}

// Begins with a line break because the callers append it straight after the feature's name.
CString skipFeatureText() {
  return translated("\nThe installation of this feature can be skipped and retried in the future.\n\n"
                    "Do you want to skip it and continue the installation?");
}

}  // namespace

// With an installer at hand the title is the installer's own, and withTitle counts only on a
// kScreenPpc screen. Prompts can also exist without an installer, and then a fixed name is used.
CString promptTitle(const engine::InstallerMessages& prompts, bool withTitle) {
  if (const engine::Installer* installer = prompts.installer()) {
    return installer->buildInstallerTitle(withTitle && ui::getScreenType() == ui::kScreenPpc);
  }
  return translated("{1} Installer", u"TARVEN");
}

namespace {

// The page shown in the wizard window: the topmost open dialog when it is
// that window or lies inside it.
os::HWND pageOf(os::HWND wizardWindow) {
  const os::HWND top = ui::topDialog();
  // A top dialog outside the wizard is passed over, so the box does not get an unrelated owner.
  // Equality is tested separately because a window is not its own child.
  if (top && (top == wizardWindow || os::isChild(wizardWindow, top))) return top;
  return wizardWindow;
}

}  // namespace

// Shows one box and returns the button pressed. The window handle is tested at each call, since
// the wizard window may not exist yet or may already be destroyed.
int UserPrompts::showPrompt(const CString& text, uint32_t style, bool withTitle) {
  const CString title = promptTitle(*this, withTitle);
  if (os::isWindow(ownerWindow_)) return ui::showMessageBox(pageOf(ownerWindow_), text, title, style);
  // No wizard window of ours: the boxes are owned by whatever is in front.
  if (os::HWND fallback = os::getForegroundWindow()) ui::setMainWindowHandle(fallback);
  // The main window handle has to be set before this call. With no foreground window it keeps its
  // earlier value.
  return ui::showMessageBoxToTopDialog(text, title, style);
}

// Only IDYES gives true; any other result of the box counts as No.
bool UserPrompts::ask(const CString& text) { return showPrompt(text, kQuestionStyle, true) == ui::IDYES; }

// The name inside the question is built with withTitle false, while ask requests the caption with
// true, so the two can differ on a kScreenPpc screen.
bool UserPrompts::askExit() { return ask(translated("Are you sure you want to exit {1}?", promptTitle(*this, false))); }

bool UserPrompts::askFixRapiSettings() {
  return ask(translated("The installer has detected some problems in the RAPI settings that could prevent the "
                        "comunication with the device.\n\nDo you want to fix them?"));
}

bool UserPrompts::askDowngrade(const CString& version) {
  return ask(translated("A more recent version is already installed.\nContinuing with this installation will "
                        "downgrade the installed program to version {1}.\n\nDo you want to proceed?",
                        version));
}

bool UserPrompts::askRemoveInstalled(const CString& productName) {
  return ask(translated("{1} has already been installed. Continuing with the installation will remove it.\n\n"
                        "Do you want to continue?",
                        productName));
}

bool UserPrompts::askUseProxy() { return ask(translated("Proxy settings found. Do you want to use them?")); }

bool UserPrompts::askStopUpdateSearch() {
  return ask(translated("Are you sure you want to stop the research for new updates?"));
}

bool UserPrompts::askProceedWithoutServer() {
  return ask(translated("Without connecting to the update server you cannot install or update features.\n"
                        "Do you want to proceed anyway?"));
}

bool UserPrompts::askProceedWithOldBulletin() {
  return ask(translated("Update bulletin is out of date. You cannot install or update features.\n"
                        "Do you want to proceed anyway?"));
}

bool UserPrompts::askDownloadRevision(const core::Version& revision) {
  return ask(translated("Revision number {1} is available.\n\nDo you want to download it?", revision.toString()));
}

bool UserPrompts::askRevertRevision(const core::Version& revision) {
  return ask(translated("A more recent revision is already installed.\n\nDo you want to revert to revision {1}?",
                        revision.toString()));
}

bool UserPrompts::askUpdateInstaller() {
  return ask(translated("A new version of the installation manager has been released.\n\nDo you want to update it?"));
}

bool UserPrompts::askOtherDeviceApplication() {
  return ask(translated("An installed application for a different device has been detected.\n\n"
                        "Do you want to continue anyway?"));
}

// The dialog gets applyToAll by reference, so the caller's variable can carry the user's choice
// back along with the code.
int32_t UserPrompts::askFileExists(const CString& fileName, bool& applyToAll) {
  switch (showFileExistsDialog(fileName, applyToAll)) {
    case kFileExistsOverwriteButton:
      return engine::kFileExistsOverwrite;
    case kFileExistsSkipButton:
      return engine::kFileExistsSkip;
    default:
      // Whatever is not one of the two buttons above means rename, so a file is overwritten only
      // on the explicit choice.
      return engine::kFileExistsRename;
  }
}

bool UserPrompts::askStopEulaDownload() {
  return ask(translated("Are you sure you want to stop the EULA download in progress?"));
}

// The name is joined between two translated parts instead of filling a {1}, so the first key has
// to keep its trailing space.
bool UserPrompts::askRetryFeatureDownload(const CString& featureName) {
  return ask(translated("An error occurred while trying to download the feature: ") + featureName +
             translated("\n\nDo you want to try to download it again?\n\nChoosing No will abort installation."));
}

// The text promises an abort on No, but the method just returns false; the caller has to carry the
// abort out.
bool UserPrompts::askResumeInstallation() {
  return ask(translated("An error occurred while installing features to the destination folder.\n"
                        "Do you want to resume installation?\n\nChoosing No will abort installation."));
}

bool UserPrompts::askSkipFeatureDownload(const CString& featureName) {
  return ask(translated("An error occurred while trying to download the feature: ") + featureName + skipFeatureText());
}

bool UserPrompts::askSkipFeatureInstall(const CString& featureName) {
  return ask(translated("An error occurred while installing the feature: ") + featureName + skipFeatureText());
}

bool UserPrompts::askRetryUninstall() {
  return ask(translated("An error occurred while trying to uninstall the program.\n\nPlease make sure that the "
                        "application is not running and the destination folder isn't write-protected.\n"
                        "Do you want to retry the uninstallation?\n\nChoosing No will abort installation."));
}

bool UserPrompts::askForceUninstall() {
  return ask(translated("An error occurred while trying to uninstall the program.\n\nYou can force the "
                        "uninstallation but this could leave some file on your device.\nDo you want to force the "
                        "uninstallation?\n\nChoosing No will abort installation."));
}

bool UserPrompts::askResumeUninstall() {
  return ask(translated("An error occurred while trying to uninstall the program.\n\nPlease make sure that your "
                        "device is correctly connected to your computer.\nDo you want to resume your "
                        "uninstallation?\n\nChoosing No will abort installation."));
}

// False here means that the current update state is kept, as the text tells the user, and not an
// abort as in the uninstall questions above.
bool UserPrompts::askRollback() {
  return ask(translated("Do you want to rollback to your previous installation?\n\n"
                        "Choosing No will leave the program at the current update state."));
}

int32_t UserPrompts::askFilesInUse(const std::vector<engine::LockingApplication>& applications) {
  switch (showLockedFilesDialog(applications)) {
    case kLockedFilesIgnoreButton:
      return engine::kFilesInUseIgnore;
    case kLockedFilesRetryButton:
      return engine::kFilesInUseRetry;
    default:
      // Any result other than ignore or retry ends up as exit, so going on with files in use takes
      // an explicit choice.
      return engine::kFilesInUseExit;
  }
}

bool UserPrompts::askReboot() {
  const engine::Installer* run = installer();
  // Without an installer the mode is unknown, and the installation wording below is used.
  if (run && run->getWizardMode() == engine::kModeRemoval) {
    return ask(translated("In order to complete the uninstallation, a system reboot is necessary.\n\n"
                          "Would you like to reboot now?"));
  }
  return ask(translated("In order to complete the installation, a system reboot is necessary.\n\n"
                        "Would you like to reboot now?"));
}

void UserPrompts::showMessage(const CString& text, int32_t severity, bool withTitle) {
  // Logged before the box opens, so the text is in the log while the user has yet to answer.
  engine::adminLog(text);
  static const uint32_t icons[] = {ui::MB_ICONINFORMATION, ui::MB_ICONWARNING, ui::MB_ICONERROR};
  // The severity is the index into the table, so the order of the icons must follow the severity
  // values: 0 information, 1 warning. A value out of range, such as -1, adds no icon and leaves a
  // plain OK box.
  const uint32_t icon = severity >= 0 && severity <= engine::kSeverityError ? icons[severity] : 0;
  showPrompt(text, ui::MB_OK | icon, withTitle);
}

bool UserPrompts::askInstallPcVersion() {
  return ask(translated("Controller not found. Do you want to install the PC version?"));
}

// Bypasses showPrompt: the title is fixed and untranslated, the wizard window is not looked up,
// and the last argument is ignored. The caller's style is passed on as it is and the raw button
// code comes back, so boxes other than yes/no work too.
int32_t UserPrompts::showScriptMessageBox(const CString& text, uint32_t style, int32_t) {
  return ui::showMessageBoxToTopDialog(text, u"Tarven Installer", style);
}

}  // namespace zet::wizard
