// The Installation page: runs the installation engine and turns what the
// engine reports into the calls of one progress sink. The page's dialog is
// one such sink; without a dialog the page runs the engine itself and the
// completion listener waits for it, writing the run's progress to the
// standard output.
#pragma once

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <cstdint>
#include <memory>

#include "engine/install_engine.h"
#include "engine/install_listener.h"
#include "engine/installer.h"
#include "engine/wizard_page.h"
#include "os/cstring.h"

namespace zet::wizard {

// Status codes of the page.
constexpr int32_t kStatusInstalling = 0;
constexpr int32_t kStatusCleaning = 1;
constexpr int32_t kStatusDownloadingInstaller = 2;
constexpr int32_t kStatusUnchanged = 3;
constexpr int32_t kStatusUninstallPhase = 4;
constexpr int32_t kStatusRemoving = 5;
constexpr int32_t kStatusRedistributables = 6;
constexpr int32_t kStatusRemovingOld = 7;
constexpr int32_t kStatusBackup = 8;
constexpr int32_t kStatusRestore = 9;
constexpr int32_t kStatusRollingBack = 10;
constexpr int32_t kStatusCheckingPackages = 11;
constexpr int32_t kStatusDownloading = 12;

// The translated text a status code shows in the run mode; empty for the
// code that changes no text (3) and for unknown codes.
CString installStatusText(int32_t code, int32_t runMode);

// The detail line of a remaining time in seconds: empty for -1 (no
// estimate), seconds up to 60, whole minutes above.
CString remainingTimeText(int32_t seconds);

// Where the page sends the progress of the run. Every operation does
// nothing by default. The engine's threads call it.
class ProgressListener {
 public:
  virtual ~ProgressListener() = default;
  virtual void setTotal(uint64_t /*total*/) {}
  virtual void progress(const CString& /*text*/, uint64_t /*done*/) {}
  virtual void finished(bool /*ok*/, bool /*changesMade*/, bool /*closeWizard*/) {}
  virtual void confirmAbort() {}
  virtual void waitingForDownload(bool /*waiting*/) {}
  virtual void downloadProgress(const CString& /*fileName*/, uint32_t /*received*/) {}
  virtual void downloadStarted(uint32_t /*totalBytes*/) {}
  virtual void downloadFinished(bool /*failed*/) {}
  // Seconds; -1 when there is no estimate.
  virtual void remainingTime(int32_t /*seconds*/) {}
  virtual void validating() {}
  virtual void redistStarted(int32_t /*count*/) {}
  virtual void redistStep(const CString& /*text*/) {}
  virtual void redistStepDone() {}
  virtual void refreshProgress() {}
  virtual void installing() {}
  virtual void clearTopmost() {}
  virtual void setTopmost() {}
  virtual void setStatus(int32_t /*code*/) {}
  virtual void setPosition(const CString& /*text*/, uint64_t /*percent*/) {}
  virtual void setPercent(const CString& /*text*/, uint64_t /*percent*/) {}
  virtual void finishedSimple(bool /*ok*/) {}
};

class InstallationPage : public engine::WizardPage, public engine::InstallListener {
 public:
  // Plans the engine of the run at once; the installer outlives the page.
  explicit InstallationPage(engine::Installer& installer);
  ~InstallationPage() override;

  // WizardPage
  bool canGoBack() override { return false; }
  CString getName() override { return u"Installation page"; }
  // Runs the engine and waits for its end; a failed run is logged.
  bool onNext() override;

  // --- what the dialog and the completion listener use -----------------------
  // A run that only makes a configuration file reports success at once.
  void startEngine();
  // Pauses the engine and asks the sink whether to abort.
  void pause();
  void resume();
  void cancel();
  // The sink hears every report from now on; null stops the reports. A
  // report under way ends before the sink changes.
  void setSink(ProgressListener* sink);
  // The last status code the sink was given.
  int32_t lastStatus() const { return lastStatus_; }
  engine::InstallEngine& engine() { return *engine_; }
  engine::Installer& installer() { return installer_; }

  // --- InstallListener ---------------------------------------------------------
  void onUninstallBegin(uint64_t fileCount) override;
  void onFileRemoved(const CString& name, uint64_t removedCount) override;
  void onPreviousVersionRemovalBegin() override { setStatus(kStatusRemovingOld); }
  void onPreviousVersionRemovalEnd() override;
  void onTaskEvent(const CString& text, uint64_t position) override;
  void onCheckingPackages() override { setStatus(kStatusCheckingPackages); }
  void onWaitingForDownloads() override { setStatus(kStatusDownloading); }
  void onRemovalBegin() override { setStatus(kStatusRemoving); }
  void onCleaningFolder() override { setStatus(kStatusCleaning); }
  void onUninstallPhase() override { setStatus(kStatusUninstallPhase); }
  void onDownloadModeBegin() override { setStatus(kStatusDownloadingInstaller); }
  void onInstallPhase() override { setStatus(kStatusUnchanged); }
  void onInstallPhasePrepare() override;
  void onRollbackRestore() override;
  void onFeatureRetryBegin() override;
  void onFeatureRetryEnd() override;
  void onFeatureStepsBegin() override;
  void onFeatureStepsEnd() override;
  void onDownloadBegin(uint64_t totalBytes) override;
  void onDownloadPosition(const CString& featureName, uint64_t position) override;
  void onDownloadsEnded(bool failed) override;
  bool askRetryDownload(const CString& featureName) override;
  bool askSkipSkippableDownloads(const CString& featureName) override;
  void onProgress(const CString& text, uint64_t bytes) override;
  void onSucceeded() override;
  void onFailed(bool failed) override;
  void onWaitingForArrival(bool waiting) override;
  bool askRetryFeature() override;
  bool askSkipSkippableFeatures(const CString& skippableText) override;
  bool askRetryRunningExecutables() override;
  bool askStopTasks() override;
  bool askTaskQuestion() override;
  bool askRollback() override;
  void onBackupProgress(bool backup, uint64_t value) override;
  void onBackupItem(const CString& text, uint64_t value) override;
  void onBackupFinished(int32_t result) override;
  void onRedistBegin(int32_t count) override;
  void onRedistItem(const CString& displayName) override;
  void onRedistItemDone() override;
  void onRedistEnd() override;
  void onRedistFailed(const CString& promptText) override;
  void onEngineEvent(uint32_t seconds) override;
  void onRegistrationFailed(const CString& component, bool registering) override;

 private:
  void setStatus(int32_t code);
  // The wizard closes itself after the run: a configuration file drives
  // it, or the welcome page was left out.
  bool closesWizard() const;
  bool isNewInstallerRun() const;
  // Runs the call on the sink, when there is one.
  template <class Call>
  void toSink(Call call);

  engine::Installer& installer_;
  std::unique_ptr<engine::InstallEngine> engine_;
  mutable boost::mutex sinkLock_;
  ProgressListener* sink_ = nullptr;  // sinkLock_
  // The download reports: at most one per thousandth of the total for the
  // same file. Only the download queue's thread touches them.
  uint64_t downloadStep_ = 0;
  uint64_t lastDownloadPosition_ = 0;
  CString lastDownloadName_;
  int32_t lastStatus_ = kStatusInstalling;
  // The files of the removal under way, for the hold point.
  uint64_t filesToRemove_ = 0;
};

// Runs the page's engine without a dialog and waits for its end. While it
// lives it is the page's sink; each status text and each new progress text
// goes to the standard output as a line.
class InstallCompletionListener : public ProgressListener {
 public:
  explicit InstallCompletionListener(InstallationPage& page);
  ~InstallCompletionListener() override;
  InstallCompletionListener(const InstallCompletionListener&) = delete;
  InstallCompletionListener& operator=(const InstallCompletionListener&) = delete;

  // Starts the engine and waits until it has finished: each wake of the
  // event is taken back before the listener looks at the run again, so
  // the wait never turns into a spin, and it never gives up while the
  // engine still runs. Whether the run ended well.
  bool runAndWait();

  void setTotal(uint64_t total) override;
  void progress(const CString& text, uint64_t done) override;
  void finished(bool ok, bool changesMade, bool closeWizard) override;
  void finishedSimple(bool ok) override;
  void setStatus(int32_t code) override;
  void remainingTime(int32_t seconds) override;

 private:
  // How often the wait looks whether the engine ended without reporting.
  static constexpr uint32_t kEngineCheckMs = 1000;

  void writeLine(const CString& text);
  void signal();
  void finish(bool ok);

  InstallationPage& page_;
  boost::mutex lock_;
  boost::condition_variable event_;
  bool signalled_ = false;  // lock_: the manual-reset event
  bool finished_ = false;   // lock_
  bool result_ = false;     // lock_
  uint64_t total_ = 0;      // lock_
  CString lastText_;        // lock_
  CString lastStatusText_;  // lock_
  CString lastTimeText_;    // lock_
};

}  // namespace zet::wizard
