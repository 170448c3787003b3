/*
 * Runs the welcome dialog, both as a greeting and as a maintenance menu. initPage() turns the
 * page's variant into options and a preselection, which showOptions() then lays onto two radios.
 * Clicks and edits go straight to the installer (maintenance choice, wipe, restore flag, backup
 * path), so the dialog can be filled again from there. Next checks a chosen backup first, then has
 * a removal confirmed or rebuilds the page sequence for the checked mode.
 */
#include "wizard/welcome_page_dlg.h"

#include "tfUiUtils/zet_edit.h"

#include "core/format_text.h"
#include "core/path_text.h"
#include "core/translation_table.h"
#include "engine/backup.h"
#include "engine/page_sequence.h"
#include "engine/theme.h"
#include "model/banner_screen_element.h"
#include "os/ui/controls/control_messages.h"
#include "os/ui/core/window_tree.h"
#include "tfUiUtils/file_dialog.h"
#include "tfUiUtils/message_box.h"
#include "tfUiUtils/screen_type.h"
#include "tfUiUtils/zet_edit.h"
#include "wizard/common_dialogs.h"
#include "wizard/installer_app.h"

namespace zet::wizard {

namespace {

constexpr uint32_t kBannerPeriodMs = 1000;
// The details list the first names only: the rest adds nothing a user acts on.
constexpr std::size_t kMaxMissingFilesShown = 100;

// The key is translated before the values go in, so it must be the literal with its placeholders,
// not a finished text. Two values are passed in every case; a text that uses only {1} leaves the
// second one empty and unused.
CString filled(const char* key, const CString& first, const CString& second = CString()) {
  CString out;
  core::formatText(out, core::translate(key).c_str(), 2, first.c_str(), second.c_str());
  return out;
}

}  // namespace

BEGIN_MESSAGE_MAP(CWelcomePageDlg, CWizardPageDlg)
  ON_BN_CLICKED(kWelcomeFirstRadioId, onFirstRadio)
  ON_BN_CLICKED(kWelcomeSecondRadioId, onSecondRadio)
  ON_BN_CLICKED(kWelcomeWipeId, rememberChoice)
  ON_BN_CLICKED(kWelcomeRestoreId, onRestoreClicked)
  ON_EN_CHANGE(kWelcomePathId, onPathChanged)
  ON_BN_CLICKED(kWelcomeBrowseId, onBrowse)
  ON_BN_CLICKED(kWelcomeDetailsId, onDetails)
END_MESSAGE_MAP()

CWelcomePageDlg::CWelcomePageDlg(engine::Installer& installer, engine::WizardPage* page, os::CWnd* wizard)
    : CWizardPageDlg(ui::makeDialogIdRecord(kWelcomePageTemplates[0], kWelcomePageTemplates[1],
                                            kWelcomePageTemplates[2], kWelcomePageTemplates[3]),
                     installer, page, wizard) {}

int CWelcomePageDlg::GetPageKind() { return engine::kPageWelcome; }

// Null when there is no page or it is of another type, so callers test the result.
WelcomePage* CWelcomePageDlg::welcome() const { return dynamic_cast<WelcomePage*>(page_); }

// The page's radios and check boxes are its own objects, taken before the
// dialog base gives the template's other controls the toolkit's classes.
bool CWelcomePageDlg::OnInitDialog() {
  const bool result = CWizardPageDlg::OnInitDialog();
  firstRadio_.SubclassDlgItem(kWelcomeFirstRadioId, this);
  unusedRadio_.SubclassDlgItem(kWelcomeUnusedRadioId, this);
  secondRadio_.SubclassDlgItem(kWelcomeSecondRadioId, this);
  wipeBox_.SubclassDlgItem(kWelcomeWipeId, this);
  restoreBox_.SubclassDlgItem(kWelcomeRestoreId, this);
  return result;
}

void CWelcomePageDlg::initPage() {
  // The window handle tells whether the picture is already attached, so running initPage() again
  // does not subclass it or set the validator a second time.
  if (!picture_.m_hWnd) {
    picture_.SubclassDlgItem(kWelcomePictureId, this);
    // A backup path is free text: the restore's own check judges it.
    if (auto* path = dynamic_cast<ui::CZetEdit*>(os::CWnd::FromHandlePermanent(os::getDlgItem(m_hWnd, kWelcomePathId)))) {
      path->setValidator(&ui::anyTextValidator());
    }
  }
  showItem(kWelcomeUnusedRadioId, false);
  setItemText(kWelcomeWipeId, core::translate("Remove all data"));
  setItemText(kWelcomeDetailsId, core::translate("Details"));
  setItemText(kWelcomeRestoreId, core::translate("Restore from a full backup"));
  setItemText(kWelcomePathLabelId, core::translate("Path:"));
  // The order matters: buildOptions() fills options_ and preselected_, which showOptions() reads.
  buildOptions();
  showOptions();
  showBanner();
  CWizardPageDlg::initPage();
}

void CWelcomePageDlg::buildOptions() {
  // Slots that the current variant leaves unfilled must not keep the entries of an earlier call.
  options_ = {};
  WelcomePage* page = welcome();
  const CString product = installer_.getProgramName();
  // Every variant but kNewInstallation comes from an existing page, so the maintenance, update and
  // broken cases below use the page without a test. The default case has to test it.
  const WelcomeVariant variant = page ? page->variant() : WelcomeVariant::kNewInstallation;
  const int32_t mode = page ? page->runMode() : 0;
  CString text;
  bool restoreAllowed = false;
  bool detailsShown = false;
  switch (variant) {
    case WelcomeVariant::kMaintenance:
    case WelcomeVariant::kMaintenanceWithoutRepair: {
      text = filled(
          "Welcome to the {1} setup maintenance program. This program lets you modify the current installation.",
          product);
      const bool changeAllowed = page->canChange();
      // Change keeps the mode of an older installation; from any other maintenance mode it leads
      // to kModeInstalled. In a run that stands at kModeRepair, for example, the Change option
      // carries kModeInstalled.
      const int32_t changeMode =
          mode == engine::kModeOlderInstallation ? engine::kModeOlderInstallation : engine::kModeInstalled;
      options_[0] = {changeMode, core::translate("Change"),
                     changeAllowed ? WelcomeOption::kShown : WelcomeOption::kDisabled};
      const bool repairOffered = variant == WelcomeVariant::kMaintenance && page->canRepair();
      if (repairOffered) options_[1] = {engine::kModeRepair, core::translate("Repair")};
      options_[2] = {engine::kModeRemoval, core::translate("Uninstall the program")};
      if (changeAllowed) {
        preselected_ = mode == engine::kModeRemoval ? engine::kModeRemoval : changeMode;
      } else {
        // Without Change, Repair is preselected only if the run already is a repair. In
        // kModeInstalled with a web installer and an outdated bulletin, the removal is preselected
        // even when Repair is offered.
        preselected_ = repairOffered && mode == engine::kModeRepair ? engine::kModeRepair : engine::kModeRemoval;
      }
      break;
    }
    case WelcomeVariant::kUpdate: {
      text = filled(
          "Welcome to the {1} setup update program. This program lets you update or, modify the current installation.",
          product);
      // Both update options depend on the same test, so they are enabled or disabled together.
      const WelcomeOption::State state = page->canChange() ? WelcomeOption::kShown : WelcomeOption::kDisabled;
      options_[0] = {engine::kModeUpdate, core::translate("Update installed features"), state};
      options_[1] = {engine::kModeMaintenance, core::translate("Add/Remove optional features"), state};
      preselected_ = mode == engine::kModeUpdate ? engine::kModeUpdate : engine::kModeMaintenance;
      break;
    }
    case WelcomeVariant::kBrokenInstallation: {
      const bool repairable = page->canRepairBroken();
      text = filled(repairable ? "{1} installation is broken: some files are missing. {2} can repair your installation."
                               : "{1} installation is broken: some files are missing. {2} isn't able to repair your "
                                 "installation.",
                    product, installerTitle(installer_, false));
      // A repair that is not possible stays visible but disabled, and the preselection moves to
      // the removal.
      options_[0] = {engine::kModeRepairMissing, core::translate("Repair the program"),
                     repairable ? WelcomeOption::kShown : WelcomeOption::kDisabled};
      options_[1] = {engine::kModeRemoval, core::translate("Uninstall the program")};
      preselected_ = repairable ? engine::kModeRepairMissing : engine::kModeRemoval;
      detailsShown = true;
      break;
    }
    default:
      // The placeholders are swapped compared with the broken installation's text: here {1} is the
      // installer's title and {2} the product.
      text = filled("The {1} wizard will install {2} on your computer.", installerTitle(installer_, false), product);
      restoreAllowed = page && page->isRestoreFromBackupAllowed();
      text += u"\n\n";
      text += restoreAllowed ? core::translate("To restore your settings and jobs select the option below.")
                             : core::translate("Click Next to continue.");
      // No options are filled in this case, and zero matches no option that could be shown.
      preselected_ = 0;
      break;
  }
  // Over an installed program the restore is chosen only when a run that
  // restored a backup did not finish it: the course chosen here does, and
  // the page says so in place of its greeting (the options leave no room
  // for both).
  const bool greeting = variant != WelcomeVariant::kNewInstallation && variant != WelcomeVariant::kBrokenInstallation;
  if (greeting && installer_.isRestoreFullBackup() && engine::FullBackupRestore::isRestorePending(installer_)) {
    text = filled("The restore of the full backup {1} did not finish: it is finished after the installation you "
                  "choose here.",
                  core::getFileName(installer_.getFullBackupPath()));
  }
  setItemText(kWelcomeTextId, text);
  // Details and the restore controls are set for every variant, so what an earlier variant showed
  // is hidden again.
  showItem(kWelcomeDetailsId, detailsShown);
  showRestore(restoreAllowed);
}

// Mode 0 marks an empty option; a new installation has two of them and so shows no radios.
bool CWelcomePageDlg::optionsShown() const { return firstShown().mode != 0 || secondShown().mode != 0; }

void CWelcomePageDlg::showOptions() {
  const std::pair<ui::CZetCheckRadioButton*, const WelcomeOption*> radios[2] = {{&firstRadio_, &firstShown()},
                                                                                {&secondRadio_, &secondShown()}};
  // Coming back to the page, or turned to the other orientation, it shows
  // what the user picked rather than the preselection.
  const int32_t picked = installer_.getMaintenanceChoice();
  int32_t checked = preselected_;
  for (const auto& [radio, option] : radios) {
    // The remembered pick wins only if it is still offered and enabled. If the user once picked
    // Repair and it is now disabled or gone, preselected_ stays in force.
    if (picked != 0 && option->mode == picked && option->state == WelcomeOption::kShown) checked = picked;
  }
  bool uninstallShown = false;
  for (const auto& [radio, option] : radios) {
    // A disabled option is still shown, only greyed; an empty or hidden one takes its radio off
    // the page.
    const bool shown = option->mode != 0 && option->state != WelcomeOption::kHidden;
    if (option->mode != 0) radio->SetWindowText(option->text.c_str());
    radio->ShowWindow(shown ? os::SW_SHOW : os::SW_HIDE);
    radio->EnableWindow(shown && option->state != WelcomeOption::kDisabled);
    radio->SetCheck(shown && option->mode == checked ? 1 : 0);
    if (shown) radio->fitToText(false);
    if (shown && option->mode == engine::kModeRemoval) uninstallShown = true;
  }
  WelcomePage* page = welcome();
  // The wipe box needs a visible removal option and the project's permission, and it is not
  // offered over an older installation. The result is kept in wipeShown_ because the click
  // handlers and onNext() rely on it.
  wipeShown_ = uninstallShown && firstShown().mode != engine::kModeOlderInstallation && page && page->isWipeAllowed();
  showItem(kWelcomeWipeId, wipeShown_);
  const bool removal = wipeShown_ && checked == engine::kModeRemoval;
  enableItem(kWelcomeWipeId, removal);
  // The remembered wipe comes back only together with a removal the user picked. If the removal is
  // merely preselected, picked is 0, differs from checked, and the box starts empty.
  wipeBox_.SetCheck(removal && picked == checked && installer_.getMaintenanceWipe() ? 1 : 0);
  if (wipeShown_) wipeBox_.fitToText(false);
}

void CWelcomePageDlg::showRestore(bool allowed) {
  for (int id : {kWelcomeRestoreId, kWelcomePathLabelId, kWelcomePathId, kWelcomeBrowseId}) showItem(id, allowed);
  // Where no restore is offered, the hidden controls and the installer's restore settings are left
  // as they are.
  if (!allowed) return;
  restoreBox_.SetCheck(installer_.isRestoreFullBackup() ? 1 : 0);
  restoreBox_.fitToText(false);
  const CString path = installer_.getFullBackupPath();
  setItemTextQuiet(kWelcomePathId, path);
  // The caret goes to the end, where a user goes on typing.
  if (os::CWnd* edit = GetDlgItem(kWelcomePathId)) {
    // Equal start and end select nothing: a path of 12 characters gives 12 and 12, the position
    // after the last one.
    edit->SendMessage(os::EM_SETSEL, static_cast<os::WPARAM>(path.GetLength()), path.GetLength());
  }
  updateRestoreControls();
}

void CWelcomePageDlg::updateRestoreControls() {
  // The flag is read from the installer, not from the box, so callers must store a changed choice
  // before calling this.
  const bool restoring = installer_.isRestoreFullBackup();
  for (int id : {kWelcomePathLabelId, kWelcomePathId, kWelcomeBrowseId}) enableItem(id, restoring);
}

void CWelcomePageDlg::showBanner() {
  CString path;
  // The suffix selects the picture made for the present screen type, so the key has to be worked
  // out again whenever the screen changes.
  const CString key = CString(u"Welcome") + model::bannerScreenSuffix(static_cast<int32_t>(ui::getScreenType()));
  if (engine::extractBanner(installer_, key, key + u".bmp", path) && !path.IsEmpty()) {
    // The former picture is dropped first; otherwise the one for the previous screen type would
    // stay in the slide show.
    picture_.clearImages();
    picture_.addImage(path, CString());
    picture_.startSlideShow(kBannerPeriodMs);
    showItem(kWelcomePictureId, true);
  } else {
    showItem(kWelcomePictureId, false);
  }
}

void CWelcomePageDlg::OnScreenChanged() {
  CWizardPageDlg::OnScreenChanged();
  // A screen change can arrive before initPage() has attached the picture; the banner is then left
  // to initPage().
  if (picture_.m_hWnd) showBanner();
}

CString CWelcomePageDlg::title() {
  switch (welcome() ? welcome()->variant() : WelcomeVariant::kNewInstallation) {
    case WelcomeVariant::kMaintenance:
    case WelcomeVariant::kMaintenanceWithoutRepair:
      return core::translate("Update or remove the program");
    case WelcomeVariant::kUpdate:
      return core::translate("Update the program");
    case WelcomeVariant::kBrokenInstallation:
      return core::translate("Repair the program");
    default:
      return filled("Welcome to {1} wizard", installer_.getProgramName());
  }
}

// Next names what it does: the option checked, which may be another than
// the run's mode (a broken installation that cannot be repaired has its
// removal checked), and what follows it.
CString CWelcomePageDlg::nextCaption() {
  // With radios on the page the checked one decides, not the run's mode; without them the run's
  // mode does.
  const int32_t mode = optionsShown() ? checkedMode() : (welcome() ? welcome()->runMode() : 0);
  if (mode == engine::kModeRemoval) return core::translate("Uninstall");
  if (mode == engine::kModeRepairMissing || mode == engine::kModeRepair) return core::translate("Repair");
  // Zero means that no option is checked or no mode is known, so the base class names the button.
  if (mode == 0) return CWizardPageDlg::nextCaption();
  // The sequence is asked about the checked mode, which becomes the run's mode only when onNext()
  // accepts it.
  return nextCaptionBefore(installer_.pageSequence().nextPageKindIn(mode));
}

// False while a restore is chosen with an empty path, which is why the handlers that change either
// one refresh the buttons.
bool CWelcomePageDlg::isNextEnabled() { return !page_ || page_->isReady(); }

// The first page of the walk offers no Back, nor does a chosen removal.
bool CWelcomePageDlg::isBackVisible() {
  if (installer_.pageSequence().currentIndex() == 0) return false;
  return !page_ || page_->canGoBack();
}

// In the backup path box Backspace edits the path.
bool CWelcomePageDlg::onBackKey() {
  const os::HWND focus = os::getFocus();
  if (focus && focus == os::getDlgItem(m_hWnd, kWelcomePathId)) return false;
  return CWizardPageDlg::onBackKey();
}

int32_t CWelcomePageDlg::checkedMode() {
  // A radio that is not visible does not count, whatever its check state; 0 tells callers that
  // nothing is picked.
  if (firstRadio_.IsWindowVisible() && firstRadio_.isChecked()) return firstShown().mode;
  if (secondRadio_.IsWindowVisible() && secondRadio_.isChecked()) return secondShown().mode;
  return 0;
}

bool CWelcomePageDlg::onNext() {
  WelcomePage* page = welcome();
  if (!page) return true;
  // This comes before the options because a pending restore can also accompany a maintenance run.
  // A bad backup keeps the user here with nothing changed.
  if (!page->validateRestore()) return false;
  // The base method is called by name: WelcomePage::onNext() would load and check the backup a
  // second time.
  if (!optionsShown()) return page->WizardPage::onNext();
  const int32_t mode = checkedMode();
  if (mode == 0) return false;
  if (mode == engine::kModeRemoval) {
    const CString question =
        core::translate("Do you want to completely remove the selected application and all of its features?");
    // Any answer but Yes stays on the page, before the sequence or the wipe setting is touched.
    if (showInstallerMessage(installer_, question, ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES) return false;
    // The box counts only where it was offered, so a hidden one cannot ask for the data to be
    // wiped.
    page->chooseUninstall(wipeShown_ && wipeBox_.isChecked());
    return true;
  }
  page->setRunMode(mode);
  return true;
}

void CWelcomePageDlg::onFirstRadio() {
  // The wipe box goes with the second radio, so picking the first one disables it.
  enableItem(kWelcomeWipeId, false);
  rememberChoice();
}

void CWelcomePageDlg::onSecondRadio() {
  // In the update variant the second radio is not a removal; wipeShown_ is false there and keeps
  // the box disabled.
  enableItem(kWelcomeWipeId, wipeShown_);
  rememberChoice();
}

void CWelcomePageDlg::rememberChoice() {
  const int32_t mode = checkedMode();
  // The wipe state is stored with any checked mode, but showOptions() brings it back only for a
  // removal. With nothing checked, the former choice is kept.
  if (mode != 0) installer_.setMaintenanceChoice(mode, wipeShown_ && wipeBox_.isChecked());
  refreshButtons();
}

void CWelcomePageDlg::onRestoreClicked() {
  // The installer is told first, since both calls below depend on its restore flag.
  installer_.setRestoreFullBackup(restoreBox_.isChecked());
  updateRestoreControls();
  refreshButtons();
}

void CWelcomePageDlg::onPathChanged() {
  // Each edit is stored as typed. Next needs only a path that is not empty; whether it names a
  // usable backup is judged in validateRestore().
  installer_.setFullBackupPath(getItemText(kWelcomePathId));
  refreshButtons();
}

void CWelcomePageDlg::onBrowse() {
  ui::COpenFileDlg::Options options = fileDialogOptions(installer_);
  options.title = core::translate("Select a full backup");
  options.filter = core::translate("Full backup files") + u" (*.7z)|";
  options.fileName = installer_.getFullBackupPath();
  ui::COpenFileDlg dialog(options, this);
  // Cancelling leaves both the box and the stored path as they were.
  if (dialog.DoModal() != os::IDOK) return;
  const CString path = dialog.GetPathName();
  setItemTextQuiet(kWelcomePathId, path);
  // The path is stored here directly instead of leaving that to onPathChanged().
  installer_.setFullBackupPath(path);
  refreshButtons();
  focusItem(kWelcomePathId);
}

void CWelcomePageDlg::onDetails() {
  CString text;
  const auto& missing = installer_.getMissingFiles();
  // The limit keeps the text short: of 250 missing files, those with index 0 to 99 are listed.
  for (std::size_t i = 0; i < missing.size() && i < kMaxMissingFilesShown; ++i) {
    // The line break goes before each name but the first, so the text does not end with an empty
    // line.
    if (i) text += u"\r\n";
    // The list is joined with either separator; the user reads the device's.
    text += core::toBackslashes(missing[i]);
  }
  showDetailsDialog(text, this);
}

}  // namespace zet::wizard
