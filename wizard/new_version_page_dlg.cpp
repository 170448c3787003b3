/*
 * Puts the offer held by NewVersionPage on the screen and writes each click on a radio straight
 * back to it, so Next only has to read the page's choice. With the download chosen, Next goes
 * through saveNewInstaller() and succeeds only if that does.
 */
#include "wizard/new_version_page_dlg.h"

#include "core/format_text.h"
#include "core/translation_table.h"
#include "engine/page_sequence.h"
#include "wizard/common_dialogs.h"
#include "wizard/new_installer.h"

namespace zet::wizard {

// The whole sentence, placeholders included, is the translation key, so changing its wording here
// also changes what is looked up. Version 2.0 of a program Demo without a subscription reads "A
// more recent version of Demo (version 2.0) has been released."
CString newVersionText(const CString& program, const CString& version, bool subscription) {
  const char* key = subscription ? "A more recent version of {1} (version {2}) is currently available for download.\n"
                                   "Please make sure you have an active subscription before continue."
                                 : "A more recent version of {1} (version {2}) has been released.";
  CString out;
  core::formatText(out, core::translate(key).c_str(), 2, program.c_str(), version.c_str());
  return out;
}

BEGIN_MESSAGE_MAP(CNewVersionDlg, CWizardPageDlg)
  ON_COMMAND(kReleaseNotesButtonId, OnReleaseNotes)
  ON_COMMAND(kDownloadRadioId, OnDownloadChosen)
  ON_COMMAND(kKeepRadioId, OnKeepChosen)
END_MESSAGE_MAP()

CNewVersionDlg::CNewVersionDlg(engine::Installer& installer, NewVersionPage* page, os::CWnd* wizard)
    : CWizardPageDlg(ui::makeDialogIdRecord(kNewVersionTemplates[0], kNewVersionTemplates[1], kNewVersionTemplates[2],
                                            kNewVersionTemplates[3]),
                     installer, page, wizard) {}

// The radios are the page's own objects, taken before the dialog base
// gives the template's other controls the toolkit's classes.
bool CNewVersionDlg::OnInitDialog() {
  const bool result = CWizardPageDlg::OnInitDialog();
  downloadRadio_ = std::make_unique<ui::CZetCheckRadioButton>();
  downloadRadio_->SubclassDlgItem(kDownloadRadioId, this);
  keepRadio_ = std::make_unique<ui::CZetCheckRadioButton>();
  keepRadio_->SubclassDlgItem(kKeepRadioId, this);
  return result;
}

void CNewVersionDlg::initPage() {
  // Made on the first call that finds the control in the template; later calls keep the object
  // instead of subclassing the control again.
  if (!notesButton_ && GetDlgItem(kReleaseNotesButtonId)) {
    notesButton_ = std::make_unique<ui::CZetButton>();
    notesButton_->SubclassDlgItem(kReleaseNotesButtonId, this);
  }
  const bool subscription = page().requiresSubscription();
  setItemText(kNewVersionTextId, newVersionText(installer_.getProgramName(), page().versionText(), subscription));
  setItemText(kReleaseNotesButtonId, core::translate("Show release notes"));
  setItemText(kDownloadRadioId, core::translate("Download and install the new version"));
  setItemText(kKeepRadioId, core::translate("Keep the current version"));
  // With the radios hidden the page's choice is already to keep the current version, set by its
  // constructor, so Next goes on without a download.
  showItem(kDownloadRadioId, subscription);
  showItem(kKeepRadioId, subscription);
  showItem(kReleaseNotesButtonId, page().hasReleaseNotes());
  const bool download = page().choice() == kChoiceDownloadNewVersion;
  // Both pointers are null until OnInitDialog() has made them, hence the tests. The two checks are
  // opposites, so one radio is marked.
  if (downloadRadio_) downloadRadio_->SetCheck(download ? 1 : 0);
  if (keepRadio_) keepRadio_->SetCheck(download ? 0 : 1);
  CWizardPageDlg::initPage();
}

CString CNewVersionDlg::title() { return core::translate("New version available"); }

void CNewVersionDlg::OnReleaseNotes() { showReleaseNotesDialog(page().releaseNotes(), this); }

void CNewVersionDlg::OnDownloadChosen() { page().setChoice(kChoiceDownloadNewVersion); }

void CNewVersionDlg::OnKeepChosen() { page().setChoice(kChoiceKeepCurrentVersion); }

bool CNewVersionDlg::onNext() {
  // Keeping the current version needs no work. Otherwise a failed save, or a user who gave up
  // choosing a folder, makes Next fail.
  if (page().choice() != kChoiceDownloadNewVersion) return true;
  return saveNewInstaller(installer_);
}

}  // namespace zet::wizard
