/*
 * Takes the installer's opening checks one after another behind a window: data integrity, device
 * and platform, Internet, update bulletin, newer installer and newer language files. Slow work
 * runs on a worker thread or the download queue and posts messages; their handlers, on the
 * window's thread, paint a row and start the next step, until finishChecks closes the course. The
 * flags running_ and stopped_ tell late timers and messages that the course is over, and a worker
 * is joined before another starts and before the page goes. Next then settles the run or ends the
 * wizard, and the language box translates the rows again in place.
 */
#include "wizard/prerequisites_page_dlg.h"

#include <algorithm>

#include "core/format_text.h"
#include "core/locale_table.h"
#include "core/translation_table.h"
#include "engine/installer_messages.h"
#include "engine/installer_services.h"
#include "engine/admin_log.h"
#include "engine/page_sequence.h"
#include "model/project_settings.h"
#include "model/update_bulletin.h"
#include "os/net/internet_error.h"
#include "os/ui/controls/control_messages.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/dialog/resource_module.h"
#include "os/ui/gdi/gdi.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"
#include "core/app_paths.h"
#include "core/path_text.h"
#include "tfUiUtils/file_dialog.h"
#include "tfUiUtils/font_coverage.h"
#include "tfUiUtils/message_box.h"
#include "tfUiUtils/screen_type.h"
#include "wizard/busy_section.h"
#include "wizard/common_dialogs.h"
#include "wizard/main_wizard_dialog.h"

namespace zet::wizard {

namespace {

// The language of the wizard's own texts.
constexpr uint16_t kEnglishLanguage = 1033;

// The device code of a desktop Windows run that the installer's desktop
// flag accepts as it is: its platform is not the target's.
constexpr int32_t kDeviceDesktopAccepted = 25;

// Flags of the bulletin's newer-installer records.
constexpr int32_t kOfferOnNewVersionRun = 0x4;
constexpr int32_t kOfferOnFeaturesRun = 0x2;
constexpr int32_t kOfferOnUpdateCheck = 0x10;
constexpr int32_t kOfferOnWebInstaller = 0x20;
constexpr int32_t kOfferWithOfferedVersions = 0x8;
constexpr int32_t kOfferOnOtherRuns = 0x1;
// This bit and the next do not select a kind of run: newerInstallerApplies does not test them,
// checkForNewerInstaller reads them itself.
constexpr int32_t kOfferAsksFirst = 0x80;
constexpr int32_t kOfferNotRemembered = 0x40;

// The uninstall compatibility of an installation that its own installer
// must remove before this one installs.
constexpr int32_t kUninstallFirst = 3;

// The folder of the newer installer, in the installer's data folder.
constexpr char16_t kNewerInstallerFolder[] = u"ti_empty_inst";

// A row's text in the language of the moment.
CPrerequisitesPageDlg::RowText translatedText(const char* key) {
  // The lambda keeps the bare pointer, so the key must outlive the row; string literals do.
  // Translation happens at each call, which lets refreshLanguageTexts repeat a row in another
  // language.
  return [key] { return core::translate(key); };
}

CString filled(const char* key, const CString& first) {
  CString out;
  core::formatText(out, core::translate(key).c_str(), 1, first.c_str());
  return out;
}

}  // namespace

// Two number ranges meet here: the code of the download or language step goes in, and a text state
// comes out. Only code 0 looks at the bulletin's own status. For example, kBulletinTimedOut is
// code 6 but becomes state 9, while state 6 is the partial bulletin and comes from code 0. An
// unlisted code, such as another download status, reads as an unreachable server.
CString updatesRowText(uint32_t code, int32_t bulletinStatus, bool newVersionRunWithoutOffer) {
  int32_t state = 0;
  switch (code) {
    case 0:
      // Asked before the bulletin's status: a run that wants a new version and is offered none
      // says "not found" even when the bulletin itself is in order.
      if (newVersionRunWithoutOffer) {
        state = 2;
      } else if (bulletinStatus == model::kBulletinNormal) {
        state = kUpdatesCompleted;
      } else if (bulletinStatus == model::kBulletinOnlyPlatformIndependent) {
        state = 6;
      } else if (bulletinStatus == model::kBulletinOutdated) {
        state = 8;
      } else {
        state = 7;
      }
      break;
    case 1: state = kUpdatesUnreachable; break;
    case 2: state = 2; break;
    case 3: state = 3; break;
    case 5: state = kUpdatesCancelled; break;
    case kBulletinTimedOut: state = 9; break;
    case kLanguagesNotFetched: state = 10; break;
    default: state = kUpdatesUnreachable; break;
  }
  switch (state) {
    case 1: return core::translate("Update server is unreachable");
    case 2: return core::translate("Update bulletin not found");
    case 3: return core::translate("Update bulletin is corrupted");
    case 4: return core::translate("Operation cancelled by user");
    case 5: return core::translate("Check for updates completed");
    case 6: return core::translate("Partial update bulletin");
    case 7: return core::translate("Update bulletin rejected");
    case 9: return core::translate("Update server timed out");
    case 10: return core::translate("Installer languages not updated");
    // State 8, the outdated bulletin, has no case of its own and ends here.
    default: return core::translate("Update bulletin out of date");
  }
}

// Picks one flag for the run, the first condition that holds, and tests that bit alone. With flags
// 0x5 a new-version run wants 0x4 and gets true; a features run wants 0x2 and gets false, although
// 0x1 is set, because 0x1 counts just for runs that match none of the earlier conditions.
bool newerInstallerApplies(const engine::Installer& installer, int32_t flags) {
  const engine::InstallerOptions& options = installer.options();
  int32_t wanted = kOfferOnOtherRuns;
  if (options.updateMode == engine::kUpdateModeNewVersion) {
    wanted = kOfferOnNewVersionRun;
  } else if (options.updateMode == engine::kUpdateModeFeatures) {
    wanted = kOfferOnFeaturesRun;
  } else if (options.checkForUpdates) {
    wanted = kOfferOnUpdateCheck;
  } else if (installer.isWebInstaller()) {
    wanted = kOfferOnWebInstaller;
  } else if (installer.bulletinHasVersion()) {
    wanted = kOfferWithOfferedVersions;
  }
  return (flags & wanted) != 0;
}

// The kMsg entries are how the worker and the download queue reach the window: they post, and the
// handlers then run on the window's thread, where controls may be touched.
BEGIN_MESSAGE_MAP(CPrerequisitesPageDlg, CWizardPageDlg)
  ON_WM_DESTROY()
  ON_WM_TIMER()
  ON_MESSAGE(kMsgBulletinResult, OnBulletinResult)
  ON_MESSAGE(kMsgDownloadPosition, OnDownloadPosition)
  ON_MESSAGE(kMsgIntegrityFinished, OnIntegrityFinished)
  ON_MESSAGE(kMsgInternetResult, OnInternetResult)
  ON_MESSAGE(kMsgNewerInstallerArrived, OnNewerInstallerArrived)
  ON_MESSAGE(kMsgLanguagesFetched, OnLanguagesFetched)
  ON_COMMAND(kRetryStopId, OnRetryStop)
  ON_CBN_SELCHANGE(kLanguageComboId, OnLanguageChosen)
END_MESSAGE_MAP()

CPrerequisitesPageDlg::CPrerequisitesPageDlg(engine::Installer& installer, PrerequisitePage* page, os::CWnd* wizard)
    : CWizardPageDlg(ui::makeDialogIdRecord(kPrerequisitesTemplates[0], kPrerequisitesTemplates[1],
                                            kPrerequisitesTemplates[2], kPrerequisitesTemplates[3]),
                     installer, page, wizard) {}

// Destroying a std::thread that is still joinable ends the process, so the worker is joined here
// even when the window was never destroyed in the usual way.
CPrerequisitesPageDlg::~CPrerequisitesPageDlg() { joinWorker(); }

// --- rows ----------------------------------------------------------------------------

void CPrerequisitesPageDlg::initPage() {
  // The Internet and updates rows are hidden as a pair when the run checks no updates; setRow
  // later reads that visibility to decide about the icons.
  const bool updates = installer_.shouldCheckForUpdates();
  for (int id : {kInternetTextId, kInternetIconId, kUpdatesTextId, kUpdatesIconId}) showItem(id, updates);
  const bool language = languageChoiceShown();
  showItem(kLanguageLabelId, language);
  showItem(kLanguageComboId, language);
  setItemText(kLanguageLabelId, core::translate("Select Language"));
  // Without the choice the box goes, and its list window with it.
  if (!language && !combo_) {
    if (os::CWnd* box = GetDlgItem(kLanguageComboId)) box->DestroyWindow();
  }
  if (language && !combo_ && GetDlgItem(kLanguageComboId)) {
    combo_ = std::make_unique<ui::CZetComboBox>();
    combo_->SubclassDlgItem(kLanguageComboId, this);
    // Return after a choice goes on, as everywhere on the page.
    combo_->setReturnOpensList(false);
  }
  // The marks come in two sizes; screens of twice the usual dpi take the large one.
  const char* size = ui::getLogicalDpi().x >= 144 ? "_32" : "_16";
  // The order of the names matters: setRow takes the mark's number less one as the index, so mark
  // 2 loads "row_warning". The list is rebuilt on each layout because the dpi may have changed.
  marks_.clear();
  for (const char* name : {"row_ok", "row_warning", "row_error"}) marks_.push_back(std::string(name) + size);
  // The wizard lays the page out again when the screen changes; the checks
  // run once per visit.
  if (checksStarted_) {
    CWizardPageDlg::initPage();
    return;
  }
  checksStarted_ = true;
  // Downloads report on the queue's thread and post to this copy of the handle. It is set before
  // the listener is registered, so no report can find it unset.
  window_ = m_hWnd;
  page().setListener(this);
  resetRows();
  fillLanguages();
  CWizardPageDlg::initPage();
  startChecks();
}

CString CPrerequisitesPageDlg::title() { return core::translate("Prerequisites"); }

CString CPrerequisitesPageDlg::nextCaption() {
  // After a failed integrity check onNext ends the wizard instead of moving on, and the caption
  // says so.
  if (page().integrityState() == kIntegrityFailed) return core::translate("Finish");
  return CWizardPageDlg::nextCaption();
}

bool CPrerequisitesPageDlg::isNextEnabled() {
  // Next stays usable after a failed integrity check, as it is then the Finish button.
  if (page().integrityState() == kIntegrityFailed) return true;
  return !running_ && page().isReady();
}

// The rows are put back to their "checking" texts before each course, and the later ones are
// greyed until their step begins. The integrity row is not greyed, as it is the first step.
void CPrerequisitesPageDlg::resetRows() {
  setRow(kIntegrityTextId, kIntegrityIconId, translatedText("Checking data integrity..."), Mark::kNone);
  setRow(kPlatformTextId, kPlatformIconId, translatedText("Checking target platform..."), Mark::kNone);
  setRow(kInternetTextId, kInternetIconId, translatedText("Checking Internet connection..."), Mark::kNone);
  setRow(kUpdatesTextId, kUpdatesIconId, translatedText("Scanning for updates..."), Mark::kNone);
  for (int id : {kPlatformTextId, kInternetTextId, kUpdatesTextId}) enableItem(id, false);
  // Without the language choice the box is gone.
  if (combo_) combo_->EnableWindow(false);
  showItem(kChecksBarId, false);
}

// The rows after a check that failed were not run: they say so, rather
// than that they are running.
void CPrerequisitesPageDlg::markRowsNotRun(bool platformToo) {
  // The platform row is rewritten only after an integrity failure. When the device check itself
  // failed, that row already carries its result and must keep it.
  if (platformToo) {
    setRow(kPlatformTextId, kPlatformIconId, translatedText("Target platform not checked"), Mark::kNone);
  }
  setRow(kInternetTextId, kInternetIconId, translatedText("Internet connection not checked"), Mark::kNone);
  setRow(kUpdatesTextId, kUpdatesIconId, translatedText("Updates not checked"), Mark::kNone);
}

void CPrerequisitesPageDlg::setRow(int textId, int iconId, const RowText& text, Mark mark) {
  // Kept, so that a language chosen later says the row again in its words.
  rowTexts_[textId] = text;
  setItemText(textId, text());
  os::CWnd* icon = GetDlgItem(iconId);
  if (!icon) return;
  // Each row's image control owns its mark, and frees it when the mark
  // changes: every mark set is a bitmap of its own.
  os::HBITMAP image = nullptr;
  // With no mark, or before initPage has filled the three names, the image stays null; sending
  // null clears the picture.
  if (mark != Mark::kNone && marks_.size() == 3) {
    image = os::loadBitmap(resourceInstance(), marks_[static_cast<int>(mark) - 1].c_str());
  }
  icon->SendMessage(os::STM_SETIMAGE, os::IMAGE_ICON, reinterpret_cast<os::LPARAM>(image));
  // The icon follows its text: a row that initPage hid keeps its icon hidden even when a check
  // sets a mark on it.
  const bool rowShown = (os::getWindowLong(GetDlgItem(textId)->m_hWnd, os::GWL_STYLE) & os::WS_VISIBLE) != 0;
  icon->ShowWindow(image && rowShown ? os::SW_SHOW : os::SW_HIDE);
  icon->Invalidate(true);
}

// --- the course of the checks ------------------------------------------------------------

void CPrerequisitesPageDlg::startChecks() {
  // The previous worker is joined before the flags are reset; otherwise it could see stopped_
  // cleared and post a result into the new course.
  joinWorker();
  stopped_ = false;
  running_ = true;
  retry_ = false;
  deviceValid_ = false;
  internet_ = false;
  newerInstaller_ = 0;
  // A stop from an earlier course would make checkDataIntegrity return early, so it is cleared
  // before the worker starts.
  page().clearStop();
  page().setCheckResults(false, false);
  resetRows();
  setItemText(kRetryStopId, core::translate("Stop"));
  showItem(kRetryStopId, false);
  refreshButtons();
  const int32_t state = page().integrityState();
  // A passed check is not repeated: a retry after a failed update or device step goes straight on
  // to the device check.
  if (state == kIntegrityPassed || state == kIntegrityPassedBefore) {
    OnIntegrityFinished(1, 0);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(workerLock_);
    workerDone_ = false;
    // The worker leaves its outcome to this thread while it waits below.
    takenInline_ = true;
  }
  // The window handle is captured by value on this thread. The worker touches no control; it sets
  // workerDone_ and, unless the outcome is taken inline, posts it.
  runOnWorker([this, window = m_hWnd] {
    page().checkDataIntegrity();
    const bool ok = page().integrityState() == kIntegrityPassed;
    std::lock_guard<std::mutex> lock(workerLock_);
    workerDone_ = true;
    workerWake_.notify_all();
    if (!stopped_ && !takenInline_) os::postMessage(window, kMsgIntegrityFinished, ok ? 1 : 0, 0);
  });
  // A small package is checked at once: its outcome is shown with the
  // page rather than a moment after it.
  std::unique_lock<std::mutex> lock(workerLock_);
  // The outcome is delivered once, by one of two ways. If the worker ends within kQuickCheckMs, it
  // sees takenInline_ set, posts nothing, and the handler is called directly below. The lock must
  // be released first, as the handler joins a worker that may still be leaving its own locked
  // section.
  if (workerWake_.wait_for(lock, std::chrono::milliseconds(kQuickCheckMs), [this] { return workerDone_; })) {
    lock.unlock();
    OnIntegrityFinished(page().integrityState() == kIntegrityPassed ? 1 : 0, 0);
    return;
  }
  // Still under the lock: the wait ended with workerDone_ false, so the worker cannot have looked
  // at this flag yet. Clearing it now makes the worker post its result later, and no outcome is
  // lost between the two ways.
  takenInline_ = false;
}

// Reached by message or by a direct call from startChecks. The worker has nothing left to do but
// return, so the join is short.
os::LRESULT CPrerequisitesPageDlg::OnIntegrityFinished(os::WPARAM ok, os::LPARAM) {
  joinWorker();
  if (!ok) {
    setRow(kIntegrityTextId, kIntegrityIconId, translatedText("Installer data is corrupted"), Mark::kError);
    markRowsNotRun(true);
    // A corrupted package does not go through finishChecks: no Retry is offered and the language
    // box stays disabled. Refreshing the buttons turns Next into Finish.
    running_ = false;
    refreshButtons();
    return 0;
  }
  setRow(kIntegrityTextId, kIntegrityIconId, translatedText("Installer data validated"), Mark::kOk);
  enableItem(kPlatformTextId, true);
  // The requirement scripts may take a while: the page is painted first.
  SetTimer(kDeviceCheckTimer, 0);
  return 0;
}

void CPrerequisitesPageDlg::OnTimer(uintptr_t id) {
  if (id != kDeviceCheckTimer) {
    CWizardPageDlg::OnTimer(id);
    return;
  }
  // A window timer repeats until it is killed; without this the device check would start again and
  // again.
  KillTimer(kDeviceCheckTimer);
  // The page may have been stopped between setting the timer and its arrival.
  if (stopped_ || !running_) return;
  BusySection busy;
  checkDevice();
}

// Runs on the window's thread and decides how the course goes on: an unfit device ends it with
// Retry, a run without update checks ends it here, and otherwise the worker takes the Internet and
// bulletin steps.
void CPrerequisitesPageDlg::checkDevice() {
  CString text;
  int32_t deviceCode = 0;
  int32_t platform = model::kPlatformUnknown;
  const int32_t state = page().checkValidDevice(text, deviceCode, platform);
  deviceValid_ = state == kPlatformValid;
  // Fitness and mark are separate: a valid device with code 1 lets the run pass, yet its row
  // carries the error mark, while code 2 and above get the good one.
  const bool shownOk = deviceValid_ && deviceCode >= 2;
  // The state, text and code are captured by value because the row's text is built again after a
  // language change, long after these locals are gone.
  setRow(kPlatformTextId, kPlatformIconId, [=] { return platformRowText(state, text, deviceCode); },
         shownOk ? Mark::kOk : Mark::kError);
  if (deviceValid_ && deviceCode != kDeviceDesktopAccepted) installer_.setTargetPlatform(platform);

  // Created even for an unfit device, because a language can be chosen on the page afterwards and
  // applyChosenLanguage loads its dictionary through this object.
  languageFiles_ = std::make_unique<engine::LanguageFiles>(installer_, installer_.getPlatformServices(), true);
  languageFiles_->loadTranslationMap();
  if (!deviceValid_) {
    markRowsNotRun(false);
    retry_ = true;
    finishChecks();
    return;
  }
  installer_.applyConfiguredTheme();
  if (!installer_.shouldCheckForUpdates()) {
    finishChecks();
    return;
  }
  enableItem(kInternetTextId, true);
  setItemText(kRetryStopId, core::translate("Stop"));
  showItem(kRetryStopId, true);
  // One worker does both network steps in order. Messages posted from one thread to a window
  // arrive in the order posted, so the Internet row is settled before the bulletin's result is
  // shown. Without a connection it posts just the first message, and OnInternetResult ends the
  // course.
  runOnWorker([this, window = m_hWnd] {
    const bool internet = engine::checkInternetConnection(installer_);
    if (stopped_) return;
    os::postMessage(window, kMsgInternetResult, internet ? 1 : 0, 0);
    if (!internet) return;
    // A bulletin read earlier in this process stands.
    if (installer_.bulletinHasVersion()) {
      os::postMessage(window, kMsgBulletinResult, 0, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // A download that was stopped or could not be started still posts a result, so that
    // OnBulletinResult closes the course rather than leaving it running.
    if (stopped_ || !page().startBulletinDownload()) {
      os::postMessage(window, kMsgBulletinResult, packages::kDownloadCancelled, 0);
      return;
    }
    const uint32_t result = page().waitForBulletin();
    // After a stop nothing is posted: OnRetryStop has written the row itself and finishes the
    // checks.
    if (!stopped_) os::postMessage(window, kMsgBulletinResult, result, 0);
  });
}

os::LRESULT CPrerequisitesPageDlg::OnInternetResult(os::WPARAM ok, os::LPARAM) {
  internet_ = ok != 0;
  if (internet_) {
    setRow(kInternetTextId, kInternetIconId, translatedText("Internet connection available"), Mark::kOk);
    enableItem(kUpdatesTextId, true);
    return 0;
  }
  // Without the Internet the run may go on; a web installer's Next decides.
  setRow(kInternetTextId, kInternetIconId, translatedText("No Internet connection"),
         installer_.isWebInstaller() ? Mark::kError : Mark::kWarning);
  enableItem(kUpdatesTextId, true);
  setRow(kUpdatesTextId, kUpdatesIconId, [] { return updatesRowText(1, 0, false); }, Mark::kWarning);
  retry_ = true;
  // The worker returns straight after posting a missing connection, so it is joined before
  // finishChecks makes a retry possible.
  joinWorker();
  finishChecks();
  return 0;
}

os::LRESULT CPrerequisitesPageDlg::OnBulletinResult(os::WPARAM code, os::LPARAM) {
  joinWorker();
  showUpdatesResult(static_cast<uint32_t>(code));
  showItem(kChecksBarId, false);
  // A failed bulletin ends the course without looking for a newer installer or languages, since
  // both are read from the bulletin.
  if (code != 0 || stopped_) {
    finishChecks();
    return 0;
  }
  // True means that the newer installer already runs or is being downloaded. In the second case
  // the course goes on in OnNewerInstallerArrived.
  if (checkForNewerInstaller()) return 0;
  afterNewerInstaller();
  return 0;
}

void CPrerequisitesPageDlg::afterNewerInstaller() {
  // When language files are being fetched the course is continued by OnLanguagesFetched; otherwise
  // the updates row gets its final text here, replacing "Updating installer..." if that was shown.
  if (!stopped_ && startLanguageUpdate()) return;
  showUpdatesResult(0);
  finishChecks();
}

void CPrerequisitesPageDlg::showUpdatesResult(uint32_t code) {
  const auto bulletin = installer_.getBulletin();
  // Without a bulletin the status counts as normal, so the code alone decides the text.
  const int32_t status = bulletin ? bulletin->status : model::kBulletinNormal;
  CString offerText;
  uint32_t offerWords[4] = {};
  const bool newVersionRunWithoutOffer = code == 0 &&
                                         installer_.options().updateMode == engine::kUpdateModeNewVersion &&
                                         !page().newInstallerOffer(offerText, offerWords);
  // The good mark needs all three: code 0, a normal bulletin, and an offer if the run asked for a
  // new version. A partial or outdated bulletin gives a warning although its download succeeded.
  const bool fine = code == 0 && status == model::kBulletinNormal && !newVersionRunWithoutOffer;
  setRow(kUpdatesTextId, kUpdatesIconId, [=] { return updatesRowText(code, status, newVersionRunWithoutOffer); },
         fine ? Mark::kOk : Mark::kWarning);
}

os::LRESULT CPrerequisitesPageDlg::OnDownloadPosition(os::WPARAM percent, os::LPARAM) {
  // A position posted before the course ended may arrive after it; showing it would bring the
  // hidden bar back.
  if (!running_) return 0;
  SendDlgItemMessage(kChecksBarId, os::PBM_SETRANGE32, 0, 100);
  SendDlgItemMessage(kChecksBarId, os::PBM_SETPOS, percent, 0);
  showItem(kChecksBarId, true);
  return 0;
}

// --- the downloads' progress ------------------------------------------------------------

void CPrerequisitesPageDlg::postDownloadShare(uint64_t received, uint64_t total) {
  // The share is capped at 100 even if more bytes arrive than announced: 50000 of 200000 gives 25,
  // and 210000 of 200000 gives 100. An unknown total gives 0 instead of a division by zero.
  const int percent = total == 0 ? 0 : static_cast<int>(std::min<uint64_t>(received, total) * 100 / total);
  // The exchange compares with the last share posted, so a download posts about a hundred messages
  // at most rather than one for each block of data.
  if (downloadPercent_.exchange(percent) != percent) os::postMessage(window_, kMsgDownloadPosition, percent, 0);
}

void CPrerequisitesPageDlg::downloadStarted(uint64_t total) {
  downloadTotal_ = total;
  downloadReceived_ = 0;
  // No share equals -1, so the 0 that follows is posted and the bar starts again after an earlier
  // download.
  downloadPercent_ = -1;
  postDownloadShare(0, total);
}

void CPrerequisitesPageDlg::downloadProgress(uint64_t bytes) {
  // The sum is taken from the addition itself, so the share belongs to exactly these bytes. With
  // an unknown length nothing is posted and the bar stays at 0.
  const uint64_t received = downloadReceived_ += bytes;
  if (downloadTotal_ != 0) postDownloadShare(received, downloadTotal_);
}

void CPrerequisitesPageDlg::newerInstallerArrived(uint32_t status) {
  os::postMessage(window_, kMsgNewerInstallerArrived, status, 0);
}

void CPrerequisitesPageDlg::batchBegin(uint32_t /*firstTag*/, uint64_t expectedBytes) { downloadStarted(expectedBytes); }

void CPrerequisitesPageDlg::batchStep(packages::BatchDownloadJob& /*job*/, uint64_t bytesDone) {
  // A batch reports its running total, not an increment, so the value is stored rather than added.
  downloadReceived_ = bytesDone;
  postDownloadShare(bytesDone, downloadTotal_);
}

void CPrerequisitesPageDlg::batchDone(packages::BatchDownloadJob& /*job*/, uint32_t status, bool& /*retry*/) {
  // Only posted: the status is not used by the handler, which goes through the jobs one by one.
  os::postMessage(window_, kMsgLanguagesFetched, status, 0);
}

// Once per process, after an accepted bulletin: a newer build of this
// installer for the platform it runs on. It is downloaded beside the
// installer's data and started in this run's place.
bool CPrerequisitesPageDlg::checkForNewerInstaller() {
  static bool checkedOnce = false;
  const engine::InstallerOptions& options = installer_.options();
  // These exits come before checkedOnce is set, so a course that leaves here does not use up the
  // one check of the process.
  if (checkedOnce || options.checkForUpdates || options.uninstallMode || options.emptyInstaller) return false;
  if (installer_.isDailyBuild() && !options.checkInstallerAlsoDaily) return false;
  checkedOnce = true;
  const auto bulletin = installer_.getBulletin();
  const auto record = bulletin ? bulletin->findEmptyInstaller(installer_.getRunningPlatform()) : nullptr;
  // An offer must be strictly newer. The same build is refused, or a newer installer that has just
  // been started could offer itself again.
  if (!record || record->revision <= model::ProjectSettings::buildStamp()) return false;
  // Remembered before the tests below, so the page knows of the offer even if this run has no use
  // for it or the user declines. A mask of 0x84 is remembered and, on a new-version run, asked
  // about; 0xC4 is asked about but not remembered.
  if ((record->updateMask & kOfferNotRemembered) == 0) page().rememberNewerInstaller(record);
  if (!newerInstallerApplies(installer_, record->updateMask)) return false;
  if ((record->updateMask & kOfferAsksFirst) != 0 && !installer_.getMessages()->askUpdateInstaller()) return false;
  newerInstaller_ = record->revision;

  auto services = installer_.getInputServices();
  CString base;
  services->getInstallerFolder(base);
  const CString folder = platform::combinePath(base, kNewerInstallerFolder);
  platform::createFolderPath(*services, folder);
  // The build number is part of the file name, so a file found under this path was saved for this
  // same offer and not for an earlier build.
  const CString path = platform::combinePath(folder, newerInstallerFileName(record->url, record->revision));
  if (services->pathExists(path, nullptr)) {
    if (page().startNewerInstallerFile(record, path)) {
      endWizard();
      return true;
    }
    // The file did not start. No new download is begun in this course; the checks go on with the
    // present installer.
    return false;
  }
  // The folder may hold installers of other builds; it is emptied before the free space is
  // measured, so their room counts too.
  platform::deleteFolderTree(*services, folder, nullptr);
  platform::createFolderPath(*services, folder);
  uint64_t total = 0;
  uint64_t free = 0;
  // More than twice the download must be free. For a size of 100, 201 free bytes halve to 100 and
  // are refused, and 202 halve to 101 and pass.
  if (!services->getDiskFreeSpace(folder, total, free) || free / 2 <= static_cast<uint64_t>(record->size)) {
    engine::adminLog(u"No room for the new installer in " + folder);
    return false;
  }
  if (!page().startNewerInstallerDownload(record, path)) return false;
  setRow(kUpdatesTextId, kUpdatesIconId, translatedText("Updating installer..."), Mark::kNone);
  return true;
}

os::LRESULT CPrerequisitesPageDlg::OnNewerInstallerArrived(os::WPARAM status, os::LPARAM) {
  const bool started = page().startDownloadedInstaller(static_cast<uint32_t>(status));
  showItem(kChecksBarId, false);
  // After a stop the course was already finished by OnRetryStop; going on from here would finish
  // it twice.
  if (stopped_ || !running_) return 0;
  if (started) {
    endWizard();
    return 0;
  }
  // A download that failed or did not match is no reason to stop: the present installer goes on
  // with the language files.
  afterNewerInstaller();
  return 0;
}

// --- newer languages ---------------------------------------------------------------------

bool CPrerequisitesPageDlg::startLanguageUpdate() {
  const auto bulletin = installer_.getBulletin();
  // The language files object is made by checkDevice, and without a bulletin that has a version
  // there is nothing to compare the languages with.
  if (!languageFiles_ || !bulletin || !installer_.bulletinHasVersion()) return false;
  languageFiles_->checkForUpdate(*bulletin);
  if (!languageBatch_) {
    languageBatch_ = std::make_unique<packages::DownloadBatch>(installer_.getPlatformServices(),
                                                               installer_.downloadQueue(),
                                                               static_cast<packages::DownloadBatchListener&>(*this));
  }
  // Zero means that nothing has to be downloaded. No batchDone would follow then, so the caller
  // must finish the checks itself.
  if (languageFiles_->fetchMissing(*languageBatch_, *bulletin) == 0) return false;
  setRow(kUpdatesTextId, kUpdatesIconId, translatedText("Checking installer languages..."), Mark::kNone);
  languageBatch_->enqueueAll();
  return true;
}

os::LRESULT CPrerequisitesPageDlg::OnLanguagesFetched(os::WPARAM /*status*/, os::LPARAM) {
  if (stopped_ || !running_) return 0;
  showItem(kChecksBarId, false);
  // A newer dictionary of the language in use is taken at once.
  // Without a language of the definition the run speaks the device's.
  uint16_t current = installer_.getLanguageId();
  if (current == 0) current = engine::deviceUserLanguage();
  bool currentArrived = false;
  // Any file that did not arrive fails the check, whatever the last one gave.
  uint32_t code = 0;
  for (int i = 0; languageBatch_ && i < languageBatch_->jobCount(); ++i) {
    const packages::BatchDownloadJob& job = languageBatch_->jobAt(i);
    // The arrival is judged by the file on disk rather than by the job's status.
    if (job.tag() == current && installer_.getPlatformServices()->pathExists(job.path(), nullptr)) {
      currentArrived = true;
    }
    // The first failed job decides the text. With results ok, timed out and another fault, the row
    // says that the server timed out; later failures do not change it.
    if (code == 0 && job.status() != packages::kDownloadOk) {
      code = job.error() == os::ERROR_INTERNET_TIMEOUT ? kBulletinTimedOut : kLanguagesNotFetched;
    }
  }
  if (currentArrived && languageFiles_) {
    // Loaded before the row is written, so that the closing texts already come from the new
    // dictionary.
    languageFiles_->loadCurrentLanguage(current);
    refreshLanguageTexts();
  }
  showUpdatesResult(code);
  finishChecks();
  return 0;
}

void CPrerequisitesPageDlg::finishChecks() {
  running_ = false;
  page().setCheckResults(true, deviceValid_);
  // Set for a fit device even when the update step failed or was cancelled; an unfit device leaves
  // it as it was.
  if (deviceValid_) installer_.setBulletinChecked(true);
  fillLanguages();
  if (combo_) combo_->EnableWindow(true);
  // Stop turns into Retry: the focus that was on it goes where the page
  // goes on, as after a retry.
  const bool focusOnStop = os::getFocus() == os::getDlgItem(m_hWnd, kRetryStopId);
  setItemText(kRetryStopId, core::translate("Retry"));
  showItem(kRetryStopId, retry_);
  showItem(kChecksBarId, false);
  refreshButtons();
  if (focusOnStop && isNextEnabled()) focusItem(kPageNextId);
  // A Next that was pressed during the checks is taken now if they allow it, and dropped
  // otherwise. It is posted, so it runs after the handler that called this has returned.
  if (pendingNext_) {
    pendingNext_ = false;
    if (isNextEnabled()) PostMessage(os::WM_COMMAND, kPageNextId, 0);
  }
}

void CPrerequisitesPageDlg::OnRetryStop() {
  if (running_) {
    // Only the update step can be stopped; the rest is quick.
    if (!installer_.getMessages()->askStopUpdateSearch()) return;
    if (!running_) return;  // it ended while the question was up
    // Set before the downloads are cancelled: the cancel wakes the worker, which must find the
    // flag and post nothing. Cancelling must in turn come before the join below, or this thread
    // would wait for the download.
    stopped_ = true;
    page().cancelBulletinDownload();
    page().cancelNewerInstallerDownload();
    if (languageBatch_) languageBatch_->cancelAll();
    setRow(kUpdatesTextId, kUpdatesIconId, [] { return updatesRowText(5, 0, false); }, Mark::kWarning);
    retry_ = true;
    joinWorker();
    finishChecks();
    return;
  }
  // Retry is about to disappear, so the focus moves to Next first; a hidden button cannot take
  // keys.
  showItem(kRetryStopId, false);
  if (os::CWnd* next = GetDlgItem(kPageNextId)) next->SetFocus();
  startChecks();
}

void CPrerequisitesPageDlg::runOnWorker(std::function<void()> work) {
  // Assigning to a thread that is still joinable ends the process, so the old worker is joined
  // first. The window's thread blocks meanwhile, which is why workers post messages and do not
  // send them.
  joinWorker();
  worker_ = std::thread(std::move(work));
}

void CPrerequisitesPageDlg::joinWorker() {
  if (worker_.joinable()) worker_.join();
}

void CPrerequisitesPageDlg::stopChecks() {
  // May be called several times, from allowExit, releaseHandler and OnDestroy. The flag comes
  // first, then the work is cancelled, then the worker is joined; a join before the cancelling
  // would wait for the whole check or download.
  stopped_ = true;
  languageBatch_.reset();
  if (!released_) {
    page().stopIntegrityCheck();
    page().cancelBulletinDownload();
    page().cancelNewerInstallerDownload();
  }
  joinWorker();
  // The listener is taken away last, and only while the handler still exists; after releaseHandler
  // the page must not be touched.
  if (!released_) page().setListener(nullptr);
}

// The wizard deletes the handler when it moves on, before it destroys this
// dialog: the checks stop while the handler is still there.
void CPrerequisitesPageDlg::releaseHandler() {
  stopChecks();
  // Set after stopChecks, which reaches the page only while this is false. The later call from
  // OnDestroy then leaves the deleted handler alone.
  released_ = true;
}

void CPrerequisitesPageDlg::OnDestroy() {
  stopChecks();
  CDlgBase::OnDestroy();
}

// --- Next and the exit ---------------------------------------------------------------------

int CPrerequisitesPageDlg::OnEnterKey() {
  // A person who presses Next while the checks run has it taken when they
  // pass; Enter on a button of the page (Stop) presses that button.
  if (running_ && !focusedPushButton()) {
    // Kept until finishChecks, which presses Next itself if the checks passed.
    pendingNext_ = true;
    return 1;
  }
  return CWizardPageDlg::OnEnterKey();
}

// The order counts: finalChecks needs the Internet result, settleRun chooses the course of the
// run, and confirmInstalledVersion reads the mode chosen there. A restart with more rights comes
// before a newer installer is taken. False keeps the wizard from moving on; where endWizard was
// called, it closes as well.
bool CPrerequisitesPageDlg::onNext() {
  const int32_t state = page().integrityState();
  if (state != kIntegrityPassed && state != kIntegrityPassedBefore) {
    endWizard();
    return false;
  }
  page().setInternetAvailable(internet_);
  if (!page().finalChecks()) return false;
  page().settleRun();
  if (!confirmInstalledVersion()) {
    endWizard();
    return false;
  }
  if (needsAdministrativeRestart()) return restartAsAdministrator(installer_, wizard_);
  if (!page().takeNewerInstaller()) {
    endWizard();
    return false;
  }
  // The base class is named outright: the page's own onNext would run the whole sequence of checks
  // a second time.
  return page().engine::WizardPage::onNext();
}

// An installed version this installer cannot simply replace: one that must
// be removed by its own installer first, or a newer one the user may keep.
bool CPrerequisitesPageDlg::confirmInstalledVersion() {
  const int32_t mode = installer_.pageSequence().runMode();
  // Another program's record was dealt with by finalChecks, and in other modes there is no
  // installed version of this program to ask about.
  if (installer_.getOtherProgramRecord() || (mode != engine::kModeInstalled && mode != engine::kModeOlderInstallation)) {
    return true;
  }
  if (installer_.getInstalledState() == 0) return true;
  auto messages = installer_.getMessages();
  // Asked before the downgrade question: when the old installer must run first, the user gets a
  // message and no choice, and the wizard ends.
  if (installer_.getUninstallCompatibility() == kUninstallFirst) {
    messages->msgUninstallFirst();
    return false;
  }
  // Only state 1 needs consent, and the answer decides; other states go on without a question.
  if (installer_.getInstalledState() == 1) {
    return messages->askDowngrade(installer_.projectSettings().programVersionText());
  }
  return true;
}

// A run over an installation for all users, or with a queued task that
// needs one, restarts with administrative rights when it lacks them.
bool CPrerequisitesPageDlg::needsAdministrativeRestart() {
  CString owner;
  const int32_t previous = installer_.readPreviousInstalledLog(owner);
  if (previous == 1 || previous == 2) return true;
  if (installer_.tasks().empty()) return false;
  bool forAnyone = false;
  // One task that needs all users is enough, and empty entries are skipped. The result is handed
  // to the installer even when no restart follows; with no tasks at all its setting is left
  // unchanged.
  for (const auto& task : installer_.tasks()) forAnyone = forAnyone || (task && task->needsAllUsers());
  installer_.setForAnyone(forAnyone);
  return forAnyone && !installer_.hasAdministrativeRights();
}

// True means that the request was dealt with here, whether the wizard ends or the user chose to
// stay; false leaves it to the caller, which happens once the integrity check has passed.
bool CPrerequisitesPageDlg::onExitRequest() {
  const int32_t state = page().integrityState();
  if (state == kIntegrityRunning) {
    // The check pauses while the question is up, so it cannot finish and change the page behind
    // it. Each answer must end the pause: yes stops the check, which also lets the join return,
    // and no resumes it.
    page().pauseIntegrityCheck();
    if (askUnderWizardCaption(m_hWnd, filled("Are you sure you want to stop the data validation process and exit {1}?",
                                             installer_.getProgramName()))) {
      stopped_ = true;
      leftByUser_ = true;
      page().stopIntegrityCheck();
      joinWorker();
      endWizard();
      return true;
    }
    Invalidate(true);
    page().resumeIntegrityCheck();
    return true;
  }
  if (state != kIntegrityPassed && state != kIntegrityPassedBefore) {
    endWizard();
    return true;
  }
  return false;
}

bool CPrerequisitesPageDlg::allowExit() {
  // The worker and the downloads are ended before the wizard is allowed to close, since they use
  // this window and the page.
  stopChecks();
  return true;
}

void CPrerequisitesPageDlg::endWizard() {
  // Each early ending closes with the same result, 2, so the caller cannot tell a started newer
  // installer from a failed check. A wizard window that is no dialog is left open.
  if (auto* dialog = dynamic_cast<os::CDialog*>(wizard_)) dialog->EndDialog(2);
}

// --- the language ----------------------------------------------------------------------

bool CPrerequisitesPageDlg::languageChoiceShown() const {
  std::shared_ptr<model::FeatureNode> main;
  // The languages to choose from are children of the main feature; a definition without one has
  // nothing to offer.
  return installer_.options().configMode != engine::kConfigUse && installer_.definition().findMainFeature(main);
}

void CPrerequisitesPageDlg::fillLanguages() {
  // initPage makes the box only when the choice is shown; without it there is no list to fill.
  if (!combo_) return;
  combo_->SendMessage(os::CB_RESETCONTENT, 0, 0);
  languageIds_.clear();
  std::vector<std::shared_ptr<model::FeatureNode>> languages;
  installer_.collectInstallerLanguages(languages);
  // A native name is shown only where the box's font can draw it.
  os::CClientDC dc(combo_.get());
  os::CFont* font = combo_->GetFont();
  // The font test below draws its answer from the font selected in this device context, so the
  // box's own font must be in it. The previous font goes back before the context is released.
  os::HGDIOBJ previous = font ? dc.SelectObject(static_cast<os::HFONT>(*font)) : nullptr;
  // The wizard's own texts are English: English is always there to choose,
  // in its place by name, and it is shown when no entry is the language of
  // the run.
  std::vector<std::pair<CString, uint16_t>> entries;
  bool english = false;
  for (const auto& language : languages) {
    const uint16_t id = language->localeId();
    CString name;
    if (!core::languageIdToDisplayName(id, name)) name = language->fullName();
    CString native;
    CString entry = name;
    // The native name is added when it differs from the plain one and can be drawn, giving for
    // instance "Deutsch (German)"; otherwise the plain name stands alone.
    if (core::languageIdToNativeName(id, native) && !native.IsEmpty() && native != name &&
        ui::fontCoversText(*installer_.getPlatformServices(), dc.m_hDC, native)) {
      entry = CString::Formatted(u"%s (%s)", native.c_str(), name.c_str());
    }
    entries.emplace_back(entry, id);
    english = english || id == kEnglishLanguage;
  }
  if (previous) dc.SelectObject(previous);
  if (!english) {
    // English goes before the first entry whose text sorts after it. Among "Dutch" and "French" it
    // lands between them; if none sorts later it goes to the end.
    const auto at = std::find_if(entries.begin(), entries.end(),
                                 [](const auto& entry) { return CString(u"English") < entry.first; });
    entries.emplace(at, CString(u"English"), kEnglishLanguage);
  }
  int current = -1;
  int englishEntry = 0;
  for (const auto& [entry, id] : entries) {
    combo_->AddString(entry.c_str());
    // languageIds_ runs parallel to the box: position i in one is position i in the other. Its
    // size before the push is therefore the index of the entry just added.
    if (id == installer_.getLanguageId() && current < 0) current = static_cast<int>(languageIds_.size());
    if (id == kEnglishLanguage) englishEntry = static_cast<int>(languageIds_.size());
    languageIds_.push_back(id);
  }
  if (current < 0) current = englishEntry;
  // "<Other...>" takes the place after the last language: with three languages at 0 to 2 it is
  // entry 3, which has no number in languageIds_.
  otherEntry_ = static_cast<int>(languageIds_.size());
  combo_->AddString(core::translate("<Other...>").c_str());
  combo_->SetCurSel(current);
}

void CPrerequisitesPageDlg::OnLanguageChosen() {
  if (!combo_) return;
  const int index = combo_->GetCurSel();
  // Tested before the range check, which would reject this index because it equals the number of
  // languages.
  if (index == otherEntry_) {
    chooseLanguageFile();
    return;
  }
  if (index < 0 || static_cast<std::size_t>(index) >= languageIds_.size()) return;
  applyChosenLanguage(languageIds_[static_cast<std::size_t>(index)]);
}

void CPrerequisitesPageDlg::applyChosenLanguage(uint16_t id) {
  CString name;
  std::shared_ptr<model::FeatureNode> main;
  if (installer_.definition().findMainFeature(main)) {
    // The definition's own name for the language comes first; the system's display name fills in
    // when the main feature has no such child or the name is empty.
    if (const auto language = main->findChildByLocaleId(id)) name = language->name();
  }
  if (name.IsEmpty()) core::languageIdToDisplayName(id, name);
  installer_.applyLanguage(id, name);
  if (languageFiles_) languageFiles_->loadCurrentLanguage(id);
  refreshLanguageTexts();
}

// "<Other...>": a language file of the user's becomes a language of the
// program, and the run speaks it.
void CPrerequisitesPageDlg::chooseLanguageFile() {
  CString extension = installer_.customLanguageExtension();
  if (extension.IsEmpty()) extension = u".lng";
  ui::COpenFileDlg::Options options = fileDialogOptions(installer_);
  options.initialFolder = core::getApplicationFolder();
  // Pairs of label and pattern, divided by bars: with the default extension the pattern is
  // "*.lng".
  options.filter = core::translate("Language files") + u"|*" + extension + u"|";
  ui::COpenFileDlg dialog(options);
  std::shared_ptr<model::FeatureNode> main;
  // The conditions are tested in order, so a cancelled dialog installs nothing. In each failing
  // case the list is filled again, which puts the selection back from "<Other...>" to the language
  // of the run.
  if (dialog.DoModal() != os::IDOK || !installer_.definition().findMainFeature(main) ||
      !installer_.installLanguageFile(dialog.GetPathName())) {
    fillLanguages();
    return;
  }
  const CString stem = core::getNameWithoutExtension(core::getFileName(dialog.GetPathName()));
  const auto named = main->findChild(stem);
  // The installed file is looked up by its name without extension. A child without a number of its
  // own, or none at all, uses the number for custom languages.
  const uint16_t id = named && named->localeId() != 0 ? named->localeId() : core::kCustomLanguageId;
  fillLanguages();
  // The refilled list still selects the language of the run, so the new one is selected by hand
  // before it is applied.
  for (std::size_t i = 0; i < languageIds_.size(); ++i) {
    if (languageIds_[i] == id) combo_->SetCurSel(static_cast<int>(i));
  }
  applyChosenLanguage(id);
}

void CPrerequisitesPageDlg::refreshLanguageTexts() {
  // Only the texts are set again; going through setRow would load the marks anew and needs the
  // mark, which is not kept.
  for (const auto& [textId, text] : rowTexts_) setItemText(textId, text());
  setItemText(kRetryStopId, core::translate(running_ ? "Stop" : "Retry"));
  setItemText(kPageTitleId, title());
  setItemText(kLanguageLabelId, core::translate("Select Language"));
  refreshButtons();
  if (auto* frame = dynamic_cast<MainWizardDialog*>(wizard_)) {
    frame->OnBuildMenu();
    frame->updateCaption();
  }
}

}  // namespace zet::wizard
