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
#include <memory>
#include <thread>
#include <vector>

#include "engine/language_files.h"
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

// The updates row's states.
constexpr int32_t kUpdatesUnreachable = 1;
constexpr int32_t kUpdatesCancelled = 4;
constexpr int32_t kUpdatesCompleted = 5;

// The row's text for the bulletin's outcome: a download or check code
// (0 accepted) with the accepted bulletin's status.
CString updatesRowText(uint32_t code, int32_t bulletinStatus, bool newVersionRunWithoutOffer);

// Whether a record of the bulletin's newer installers applies to this run,
// by its flags: the run-mode options first, then the kind of run.
bool newerInstallerApplies(const engine::Installer& installer, int32_t flags);

class CPrerequisitesPageDlg : public CWizardPageDlg {
 public:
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
  bool allowExit() override;
  int OnEnterKey() override;

  // What the last run of the checks found (for tests and the logs).
  bool checksRunning() const { return running_; }
  bool offersNewerInstaller() const { return newerInstaller_ != 0; }

 protected:
  void OnDestroy();
  os::LRESULT OnBulletinResult(os::WPARAM code, os::LPARAM);
  os::LRESULT OnDownloadPosition(os::WPARAM percent, os::LPARAM);
  os::LRESULT OnIntegrityFinished(os::WPARAM ok, os::LPARAM);
  os::LRESULT OnInternetResult(os::WPARAM ok, os::LPARAM);
  void OnRetryStop();
  void OnLanguageChosen();
  void releaseHandler() override;

  DECLARE_MESSAGE_MAP()

 private:
  enum class Mark { kNone, kOk, kWarning, kError };

  PrerequisitePage& page() const { return *static_cast<PrerequisitePage*>(page_); }
  void resetRows();
  void setRow(int textId, int iconId, const CString& text, Mark mark);
  void startChecks();
  void runOnWorker(std::function<void()> work);
  void joinWorker();
  // Stops the checks and the download and waits for the worker.
  void stopChecks();
  void checkDevice();
  void checkForNewerInstaller();
  void finishChecks();
  void fillLanguages();
  bool languageChoiceShown() const;
  void endWizard();

  static constexpr int kQuickCheckMs = 500;

  std::thread worker_;
  std::mutex workerLock_;
  std::condition_variable workerWake_;
  bool workerDone_ = false;                // workerLock_
  bool takenInline_ = false;               // workerLock_: the starter waits for the outcome itself
  std::atomic<bool> stopped_{false};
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
  std::vector<uint16_t> languageIds_;
  std::vector<os::HBITMAP> marks_;
  std::unique_ptr<engine::LanguageFiles> languageFiles_;
  std::unique_ptr<ui::CZetComboBox> combo_;
};

}  // namespace zet::wizard
