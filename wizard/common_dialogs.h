// The wizard's small dialogs: About, release notes, details, a file that
// already exists, and files that running applications hold; and the
// restart of the installer with administrative rights.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/version.h"
#include "engine/installer.h"
#include "engine/installer_messages.h"
#include "os/cstring.h"
#include "os/ui/classlib/wnd.h"
#include "tfUiUtils/file_dialog.h"

namespace zet::wizard {

// Buttons of the file-exists dialog.
constexpr int kFileExistsOverwriteButton = 1125;
constexpr int kFileExistsSkipButton = 1126;
constexpr int kFileExistsRenameButton = 1127;

// Buttons of the locked-files dialog.
constexpr int kLockedFilesExitButton = 1113;
constexpr int kLockedFilesIgnoreButton = 1114;
constexpr int kLockedFilesRetryButton = 1115;

// Controls of the About dialog.
constexpr int kAboutProgramName = 1100;
constexpr int kAboutProgramVersion = 1101;
constexpr int kAboutProgramDate = 1102;
constexpr int kAboutNotice = 1103;
constexpr int kAboutTapArea = 1105;
constexpr int kAboutInstallerVersion = 1106;
constexpr int kAboutInstallerDate = 1107;

// The installer's own date, shown beside its version.
constexpr char16_t kInstallerDateText[] = u"2020-03-15";

// The button that ended the dialog (another value when it was closed);
// `applyToAll` receives the state of its "Apply to all" box. Without a
// screen the scripted answer is taken.
int showFileExistsDialog(const CString& fileName, bool& applyToAll);
// The applications are listed by name and process id. `exitOffered` adds
// "Exit"; the cancel key then acts as it, else it retries.
int showLockedFilesDialog(const std::vector<engine::LockingApplication>& applications, bool exitOffered = false);

// "Version {1}", with " (build {2})" when the build is not empty.
CString aboutVersionText(const CString& versionText, const core::Version& build);
// A year-month-day date as a long date; the text unchanged with locale 0
// or when it is not a valid date.
CString longDateText(uint32_t locale, const CString& date);

struct AboutInfo {
  uint32_t locale = 0;
  CString caption;
  CString programName;
  CString versionText;
  core::Version build;
  CString date;
  CString notice;
};
// The About box of the run's installer, owned by `owner`.
void showAboutDialog(engine::Installer& installer, os::CWnd* owner);
intptr_t showAboutDialog(const AboutInfo& info, os::CWnd* owner);

// The read-only text boxes; both end with OK.
void showReleaseNotesDialog(const CString& text, os::CWnd* owner);
void showDetailsDialog(const CString& text, os::CWnd* owner);

// For the developer tool: the dialog ("about", "locked-files",
// "file-exists", "release-notes", "details") shown modeless with sample
// texts; 0 for another name.
os::HWND openPreviewDialog(const std::string& name);

// The file dialog's options for a dialog of this run: the installer's data
// folders stay, as the device's own folders do.
ui::COpenFileDlg::Options fileDialogOptions(const engine::Installer& installer);

// Saves the wizard's choices and starts the installer again with
// administrative rights; ends the wizard with 2 when it started.
bool restartAsAdministrator(engine::Installer& installer, os::CWnd* wizard);

}  // namespace zet::wizard
