// CInstallProgressDlg: the dialog of the Installation page. It is the
// page's progress sink: the engine's worker calls it, it stores what it
// was told under its mutex and posts a message to itself, and the
// user-interface thread moves the bars and sets the texts.
#pragma once

#include <boost/thread/mutex.hpp>
#include <chrono>
#include <cstdint>

#include "engine/page_sequence.h"
#include "tfUiUtils/picture_control.h"
#include "wizard/installation_page.h"
#include "wizard/wizard_page_dlg.h"

namespace zet::wizard {

// The templates of the page, by screen type.
constexpr uint32_t kInstallationTemplates[4] = {31101, 31102, 31103, 31104};

// Controls of the page.
constexpr int kInstallStatusId = 1050;
constexpr int kInstallBarId = 1051;
constexpr int kDownloadBarId = 1052;
constexpr int kDownloadSizeId = 1053;
constexpr int kDownloadTitleId = 1054;
constexpr int kDownloadFileId = 1055;
constexpr int kInstallDetailId = 1056;
constexpr int kBannerId = 1075;
// Shown in the banner's place when the definition has no banners.
constexpr int kWaitNoteId = 1013;

// Messages the listener posts to its own dialog.
constexpr os::UINT kMsgInstallProgress = 2024;
constexpr os::UINT kMsgDownloadProgress = 2029;
constexpr os::UINT kMsgWaitingForDownload = 2034;
constexpr os::UINT kMsgValidating = 2039;
constexpr os::UINT kMsgRemainingTime = 2044;
constexpr os::UINT kMsgSetPosition = 2049;
constexpr os::UINT kMsgRedistStep = 2054;
constexpr os::UINT kMsgRedistStarted = 2059;
constexpr os::UINT kMsgRefreshProgress = 2064;
// A status change and the wizard's top-most state: the worker never
// touches a window itself, so these travel as messages too.
constexpr os::UINT kMsgStatusChanged = 2025;
constexpr os::UINT kMsgTopmost = 2026;

// The keep-awake timer and its period.
constexpr uintptr_t kKeepAwakeTimer = 6000;
constexpr os::UINT kKeepAwakePeriodMs = 9800;

// The host has no idle timer to reset: the times the page kept the device
// awake are counted so that it can be seen.
uint32_t keepAwakeCount();

// Whether an installation page's engine is running now (scripted runs hold
// their next step until it ends).
bool installationRunning();
// Whether an installation page is on the screen (its engine may not have
// started yet).
bool installationPageShown();

class CInstallProgressDlg : public CWizardPageDlg, public ProgressListener {
 public:
  CInstallProgressDlg(engine::Installer& installer, InstallationPage* page, os::CWnd* wizard);
  ~CInstallProgressDlg() override;

  int GetPageKind() override { return engine::kPageInstallation; }
  void initPage() override;
  CString title() override;
  bool isNextVisible() override { return false; }
  bool isBackVisible() override { return false; }
  bool isNextEnabled() override { return false; }
  bool isBackEnabled() override { return false; }
  // Leaving mid-run pauses the engine and asks whether to abort.
  bool onExitRequest() override;
  void OnDeferredInit() override;
  void OnScreenChanged() override;

  // --- ProgressListener: called on the engine's threads ----------------------
  void setTotal(uint64_t total) override;
  void progress(const CString& text, uint64_t done) override;
  void finished(bool ok, bool changesMade, bool closeWizard) override;
  void confirmAbort() override;
  void waitingForDownload(bool waiting) override;
  void downloadProgress(const CString& fileName, uint32_t received) override;
  void downloadStarted(uint32_t totalBytes) override;
  void downloadFinished(bool failed) override;
  void remainingTime(int32_t seconds) override;
  void validating() override;
  void redistStarted(int32_t count) override;
  void redistStep(const CString& text) override;
  void redistStepDone() override;
  void refreshProgress() override;
  void installing() override;
  void clearTopmost() override;
  void setTopmost() override;
  void setStatus(int32_t code) override;
  void setPosition(const CString& text, uint64_t percent) override;
  void setPercent(const CString& text, uint64_t percent) override;
  void finishedSimple(bool ok) override;

  // The result the run ended with (0, 2 or 1), -1 while it runs.
  int32_t runResult() const { return runResult_; }

 protected:
  bool OnInitDialog() override;
  void OnDestroy();
  void OnTimer(uintptr_t id);
  os::LRESULT OnInstallProgress(os::WPARAM, os::LPARAM);
  os::LRESULT OnDownloadProgress(os::WPARAM, os::LPARAM);
  os::LRESULT OnWaitingForDownload(os::WPARAM, os::LPARAM);
  os::LRESULT OnValidating(os::WPARAM, os::LPARAM);
  os::LRESULT OnRemainingTime(os::WPARAM, os::LPARAM);
  os::LRESULT OnSetPosition(os::WPARAM, os::LPARAM);
  os::LRESULT OnRedistStep(os::WPARAM, os::LPARAM);
  os::LRESULT OnRedistStarted(os::WPARAM, os::LPARAM);
  os::LRESULT OnStatusChanged(os::WPARAM, os::LPARAM);
  os::LRESULT OnTopmost(os::WPARAM, os::LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  enum InstallState : int32_t { kRunning = 0, kOkWithChanges = 2, kOkNoChanges = 3, kFailed = 4, kDone = 5 };
  enum DownloadState : int32_t { kNewDownload = 0, kDownloading = 1, kCompleted = 2, kDownloadFailed = 4, kShown = 5 };
  enum Group : int { kDownloadGroup = 0, kInstallGroup = 1 };
  // The rows a group's bar can take (measured by measureGroups).
  enum Row : int { kRowTop = 0, kRowMiddle = 1, kRowBottom = 2 };
  struct Placement {
    bool placed = false;
    bool shown = false;
    Row row = kRowTop;
  };

  void releasePage();
  void countRun(bool running);
  void post(os::UINT message, os::WPARAM wParam = 0);
  void setBar(int id, uint64_t percent);
  // Shows or hides a group and moves it so that its bar's top is on the row.
  void placeGroup(Group group, bool shown, Row row);
  void measureGroups();
  void applyStatus(int32_t code);
  void fillBanners();
  int32_t runMode();

  InstallationPage* installPage_;
  ui::CPictureCtrl banner_;
  os::HWND self_ = 0;  // what the worker posts to
  std::chrono::steady_clock::time_point started_;
  // Where a group's bar goes: alone at the middle, above or below the other.
  int middle_ = 0;
  int top_ = 0;
  int bottom_ = 0;
  // Where each group was put last, to put it there again after a turn.
  Placement placements_[2];
  int32_t runResult_ = -1;
  bool engineStarted_ = false;
  bool counted_ = false;  // counted among the running installations
  bool shown_ = false;    // counted among the pages shown
  // The abort question is open; the run ended meanwhile.
  bool asking_ = false;
  bool endWhileAsking_ = false;
  CString lastFileName_;

  boost::mutex lock_;
  uint64_t total_ = 0;            // lock_
  uint64_t position_ = 0;         // lock_
  CString detail_;                // lock_
  int32_t installState_ = kRunning;  // lock_
  bool closeWizard_ = false;      // lock_
  uint32_t downloadTotal_ = 0;    // lock_
  uint32_t received_ = 0;         // lock_
  CString fileName_;              // lock_
  int32_t downloadState_ = kShown;  // lock_
  int32_t seconds_ = -1;          // lock_
  int32_t redistCount_ = 0;       // lock_
  int32_t status_ = kStatusInstalling;  // lock_
};

}  // namespace zet::wizard
