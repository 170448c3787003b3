#include "engine/install_engine.h"

#include <boost/chrono.hpp>

#include "core/log.h"
#include "core/path_text.h"
#include "core/thread_setup.h"
#include "engine/admin_log.h"
#include "engine/backup.h"
#include "engine/download_context.h"
#include "engine/engine_helpers.h"
#include "engine/installed_feature_builder.h"
#include "engine/installer.h"
#include "engine/remaining_time_estimator.h"
#include "engine/rollback_journal.h"
#include "engine/run_leftovers.h"
#include "engine/shortcut_removal_set.h"
#include "platform/path_functions.h"

namespace zet::engine {
namespace {

// How long the destruction waits for the worker to end after a cancel.
constexpr uint32_t kJoinTimeoutMs = 60 * 1000;

// The access rights that let a file be written: the generic right, or all
// the file-specific ones it stands for.
constexpr uint32_t kGenericWrite = 0x40000000;
constexpr uint32_t kFileGenericWrite = 0x120116;

// Platform services that cannot tell the access (the device's) leave it to
// the write to tell.
bool isWritableTarget(platform::PlatformServices& services, const CString& path) {
  uint32_t granted = 0;
  if (!services.getFileAccess(path, granted)) return true;
  return (granted & kGenericWrite) != 0 || (granted & kFileGenericWrite) == kFileGenericWrite;
}

}  // namespace

bool FeatureOrder::operator()(const std::shared_ptr<model::FeatureNode>& a,
                              const std::shared_ptr<model::FeatureNode>& b) const {
  const int order = a->fullName().Compare(b->fullName());
  if (order != 0) return order < 0;
  return a.get() < b.get();
}

InstallEngine::InstallEngine(Installer& installer, packages::PackageArchive& archive, InstallListener* listener)
    : installer_(installer),
      archive_(archive),
      inputServices_(installer.getInputServices()),
      targetServices_(installer.getPlatformServices()),
      listener_(listener),
      installedFiles_(*targetServices_) {
  backupCreator_ = std::make_unique<BackupCreator>(installer);
  fullBackupRestore_ = std::make_unique<FullBackupRestore>(installer);
  estimator_ = std::make_unique<RemainingTimeEstimator>(*this);
  lockedFiles_ = std::make_unique<LockedFileSession>(*targetServices_, installer.isWindowsTarget());
  const CString dataFolder = installer.getProgramDataFolder();
  rollbackData_ = std::make_unique<RollbackData>(
      *targetServices_, platform::combinePath(dataFolder, kRollbackFolderName), installer.getInstalledProduct(),
      installer.getWorkingFolder(), platform::combinePath(dataFolder, u"InstalledLog.xml"));
  shortcutRemovals_ = std::make_unique<ShortcutRemovalSet>(installer, targetServices_);
  fileListener_ = std::make_unique<EngineFileListener>();
  packagePlan_ = std::make_unique<FeaturePackagePlan>();
  featureBuilder_ = std::make_unique<InstalledFeatureBuilder>(installer.getInstalledProduct());
  plan();
}

InstallEngine::~InstallEngine() {
  cancel();
  cancelDownloads();
  core::joinThreadOrExit(worker_, kJoinTimeoutMs, "InstallEngine");
  // The downloader waits for the queue's last reports, which may still
  // reach the engine: it goes while the engine is whole.
  downloader_.reset();
}

bool InstallEngine::hasDownloadJobs() const { return downloadCount_ > 0; }

void InstallEngine::start() {
  boost::lock_guard<boost::mutex> lock(mutex_);
  if (state_ != kEngineNotStarted) return;
  state_ = kEngineRunning;
  worker_ = core::startGuardedThread([this] { run(); });
}

void InstallEngine::pause() {
  boost::lock_guard<boost::mutex> lock(mutex_);
  if (state_ == kEngineRunning) state_ = kEnginePaused;
}

void InstallEngine::resume() {
  {
    boost::lock_guard<boost::mutex> lock(mutex_);
    if (state_ != kEnginePaused) return;
    state_ = kEngineRunning;
  }
  pauseCondition_.notify_all();
}

void InstallEngine::cancel() {
  {
    boost::lock_guard<boost::mutex> lock(mutex_);
    if (state_ != kEngineRunning && state_ != kEnginePaused) return;
    state_ = kEngineCancelled;
    cancelRequested_ = true;
  }
  installer_.cancelScripts();
  // Outside the lock: the download threads call back into the engine.
  backupCreator_->cancel();
  fullBackupRestore_->cancel();
  installer_.redistCatalog().cancel();
  cancelDownloads();
  pauseCondition_.notify_all();
  arrivalCondition_.notify_all();
}

int32_t InstallEngine::state() const {
  boost::lock_guard<boost::mutex> lock(mutex_);
  return state_;
}

bool InstallEngine::waitUntilDone(uint32_t timeoutMs) {
  boost::unique_lock<boost::mutex> lock(mutex_);
  if (state_ == kEngineNotStarted) return true;
  return doneCondition_.wait_for(lock, boost::chrono::milliseconds(timeoutMs), [this] { return workerDone_; });
}

bool InstallEngine::isCancelRequested() {
  boost::lock_guard<boost::mutex> lock(mutex_);
  return cancelRequested_;
}

bool InstallEngine::isStopping() {
  boost::lock_guard<boost::mutex> lock(mutex_);
  return state_ == kEngineCancelled || aborted_ || installer_.getCheckFailure() != 0;
}

// A pause lasts until the user resumes or cancels, however long that takes.
void InstallEngine::waitWhilePaused(bool& stop) {
  boost::unique_lock<boost::mutex> lock(mutex_);
  while (state_ == kEnginePaused) pauseCondition_.wait(lock);
  stop = state_ == kEngineCancelled || aborted_ || installer_.getCheckFailure() != 0;
}

void InstallEngine::addCopiedBytes(const CString& text, uint64_t count) {
  copiedBytes_ += count;
  if (!listener_ || copiedBytes_ - lastReportedBytes_ <= requiredBytes_ / 100) return;
  lastReportedBytes_ = copiedBytes_;
  // The path joins its parts with '/': the user reads the device's own form.
  listener_->onProgress(core::toBackslashes(text), copiedBytes_);
}

void InstallEngine::recordFileTiming(uint64_t size) { estimator_->fileCopied(size); }

bool InstallEngine::releaseFilesInUse(const std::vector<CString>& programs) {
  return lockedFiles_->releaseFiles(programs);
}

bool InstallEngine::freeLockedTarget(const CString& path) {
  for (;;) {
    if (isWritableTarget(*targetServices_, path)) return true;
    std::vector<CString> holders;
    targetServices_->getLockingProcesses(path, holders);
    if (releaseFilesInUse(holders) && isWritableTarget(*targetServices_, path)) return true;
    adminLog(u"File " + path + u" is locked");
    std::vector<LockingApplication> applications;
    for (const CString& holder : holders) applications.push_back({0, core::getFileName(holder)});
    switch (installer_.getMessages()->askFilesInUse(applications)) {
      case kFilesInUseRetry:
        continue;
      case kFilesInUseIgnore:
        // The new file takes the place of the one held (which is moved
        // aside); the program that holds it sees it after the restart.
        installer_.setRebootRequired(true);
        return true;
      default:
        return false;
    }
  }
}

void InstallEngine::onRemainingTime(uint32_t seconds) {
  if (listener_) listener_->onEngineEvent(seconds);
}

// The run ends one way or another; nothing it started may outlive it.
void InstallEngine::setFinishing() {
  bool cancelled = false;
  {
    boost::lock_guard<boost::mutex> lock(mutex_);
    cancelled = cancelRequested_;
    if (state_ != kEngineCancelled) state_ = kEngineFinishing;
  }
  cancelDownloads();
  installer_.setInstallResult(cancelled ? kResultCancelled : kResultFailed);
  completion_ = Completion::kFailed;
}

int32_t InstallEngine::setFinished(bool reportNow) {
  const int32_t result = backupCreator_->run(listener_);
  {
    boost::lock_guard<boost::mutex> lock(mutex_);
    state_ = kEngineFinished;
  }
  if (reportNow) {
    if (listener_) listener_->onBackupFinished(result);
    return result;
  }
  completionValue_ = result;
  completion_ = Completion::kBackupFinished;
  return result;
}

void InstallEngine::run() {
  adminLog(u"Started installation");
  const int32_t mode = installer_.pageSequence().runMode();
  if (mode == kModeNewInstaller) {
    runDownloadInstallMode();
  } else if (mode == kModeRemoval) {
    runTasksMode();
  } else if (mode == kModeBackup) {
    setFinished(false);
  } else {
    const bool relaxed = relaxDevicePolicy();
    install();
    forgetCopyTarget(*inputServices_, installer_.getWorkingFolder());
    if (relaxed) restoreDevicePolicy();
  }
  if (mode != kModeNewInstaller) {
    installer_.runCustomActionHook(u"INSTALL-EXIT", true);
    lockedFiles_->endSession();
  }
  cancelDownloads();
  adminLog(u"Terminated installation");
  reportCompletion();
  {
    boost::lock_guard<boost::mutex> lock(mutex_);
    workerDone_ = true;
  }
  doneCondition_.notify_all();
}

// Completion is told last, once the closing hook has run, so that whoever
// waits for it finds the run complete.
void InstallEngine::reportCompletion() {
  if (completion_ == Completion::kFailed && isCancelRequested()) adminLogSection(u"Installation cancelled");
  if (!listener_) return;
  switch (completion_) {
    case Completion::kSucceeded:
      listener_->onProgress(CString(), requiredBytes_);
      listener_->onSucceeded();
      break;
    case Completion::kFailed:
      listener_->onFailed(true);
      break;
    case Completion::kBackupFinished:
      listener_->onBackupFinished(completionValue_);
      break;
    case Completion::kNone:
      break;
  }
}

}  // namespace zet::engine
