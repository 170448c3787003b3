/*
 * Shows the wizard's small dialogs: about, release notes, details, file exists and locked files.
 * The show functions build a dialog on the stack, run it modally and return or pass on its result;
 * openPreviewDialog builds the same classes on the heap with sample data and shows them without a
 * modal loop. All share a base that selects the wizard's resource module before the window is
 * made. The file-exists and locked-files questions go to ui::runDialog instead when no screen is
 * up. Text helpers for versions and dates feed the about box.
 */
#include "wizard/common_dialogs.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

#include "core/format_text.h"
#include "core/text_traits.h"
#include "core/translation_table.h"
#include "engine/admin_log.h"
#include "os/ui/controls/control_messages.h"
#include "platform/app_identity.h"
#include "tfUiUtils/dialog_stack.h"
#include "tfUiUtils/dlg_base.h"
#include "tfUiUtils/message_box.h"
#include "wizard/installer_app.h"

namespace zet::wizard {

namespace {

// Templates by screen type, in the order of the dialog base's record.
ui::DialogIdRecord record(const std::array<uint32_t, 4>& ids) {
  return ui::makeDialogIdRecord(ids[0], ids[1], ids[2], ids[3]);
}
constexpr std::array<uint32_t, 4> kAboutTemplates{159, 160, 161, 158};
constexpr std::array<uint32_t, 4> kLockedFilesTemplates{170, 171, 172, 169};
constexpr std::array<uint32_t, 4> kReleaseNotesTemplates{151, 152, 153, 150};
constexpr std::array<uint32_t, 4> kDetailsTemplates{155, 156, 157, 154};
constexpr std::array<uint32_t, 4> kFileExistsTemplates{181, 182, 183, 180};

constexpr int kLockedFilesText = 1117;
constexpr int kLockedFilesList = 1116;
constexpr int kReleaseNotesText = 1087;
constexpr int kDetailsText = 1097;
constexpr int kFileExistsMessage = 1124;
constexpr int kFileExistsApplyToAll = 1123;

// The key is the English text itself, with {1} where the argument goes. It is translated before
// the argument is put in, so a translation may place {1} elsewhere in the sentence.
CString filled(const char* key, const CString& argument) {
  CString out;
  core::formatText(out, core::translate(key).c_str(), 1, argument.c_str());
  return out;
}

// A dialog of the wizard's module that makes itself modal over its owner.
class WizardDialog : public ui::CDlgBase {
 public:
  WizardDialog(const std::array<uint32_t, 4>& ids, os::CWnd* owner) : CDlgBase(record(ids), owner) {
    disableMenuSoftKey();
    setFitTemplateBelowBar(true);
  }
  // The resource module is chosen before the base class runs the dialog, since the template
  // numbers of this file belong to the wizard's module.
  intptr_t DoModal() override {
    useWizardResources();
    return CDlgBase::DoModal();
  }
  // Shown without a modal loop, for the developer tool; it deletes itself.
  os::HWND openModeless() {
    useWizardResources();
    // Set before Create, because from then on the end of the window deletes the object through
    // PostNcDestroy. Call openModeless only on an object made with new, and do not delete it
    // afterwards.
    modeless_ = true;
    if (!Create(currentDialogId())) return 0;
    ShowWindow(os::SW_SHOW);
    os::setActiveWindow(m_hWnd);
    return m_hWnd;
  }

 protected:
  void PostNcDestroy() override {
    // Modal dialogs live on their caller's stack and leave modeless_ false, so they are not
    // deleted here.
    if (modeless_) delete this;
  }

 private:
  static void useWizardResources() {
    // When the module is not found, the default module stays what it was.
    if (os::HINSTANCE wizard = os::findResourceModule("wizard")) os::setDefaultResourceModule(wizard);
  }
  bool modeless_ = false;
};

// --- About -------------------------------------------------------------------

class AboutDialog : public WizardDialog {
 public:
  AboutDialog(const AboutInfo& info, os::CWnd* owner) : WizardDialog(kAboutTemplates, owner), info_(info) {
    setOkSoftKey();
  }

  bool OnInitDialog() override {
    CDlgBase::OnInitDialog();
    SetWindowText(info_.caption.c_str());
    setItemText(kAboutProgramName, info_.programName);
    setItemText(kAboutProgramVersion, aboutVersionText(info_.versionText, info_.build));
    setItemText(kAboutProgramDate, longDateText(info_.locale, info_.date));
    // The installer's own version and date come from constants built into the program, not from
    // the project's data in info_.
    setItemText(kAboutInstallerVersion,
                aboutVersionText(kProgramVersionText, core::Version::fromText(kProgramBuildText)));
    setItemText(kAboutInstallerDate, longDateText(info_.locale, kInstallerDateText));
    setItemText(kAboutNotice, info_.notice);
    closeDateGap();
    return true;
  }

  void OnScreenChanged() override {
    // The base class handles the new screen first; the gap is then closed in whatever layout that
    // leaves.
    WizardDialog::OnScreenChanged();
    closeDateGap();
  }

  bool OnCommand(os::WPARAM wParam, os::LPARAM lParam) override {
    // A tap on the "Powered by" line shows or hides the installer's own version.
    if (os::LOWORD(wParam) == kAboutTapArea && os::HIWORD(wParam) == os::STN_CLICKED) {
      const os::CWnd* version = GetDlgItem(kAboutInstallerVersion);
      // The control's own visibility is the state, so no flag has to be kept in step. The date
      // line follows the version line even if the two ever differed.
      const bool show = !(version && version->IsWindowVisible());
      showItem(kAboutInstallerVersion, show);
      showItem(kAboutInstallerDate, show);
      return true;
    }
    return CDlgBase::OnCommand(wParam, lParam);
  }

 private:
  // A project without a date leaves no empty line: the notice moves up.
  void closeDateGap() {
    // Does nothing for a project with a date, so the notice then keeps its place from the
    // template.
    if (!info_.date.IsEmpty()) return;
    showItem(kAboutProgramDate, false);
    os::CWnd* date = GetDlgItem(kAboutProgramDate);
    os::CWnd* notice = GetDlgItem(kAboutNotice);
    if (!date || !notice) return;
    os::RECT from{};
    date->GetWindowRect(&from);
    // GetWindowRect gives screen coordinates, while MoveWindow places a child in its parent's
    // client coordinates, so both rectangles are converted before they are compared.
    ScreenToClient(&from);
    os::RECT to{};
    notice->GetWindowRect(&to);
    ScreenToClient(&to);
    // The notice rises by the height of the date line, but not above that line's top. With the
    // date at 60 to 76 and the notice at 80, the new top is max(60, 64) = 64; a notice at 70 would
    // stop at 60. The bottom edge stays, so the notice box grows by the distance moved.
    const int top = std::max(from.top, to.top - (from.bottom - from.top));
    notice->MoveWindow(to.left, top, to.right - to.left, to.bottom - top, false);
  }

  AboutInfo info_;
};

// --- text boxes ------------------------------------------------------------------

class TextDialog : public WizardDialog {
 public:
  // `textStyle` is added to the text box's style.
  TextDialog(const std::array<uint32_t, 4>& ids, const char* caption, int textId, const CString& text,
             os::CWnd* owner, os::DWORD textStyle = 0)
      : WizardDialog(ids, owner), caption_(caption), textId_(textId), text_(text), textStyle_(textStyle) {
    setOkSoftKey();
  }

  bool OnInitDialog() override {
    CDlgBase::OnInitDialog();
    SetWindowText(core::translate(caption_).c_str());
    // The extra style is added to the box after it exists and before the text goes in. With a
    // textStyle of 0 the template's style is left alone.
    if (os::CWnd* box = GetDlgItem(textId_); box && textStyle_) box->ModifyStyle(0, textStyle_);
    CString text = text_;
    // The box breaks lines only at CR LF.
    text.Replace(u"\r\n", u"\n");
    // CR LF pairs were folded to a bare LF just before, so existing pairs do not become CR CR LF
    // here. Text with mixed line ends comes out with CR LF throughout.
    text.Replace(u"\n", u"\r\n");
    setItemTextQuiet(textId_, text);
    // The soft-key bar comes up with the activation.
    PostMessage(os::WM_ACTIVATE, os::WA_ACTIVE, 0);
    return true;
  }

 private:
  // Only the pointer is kept, and it is used as a translation key when the dialog opens, so it
  // must stay valid until then; a string literal does.
  const char* caption_;
  int textId_;
  CString text_;
  os::DWORD textStyle_;
};

// --- files ---------------------------------------------------------------------------

class FileExistsDialog : public WizardDialog {
 public:
  FileExistsDialog(const CString& fileName, os::CWnd* owner)
      : WizardDialog(kFileExistsTemplates, owner), fileName_(fileName) {
    disableCancelSoftKey();
  }

  bool OnInitDialog() override {
    CDlgBase::OnInitDialog();
    setItemText(kFileExistsMessage,
                filled("The file {1} already exists.\n\nWhat do you want to do with it?", fileName_));
    return true;
  }

  bool OnCommand(os::WPARAM wParam, os::LPARAM lParam) override {
    const int id = os::LOWORD(wParam);
    if (id == kFileExistsOverwriteButton || id == kFileExistsSkipButton || id == kFileExistsRenameButton) {
      // Read while the check box still exists: the caller asks applyToAll() only after DoModal has
      // returned. If the dialog ends in another way, the answer stays false.
      applyToAll_ = isItemChecked(kFileExistsApplyToAll);
      // The button's id is the dialog's result, which showFileExistsDialog returns unchanged.
      EndDialog(id);
      return true;
    }
    return CDlgBase::OnCommand(wParam, lParam);
  }

  bool applyToAll() const { return applyToAll_; }

 private:
  CString fileName_;
  bool applyToAll_ = false;
};

// Lists the applications that hold files and ends with the id of the Retry, Ignore or Exit button.
// exitOffered decides whether Exit can be a result at all, both for the button and for cancelling.
class LockedFilesDialog : public WizardDialog {
 public:
  LockedFilesDialog(const std::vector<engine::LockingApplication>& applications, bool exitOffered, os::CWnd* owner)
      : WizardDialog(kLockedFilesTemplates, owner), applications_(applications), exitOffered_(exitOffered) {}

  bool OnInitDialog() override {
    CDlgBase::OnInitDialog();
    if (!exitOffered_) showItem(kLockedFilesExitButton, false);
    // With no known application the list would be empty, so it is hidden and the text tells the
    // user to close everything instead.
    if (applications_.empty()) {
      showItem(kLockedFilesList, false);
      setItemText(kLockedFilesText,
                  core::translate("Some files that should be updated are locked. Close all the applications and then "
                                  "click Retry or click Ignore to continue the setup. If you select ignore a reboot "
                                  "will be required at the end of the setup."));
    }
    for (const engine::LockingApplication& application : applications_) {
      const CString line = application.name + CString::Formatted(u" (PID: %d)", static_cast<int>(application.processId));
      // The message is sent, not posted, so the list handles it while the text of line is still
      // alive; line ends with this pass of the loop. An entry reads like "Field Notes (PID: 412)".
      SendDlgItemMessage(kLockedFilesList, os::LB_ADDSTRING, 0, reinterpret_cast<os::LPARAM>(line.c_str()));
    }
    return true;
  }

  bool OnCommand(os::WPARAM wParam, os::LPARAM lParam) override {
    const int id = os::LOWORD(wParam);
    if (id == kLockedFilesExitButton) {
      // The run's prompts ask before the user leaves the installation.
      if (exitOffered_) EndDialog(id);
      // The command counts as handled even when Exit is not offered, so it does not reach the base
      // class and the dialog stays open.
      return true;
    }
    if (id == kLockedFilesIgnoreButton || id == kLockedFilesRetryButton) {
      EndDialog(id);
      return true;
    }
    return CDlgBase::OnCommand(wParam, lParam);
  }

  // Cancelling gives one of the button ids too, so callers need no case of their own for it.
  // Without an exit it means Retry, not Ignore, so the locked files are not passed over by
  // accident.
  void OnCancel() override { EndDialog(exitOffered_ ? kLockedFilesExitButton : kLockedFilesRetryButton); }

 private:
  std::vector<engine::LockingApplication> applications_;
  bool exitOffered_;
};

// Prefers the topmost open dialog, so that a question raised from within another dialog is owned
// by that one; the main window comes next. Null when there is neither.
os::CWnd* topOwner() {
  os::HWND owner = ui::topDialog();
  if (!owner) owner = ui::getMainWindowHandle();
  return owner ? os::CWnd::FromHandle(owner) : nullptr;
}

}  // namespace

CString aboutVersionText(const CString& versionText, const core::Version& build) {
  CString text = versionText;
  // A build without any parts is left out. Untranslated, "1.2" with build 3 gives "Version 1.2
  // (build 3)", and without a build "Version 1.2".
  if (build.count() > 0) text += filled(" (build {1})", build.toString());
  return filled("Version {1}", text);
}

CString longDateText(uint32_t locale, const CString& date) {
  // The locale is only tested for zero here; the language of the day and month names comes from
  // the translation table.
  if (locale == 0) return date;
  int year = 0;
  int month = 0;
  int day = 0;
  char tail = 0;
  const std::string narrow = core::toUtf8(date.c_str());
  // Only a date in the form 2020-03-15 passes; other text is shown as it came. The length refuses
  // "2020-3-5", and the extra %c refuses "2020-03-1x", where it makes the count 4 instead of 3.
  if (date.GetLength() != 10 || std::sscanf(narrow.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &tail) != 3) {
    return date;
  }
  std::tm time{};
  // std::tm counts years from 1900 and months from 0, so 2020-03 is stored as 120 and 2.
  time.tm_year = year - 1900;
  time.tm_mon = month - 1;
  time.tm_mday = day;
  // Noon leaves room for a daylight-saving shift of an hour, which at midnight could move the date
  // to the day before.
  time.tm_hour = 12;
  // mktime rewrites its argument, so it works on a copy. The copy supplies the weekday and shows
  // whether the day or month was out of range: month 13 comes back as January, which fails the
  // comparison and so keeps the index into kMonths below 12.
  std::tm normalised = time;
  // A day that does not exist (February 30) moves on to another month.
  if (year < 1601 || std::mktime(&normalised) == -1 || normalised.tm_mday != day || normalised.tm_mon != month - 1) {
    return date;
  }
  static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  // With untranslated names, 2020-03-15 becomes "Sunday, March 15, 2020".
  return CString::Formatted(u"%s, %s %d, %d", core::translate(kDays[normalised.tm_wday]).c_str(),
                            core::translate(kMonths[month - 1]).c_str(), day, year);
}

int showFileExistsDialog(const CString& fileName, bool& applyToAll) {
  // Without a screen the same question goes to ui::runDialog, which gets the address of applyToAll
  // in place of the check box.
  if (!ui::screenIsUp()) {
    return ui::runDialog(filled("The file {1} already exists.\n\nWhat do you want to do with it?", fileName),
                         core::translate("File in Use"), &applyToAll);
  }
  FileExistsDialog dialog(fileName, topOwner());
  const int result = static_cast<int>(dialog.DoModal());
  // Overwrites the caller's value on this path, also with false, so a value from an earlier
  // question does not linger.
  applyToAll = dialog.applyToAll();
  return result;
}

int showLockedFilesDialog(const std::vector<engine::LockingApplication>& applications, bool exitOffered) {
  // Builds one line per application in the same form as the dialog's list, or the general text
  // when the list is empty. exitOffered has no effect on this path.
  if (!ui::screenIsUp()) {
    CString text;
    for (const engine::LockingApplication& application : applications) {
      if (!text.IsEmpty()) text += u'\n';
      text += application.name + CString::Formatted(u" (PID: %d)", static_cast<int>(application.processId));
    }
    if (text.IsEmpty()) {
      text = core::translate(
          "Some files that should be updated are locked. Close all the applications and then click Retry or click "
          "Ignore to continue the setup. If you select ignore a reboot will be required at the end of the setup.");
    }
    return ui::runDialog(text, core::translate("File in Use"), nullptr);
  }
  LockedFilesDialog dialog(applications, exitOffered, topOwner());
  return static_cast<int>(dialog.DoModal());
}

intptr_t showAboutDialog(const AboutInfo& info, os::CWnd* owner) {
  AboutDialog dialog(info, owner);
  return dialog.DoModal();
}

// Gathers the project's data into an AboutInfo and passes it to the overload above, so the dialog
// itself needs no access to the installer.
void showAboutDialog(engine::Installer& installer, os::CWnd* owner) {
  const model::ProjectSettings& settings = installer.projectSettings();
  AboutInfo info;
  info.locale = installer.getLanguageId();
  info.caption = filled("About {1}", installerTitle(installer, false));
  info.programName = installer.getProgramName();
  info.versionText = settings.programVersionText();
  info.build = settings.revisionNumber();
  info.date = settings.revisionDate();
  info.notice = settings.copyright();
  // Without a notice of the project the installer tells its own version and build.
  if (info.notice.IsEmpty()) info.notice = filled("Installer version {1}", platform::getVersionString(false));
  showAboutDialog(info, owner);
}

void showReleaseNotesDialog(const CString& text, os::CWnd* owner) {
  TextDialog dialog(kReleaseNotesTemplates, "Release Notes", kReleaseNotesText, text, owner);
  dialog.DoModal();
}

void showDetailsDialog(const CString& text, os::CWnd* owner) {
  // The added style is what sets this box apart from the release notes, besides its template,
  // caption and control id.
  TextDialog dialog(kDetailsTemplates, "Details", kDetailsText, text, owner, os::ES_PATHWRAP);
  dialog.DoModal();
}

ui::COpenFileDlg::Options fileDialogOptions(const engine::Installer& installer) {
  ui::COpenFileDlg::Options options;
  // Hands the file dialog the program's data folder and the installer's own as its protected
  // folders.
  options.protectedFolders = {installer.getProgramDataFolder(), installer.getInstallerDataFolder()};
  return options;
}

// The simulated device has one user with every right: there is nothing to
// elevate to, so the choices are saved as for a restart and the run goes on
// in this process, which already may do what the restart would.
bool restartAsAdministrator(engine::Installer& installer, os::CWnd* wizard) {
  // Every path returns false, so the result does not tell a failed save from a completed notice.
  // The log entry and the message appear only after the settings were saved and a target platform
  // is named.
  if (!installer.saveSettingsForRestart()) return false;
  if (installer.getTargetPlatformName().IsEmpty()) return false;
  engine::adminLog(u"Administrative rights requested: the device grants them to every program");
  ui::showMessageBox(wizard ? wizard->GetSafeHwnd() : 0,
                     core::translate("This device does not separate administrative rights: every program already "
                                     "has them. The installation continues without a restart."),
                     installerTitle(installer, true), ui::MB_ICONINFORMATION);
  return false;
}

os::HWND openPreviewDialog(const std::string& name) {
  if (name == "about") {
    AboutInfo info;
    // Any locale other than 0 makes longDateText write the date out in words.
    info.locale = 1033;
    info.caption = u"About Field Notes Installer";
    info.programName = u"Field Notes";
    info.versionText = u"1.2";
    info.build = core::Version::fromText(u"3");
    info.date = u"2020-03-15";
    info.notice = platform::getVersionString(false);
    // The dialog owns itself from here on and is deleted when its window goes; the same holds for
    // the other previews below.
    return (new AboutDialog(info, nullptr))->openModeless();
  }
  if (name == "locked-files") {
    return (new LockedFilesDialog({{412, u"Field Notes"}, {977, u"Maps"}}, true, nullptr))->openModeless();
  }
  if (name == "file-exists") return (new FileExistsDialog(u"\\Windows\\fieldnotes.ini", nullptr))->openModeless();
  if (name == "release-notes") {
    return (new TextDialog(kReleaseNotesTemplates, "Release Notes", kReleaseNotesText,
                           u"Version 1.3\n\n- Jobs open faster.\n- Maps keep their zoom.\n- Fixes for the help files.",
                           nullptr))
        ->openModeless();
  }
  if (name == "details") {
    return (new TextDialog(kDetailsTemplates, "Details", kDetailsText,
                           u"\\Program Files\\Field Notes\\fieldnotes.exe\n"
                           u"\\Program Files\\Field Notes\\help\\Field Notes user guide.htm",
                           nullptr, os::ES_PATHWRAP))
        ->openModeless();
  }
  // An unknown name gives 0, the value openModeless also returns when the window cannot be made.
  return 0;
}

}  // namespace zet::wizard
