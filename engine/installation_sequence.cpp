// The work of the engine's worker thread: the installation sequence, the
// download run (run mode 8) and the removal run (run mode 5), with the
// waits for downloaded packages.
#include "engine/install_engine.h"

#include <boost/chrono.hpp>

#include "core/log.h"
#include "core/path_text.h"
#include "core/fs/platform_file.h"
#include "engine/admin_log.h"
#include "engine/available_packages.h"
#include "engine/backup.h"
#include "engine/download_context.h"
#include "engine/engine_helpers.h"
#include "engine/installed_feature_builder.h"
#include "engine/installer.h"
#include "engine/package_cache.h"
#include "engine/relaunch_tasks.h"
#include "engine/remaining_time_estimator.h"
#include "engine/run_leftovers.h"
#include "engine/state_file.h"
#include "engine/timing_statistics.h"
#include "os/device/clock.h"
#include "platform/device_folders.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"
#include "platform/removal_task.h"

namespace zet::engine {
namespace {

// The downloads report progress at least every few seconds (their reads
// time out after 10 s); a wait that hears nothing for this long ends.
constexpr uint32_t kDownloadSilenceLimitMs = 60 * 1000;

constexpr char16_t kExeExtension[] = u"exe";

// Finds the first ".exe" below the folder that cannot be opened for
// exclusive access: a program of the installation that is running.
class RunningExecutableFinder : public platform::FolderVisitor {
 public:
  void onFile(platform::PlatformServices& services, const platform::FileFinderEntry&, const CString& path) override {
    if (!running_.IsEmpty() || core::getExtension(path).CompareNoCase(kExeExtension) != 0) return;
    const platform::FileHandleValue handle =
        services.openFile(path, core::kOpenExisting | core::kAccessRead | core::kDenyRead | core::kDenyWrite, nullptr);
    if (handle == os::INVALID_HANDLE_VALUE) {
      running_ = path;
      return;
    }
    services.closeFile(handle);
  }
  void onFolder(platform::PlatformServices&, const platform::FileFinderEntry&, const CString&) override {}
  const CString& running() const { return running_; }

 private:
  CString running_;
};

// The removal tasks ask through the engine whether the run was cancelled,
// and report their progress to the listener.
class TaskMonitor : public platform::RemovalMonitor, public TaskCancelQuery {
 public:
  TaskMonitor(InstallEngine& engine, InstallListener* listener) : engine_(engine), listener_(listener) {}
  bool isCancelled() override { return engine_.state() == kEngineCancelled; }
  bool isCancelRequested() override { return isCancelled(); }
  void reportProgress(const CString& path, int percent, int) override {
    if (listener_) listener_->onTaskEvent(path, static_cast<uint64_t>(percent));
  }
  bool keepTrying() override { return !listener_ || listener_->askTaskQuestion(); }

 private:
  InstallEngine& engine_;
  InstallListener* listener_;
};

// What a user's line says of a failed download's cause: ": " and the
// cause, or nothing when the error tells no more than the failure.
CString causeOf(uint32_t downloadError) {
  const CString cause = packages::downloadFailureCause(downloadError);
  return cause.IsEmpty() ? cause : u": " + cause;
}

}  // namespace

void InstallEngine::noteFailure(const CString& framedLine) {
  adminLogSection(framedLine);
  // The user's line says what failed; that the run failed is said around it.
  static const CString prefix = u"Installation failed. ";
  const bool prefixed = framedLine.Left(prefix.GetLength()) == prefix;
  installer_.noteFailureReason(prefixed ? framedLine.Mid(prefix.GetLength()) : framedLine);
}

void InstallEngine::finishWith(const CString& framedLine) {
  noteFailure(framedLine);
  setFinishing();
}

// A new installation that would leave no feature on the device is a
// definition or selection fault, never a success.
bool InstallEngine::installsNothing() const {
  return installer_.pageSequence().runMode() == kModeNewInstallation && featuresToInstall_.empty() &&
         downloadCount_ == 0 && featuresToUninstall_.empty() && installer_.tasks().empty();
}

void InstallEngine::install() {
  if (installer_.getCheckFailure() != 0) {
    finishWith(CString::Formatted(u"Installation failed. InstallationError=%d", installer_.getCheckFailure()));
    return;
  }
  if (!packagesComplete_) {
    finishWith(u"Installation failed. Not all packages are available");
    return;
  }
  if (installsNothing()) {
    finishWith(u"Installation failed. No feature is selected to install");
    return;
  }
  if (installer_.pageSequence().runMode() == kModeUpdate && installer_.getInstalledProduct()->getFeatureCount() == 0) {
    finishWith(u"Installation failed. " + installer_.getMissingRecordReason());
    return;
  }
  if (installer_.pageSequence().runMode() == kModeNewInstallation && refusesWipe()) {
    setFinishing();
    return;
  }
  if (checkRunningExecutables() || !checkRepairVersion() || !checkRecordWritable() || !checkDefinitionCopyWritable() ||
      !checkRegistryReadable()) {
    setFinishing();
    return;
  }
  // Everything that can refuse the run comes before anything is removed:
  // the packages to download must be there, the installation folder must
  // be made and hold the run.
  const bool hasDownloads = downloadCount_ > 0;
  if (hasDownloads) {
    if (listener_) listener_->onCheckingPackages();
    if (!downloader_->checkPackagesAvailable()) {
      finishWith(u"Installation failed. Some package is not available");
      return;
    }
  }
  const CString installationFolder = installer_.getTargetFolder();
  bool isFolder = false;
  installer_.setMadeTargetFolder(!targetServices_->pathExists(installationFolder, &isFolder));
  // Should the run die, the next takes away the folders it made.
  std::vector<CString> prefixes;
  platform::pathPrefixes(core::removeTrailingSeparator(installationFolder), prefixes);
  RollbackJournal& journal = rollbackData_->targetFiles().journal();
  for (auto folder = prefixes.rbegin(); folder != prefixes.rend(); ++folder) {
    if (!targetServices_->pathExists(*folder, nullptr)) journal.noteMadeFolder(*folder, false);
  }
  if (!platform::createFolderPath(*targetServices_, installationFolder)) {
    finishWith(u"Installation failed. Failer to create INSTALLDIR");
    return;
  }
  noteCopyTarget(*inputServices_, installer_.getWorkingFolder(), installationFolder);
  if (!checkFreeSpace()) {
    setFinishing();
    return;
  }
  if (isStopping()) {
    setFinishing();
    return;
  }
  // The packages to download are fetched and checked before anything on the
  // device changes: a package that cannot be had ends the run with the
  // device as it was, whatever the run would have removed or replaced.
  if (hasDownloads) {
    if (!downloadPackages()) {
      setFinishing();
      return;
    }
  } else if (installer_.options().downloadBeforeInstalling) {
    adminLog(u"No package need to be downloaded. Starting installing...");
  }

  installer_.queueInstalledProductActions();
  if (!installer_.tasks().empty()) {
    adminLog(u"Going to remove a previous version");
    if (listener_) listener_->onPreviousVersionRemovalBegin();
    const bool removed = runInstallerTasks();
    if (listener_) listener_->onPreviousVersionRemovalEnd();
    if (!removed) {
      finishWith(u"Installation failed. Error while uninstalling a previous version");
      return;
    }
    adminLog(u"Finished to remove a previous version");
  }
  installer_.runCustomActionHook(u"INSTALL-UNINSTPREV", true);
  if (checkRunningExecutables() || isStopping()) {
    setFinishing();
    return;
  }
  const int32_t mode = installer_.pageSequence().runMode();
  if (mode == kModeNewInstallation) {
    cleanInstallationFolder();
    if (installer_.getCheckFailure() != 0) {
      finishWith(CString::Formatted(u"Installation failed. InstallationError=%d", installer_.getCheckFailure()));
      return;
    }
  }
  const int32_t redistributables = installRedistributables();
  if (redistributables == 2 || redistributables == 3) {
    finishWith(
        CString::Formatted(u"Installation failed. Redistributables installation failed. Return code=%d", redistributables));
    return;
  }
  if (redistributables == 1) {
    adminLog(u"Redistributables installation requires rebooting");
    installer_.setRebootRequired(true);
  }
  installer_.runCustomActionHook(u"INSTALL-REDIST", true);
  keepInstallerCopy(true);
  // A custom action of the hooks before may have set the error word.
  if (installer_.getCheckFailure() != 0 || isStopping()) {
    finishWith(u"Installation failed. Failer to create INSTALLDIR");
    return;
  }

  bool uninstallDone = false;
  if (mode != kModeRepair) {
    deferSkippableReplacements();
    if (listener_) listener_->onUninstallPhase();
    uninstallDone = uninstall(false);
  }
  installer_.runCustomActionHook(u"INSTALL-UNINST", true);

  adminLog(u"Feature installation begin");
  // A run that only removes features does not tell the user it installs.
  if (listener_ && !featuresToInstall_.empty()) {
    listener_->onInstallPhasePrepare();
    listener_->onInstallPhase();
  }
  calibrateCopySpeed();
  // A removal that left something behind ends the run before anything is
  // installed over it.
  bool ok = !removalIncomplete_;
  for (const auto& feature : featuresToInstall_) {
    if (!ok) break;
    ok = installFeature(feature, false, CString());
    ok = settleReplacedVersion(feature, ok) && ok;
    adminLogFlush();
  }
  installer_.runCustomActionHook(u"INSTALL-COPYFILES", true);
  writeTimingStatistics();
  installer_.setSkipSkippableFeatures(downloads_->isSkippingSkippableFeatures());
  // The record of what the run installed takes room beside its files: the
  // room is taken while what the run did can still be undone.
  const bool recordFits = !ok || isStopping() || reserveRecordSpace();
  ok = ok && recordFits;

  // The commit point: from here on a cancel changes nothing, so the run
  // either records everything it installed or offers to undo it.
  bool committed = false;
  bool aborted = false;
  {
    boost::lock_guard<boost::mutex> lock(mutex_);
    aborted = aborted_;
    committed = ok && !aborted_ && state_ != kEngineCancelled && installer_.getCheckFailure() == 0;
    if (committed) state_ = kEngineFinishing;
  }
  // Only a run that changed the target has anything to undo or record
  // after a failure.
  const bool changedTarget = rollbackNeeded_ || (uninstallDone && !featuresToUninstall_.empty());
  bool rolledBack = false;
  // A first installation has no earlier one to go back to: what it wrote
  // goes without a question, and the run ends as failed or cancelled.
  const bool firstInstallation = !rollbackData_->hasEarlierInstallation();
  if (!committed && rollbackData_->isAvailable() && changedTarget) {
    adminLog(u"Failure in installation. Rollback available");
    // What no record could list is never kept.
    if (firstInstallation || !recordFits || (listener_ && listener_->askRollback())) {
      adminLog(u"Rollback started");
      rollback();
      rolledBack = true;
    } else {
      adminLog(u"Rollback declined");
    }
  }
  adminLog(u"Save completition");
  // Whether what the run did is set up and recorded in full.
  bool settled = true;
  if (!aborted && !rolledBack) {
    bool saveData = mode == kModeUpdate || mode == kModeMaintenance || mode == kModeInstalled ||
                    mode == kModeOlderInstallation;
    // A declined rollback leaves what the run changed: the record says so.
    if (ok || changedTarget) {
      saveData = true;
      settled = executeFeatureSteps();
      featureBuilder_->commit();
      const bool recorded = saveInstalledLog();
      settled = recorded && settled;
      if (!recorded && changedTarget && rollbackData_->isAvailable()) {
        // The files would stay where no record lists them: they go back.
        adminLog(u"Rollback started");
        rollback();
        rolledBack = true;
      }
    }
    if (saveData && !rolledBack) settled = saveDataFiles() && settled;
  }
  // Room for the record that was not taken up by it.
  targetServices_->deleteFile(stateFileNewName(installer_.installedLogPath()));
  installer_.packageCache().update();
  adminLog(u"Package cache updated");

  bool failed = true;
  if (!rolledBack) {
    {
      boost::lock_guard<boost::mutex> lock(mutex_);
      if (committed) state_ = kEngineFinished;
      else if (state_ != kEngineCancelled) state_ = kEngineFinishing;
    }
    if (committed) {
      if (settled) {
        adminLog(u"Post installation actions");
        runPostInstallActions();
      }
      rollbackData_->targetFiles().deleteFolder();
      failed = !settled;
    }
  }
  if (!failed && installer_.isRestoreFullBackup()) {
    fullBackupRestore_->restoreAfterInstallation(installer_.getFullBackupPath(), listener_);
  }
  if (failed) {
    // A rollback leaves its own result, unless the run was cancelled or
    // there was nothing to roll back to.
    if (!rolledBack || isCancelRequested() || firstInstallation) {
      installer_.setInstallResult(isCancelRequested() ? kResultCancelled : kResultFailed);
    }
    completion_ = Completion::kFailed;
  } else {
    completion_ = Completion::kSucceeded;
  }
}

bool InstallEngine::checkFreeSpace() {
  uint64_t total = 0;
  uint64_t free = 0;
  const CString folder = installer_.getTargetFolder();
  // Replaced files are moved aside, not deleted, so the run needs its
  // whole size however much it replaces.
  if (!targetServices_->getDiskFreeSpace(folder, total, free) || free >= requiredBytes_) return true;
  noteFailure(CString::Formatted(u"Installation failed. Not enough free space in %s: %I64u bytes needed, %I64u free",
                                 folder, requiredBytes_, free));
  return false;
}

// A feature to put back (a repair, or one that lost files) whose package
// here is of an older version than the installed one.
bool InstallEngine::checkRepairVersion() {
  if (installer_.getVersionConflict().IsEmpty()) return true;
  noteFailure(u"Installation failed. " + installer_.getVersionConflict() +
              u": a repair would put back another version. Repair it with the installer of the installed version, or from "
              u"the update server");
  return false;
}

bool InstallEngine::checkRunningExecutables() {
  if (installer_.options().updateSilently) return false;
  const CString folder = installer_.getTargetFolder();
  CString running;
  for (;;) {
    RunningExecutableFinder finder;
    uint64_t count = 0;
    platform::findFilesRecursive(*targetServices_, {}, nullptr, false, &finder, count, folder, nullptr);
    if (finder.running().IsEmpty()) return false;
    running = finder.running();
    adminLog(u"Executable " + running + u" is running");
    if (!listener_ || !listener_->askRetryRunningExecutables()) break;
  }
  noteFailure(u"Installation failed. Executables are running: " + running);
  return true;
}

bool InstallEngine::runInstallerTasks() {
  TaskMonitor monitor(*this, listener_);
  for (const auto& task : installer_.tasks()) {
    if (auto relaunch = std::dynamic_pointer_cast<RelaunchTask>(task)) {
      const int result = relaunch->run(&monitor);
      // A child that ended with a failure did not remove what it was asked to.
      if (result == kRelaunchEnded && relaunch->childExitCode() == 0) continue;
      if (result == kRelaunchCancelled || !listener_ || !listener_->askStopTasks()) return false;
      continue;
    }
    auto removal = std::dynamic_pointer_cast<platform::RemovalTask>(task);
    if (!removal) continue;
    const int result = removal->run(removal->taskName(), &monitor);
    if (result == platform::kRemovalFinished) {
      removal->cleanup();
      continue;
    }
    // A removal that did not finish leaves the old installation in an
    // unknown state: the run goes on only when the user says so.
    if (result == platform::kRemovalCancelled || !listener_ || !listener_->askStopTasks()) return false;
  }
  return true;
}

// Downloads -------------------------------------------------------------------

void InstallEngine::onFeatureDownloadStart(const std::shared_ptr<model::FeatureNode>& feature) {
  estimator_->downloadStarted(feature);
  boost::lock_guard<boost::mutex> lock(mutex_);
  lastDownloadEvent_ = os::getTickCount();
}

void InstallEngine::onDownloadRate(bool, uint64_t bytesPerSecond, uint64_t bytesDue) {
  estimator_->downloadProgress(bytesPerSecond, bytesDue);
  boost::lock_guard<boost::mutex> lock(mutex_);
  lastDownloadEvent_ = os::getTickCount();
}

void InstallEngine::onFeatureSkipped(const std::shared_ptr<model::FeatureNode>& feature) {
  onArrival({feature, true, true, CString()});
}

void InstallEngine::onDownloadFailed(const std::shared_ptr<model::FeatureNode>& feature, uint32_t status,
                                     uint32_t error) {
  core::logWide(u"The download of %s ended with status %u", feature->name(), status);
  onArrival({feature, true, false, CString(), error});
}

void InstallEngine::onFeatureFileReady(const std::shared_ptr<model::FeatureNode>& feature, const CString& path) {
  onArrival({feature, false, false, path});
}

void InstallEngine::onArrival(Arrival arrival) {
  estimator_->downloadFinished();
  if (arrival.failed) downloads_->noteFailure();
  {
    boost::lock_guard<boost::mutex> lock(mutex_);
    arrivals_.push_back(std::move(arrival));
    lastDownloadEvent_ = os::getTickCount();
  }
  arrivalCondition_.notify_all();
}

// A question of the downloads waits for the user, however long it takes.
bool InstallEngine::downloadsSilent() {
  const uint32_t now = os::getTickCount();
  if (downloads_->isAsking()) lastDownloadEvent_ = now;
  if (now - lastDownloadEvent_ < kDownloadSilenceLimitMs) return false;
  core::logWide(u"No download has reported for %u ms", kDownloadSilenceLimitMs);
  return true;
}

void InstallEngine::cancelDownloads() {
  if (downloader_) downloader_->cancel();
}

// The worker takes over what a download brought: the file becomes the
// feature's package, a failure marks the feature failed.
void InstallEngine::takeArrival(const Arrival& arrival) {
  if (arrival.failed) {
    skippedFeatures_.insert(arrival.feature);
    return;
  }
  uint64_t size = 0;
  inputServices_->getFileSize(arrival.path, size);
  installer_.availablePackages().add(*arrival.feature, kSourceLzmaFile, arrival.path, size);
}

bool InstallEngine::downloadPackages() {
  adminLog(u"Start packages download");
  if (listener_) listener_->onWaitingForDownloads();
  downloader_->start(*downloads_);
  Arrival missing;
  const bool downloaded = waitForAllDownloads(missing);
  adminLogFlush();
  if (!downloaded) {
    noteFailure(missing.feature ? u"Installation failed. The package of " + missing.feature->name() +
                                      u" could not be downloaded" + causeOf(missing.error)
                                : CString(u"Installation failed. Failed waiting for all the packages to be downloaded"));
    return false;
  }
  adminLog(u"All packages have been downloaded. Starting installing...");
  return true;
}

bool InstallEngine::waitForAllDownloads(Arrival& missing) {
  std::deque<Arrival> arrived;
  {
    boost::unique_lock<boost::mutex> lock(mutex_);
    lastDownloadEvent_ = os::getTickCount();
    for (;;) {
      if (allArrived_) return true;
      if (state_ == kEngineCancelled || aborted_ || installer_.getCheckFailure() != 0) return false;
      // A package that was neither downloaded nor skipped ends the wait at once.
      for (const Arrival& arrival : arrivals_) {
        if (arrival.failed && !arrival.skipped) {
          missing = arrival;
          return false;
        }
      }
      if (static_cast<int32_t>(arrivals_.size()) >= downloadCount_) {
        allArrived_ = true;
        arrivedInstalled_ = downloadCount_;
        arrived.swap(arrivals_);
        break;
      }
      if (downloadsSilent()) return false;
      arrivalCondition_.wait_for(lock, boost::chrono::milliseconds(kWaitSliceMs));
    }
  }
  for (const Arrival& arrival : arrived) {
    if (arrival.skipped && keepInstalledVersion(arrival.feature)) continue;
    takeArrival(arrival);
    featuresToInstall_.insert(arrival.feature);
  }
  return true;
}

// Skipping the update of a feature never costs the user the version they
// have: the installed feature stays as it is, record and all.
bool InstallEngine::keepInstalledVersion(const std::shared_ptr<model::FeatureNode>& feature) {
  for (auto record = featuresToUninstall_.begin(); record != featuresToUninstall_.end(); ++record) {
    if (installer_.findFeatureRecord(*record) != feature) continue;
    adminLog(u"The installed " + (*record)->name() + u" stays: its update was skipped");
    featuresToUninstall_.erase(record);
    return true;
  }
  return false;
}

void InstallEngine::deferSkippableReplacements() {
  for (auto record = featuresToUninstall_.begin(); record != featuresToUninstall_.end();) {
    const auto feature = installer_.findFeatureRecord(*record);
    if (feature && feature->isSkippable() && featuresToInstall_.count(feature) != 0) {
      deferredRemovals_[feature] = *record;
      record = featuresToUninstall_.erase(record);
    } else {
      ++record;
    }
  }
}

// Once a deferred feature's update is in place, its installed version goes
// (what the update wrote over it was moved aside already); a skipped or
// failed update takes no record of its own, so the installed one stays.
bool InstallEngine::settleReplacedVersion(const std::shared_ptr<model::FeatureNode>& feature, bool installed) {
  const auto deferred = deferredRemovals_.find(feature);
  if (deferred == deferredRemovals_.end()) return true;
  const auto record = deferred->second;
  deferredRemovals_.erase(deferred);
  if (!installed || skippedFeatures_.count(feature) != 0) {
    featureBuilder_->forget(feature);
    adminLog(u"The installed " + record->name() + u" stays: its update was " + (installed ? u"skipped" : u"not made"));
    return true;
  }
  OrderedFeatures removedBefore;
  removedBefore.swap(featuresToUninstall_);
  featuresToUninstall_.insert(record);
  // The record the builder holds now is the update's, made by this feature.
  const bool removed = uninstall(false, featureBuilder_->currentRecord().get()) && !removalIncomplete_;
  featuresToUninstall_.insert(removedBefore.begin(), removedBefore.end());
  if (listener_) {
    listener_->onInstallPhasePrepare();
    listener_->onProgress(CString(), copiedBytes_);
  }
  return removed;
}

bool InstallEngine::nextArrival(Arrival& arrival, bool wait) {
  boost::unique_lock<boost::mutex> lock(mutex_);
  lastDownloadEvent_ = os::getTickCount();
  while (arrivals_.empty()) {
    if (allArrived_ || !wait) return false;
    if (state_ == kEngineCancelled || aborted_ || installer_.getCheckFailure() != 0) return false;
    if (downloadsSilent()) {
      aborted_ = true;
      return false;
    }
    arrivalCondition_.wait_for(lock, boost::chrono::milliseconds(kWaitSliceMs));
  }
  arrival = arrivals_.front();
  arrivals_.pop_front();
  return true;
}

bool InstallEngine::installArrivals() {
  {
    boost::lock_guard<boost::mutex> lock(mutex_);
    if (allArrived_) return true;
  }
  if (isStopping()) return false;
  if (listener_) listener_->onWaitingForArrival(true);
  Arrival arrival;
  while (nextArrival(arrival, true)) {
    if (listener_) listener_->onWaitingForArrival(false);
    if (!installArrival(arrival)) return false;
    if (listener_) listener_->onWaitingForArrival(true);
  }
  // The wait also ends when the run is cancelled or a download went silent.
  return !isStopping();
}

bool InstallEngine::installQueuedArrivals() {
  Arrival arrival;
  while (nextArrival(arrival, false)) {
    if (!installArrival(arrival)) return false;
  }
  return true;
}

bool InstallEngine::installArrival(const Arrival& arrival) {
  if (installer_.pageSequence().runMode() == kModeNewInstaller) {
    {
      boost::lock_guard<boost::mutex> lock(mutex_);
      allArrived_ = true;
    }
    arrivalCondition_.notify_all();
    return storeNewInstaller(arrival);
  }
  takeArrival(arrival);
  const bool installed = installFeature(arrival.feature, true, arrival.path);
  installer_.packageCache().addDownloadedFile(*arrival.feature, arrival.path);
  bool all = false;
  {
    boost::lock_guard<boost::mutex> lock(mutex_);
    all = ++arrivedInstalled_ >= downloadCount_;
    if (all) allArrived_ = true;
  }
  if (all) arrivalCondition_.notify_all();
  return installed;
}

// Run mode 8 ------------------------------------------------------------------

// The download arrived whole, of the bulletin's size and digest, under a
// name of its own; only now does it take the name it is started by, so that
// a failed download never leaves a runnable file behind.
bool InstallEngine::storeNewInstaller(const Arrival& arrival) {
  if (arrival.failed) {
    noteFailure(u"Installation failed. The new installer could not be downloaded" + causeOf(arrival.error));
    return false;
  }
  const CString& target = installer_.getUpdatePackagePath();
  const auto services = installer_.getInputServices();
  services->deleteFile(target);
  if (!services->moveFile(arrival.path, target)) {
    services->deleteFile(arrival.path);
    noteFailure(u"Installation failed. Cannot store the new installer as " + target);
    return false;
  }
  // The download is checked by its digest; only the bulletin's whole record,
  // its size of 64 bits too, makes it the installer that is started.
  if (!installer_.isStoredUpdatePackageIntact()) {
    services->deleteFile(target);
    noteFailure(u"Installation failed. The downloaded installer was refused: it is not the one the bulletin names");
    return false;
  }
  installer_.setMadeChanges(true);
  adminLog(u"New installer stored as " + target);
  return true;
}

void InstallEngine::runDownloadInstallMode() {
  if (downloadCount_ == 0) {
    // The bulletin named no address, size or digest to check the installer by.
    noteFailure(u"Installation failed. The bulletin names no new installer that can be downloaded and checked");
    installer_.setInstallResult(kResultFailed);
    completion_ = Completion::kFailed;
    return;
  }
  // What the update replaces is backed up first: without a backup nothing is replaced.
  if (installer_.options().createBackup) {
    const int32_t backup = setFinished(true);
    if (backup != kBackupOk) {
      noteFailure(CString::Formatted(u"Installation failed. The backup failed with %d", static_cast<int>(backup)));
      installer_.setInstallResult(backup == kBackupCancelled ? kResultCancelled : kResultFailed);
      completion_ = Completion::kFailed;
      return;
    }
  }
  if (listener_) listener_->onDownloadModeBegin();
  downloader_->start(*downloads_);
  const bool ok = installArrivals();
  bool cancelled = false;
  {
    boost::lock_guard<boost::mutex> lock(mutex_);
    cancelled = cancelRequested_;
    if (!cancelled) state_ = kEngineFinished;
  }
  if (cancelled) {
    installer_.setInstallResult(kResultCancelled);
    completion_ = Completion::kFailed;
  } else if (!ok) {
    installer_.setInstallResult(kResultFailed);
    completion_ = Completion::kFailed;
  } else {
    completion_ = Completion::kSucceeded;
  }
}

// Run mode 5 ------------------------------------------------------------------

void InstallEngine::runTasksMode() {
  bool ok = true;
  const bool installed = installer_.getInstalledProduct()->getFeatureCount() > 0;
  if (!installed && installer_.tasks().empty()) {
    // A removal that finds nothing to remove has removed nothing.
    noteFailure(u"Installation failed. " + installer_.getMissingRecordReason());
    ok = false;
  } else if (installed && (!checkRecordWritable() || !checkRegistryReadable() || refusesWipe())) {
    ok = false;
  }
  if (ok && !installer_.tasks().empty()) {
    if (listener_) listener_->onPreviousVersionRemovalBegin();
    ok = runInstallerTasks();
    if (listener_) listener_->onPreviousVersionRemovalEnd();
    if (!ok) {
      setFinishing();
      return;
    }
    installer_.setMadeChanges(true);
  }
  if (ok && installed) {
    if (listener_) listener_->onRemovalBegin();
    if (checkRunningExecutables()) {
      ok = false;
    } else {
      ok = uninstall(false) && !removalIncomplete_;
      if (!removeRegistryTree(*installer_.getInstalledProduct()->getRegistry(),
                              *rollbackData_->createUninstallSource())) {
        noteFailure(u"Installation failed. The registry keys of " + installer_.getProgramName() +
                    u" could not be removed: they stay, and the record keeps them");
        ok = false;
      }
      if (ok) {
        cleanInstallationFolder();
        ok = removeDataFolders();
        if (!installer_.options().uninstallMode && installer_.collectCabRemovalTasks()) ok = runInstallerTasks() && ok;
        removeFolderAndEmptyParents(installer_.getTargetFolder());
      } else {
        // What stayed stays recorded, for the next run to find and remove.
        saveInstalledLog();
      }
    }
  }
  bool cancelled = false;
  {
    boost::lock_guard<boost::mutex> lock(mutex_);
    cancelled = cancelRequested_;
    state_ = kEngineFinished;
  }
  if (ok && !cancelled) {
    completion_ = Completion::kSucceeded;
    return;
  }
  installer_.setInstallResult(cancelled ? kResultCancelled : kResultFailed);
  completion_ = Completion::kFailed;
}

void InstallEngine::removeFolderAndEmptyParents(CString folder) {
  // Up to the device's own folders, which stay even when empty; a program
  // installed into one of them leaves it as it found it.
  const platform::DeviceFolders deviceFolders(*targetServices_);
  folder = core::normalDevicePath(folder.view());
  while (!deviceFolders.protects(folder) && targetServices_->removeDirectory(folder)) {
    folder = core::getParentFolder(folder);
  }
}

}  // namespace zet::engine
