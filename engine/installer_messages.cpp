/*
 * Turns installer events into translated log text and answers the installer's questions with fixed
 * replies, so a run needs nobody at the screen. An InstallerMessages method looks up its English
 * key, fills the numbered placeholders and hands the result to showMessage with a severity; the
 * one exception is a failed unregistration, which goes straight to the log. The InstallerEventLog
 * questions wait for no input: they return a constant, and all but the file-exists one log a line
 * first. Those log lines are plain English and skip the translation table.
 */
#include "engine/installer_messages.h"

#include "core/format_text.h"
#include "core/translation_table.h"
#include "engine/admin_log.h"
#include "engine/installer.h"
#include "platform/file_operations.h"

namespace zet::engine {
namespace {

// The keys are looked up exactly as they were always written, misspellings
// included, or their translations would not be found.
CString translated(const char* key) { return core::translate(key); }

// The key is translated before the placeholder is filled, so the lookup sees the bare key with {1}
// still in it; text that already held a name would not match. The number passed to formatText has
// to equal the count of strings after it. The translated temporary lives until the call ends, so
// its c_str() stays valid throughout.
CString translated(const char* key, const CString& first) {
  CString text;
  core::formatText(text, translated(key).c_str(), 1, first.c_str());
  return text;
}

CString translated(const char* key, const CString& first, const CString& second) {
  CString text;
  core::formatText(text, translated(key).c_str(), 2, first.c_str(), second.c_str());
  return text;
}

}  // namespace

// Stands outside the unnamed namespace, unlike the helpers above, so other source files can link
// to it. It takes text only: a caller turns numbers into strings first, as msgErrorExecuting does.
CString formatMessage3(const char* key, const CString& first, const CString& second, const CString& third) {
  CString text;
  core::formatText(text, translated(key).c_str(), 3, first.c_str(), second.c_str(), third.c_str());
  return text;
}

// Severity and flag are dropped here, so the log line alone does not show whether a message was an
// error or a notice.
void InstallerMessages::showMessage(const CString& text, int32_t, bool) { adminLog(text); }

// The script gets its own default back as if a user had chosen it. The log is flushed before
// returning, ahead of whatever the script does with that answer.
int32_t InstallerMessages::showScriptMessageBox(const CString& text, uint32_t, int32_t defaultResult) {
  adminLog(text);
  adminLogFlush();
  return defaultResult;
}

// Without an installer attached the translated word "Program" stands in, so messages that name the
// program still read as sentences.
CString InstallerMessages::programName() const {
  return installer_ ? installer_->getProgramName() : translated("Program");
}

void InstallerMessages::msgUninstallFirst() {
  showMessage(translated("You must uninstall the program before continuing."), kSeverityInfo, true);
}

void InstallerMessages::msgNoServerConnection() {
  showMessage(translated("Failed estabilishing a connection to the update server.\nThe installation cannot continue."),
              kSeverityError, true);
}

void InstallerMessages::msgBulletinOutOfDate() {
  showMessage(translated("Update bulletin is out of date.\nThe installation cannot continue."), kSeverityError, true);
}

void InstallerMessages::msgBackupNotValid() {
  showMessage(translated("The selected full backup is not valid."), kSeverityError, true);
}

// The adjacent literals join into one key, line break included. The source may be split elsewhere,
// but changing a character of the joined text changes the key.
void InstallerMessages::msgBackupMissingConfig() {
  showMessage(translated("The selected full backup doesn't contain required configuration files.\n"
                         "Please regenerate the backup."),
              kSeverityError, true);
}

void InstallerMessages::msgBackupInvalidConfig() {
  showMessage(translated("The selected full backup contains invalid configuration files.\nPlease regenerate the backup."),
              kSeverityError, true);
}

void InstallerMessages::msgBackupIncompatible() {
  showMessage(translated("The selected full backup is not compatible with this installer version.\n"
                         "Please regenerate the backup."),
              kSeverityError, true);
}

void InstallerMessages::msgBackupFromFuture() {
  showMessage(translated("The selected full backup is made for a future program version. "
                         "It cannot be used for this program version."),
              kSeverityError, true);
}

void InstallerMessages::msgPostInstallFailed() {
  showMessage(translated("Error executing post installation routines."), kSeverityError, true);
}

// With error 5 the second line reads "Error (5): " followed by errorText. The code is formatted as
// signed, so negative values keep their minus sign.
void InstallerMessages::msgErrorExecuting(const CString& what, int32_t error, const CString& errorText) {
  showMessage(formatMessage3("An error occurred while executing {1}.\n\nError ({2}): {3}", what,
                             CString::Formatted(u"%d", error), errorText),
              kSeverityError, true);
}

void InstallerMessages::msgUninstallFailed(const CString& name) {
  showMessage(translated("An error occurred while uninstalling {1}.\nThe installation cannot continue.", name),
              kSeverityError, true);
}

void InstallerMessages::msgUninstallNamedFirst(const CString& name) {
  showMessage(translated("You must uninstall {1} before continuing.", name), kSeverityInfo, true);
}

void InstallerMessages::msgInstallFailed(const CString& name, const CString& errorText) {
  showMessage(translated("An error occurred while installing {1}.\nThe installation cannot continue\n\n\n"
                         "The error reported was {2}",
                         name, errorText),
              kSeverityError, true);
}

void InstallerMessages::msgNoWriteRights() {
  showMessage(translated("An error occurred while installing {1}.\nYou have no write rights to complete the "
                         "installation. Try to install the program as an administrator.",
                         programName()),
              kSeverityError, true);
}

// Two keys, each filled on its own: the second one's {1} is the size.
void InstallerMessages::msgNotEnoughSpace(uint64_t missingBytes, const CString& storage) {
  // The blank line between the two sentences belongs to the first key, so a translation has to
  // carry it too. In the second key {2} is the storage name.
  const CString text =
      translated("Cannot install {1}. There is not enough free disk space.\n\n", programName()) +
      translated("Please free at least an additional {1} of disk space on {2} to continue.",
                 platform::formatSize(missingBytes, 1, false), storage);
  showMessage(text, kSeverityError, true);
}

// A failed unregistration is only logged, while a failed registration is a warning, not an error,
// because the program may still work in part.
void InstallerMessages::msgRegistrationFailed(const CString& component, bool registering) {
  if (!registering) {
    adminLog(translated("An error occured while unregistering {1}.", component));
    return;
  }
  showMessage(translated("An error occured while registering {1}.\n\n"
                         "The program may not work properly without registering it.",
                         component),
              kSeverityWarning, true);
}

// The text is shown as given, with no lookup, so the caller translates it beforehand.
void InstallerMessages::msgError(const CString& text) { showMessage(text, kSeverityError, true); }

// True agrees to the removal; the log line is the only notice of it.
bool InstallerEventLog::askRemoveInstalled(const CString& productName) {
  adminLog(productName + u" has already been installed. Continuing with the installation will remove it.");
  return true;
}

bool InstallerEventLog::askUseProxy() {
  adminLog(u"Proxy settings set for this device.");
  return true;
}

bool InstallerEventLog::askOtherDeviceApplication() {
  adminLog(u"An installed application for a different device has been detected. Ignored.");
  return false;
}

// Skip keeps the file already there, and applyToAll extends that answer to later conflicts.
// Nothing is logged, so skipped files leave no trace from here.
int32_t InstallerEventLog::askFileExists(const CString&, bool& applyToAll) {
  applyToAll = true;
  return kFileExistsSkip;
}

// Declines the retry. A constant true could keep a caller that loops on this answer repeating a
// failing download without end.
bool InstallerEventLog::askRetryFeatureDownload(const CString& featureName) {
  adminLogSection(u"An error occurred while trying to download the feature: " + featureName);
  return false;
}

bool InstallerEventLog::askResumeInstallation() {
  adminLogSection(u"An error occurred while trying to installing program's features");
  return false;
}

bool InstallerEventLog::askRetryUninstall() {
  adminLogSection(u"An error occurred while trying to uninstall program's features");
  return false;
}

bool InstallerEventLog::askForceUninstall() {
  adminLogSection(u"An error occurred while trying to uninstall the program.");
  return false;
}

bool InstallerEventLog::askResumeUninstall() {
  adminLogSection(u"An error occurred while trying to uninstall the program. Device not connected.");
  return false;
}

// Unlike the failure questions above, this one agrees: a failed upgrade is rolled back.
bool InstallerEventLog::askRollback() {
  adminLogSection(u"An error occurred while upgrading the program. Rolling back...");
  return true;
}

// The locking applications are not listed in the log, only the need for a reboot.
int32_t InstallerEventLog::askFilesInUse(const std::vector<LockingApplication>&) {
  adminLog(u"System reboot is required to finalize the installation.");
  return kFilesInUseIgnore;
}

// False declines the reboot, leaving it to be done later. The text matches the one in
// askFilesInUse except for the full stop, so a log may hold both lines.
bool InstallerEventLog::askReboot() {
  adminLog(u"System reboot is required to finalize the installation");
  return false;
}

}  // namespace zet::engine
