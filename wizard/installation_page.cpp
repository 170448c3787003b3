/*
 * Turns the engine's callbacks into calls on one attached sink, and puts the engine's questions to
 * the installer's messages instead. Reports go through toSink under sinkLock_, so attaching or
 * detaching a sink waits for the call under way. Without a dialog, onNext creates an
 * InstallCompletionListener, which attaches itself, starts the engine and sleeps until a final
 * report or the engine's end. Copy, removal and backup reports also pass install_hold, after the
 * sink has heard them.
 */
#include "wizard/installation_page.h"

#include <cstdio>

#include "core/text_traits.h"
#include "core/translation_table.h"
#include "engine/admin_log.h"
#include "engine/page_sequence.h"
#include "wizard/install_hold.h"

namespace zet::wizard {

using engine::Installer;

CString installStatusText(int32_t code, int32_t runMode) {
  switch (code) {
    case kStatusInstalling: return core::translate("Installing...");
    case kStatusCleaning: return core::translate("Cleaning installation folders...");
    case kStatusDownloadingInstaller: return core::translate("Downloading installer of the new version...");
    case kStatusUninstallPhase:
    case kStatusRemoving:
      // Both codes share one text, chosen by the run mode: the same removal step reads as an
      // uninstallation in a removal run and as a part of the work in other runs.
      return core::translate(runMode == engine::kModeRemoval ? "Uninstalling..." : "Removing files...");
    case kStatusRedistributables: return core::translate("Installing redistributables...");
    case kStatusRemovingOld: return core::translate("Removing old installation...");
    case kStatusBackup: return core::translate("Backup in progress...");
    case kStatusRestore: return core::translate("Restoring backup in progress...");
    case kStatusRollingBack: return core::translate("Rolling back...");
    case kStatusCheckingPackages: return core::translate("Checking packages availability...");
    case kStatusDownloading: return core::translate("Downloading...");
    default: return CString();
  }
}

CString remainingTimeText(int32_t seconds) {
  constexpr int32_t kLastSecondsShown = 60;
  CString text;
  if (seconds < 0) return text;
  if (seconds <= kLastSecondsShown) {
    core::translateText(text, "{1} seconds remaining", CString::Formatted(u"%d", seconds).c_str());
  } else {
    // The division drops the rest: 61 and 119 both give 1 minute, 120 gives 2.
    core::translateText(text, "{1} minutes remaining", CString::Formatted(u"%d", seconds / 60).c_str());
  }
  return text;
}

// The page ---------------------------------------------------------------------

InstallationPage::InstallationPage(Installer& installer)
    : installer_(installer),
      engine_(std::make_unique<engine::InstallEngine>(installer, installer.resourcePackage(), this)) {}

// The engine goes first, and while the page still holds it: its worker's
// last reports, made while the engine's destructor waits for it, read the
// engine through the page.
InstallationPage::~InstallationPage() {
  // Deleted through the raw pointer because unique_ptr::reset would clear the pointer before the
  // destructor runs, and a late onProgress would then call getTotalBytes through null. The release
  // after it gives up ownership, so the member's own destructor does not delete the engine again.
  delete engine_.get();
  engine_.release();
}

template <class Call>
void InstallationPage::toSink(Call call) {
  // The call runs with the lock held, which is what lets setSink promise that the old sink is no
  // longer in use. The mutex is not recursive, so a sink must not call setSink or cause another
  // report on the same thread from inside a report.
  boost::lock_guard<boost::mutex> lock(sinkLock_);
  if (sink_) call(*sink_);
}

void InstallationPage::setSink(ProgressListener* sink) {
  boost::lock_guard<boost::mutex> lock(sinkLock_);
  sink_ = sink;
}

bool InstallationPage::onNext() {
  bool done = false;
  {
    // The inner scope ends the listener, and so detaches the sink, before the result is looked at
    // or the next page is reached.
    InstallCompletionListener completion(*this);
    done = completion.runAndWait();
  }
  if (!done) {
    engine::adminLogSection(u"Error in installation");
    return false;
  }
  return WizardPage::onNext();
}

void InstallationPage::startEngine() {
  if (installer_.options().configMode == engine::kConfigMake) {
    // The engine is never started here, so the final report reaches the sink on the caller's
    // thread, before startEngine returns.
    onSucceeded();
    return;
  }
  engine_->start();
}

// The question waits for the user, and Yes waits for the download queue,
// whose thread may be waiting to report to the sink: it is asked without
// the sink's lock. The sink is the dialog asking, on its own thread, so it
// stays while it asks.
void InstallationPage::pause() {
  engine_->pause();
  ProgressListener* sink = nullptr;
  {
    boost::lock_guard<boost::mutex> lock(sinkLock_);
    sink = sink_;
  }
  if (sink) sink->confirmAbort();
}

void InstallationPage::resume() { engine_->resume(); }
void InstallationPage::cancel() { engine_->cancel(); }

bool InstallationPage::closesWizard() const {
  return installer_.options().configMode == engine::kConfigUse || installer_.options().noWelcome;
}

bool InstallationPage::isNewInstallerRun() const {
  return installer_.pageSequence().runMode() == engine::kModeNewInstaller;
}

void InstallationPage::setStatus(int32_t code) {
  lastStatus_ = code;
  toSink([code](ProgressListener& sink) { sink.setStatus(code); });
}

void InstallationPage::onUninstallBegin(uint64_t fileCount) {
  // Kept because the removal reports carry just the running count; onFileRemoved needs the total
  // to work out the share for the hold.
  filesToRemove_ = fileCount;
  toSink([fileCount](ProgressListener& sink) { sink.setTotal(fileCount); });
}

void InstallationPage::onFileRemoved(const CString& name, uint64_t removedCount) {
  toSink([&](ProgressListener& sink) { sink.progress(name, removedCount); });
  install_hold::atProgress(removedCount, filesToRemove_);
}

void InstallationPage::onPreviousVersionRemovalEnd() {
  toSink([](ProgressListener& sink) { sink.setTopmost(); });
}

void InstallationPage::onTaskEvent(const CString& text, uint64_t position) {
  toSink([&](ProgressListener& sink) { sink.setPosition(text, position); });
}

void InstallationPage::onInstallPhasePrepare() {
  setStatus(kStatusInstalling);
  // Total and progress must be in the same unit: onProgress also sends kilobytes. For 5000000
  // bytes the total is 4882, and a report at 2500000 bytes arrives as 2441, which is 50 percent.
  const uint64_t kilobytes = engine_->getTotalBytes() >> 10;
  toSink([kilobytes](ProgressListener& sink) { sink.setTotal(kilobytes); });
}

void InstallationPage::onRollbackRestore() {
  setStatus(kStatusRollingBack);
  // The rollback gets its own total after its status, so a sink measures it as a new run of the
  // bar.
  const uint64_t kilobytes = engine_->getTotalBytes() >> 10;
  toSink([kilobytes](ProgressListener& sink) { sink.setTotal(kilobytes); });
}

void InstallationPage::onFeatureRetryBegin() {
  toSink([](ProgressListener& sink) { sink.validating(); });
}

void InstallationPage::onFeatureRetryEnd() {
  toSink([](ProgressListener& sink) { sink.installing(); });
}

void InstallationPage::onFeatureStepsBegin() {
  toSink([](ProgressListener& sink) { sink.clearTopmost(); });
}

void InstallationPage::onFeatureStepsEnd() {
  toSink([](ProgressListener& sink) { sink.setTopmost(); });
}

void InstallationPage::onDownloadBegin(uint64_t totalBytes) {
  // With a total of 500000 the step is 500: after a report at 1000, one at 1500 is dropped and one
  // at 1501 goes through. A total below 1000 gives a step of 0, which drops just repeats of the
  // same position.
  downloadStep_ = totalBytes / 1000;
  const uint32_t low = static_cast<uint32_t>(totalBytes);
  toSink([low](ProgressListener& sink) { sink.downloadStarted(low); });
}

void InstallationPage::onDownloadPosition(const CString& featureName, uint64_t position) {
  // The first test also protects the unsigned subtraction. A position that went back, as when a
  // file starts over, is reported at once, and so is a new name.
  if (position >= lastDownloadPosition_ && position - lastDownloadPosition_ <= downloadStep_ &&
      featureName == lastDownloadName_) {
    return;
  }
  lastDownloadPosition_ = position;
  lastDownloadName_ = featureName;
  const uint32_t low = static_cast<uint32_t>(position);
  toSink([&](ProgressListener& sink) { sink.downloadProgress(featureName, low); });
}

void InstallationPage::onDownloadsEnded(bool failed) {
  if (isNewInstallerRun()) return;
  toSink([failed](ProgressListener& sink) { sink.downloadFinished(failed); });
}

bool InstallationPage::askRetryDownload(const CString& featureName) {
  // In a new-installer run the question is answered with false without showing it to the user.
  if (isNewInstallerRun()) return false;
  return installer_.getMessages()->askRetryFeatureDownload(featureName);
}

bool InstallationPage::askSkipSkippableDownloads(const CString& featureName) {
  if (isNewInstallerRun()) return false;
  return installer_.getMessages()->askSkipFeatureDownload(featureName);
}

void InstallationPage::onProgress(const CString& text, uint64_t bytes) {
  const uint64_t kilobytes = bytes / 1024;
  toSink([&](ProgressListener& sink) { sink.progress(text, kilobytes); });
  // After the sink: a held run shows the report that held it.
  install_hold::atProgress(kilobytes, engine_->getTotalBytes() >> 10);
}

void InstallationPage::onSucceeded() {
  const bool changes = installer_.hasMadeChanges();
  // A run that makes a configuration file leaves the install result as it was, since nothing was
  // installed; the sink still hears the success.
  if (installer_.options().configMode != engine::kConfigMake) {
    installer_.setInstallResult(changes ? engine::kResultSuccess : engine::kResultNoChanges);
  }
  const bool close = closesWizard();
  toSink([changes, close](ProgressListener& sink) { sink.finished(true, changes, close); });
}

void InstallationPage::onFailed(bool /*failed*/) {
  // Replaces a recorded success and nothing else, so a more specific result set earlier, such as a
  // cancellation, is kept.
  if (installer_.getInstallResult() == engine::kResultSuccess) installer_.setInstallResult(engine::kResultFailed);
  const bool close = closesWizard();
  toSink([close](ProgressListener& sink) { sink.finished(false, false, close); });
}

void InstallationPage::onWaitingForArrival(bool waiting) {
  toSink([waiting](ProgressListener& sink) { sink.waitingForDownload(waiting); });
}

bool InstallationPage::askRetryFeature() { return installer_.getMessages()->askResumeInstallation(); }

bool InstallationPage::askSkipSkippableFeatures(const CString& skippableText) {
  return installer_.getMessages()->askSkipFeatureInstall(skippableText);
}

bool InstallationPage::askRetryRunningExecutables() { return installer_.getMessages()->askRetryUninstall(); }
bool InstallationPage::askStopTasks() { return installer_.getMessages()->askForceUninstall(); }
bool InstallationPage::askTaskQuestion() { return installer_.getMessages()->askResumeUninstall(); }
bool InstallationPage::askRollback() { return installer_.getMessages()->askRollback(); }

void InstallationPage::onBackupProgress(bool backup, uint64_t value) {
  // The status goes first and the total second. The dialog drops percent reports while its total
  // is zero, so the total must be there before the first onBackupItem.
  setStatus(backup ? kStatusBackup : kStatusRestore);
  toSink([value](ProgressListener& sink) { sink.setTotal(value); });
}

void InstallationPage::onBackupItem(const CString& text, uint64_t value) {
  constexpr uint64_t kWholeBackup = 100;
  toSink([&](ProgressListener& sink) { sink.setPercent(text, value); });
  // The value is already a percentage, so it is measured against 100: a point armed at 30 holds at
  // the first item with a value of 30 or more.
  install_hold::atProgress(value, kWholeBackup);
}

void InstallationPage::onBackupFinished(int32_t result) {
  constexpr int32_t kBackupCancelled = 5;
  // The installer records three outcomes, but the sink hears two: a cancelled backup (5) reaches
  // it as not ok, just like a failure.
  installer_.setInstallResult(result == 0                  ? engine::kResultSuccess
                              : result == kBackupCancelled ? engine::kResultCancelled
                                                           : engine::kResultFailed);
  toSink([result](ProgressListener& sink) { sink.finishedSimple(result == 0); });
}

void InstallationPage::onRedistBegin(int32_t count) {
  toSink([count](ProgressListener& sink) { sink.redistStarted(count); });
}

void InstallationPage::onRedistItem(const CString& displayName) {
  toSink([&](ProgressListener& sink) { sink.redistStep(displayName); });
}

void InstallationPage::onRedistItemDone() {
  toSink([](ProgressListener& sink) { sink.redistStepDone(); });
}

void InstallationPage::onRedistEnd() {
  toSink([](ProgressListener& sink) { sink.refreshProgress(); });
}

void InstallationPage::onRedistFailed(const CString& promptText) {
  installer_.getMessages()->msgInstallFailed(promptText, CString::Formatted(u"%d", installer_.getRedistLastError()));
}

void InstallationPage::onEngineEvent(uint32_t seconds) {
  // The largest unsigned value, 4294967295, turns into -1 here, which remainingTimeText shows as
  // an empty line.
  const int32_t value = static_cast<int32_t>(seconds);
  toSink([value](ProgressListener& sink) { sink.remainingTime(value); });
}

void InstallationPage::onRegistrationFailed(const CString& component, bool registering) {
  installer_.getMessages()->msgRegistrationFailed(component, registering);
}

// The completion listener --------------------------------------------------------

InstallCompletionListener::InstallCompletionListener(InstallationPage& page) : page_(page) { page_.setSink(this); }

// Waits for a report under way. It happens in this destructor's body, while the object's members
// and overrides are still whole.
InstallCompletionListener::~InstallCompletionListener() { page_.setSink(nullptr); }

bool InstallCompletionListener::runAndWait() {
  {
    // Released again before startEngine, because a configuration-making run calls finish on this
    // same thread, and finish takes lock_.
    boost::lock_guard<boost::mutex> lock(lock_);
    finished_ = false;
    signalled_ = false;
  }
  page_.startEngine();
  boost::unique_lock<boost::mutex> lock(lock_);
  for (;;) {
    // The predicate covers a signal given before the wait began, so a run that finished inside
    // startEngine returns at once instead of after a full period. Progress reports wake the wait
    // as well.
    event_.wait_for(lock, boost::chrono::milliseconds(kEngineCheckMs), [this] { return signalled_; });
    signalled_ = false;
    if (finished_) return result_;
    // A run that ends without a final report (nothing to do in its mode)
    // must not keep the wait going.
    lock.unlock();
    const bool engineDone = page_.engine().waitUntilDone(0);
    lock.lock();
    // Looked at again because the final report may have come in while the lock was open. Without
    // this, an engine that reported and ended in that gap would be judged by the older state.
    if (finished_) return result_;
    if (engineDone) return result_;
  }
}

// The caller holds lock_, which guards signalled_; both progress and finish do.
void InstallCompletionListener::signal() {
  signalled_ = true;
  event_.notify_all();
}

void InstallCompletionListener::writeLine(const CString& text) {
  std::fputs(core::toUtf8(text.c_str()).c_str(), stdout);
  std::fputc('\n', stdout);
  // Standard output is usually buffered in blocks when it goes to a pipe or file; the flush lets a
  // reader there see the line as it happens.
  std::fflush(stdout);
}

void InstallCompletionListener::setTotal(uint64_t total) {
  boost::lock_guard<boost::mutex> lock(lock_);
  total_ = total;
  // Forgotten with each new total, so the first text of the new phase is written even if it equals
  // the last one of the phase before.
  lastText_.Empty();
}

void InstallCompletionListener::progress(const CString& text, uint64_t /*done*/) {
  boost::lock_guard<boost::mutex> lock(lock_);
  // Many reports for one file carry the same text and give one line, but the wait is still
  // signalled for each.
  if (!text.IsEmpty() && text != lastText_) {
    lastText_ = text;
    writeLine(text);
  }
  signal();
}

// Without a dialog the status is the only sign of the run's phase, so it
// is written like the progress texts.
void InstallCompletionListener::setStatus(int32_t code) {
  const CString text = installStatusText(code, page_.installer().pageSequence().runMode());
  boost::lock_guard<boost::mutex> lock(lock_);
  // The empty text covers kStatusUnchanged, which must leave the last written status in force.
  if (text.IsEmpty() || text == lastStatusText_) return;
  lastStatusText_ = text;
  writeLine(text);
  engine::adminLog(text);
}

// Without a dialog a long run would say nothing for minutes: the estimate
// goes out like a status, once per change.
void InstallCompletionListener::remainingTime(int32_t seconds) {
  const CString text = remainingTimeText(seconds);
  boost::lock_guard<boost::mutex> lock(lock_);
  // Compares texts and not seconds: 170 and 130 both read as 2 minutes, so the second writes
  // nothing.
  if (text.IsEmpty() || text == lastTimeText_) return;
  lastTimeText_ = text;
  writeLine(text);
}

void InstallCompletionListener::finish(bool ok) {
  boost::lock_guard<boost::mutex> lock(lock_);
  // The first final report decides: a failure followed by a success stays a failure.
  if (!finished_) result_ = ok;
  finished_ = true;
  signal();
}

void InstallCompletionListener::finished(bool ok, bool /*changesMade*/, bool /*closeWizard*/) { finish(ok); }

// A backup ends with this report instead of `finished`.
void InstallCompletionListener::finishedSimple(bool ok) { finish(ok); }

}  // namespace zet::wizard
