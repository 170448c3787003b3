/*
 * Shows the run on the wizard's page and moves the wizard on when it ends. The engine's threads
 * call the listener methods, which store values under lock_ and post a message; the handlers on
 * the window's thread copy those values under the same lock and then touch the controls.
 * OnInitDialog attaches the dialog as the page's sink, OnDeferredInit starts the engine, and
 * OnInstallProgress handles the end once and detaches the sink. Two groups of controls, download
 * and install, are shifted between three rows according to the status code.
 */
#include "wizard/installation_page_dlg.h"

#include <atomic>

#include "core/format_text.h"
#include "core/translation_table.h"
#include "engine/page_sequence.h"
#include "engine/redist_catalog.h"
#include "os/ui/controls/control_messages.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/messages.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/dialog/dialog.h"
#include "platform/path_functions.h"
#include "tfUiUtils/message_box.h"
#include "tfUiUtils/screen_type.h"
#include "wizard/install_hold.h"

namespace zet::wizard {

namespace {

constexpr uint64_t kKilobyteShift = 10;
constexpr double kMegabyte = 1048576.0;

std::atomic<uint32_t> keepAwakeCalls{0};

// The controls of each group; the bar is the group's anchor.
constexpr int kDownloadGroupIds[] = {kDownloadTitleId, kDownloadFileId, kDownloadBarId, kDownloadSizeId};
constexpr int kInstallGroupIds[] = {kInstallStatusId, kInstallBarId, kInstallDetailId};

// The result is in the dialog's client coordinates, which MoveWindow expects for a child control.
// A missing control gives a rectangle of zeros.
os::RECT childRect(os::CWnd& dialog, int id) {
  os::RECT rect{};
  if (os::CWnd* item = dialog.GetDlgItem(id)) {
    item->GetWindowRect(&rect);
    dialog.ScreenToClient(&rect);
  }
  return rect;
}

}  // namespace

uint32_t keepAwakeCount() { return keepAwakeCalls.load(); }

// Two messages lead to OnSetPosition: kMsgRefreshProgress also needs nothing more than the bar
// redrawn from position_.
BEGIN_MESSAGE_MAP(CInstallProgressDlg, CWizardPageDlg)
  ON_WM_DESTROY()
  ON_WM_TIMER()
  ON_MESSAGE(kMsgInstallProgress, OnInstallProgress)
  ON_MESSAGE(kMsgDownloadProgress, OnDownloadProgress)
  ON_MESSAGE(kMsgWaitingForDownload, OnWaitingForDownload)
  ON_MESSAGE(kMsgValidating, OnValidating)
  ON_MESSAGE(kMsgRemainingTime, OnRemainingTime)
  ON_MESSAGE(kMsgSetPosition, OnSetPosition)
  ON_MESSAGE(kMsgRedistStep, OnRedistStep)
  ON_MESSAGE(kMsgRedistStarted, OnRedistStarted)
  ON_MESSAGE(kMsgRefreshProgress, OnSetPosition)
  ON_MESSAGE(kMsgStatusChanged, OnStatusChanged)
  ON_MESSAGE(kMsgTopmost, OnTopmost)
END_MESSAGE_MAP()

CInstallProgressDlg::CInstallProgressDlg(engine::Installer& installer, InstallationPage* page, os::CWnd* wizard)
    : CWizardPageDlg(ui::makeDialogIdRecord(kInstallationTemplates[0], kInstallationTemplates[1],
                                            kInstallationTemplates[2], kInstallationTemplates[3]),
                     installer, page, wizard),
      installPage_(page) {}

namespace {
std::atomic<int> installationsRunning{0};
}  // namespace

bool installationRunning() { return installationsRunning.load() > 0; }

namespace {
std::atomic<int> pagesShown{0};
}  // namespace

bool installationPageShown() { return pagesShown.load() > 0; }

void CInstallProgressDlg::countRun(bool running) {
  // Makes the call repeatable: the end of the run and the destructor both pass false, yet the
  // counter drops once and install_hold hears of one ended run.
  if (running == counted_) return;
  counted_ = running;
  installationsRunning += running ? 1 : -1;
  if (!running) install_hold::runEnded();
}

CInstallProgressDlg::~CInstallProgressDlg() {
  // Covers a dialog that goes away before the end of its run was handled; otherwise
  // installationRunning would stay true.
  countRun(false);
  if (shown_) --pagesShown;
}

// The wizard replaces the page handler before it destroys this dialog, so
// the dialog lets go of the handler as soon as the run is over.
void CInstallProgressDlg::releasePage() {
  // Must not be called with lock_ held: setSink waits for the report under way, and that report
  // may itself be waiting for lock_. Once it returns, the page sends this dialog no more reports.
  if (installPage_) installPage_->setSink(nullptr);
  installPage_ = nullptr;
}

bool CInstallProgressDlg::OnInitDialog() {
  const bool result = CWizardPageDlg::OnInitDialog();
  // The engine's threads post to this copy of the handle, so it has to be set before setSink below
  // lets reports in.
  self_ = m_hWnd;
  if (!shown_) ++pagesShown;
  shown_ = true;
  banner_.SubclassDlgItem(kBannerId, this);
  if (installPage_) installPage_->setSink(this);
  return result;
}

// The topmost state is taken back by a direct call, since a message posted to a window that is
// being destroyed would not be handled.
void CInstallProgressDlg::OnDestroy() {
  KillTimer(kKeepAwakeTimer);
  if (shown_) --pagesShown;
  shown_ = false;
  // A report under way ends before the sink goes.
  releasePage();
  // The wizard stays in front only while the engine works: the pages and
  // boxes after it open as usual.
  OnTopmost(0, 0);
  CDlgBase::OnDestroy();
}

// A removal or a backup is no installation: the page says what it does.
CString CInstallProgressDlg::title() {
  switch (runMode()) {
    case engine::kModeRemoval: return core::translate("Uninstallation");
    case engine::kModeBackup: return core::translate("Backup");
    default: return core::translate("Installation");
  }
}

int32_t CInstallProgressDlg::runMode() { return installer_.pageSequence().runMode(); }

void CInstallProgressDlg::initPage() {
  // The empty download title is also a mark: OnDownloadProgress writes its heading when it finds
  // the title empty.
  for (int id : kDownloadGroupIds) setItemText(id, CString());
  for (int id : kInstallGroupIds) setItemText(id, CString());
  // Must come before applyStatus, which places the groups on the rows measured here.
  measureGroups();
  setBar(kInstallBarId, 0);
  setBar(kDownloadBarId, 0);
  for (int id : {kInstallBarId, kDownloadBarId}) {
    // The message packs both limits into one value: the low word is the minimum, 0, and the high
    // word the maximum, 100.
    if (os::CWnd* bar = GetDlgItem(id)) bar->SendMessage(os::PBM_SETRANGE, 0, static_cast<os::LPARAM>(100) << 16);
  }
  started_ = std::chrono::steady_clock::now();
  // Comes before applyStatus because a backup status hides the banner and the note that this may
  // show.
  fillBanners();
  // Until the engine reports, the page says what its course does.
  const int32_t mode = runMode();
  const int32_t status = mode == engine::kModeRemoval ? kStatusRemoving
                         : mode == engine::kModeBackup ? kStatusBackup
                                                       : kStatusInstalling;
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    // Remembered so that OnScreenChanged can apply the status again after a new layout.
    status_ = status;
  }
  applyStatus(status);
  SetTimer(kKeepAwakeTimer, kKeepAwakePeriodMs);
  CWizardPageDlg::initPage();
}


// The engine starts once the page is on the screen.
void CInstallProgressDlg::OnDeferredInit() {
  CWizardPageDlg::OnDeferredInit();
  if (!installPage_) return;
  // Both marks are set before the start, because a run that makes a configuration file reports its
  // end inside startEngine. That report just posts a message, so its handler runs after this
  // method has returned.
  engineStarted_ = true;
  countRun(true);
  installPage_->startEngine();
}

void CInstallProgressDlg::OnScreenChanged() {
  CWizardPageDlg::OnScreenChanged();
  // The relayout changed the positions, so the rows are measured anew before a group is placed by
  // them.
  measureGroups();
  int32_t status = kStatusInstalling;
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    status = status_;
  }
  // The groups go back where they were (the relayout put them on the
  // template's rows); the status decides last what the room below shows.
  for (const Group group : {kDownloadGroup, kInstallGroup}) {
    const Placement placement = placements_[group];
    // This matters for codes that place no group, such as kStatusUnchanged: applyStatus alone
    // would leave the groups on the template's rows.
    if (placement.placed) placeGroup(group, placement.shown, placement.row);
  }
  fillBanners();
  applyStatus(status);
}

bool CInstallProgressDlg::onExitRequest() {
  // Before the engine starts and after it ended, the wizard asks as on
  // any other page.
  if (!engineStarted_ || !installPage_ || runResult_ >= 0) return false;
  // Returns after the user has answered, since pause asks through confirmAbort on this thread. The
  // true below tells the caller that the request was dealt with here.
  installPage_->pause();
  return true;
}

// --- the group layout ------------------------------------------------------------

void CInstallProgressDlg::measureGroups() {
  const os::RECT download = childRect(*this, kDownloadBarId);
  const os::RECT install = childRect(*this, kInstallBarId);
  const os::RECT title = childRect(*this, kDownloadTitleId);
  const os::RECT status = childRect(*this, kInstallStatusId);
  const os::RECT detail = childRect(*this, kInstallDetailId);
  top_ = download.top;
  bottom_ = install.top;
  // Alone, a group is centred where both groups were.
  const int centre = (title.top + detail.bottom) / 2;
  // The row is the top of the bar, not of the group. With the title's top at 100 and the detail's
  // bottom at 300 the centre is 200; an install group from 220 to 300 is 80 high and must start at
  // 160. Its bar at 245 lies 25 below its status line, so middle_ is 185. The download group's bar
  // uses the same row when it is alone.
  middle_ = centre - (detail.bottom - status.top) / 2 + (install.top - status.top);
}

void CInstallProgressDlg::placeGroup(Group group, bool shown, Row row) {
  placements_[group] = Placement{true, shown, row};
  const int top = row == kRowTop ? top_ : row == kRowMiddle ? middle_ : bottom_;
  const int anchor = group == kDownloadGroup ? kDownloadBarId : kInstallBarId;
  // Measured from where the bar is now, so placing a group twice does not move it twice: a bar at
  // 120 sent to 185 moves its group by 65, and the next call finds 0. It is worked out before the
  // loop because the bar itself moves there.
  const int delta = top - childRect(*this, anchor).top;
  const int* first = group == kDownloadGroup ? std::begin(kDownloadGroupIds) : std::begin(kInstallGroupIds);
  const int* last = group == kDownloadGroup ? std::end(kDownloadGroupIds) : std::end(kInstallGroupIds);
  for (const int* id = first; id != last; ++id) {
    os::CWnd* item = GetDlgItem(*id);
    if (!item) continue;
    if (delta != 0) {
      os::RECT rect = childRect(*this, *id);
      item->MoveWindow(rect.left, rect.top + delta, rect.right - rect.left, rect.bottom - rect.top, false);
    }
    // This shows or hides the whole group, so a status that wants a single control different must
    // set it after the placement.
    item->ShowWindow(shown ? os::SW_SHOW : os::SW_HIDE);
  }
}

void CInstallProgressDlg::applyStatus(int32_t code) {
  const CString text = installStatusText(code, runMode());
  // The text for kStatusUnchanged is empty; writing it would wipe the status on the screen.
  if (code != kStatusUnchanged) setItemText(kInstallStatusId, text);
  auto both = [this] {
    placeGroup(kDownloadGroup, true, kRowTop);
    placeGroup(kInstallGroup, true, kRowBottom);
  };
  auto installAlone = [this](Row row) {
    placeGroup(kDownloadGroup, false, kRowTop);
    placeGroup(kInstallGroup, true, row);
  };
  switch (code) {
    case kStatusInstalling:
      // The packages to download have all arrived before the installation begins.
      installAlone(kRowMiddle);
      showItem(kInstallDetailId, true);
      break;
    case kStatusRedistributables: {
      bool mustDownload = false;
      auto& catalog = installer_.redistCatalog();
      for (const CString& name : catalog.buildInstallQueue()) {
        // One queued package without a payload entry is enough to make room for the download group
        // as well.
        if (catalog.payloadEntry(name).IsEmpty()) mustDownload = true;
      }
      if (mustDownload) {
        both();
      } else {
        installAlone(kRowMiddle);
      }
      break;
    }
    case kStatusCleaning:
    case kStatusRemovingOld:
    case kStatusRestore:
    case kStatusRollingBack:
    case kStatusCheckingPackages:
      installAlone(kRowMiddle);
      // Lasts for the removal of the old version; the page asks for topmost again in
      // onPreviousVersionRemovalEnd.
      if (code == kStatusRemovingOld) clearTopmost();
      break;
    case kStatusUninstallPhase:
    case kStatusRemoving:
      // In other modes the removal is one step of a longer run, and the groups stay where the
      // earlier status put them.
      if (runMode() == engine::kModeRemoval) installAlone(kRowMiddle);
      showItem(kInstallDetailId, true);
      break;
    case kStatusDownloadingInstaller:
    case kStatusDownloading:
      // The status line belongs to the hidden group, so here the download group's own title tells
      // the user what goes on.
      placeGroup(kInstallGroup, false, kRowBottom);
      placeGroup(kDownloadGroup, true, kRowMiddle);
      // The detail line was already hidden with its group; the download itself is shown by the
      // other group's controls.
      if (code == kStatusDownloadingInstaller) showItem(kInstallDetailId, false);
      break;
    case kStatusBackup:
      // Undoes what fillBanners may have shown, which is why it runs before applyStatus in both
      // callers.
      showItem(kBannerId, false);
      showItem(kWaitNoteId, false);
      installAlone(kRowTop);
      break;
    default:
      break;
  }
  // placeGroup moves the controls without repainting, so the page is redrawn once after all of
  // them are in place.
  Invalidate(true);
}

void CInstallProgressDlg::fillBanners() {
  // Runs again after each screen change, so the images of the last call are dropped first;
  // otherwise they would be added twice.
  banner_.clearImages();
  if (!banner_.m_hWnd) return;
  const auto& options = installer_.options();
  const bool backupOnly = options.createBackup && options.updateMode != engine::kUpdateModeNewVersion;
  const model::InstallData& definition = installer_.definition();
  // A run that just makes a backup counts as having no banners and gets the note below.
  const int count = backupOnly ? 0 : definition.getBannerElementCount();
  // Where the installer extracted the banners when it read its definition.
  const CString& folder = installer_.getWorkingFolder();
  const auto screenType = static_cast<int32_t>(ui::getScreenType());
  for (int i = 0; i < count; ++i) {
    const auto element = definition.getBannerElement(i);
    // A null element yields an empty name and is skipped by the next line, before its link is
    // read.
    const CString file = element ? element->getImageFileName(screenType, true) : CString();
    if (file.IsEmpty()) continue;
    banner_.addImage(platform::combinePath(folder, file), element->link());
  }
  if (banner_.imageCount() == 0) {
    // Without banners the room says what the user waits for.
    showItem(kBannerId, false);
    CString note;
    core::formatText(note, core::translate("{1}\n\nPlease wait, this may take a few minutes.").c_str(), 1,
                     installer_.getProgramName().c_str());
    setItemText(kWaitNoteId, note);
    showItem(kWaitNoteId, true);
    return;
  }
  showItem(kWaitNoteId, false);
  // Centred across the page, whatever width the layout gave it.
  os::RECT client{};
  GetClientRect(&client);
  const os::RECT rect = childRect(*this, kBannerId);
  const int width = rect.right - rect.left;
  // A client width of 600 and a banner of 400 give a left edge of 100.
  banner_.MoveWindow((client.right - width) / 2, rect.top, width, rect.bottom - rect.top, false);
  showItem(kBannerId, true);
  banner_.startSlideShow(static_cast<uint32_t>(definition.getBannerInterval()));
}

// --- the listener: engine threads --------------------------------------------------

void CInstallProgressDlg::post(os::UINT message, os::WPARAM wParam) { os::postMessage(self_, message, wParam, 0); }

void CInstallProgressDlg::setTotal(uint64_t total) {
  boost::lock_guard<boost::mutex> lock(lock_);
  total_ = total;
  // Opens the bar again after an end that was already handled; until then further final reports
  // are ignored.
  installState_ = kRunning;
}

void CInstallProgressDlg::progress(const CString& text, uint64_t done) {
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    // Without a total there is no share to show, and the division below needs one.
    if (total_ == 0) return;
    // 2441 of 4882 kilobytes gives 50. The handler reads the newest value, so several posted
    // messages may draw the same position.
    position_ = done * 100 / total_;
    detail_ = text;
  }
  post(kMsgInstallProgress);
}

void CInstallProgressDlg::finished(bool ok, bool changesMade, bool closeWizard) {
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    // The end is handled once: a second report must not move the wizard
    // again (only a new total starts another run of the bar).
    if (installState_ == kDone) return;
    // Stored under the same lock as the state, so the handler never sees an end together with the
    // flag of an earlier one.
    closeWizard_ = closeWizard;
    installState_ = !ok ? kFailed : changesMade ? kOkWithChanges : kOkNoChanges;
  }
  post(kMsgInstallProgress);
}

// Runs on the user-interface thread, from the exit request, with the
// engine paused.
void CInstallProgressDlg::confirmAbort() {
  const auto& options = installer_.options();
  const bool backup = options.createBackup && options.updateMode != engine::kUpdateModeNewVersion;
  const CString question = core::translate(backup ? "Are you sure you want to abort the backup process?"
                                                   : "Are you sure you want to abort installation?");
  // The question box runs its own message loop, so OnInstallProgress can be called while it is
  // open. This flag makes it put the end off instead of moving the wizard away from under the box.
  // Both run on the window's thread, so the flag needs no lock.
  asking_ = true;
  const bool leave = askUnderWizardCaption(wizard_ ? wizard_->m_hWnd : m_hWnd, question);
  asking_ = false;
  if (leave) {
    // Cancelling does not close the page; that happens when the engine's final report arrives.
    if (installPage_) installPage_->cancel();
  } else {
    Invalidate(true);
    if (wizard_) wizard_->Invalidate(true);
    if (installPage_) installPage_->resume();
  }
  // The end put off during the question is still in installState_, so posting the message again is
  // enough to have it handled now.
  if (endWhileAsking_) {
    endWhileAsking_ = false;
    post(kMsgInstallProgress);
  }
}

void CInstallProgressDlg::waitingForDownload(bool waiting) { post(kMsgWaitingForDownload, waiting ? 1 : 0); }

void CInstallProgressDlg::downloadProgress(const CString& fileName, uint32_t received) {
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    received_ = received;
    fileName_ = fileName;
  }
  post(kMsgDownloadProgress);
}

void CInstallProgressDlg::downloadStarted(uint32_t totalBytes) {
  boost::lock_guard<boost::mutex> lock(lock_);
  downloadTotal_ = totalBytes;
  received_ = 0;
  // Nothing is posted yet: the first downloadProgress brings the message that turns this state
  // into kDownloading.
  downloadState_ = kNewDownload;
}

void CInstallProgressDlg::downloadFinished(bool failed) {
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    downloadState_ = failed ? kDownloadFailed : kCompleted;
  }
  post(kMsgDownloadProgress);
}

void CInstallProgressDlg::remainingTime(int32_t seconds) {
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    seconds_ = seconds;
  }
  post(kMsgRemainingTime);
}

void CInstallProgressDlg::validating() { post(kMsgValidating, 1); }
void CInstallProgressDlg::installing() { post(kMsgValidating, 0); }

void CInstallProgressDlg::redistStarted(int32_t count) {
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    redistCount_ = count;
    // The steps add to the position, so it has to start from zero here.
    position_ = 0;
    detail_.Empty();
  }
  post(kMsgRedistStarted);
}

// Each redistributable has two halves on the bar: its start and its end.
void CInstallProgressDlg::redistStep(const CString& text) {
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    // With 3 packages each half adds 100 / 6 = 16, so the six halves end at 96; the rounding is
    // made up when a successful end sets the bar to 100. The test keeps a count of zero out of the
    // division.
    if (redistCount_ > 0) position_ += 100 / (2 * static_cast<uint64_t>(redistCount_));
    detail_ = text;
  }
  post(kMsgRedistStep);
}

void CInstallProgressDlg::redistStepDone() {
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    if (redistCount_ > 0) position_ += 100 / (2 * static_cast<uint64_t>(redistCount_));
    // After a finished download the state is kShown, in which OnDownloadProgress changes nothing.
    // This opens it again for the next package's download.
    downloadState_ = kNewDownload;
  }
  post(kMsgRefreshProgress);
}

void CInstallProgressDlg::refreshProgress() { post(kMsgRefreshProgress); }
void CInstallProgressDlg::clearTopmost() { post(kMsgTopmost, 0); }
void CInstallProgressDlg::setTopmost() { post(kMsgTopmost, 1); }

void CInstallProgressDlg::setStatus(int32_t code) {
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    status_ = code;
    // Detail and position belong to the old status; left in place, they could be drawn again under
    // the new one.
    detail_.Empty();
    position_ = 0;
  }
  // The code travels with the message, so statuses are applied in the order they came even if
  // status_ already holds a later one.
  post(kMsgStatusChanged, static_cast<os::WPARAM>(code));
}

void CInstallProgressDlg::setPosition(const CString& text, uint64_t percent) {
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    position_ = percent;
    detail_ = text;
  }
  post(kMsgSetPosition);
}

void CInstallProgressDlg::setPercent(const CString& text, uint64_t percent) {
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    // The percentage is used as it comes, but reports are still dropped until a total has been
    // set.
    if (total_ == 0) return;
    position_ = percent;
    detail_ = text;
  }
  post(kMsgInstallProgress);
}

void CInstallProgressDlg::finishedSimple(bool ok) {
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    if (installState_ == kDone) return;
    // A backup does not say whether it changed anything, so a good end counts as one with changes
    // and gives the result 0.
    installState_ = ok ? kOkWithChanges : kFailed;
  }
  post(kMsgInstallProgress);
}

// --- the handlers: user-interface thread -------------------------------------------

// The bar's text carries its position too, so that what it shows can be
// read back from the window.
void CInstallProgressDlg::setBar(int id, uint64_t percent) {
  os::CWnd* bar = GetDlgItem(id);
  if (!bar) return;
  // A percentage of 130 is shown as 100.
  const auto clamped = static_cast<int>(percent > 100 ? 100 : percent);
  bar->SendMessage(os::PBM_SETPOS, static_cast<os::WPARAM>(clamped), 0);
  bar->SetWindowText(CString::Formatted(u"%d%%", clamped).c_str());
}

os::LRESULT CInstallProgressDlg::OnInstallProgress(os::WPARAM, os::LPARAM) {
  int32_t state = kRunning;
  uint64_t position = 0;
  bool close = false;
  bool ended = false;
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    state = installState_;
    position = position_;
    close = closeWizard_;
    ended = state == kOkWithChanges || state == kOkNoChanges || state == kFailed;
    // Taken in the same locked step that reads the state: progress reports post this message too,
    // and any still in the queue must find kDone and do nothing. During a question the state is
    // left alone for the later message.
    if (ended && !asking_) installState_ = kDone;
  }
  // The page goes when the wizard moves on: never under its own question.
  if (ended && asking_) {
    endWhileAsking_ = true;
    return 0;
  }
  if (state == kRunning) {
    setBar(kInstallBarId, position);
    return 0;
  }
  if (state == kDone) return 0;
  // Called after lock_ was given up, as releasePage requires, and before the wizard moves on and
  // replaces the page.
  releasePage();
  // The results are 0 for a good end with changes, 2 for a good end without, and 1 for a failure.
  runResult_ = state == kOkWithChanges ? 0 : state == kOkNoChanges ? 2 : 1;
  countRun(false);
  // After a failure the bar stays where the run stopped.
  if (runResult_ != 1) setBar(kInstallBarId, 100);
  if (installer_.options().takeTimes) {
    // Counted from initPage, so the time includes what passed before the engine started.
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_).count();
    ui::showMessageBox(m_hWnd, CString::Formatted(u"Elapsed: %I64d", static_cast<int64_t>(elapsed)), CString(), 0);
  }
  if (close) {
    if (auto* frame = dynamic_cast<os::CDialog*>(wizard_)) {
      // The wizard closes with 2 after a failure and with 1 after either good result. If the
      // wizard is not a dialog, the code falls through to the next page.
      frame->EndDialog(runResult_ == 1 ? 2 : 1);
      return 0;
    }
  }
  postToWizard(kMsgWizardNext);
  return 0;
}

os::LRESULT CInstallProgressDlg::OnDownloadProgress(os::WPARAM, os::LPARAM) {
  int32_t state = kShown;
  uint32_t received = 0;
  uint32_t total = 0;
  CString fileName;
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    if (downloadState_ == kNewDownload) downloadState_ = kDownloading;
    state = downloadState_;
    // The end of a download is taken once: this call shows it, and later messages find kShown and
    // leave the controls alone.
    if (state == kCompleted || state == kDownloadFailed) downloadState_ = kShown;
    received = received_;
    total = downloadTotal_;
    fileName = fileName_;
  }
  if (state == kDownloading && getItemText(kDownloadTitleId).IsEmpty()) {
    setItemText(kDownloadTitleId, core::translate("Downloading..."));
    showItem(kDownloadSizeId, true);
  }
  if (state == kDownloading) {
    const uint64_t totalKb = total >> kKilobyteShift;
    // With 1048576 of 3145728 bytes received this is 1024 * 100 / 3072 = 33. A total under one
    // kilobyte shifts to 0 and would divide by zero, so it shows 0.
    setBar(kDownloadBarId, totalKb == 0 ? 0 : (static_cast<uint64_t>(received) >> kKilobyteShift) * 100 / totalKb);
    setItemText(kDownloadSizeId, CString::Formatted(u"%.2f MB/%.2f MB", received / kMegabyte, total / kMegabyte));
    // Reports come often for the same file, so the label is written again just when the name
    // changes.
    if (fileName != lastFileName_) {
      lastFileName_ = fileName;
      if (runMode() == engine::kModeInstalled) {
        showItem(kDownloadFileId, false);
        setItemText(kInstallDetailId, fileName);
      } else {
        setItemText(kDownloadFileId, fileName);
      }
    }
    return 0;
  }
  if (state == kCompleted || state == kDownloadFailed) {
    setBar(kDownloadBarId, 100);
    showItem(kDownloadSizeId, false);
    showItem(kDownloadFileId, false);
    const os::RECT bar = childRect(*this, kDownloadBarId);
    const os::RECT title = childRect(*this, kDownloadTitleId);
    if (os::CWnd* item = GetDlgItem(kDownloadTitleId)) {
      // The closing text takes over the bar's left edge and width, but keeps the title's own row
      // and height.
      item->MoveWindow(bar.left, title.top, bar.right - bar.left, title.bottom - title.top, true);
    }
    setItemText(kDownloadTitleId, core::translate(state == kCompleted ? "Download completed" : "Download failed"));
    // Forgotten so that a new download of the same file writes its name again.
    lastFileName_.Empty();
  }
  return 0;
}

os::LRESULT CInstallProgressDlg::OnWaitingForDownload(os::WPARAM waiting, os::LPARAM) {
  // The same message announces the start and the end of the wait; at the end the text of the work
  // under way comes back, according to the run mode.
  const char* text = waiting ? "Waiting for download..."
                     : runMode() == engine::kModeInstalled ? "Installing redistributables..."
                                                                  : "Installing...";
  setItemText(kInstallStatusId, core::translate(text));
  return 0;
}

os::LRESULT CInstallProgressDlg::OnValidating(os::WPARAM validatingFlag, os::LPARAM) {
  setItemText(kInstallStatusId, core::translate(validatingFlag == 1 ? "Validating..." : "Installing..."));
  // The detail line is hidden during validation and comes back with the installation.
  showItem(kInstallDetailId, validatingFlag != 1);
  return 0;
}

os::LRESULT CInstallProgressDlg::OnRemainingTime(os::WPARAM, os::LPARAM) {
  int32_t seconds = -1;
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    seconds = seconds_;
  }
  // The initial -1 and any other negative value clear the line.
  setItemText(kInstallDetailId, remainingTimeText(seconds));
  return 0;
}

os::LRESULT CInstallProgressDlg::OnSetPosition(os::WPARAM, os::LPARAM) {
  uint64_t position = 0;
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    position = position_;
  }
  setBar(kInstallBarId, position);
  return 0;
}

os::LRESULT CInstallProgressDlg::OnRedistStep(os::WPARAM, os::LPARAM) {
  uint64_t position = 0;
  CString detail;
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    position = position_;
    detail = detail_;
  }
  setBar(kInstallBarId, position);
  setItemText(kInstallDetailId, detail);
  return 0;
}

os::LRESULT CInstallProgressDlg::OnRedistStarted(os::WPARAM, os::LPARAM) {
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    // redistStarted does not go through setStatus, so the status is recorded here; OnScreenChanged
    // would otherwise lay the page out for the status before.
    status_ = kStatusRedistributables;
  }
  setItemText(kInstallDetailId, CString());
  setBar(kInstallBarId, 0);
  applyStatus(kStatusRedistributables);
  showItem(kInstallDetailId, true);
  return 0;
}

os::LRESULT CInstallProgressDlg::OnStatusChanged(os::WPARAM code, os::LPARAM) {
  setItemText(kInstallDetailId, CString());
  // The controls are cleared straight away, without waiting for the first report of the new
  // status.
  setBar(kInstallBarId, 0);
  applyStatus(static_cast<int32_t>(code));
  return 0;
}

os::LRESULT CInstallProgressDlg::OnTopmost(os::WPARAM topmost, os::LPARAM) {
  // OnDestroy calls this too, when the wizard's own window may already be gone.
  if (wizard_ && wizard_->m_hWnd) {
    // With SWP_NOMOVE and SWP_NOSIZE the four zeros are ignored; just the stacking order changes,
    // and the focus stays where it is.
    os::setWindowPos(wizard_->m_hWnd, topmost ? os::HWND_TOPMOST : os::HWND_NOTOPMOST, 0, 0, 0, 0,
                     os::SWP_NOMOVE | os::SWP_NOSIZE | os::SWP_NOACTIVATE);
  }
  return 0;
}

// The device must neither sleep nor dim while it installs: the host has no
// idle timer, so the wake is only counted.
void CInstallProgressDlg::OnTimer(uintptr_t id) {
  if (id == kKeepAwakeTimer) {
    keepAwakeCalls.fetch_add(1);
    return;
  }
  CDlgBase::OnTimer(id);
}

}  // namespace zet::wizard
