// The prerequisites page's dialog: one row per check (the installer's own
// data, the device and platform, the Internet, the update server), each with
// a status mark and a text that follows the check, the language choice, and
// Retry/Stop. The slow checks run on a worker thread of the dialog, which
// only posts their outcome; every row changes on the user-interface thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/language_files.h"
#include "packages/download_batch.h"
#include "tfUiUtils/combo_box.h"
#include "wizard/prerequisites_page.h"
#include "wizard/wizard_page_dlg.h"

namespace zet::wizard {

constexpr uint32_t kPrerequisitesTemplates[4] = {31201, 31202, 31203, 31204};

// Controls of the page.
constexpr int kIntegrityTextId = 1073;
constexpr int kIntegrityIconId = 1074;
constexpr int kPlatformTextId = 1031;
constexpr int kPlatformIconId = 1036;
constexpr int kInternetTextId = 1033;
constexpr int kInternetIconId = 1037;
constexpr int kUpdatesTextId = 1034;
constexpr int kUpdatesIconId = 1038;
constexpr int kChecksBarId = 1039;
constexpr int kRetryStopId = 1029;
constexpr int kLanguageLabelId = 1089;
constexpr int kLanguageComboId = 1090;

// Messages the checks post to the dialog.
constexpr os::UINT kMsgBulletinResult = 1924;
constexpr os::UINT kMsgDownloadPosition = 1925;
constexpr os::UINT kMsgIntegrityFinished = 1926;
constexpr os::UINT kMsgLanguagesStep = 1927;
constexpr os::UINT kMsgIntegrityProgress = 1928;
// The Internet check's answer (the worker cannot touch the row itself).
constexpr os::UINT kMsgInternetResult = 1929;
// The newer installer's download ended (with its status).
constexpr os::UINT kMsgNewerInstallerArrived = 1930;
// The batch of newer language files ended (with the last file's status).
constexpr os::UINT kMsgLanguagesFetched = 1931;
// The device check runs once the page with its rows is on the screen.
constexpr uintptr_t kDeviceCheckTimer = 5001;

// The updates row's states.
constexpr int32_t kUpdatesUnreachable = 1;
constexpr int32_t kUpdatesCancelled = 4;
constexpr int32_t kUpdatesCompleted = 5;

// The check's code when a language file the bulletin offers did not arrive
// (for a reason other than time).
constexpr uint32_t kLanguagesNotFetched = 7;

// The row's text for the check's outcome: a download or check code
// (0 accepted) with the accepted bulletin's status.
CString updatesRowText(uint32_t code, int32_t bulletinStatus, bool newVersionRunWithoutOffer);

// Whether a record of the bulletin's newer installers applies to this run,
// by its flags: the run-mode options first, then the kind of run.
bool newerInstallerApplies(const engine::Installer& installer, int32_t flags);

class CPrerequisitesPageDlg : public CWizardPageDlg,
                              private PrerequisitesListener,
                              private packages::DownloadBatchListener {
 public:
  // A row's text, made anew in the language of the moment.
  using RowText = std::function<CString()>;

  CPrerequisitesPageDlg(engine::Installer& installer, PrerequisitePage* page, os::CWnd* wizard);
  ~CPrerequisitesPageDlg() override;

  int GetPageKind() override { return engine::kPagePrerequisites; }
  void initPage() override;
  CString title() override;
  CString nextCaption() override;
  bool isNextEnabled() override;
  bool isBackVisible() override { return false; }
  bool onNext() override;
  bool onExitRequest() override;
  bool leftByUser() const override { return leftByUser_; }
  bool allowExit() override;
  int OnEnterKey() override;

  // What the last run of the checks found (for tests and the logs).
  bool checksRunning() const { return running_; }
  bool offersNewerInstaller() const { return newerInstaller_ != 0; }

 protected:
  void OnDestroy();
  void OnTimer(uintptr_t id);
  os::LRESULT OnBulletinResult(os::WPARAM code, os::LPARAM);
  os::LRESULT OnDownloadPosition(os::WPARAM percent, os::LPARAM);
  os::LRESULT OnIntegrityFinished(os::WPARAM ok, os::LPARAM);
  os::LRESULT OnInternetResult(os::WPARAM ok, os::LPARAM);
  os::LRESULT OnNewerInstallerArrived(os::WPARAM status, os::LPARAM);
  os::LRESULT OnLanguagesFetched(os::WPARAM status, os::LPARAM);
  void OnRetryStop();
  void OnLanguageChosen();
  void releaseHandler() override;

  DECLARE_MESSAGE_MAP()

 private:
  enum class Mark { kNone, kOk, kWarning, kError };

  PrerequisitePage& page() const { return *static_cast<PrerequisitePage*>(page_); }
  void resetRows();
  void markRowsNotRun(bool platformToo);
  void setRow(int textId, int iconId, const RowText& text, Mark mark);
  void startChecks();
  void runOnWorker(std::function<void()> work);
  void joinWorker();
  // Stops the checks and the download and waits for the worker.
  void stopChecks();
  void checkDevice();
  // After an accepted bulletin: true when the newer installer's download
  // started, or the newer installer already runs.
  bool checkForNewerInstaller();
  // Fetches the language files the bulletin offers anew; true when a
  // download started.
  bool startLanguageUpdate();
  void showUpdatesResult(uint32_t code);
  // The checks are over for the bulletin: the language step, then the end.
  void afterNewerInstaller();
  void finishChecks();
  bool confirmInstalledVersion();
  bool needsAdministrativeRestart();
  void refreshLanguageTexts();

  // PrerequisitesListener, on the download queue's thread.
  void downloadStarted(uint64_t total) override;
  void downloadProgress(uint64_t bytes) override;
  void newerInstallerArrived(uint32_t status) override;
  // packages::DownloadBatchListener, on the download queue's thread.
  void batchBegin(uint32_t firstTag, uint64_t expectedBytes) override;
  void batchStep(packages::BatchDownloadJob& job, uint64_t bytesDone) override;
  void batchDone(packages::BatchDownloadJob& job, uint32_t status, bool& retry) override;
  // Moves the download bar to the share of the total received.
  void postDownloadShare(uint64_t received, uint64_t total);
  void fillLanguages();
  void applyChosenLanguage(uint16_t id);
  void chooseLanguageFile();
  bool languageChoiceShown() const;
  void endWizard();

  static constexpr int kQuickCheckMs = 500;

  std::thread worker_;
  std::mutex workerLock_;
  std::condition_variable workerWake_;
  bool workerDone_ = false;                // workerLock_
  bool takenInline_ = false;               // workerLock_: the starter waits for the outcome itself
  std::atomic<bool> stopped_{false};
  // The user stopped the data check to leave the wizard.
  bool leftByUser_ = false;
  // The wizard has taken the page handler away (it is deleted).
  bool released_ = false;
  bool checksStarted_ = false;
  bool running_ = false;
  bool retry_ = false;
  bool deviceValid_ = false;
  bool internet_ = false;
  // Next pressed while the checks ran: taken once they let the run go on.
  bool pendingNext_ = false;
  int32_t newerInstaller_ = 0;
  // The running download's total and what arrived of it, in bytes.
  std::atomic<uint64_t> downloadTotal_{0};
  std::atomic<uint64_t> downloadReceived_{0};
  std::atomic<int> downloadPercent_{-1};
  std::atomic<os::HWND> window_{0};
  std::unique_ptr<packages::DownloadBatch> languageBatch_;
  std::map<int, RowText> rowTexts_;
  std::vector<uint16_t> languageIds_;
  int otherEntry_ = -1;  // the index of "<Other...>" in the box
  std::vector<std::string> marks_;  // the resource names of the ok, warning and error marks
  std::unique_ptr<engine::LanguageFiles> languageFiles_;
  std::unique_ptr<ui::CZetComboBox> combo_;
};

}  // namespace zet::wizard
