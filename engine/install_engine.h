// The installation engine: the worker that carries out one installation,
// update, repair, removal, download or backup run. Its constructor plans
// the whole run before any thread starts (which features are installed from
// the package at hand, which are downloaded first, which are removed, how
// many bytes that makes); `start` then runs it on a worker thread of its
// own, which the user-interface thread pauses, resumes and cancels through
// the engine's state word. Everything the engine does is reported, and
// everything it must not decide alone is asked, through the InstallListener.
//
// The run keeps a failed or cancelled installation from losing data: the
// checks that can refuse a run, and the downloads of every package it needs,
// all come before anything is removed; a file that an installation replaces
// is moved aside first and the new one written under a temporary name, so
// that a file on the device is always either the old one or the complete
// new one; a feature that fails leaves nothing of itself behind; and once
// the run has reached its commit point (state finishing, before the
// installed log is written) a cancel no longer changes it.
#pragma once

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/install_listener.h"
#include "engine/remaining_time_estimator.h"
#include "model/feature_node.h"
#include "os/cstring.h"
#include "packages/feature_downloader.h"
#include "packages/package_archive.h"
#include "packages/record_spool.h"
#include "platform/device_folders.h"
#include "platform/platform_services.h"

namespace zet::packages {
class PackageStreamParser;
}

namespace zet::engine {

class Installer;
class DownloadContext;
class BackupCreator;
class FullBackupRestore;
class InstallationTarget;
class InstalledFeatureBuilder;
class LanguageFileCopier;
class LockedFileSession;
class RollbackData;
class ShortcutRemovalSet;
class EngineFileListener;
class UninstallSource;
struct FeaturePackagePlan;

// The engine's state word.
constexpr int32_t kEngineNotStarted = 0;
constexpr int32_t kEngineRunning = 1;
constexpr int32_t kEnginePaused = 2;
constexpr int32_t kEngineCancelled = 3;
constexpr int32_t kEngineFinishing = 4;
constexpr int32_t kEngineFinished = 5;

// Features in a fixed order, so that a run installs them in the same order
// every time: by their full names, then by node.
struct FeatureOrder {
  bool operator()(const std::shared_ptr<model::FeatureNode>& a, const std::shared_ptr<model::FeatureNode>& b) const;
};
using OrderedFeatures = std::set<std::shared_ptr<model::FeatureNode>, FeatureOrder>;

// The download queue's thread reports the feature downloads to the engine
// through DownloadOwnerListener.
// The remaining-time estimate reaches the listener through the engine.
class InstallEngine : public RemainingTimeListener, public packages::DownloadOwnerListener {
 public:
  // Builds the components and plans the run; never fails: a plan whose
  // packages are incomplete ends the run at its first step. The installer
  // and the package outlive the engine; the listener may be null, and then
  // every report is skipped.
  InstallEngine(Installer& installer, packages::PackageArchive& archive, InstallListener* listener);
  Installer& installer() const { return installer_; }
  // Cancels what is still under way and joins the worker.
  ~InstallEngine() override;
  InstallEngine(const InstallEngine&) = delete;
  InstallEngine& operator=(const InstallEngine&) = delete;

  // --- the plan ----------------------------------------------------------------
  // The bytes the run installs (the installation page shows them in KB).
  uint64_t getTotalBytes() const { return requiredBytes_; }
  bool hasDownloadJobs() const;
  bool packagesComplete() const { return packagesComplete_; }
  const OrderedFeatures& featuresToInstall() const { return featuresToInstall_; }
  const OrderedFeatures& featuresToUninstall() const { return featuresToUninstall_; }

  // --- control, from the user-interface thread ----------------------------------
  // Starts the worker; a second call does nothing.
  void start();
  // Running becomes paused; any other state stays.
  void pause();
  // Paused becomes running.
  void resume();
  // Running or paused becomes cancelled; the worker wakes from every wait,
  // and the downloads still under way are cancelled. After the commit
  // point a cancel changes nothing.
  void cancel();
  int32_t state() const;
  // Waits at most the time given for the worker to end; true when it ended
  // (or never started).
  bool waitUntilDone(uint32_t timeoutMs);

  // --- what the copy asks of the engine, on the worker -----------------------
  // Waits while the run is paused; `stop` tells whether the run is
  // cancelled or has to end.
  void waitWhilePaused(bool& stop);
  // Cancelled, aborted, or the installation error word is set.
  bool isStopping();
  // Counts the bytes a copy wrote and reports progress about once per
  // hundredth of the total.
  void addCopiedBytes(const CString& text, uint64_t count);
  // A file of that size was copied, for the remaining-time estimate.
  void recordFileTiming(uint64_t size);
  // Registers the programs that hold target files for release; true when
  // all could be released.
  bool releaseFilesInUse(const std::vector<CString>& programs);
  // A desktop target file that another program holds: the program is
  // asked to release it, and the user to close it while it still does.
  // True once the file can be written or the user chose to go on; false
  // when the user chose to leave.
  bool freeLockedTarget(const CString& path);
  // Installs every download that has arrived already, without waiting.
  bool installQueuedArrivals();
  // Runs the installer's task list in order; true when every task did its
  // work (a task that failed may be passed over when the listener says so).
  bool runInstallerTasks();

  // Deletes the installed log, then what goes with it: the program's data
  // folder (a "formobile" run: the installer's) with its language files and
  // kept packages, and the files kept in the installation folder
  // (data_files.cpp); false, with the failure noted, when the log stays.
  bool removeDataFolders();
  std::vector<std::pair<CString, bool>> installationLeftovers();

  // RemainingTimeListener
  void onRemainingTime(uint32_t seconds) override;

  // packages::DownloadOwnerListener, on the download queue's thread.
  void onFeatureDownloadStart(const std::shared_ptr<model::FeatureNode>& feature) override;
  void onDownloadRate(bool known, uint64_t bytesPerSecond, uint64_t bytesDue) override;
  // A skipped download arrives as a failed one: the feature is recorded as
  // failed, and the wait for the downloads is not kept waiting for it.
  void onFeatureSkipped(const std::shared_ptr<model::FeatureNode>& feature) override;
  void onDownloadFailed(const std::shared_ptr<model::FeatureNode>& feature, uint32_t status,
                        uint32_t error) override;
  void onFeatureFileReady(const std::shared_ptr<model::FeatureNode>& feature, const CString& path) override;
  void onAllDownloadsOver() override {}

 private:
  struct Arrival {
    std::shared_ptr<model::FeatureNode> feature;
    bool failed = false;
    // Failed, and skipped by the user's choice: the run goes on without it.
    bool skipped = false;
    CString path;
    // The system error that ended a failed download.
    uint32_t error = 0;
  };
  // Every wait of the engine wakes at least this often to look at the state
  // again, so that no lost notification can keep it waiting.
  static constexpr uint32_t kWaitSliceMs = 250;

  // What the run reports last, once the run's closing hook has run.
  enum class Completion { kNone, kSucceeded, kFailed, kBackupFinished };

  // Plan (engine_plan.cpp).
  void plan();
  bool checkFeaturePackages(const OrderedFeatures& installSet);
  void splitDownloads(const OrderedFeatures& installSet);
  bool checkRedistributablesAvailable();
  void makeConfiguration();

  // Worker and state (install_engine.cpp).
  void run();
  void setFinishing();
  // Runs the backup; its result is reported at once, or with the run's
  // completion when the backup is the whole run. The backup's result.
  int32_t setFinished(bool reportNow);
  // The user cancelled the run at some point (a rollback does not undo it).
  bool isCancelRequested();
  void cancelDownloads();
  void reportCompletion();

  // The runs (installation_sequence.cpp).
  void install();
  bool installsNothing() const;
  // A failure of the run: the framed line for the log, and the run's
  // reason for the user when it is the first.
  void noteFailure(const CString& framedLine);
  void finishWith(const CString& framedLine);
  bool checkFreeSpace();
  // Before the run changes anything (record_checks.cpp): the installed log
  // can be written in the program's data folder, and the registry roots the
  // run works in can be read. False, with the failure noted, when the run
  // would leave changes that no record lists.
  bool checkRecordWritable();
  // The same for the copy of the definition a run that records writes beside it.
  bool checkDefinitionCopyWritable();
  bool checkRegistryReadable();
  // Once the files are copied and before the run commits: room for the
  // installed log that will list them is taken, so that the record can be
  // written after the feature steps. False, with the failure noted, when
  // it cannot be.
  bool reserveRecordSpace();
  // A repair puts back the installed version's files, which only that
  // version's installer holds.
  bool checkRepairVersion();
  void runDownloadInstallMode();
  bool storeNewInstaller(const Arrival& arrival);
  void runTasksMode();
  bool checkRunningExecutables();
  // Downloads every package of the plan and waits for them; false, with the
  // reason logged, when one could not be had or the run ended meanwhile.
  bool downloadPackages();
  // `missing`: the arrival of the package that failed, when one did.
  bool waitForAllDownloads(Arrival& missing);
  bool keepInstalledVersion(const std::shared_ptr<model::FeatureNode>& feature);
  // The installed versions of skippable features that the run updates are
  // removed only once their updates are in place (settleReplacedVersion):
  // an update that is skipped, or fails, leaves the installed one as it was.
  void deferSkippableReplacements();
  bool settleReplacedVersion(const std::shared_ptr<model::FeatureNode>& feature, bool installed);
  bool installArrivals();
  bool nextArrival(Arrival& arrival, bool wait);
  bool installArrival(const Arrival& arrival);
  void takeArrival(const Arrival& arrival);
  // No download has reported for too long; called under the mutex.
  bool downloadsSilent();
  void onArrival(Arrival arrival);
  void removeFolderAndEmptyParents(CString folder);

  // One feature (feature_installation.cpp).
  bool installFeature(const std::shared_ptr<model::FeatureNode>& feature, bool downloaded,
                      const CString& downloadedFile);
  // The package of the feature (the downloaded file when one is given)
  // through the parser into the copier, or the content folders through
  // the copier; `installed` receives the feature as its package describes
  // it, `usedKind` whether it was a resource entry (1) or a download (2).
  bool extractFeaturePackage(const std::shared_ptr<model::FeatureNode>& feature, const CString& downloadedFile,
                             LanguageFileCopier& copier, InstallationTarget& target,
                             packages::PackageStreamParser& parser, int32_t& usedKind, CString& location,
                             std::shared_ptr<model::FeatureNode>& installed);
  // Before a feature's package stream is tried again: the files of the
  // failed attempt that are intact on the target stay and are passed over;
  // the rest are deleted, to be written again. The bytes given back.
  uint64_t keepIntactFiles(packages::PackageStreamParser& parser);
  // The bytes the copy of a feature writes, as the progress counts them.
  uint64_t copySize(const model::FeatureNode& feature);
  bool runPostCopyScript(const model::FeatureNode& feature, bool uninstall);
  void cachePackage(const model::FeatureNode& feature, int32_t usedKind, const CString& location);
  void calibrateCopySpeed();
  bool needsFeatureSteps(const model::FeatureNode& feature) const;

  // Steps that later work completes (uninstall_rollback.cpp, feature_steps.cpp,
  // data_files.cpp, redistributables.cpp).
  // `staying`: the record of a feature that stays beside the installed
  // ones, not yet in the installed product (the update of a removed one),
  // whose files are not removed.
  bool uninstall(bool rollingBack, const model::FeatureNode* staying = nullptr);
  // Registers (or, for a removal, unregisters) the components of a
  // feature's content; the removal of a feature uses it too.
  void registerComponents(const model::ContentPackage& content, bool unregister);
  // Removes the file associations of an installed feature that still
  // point at this program.
  void removeFileAssociations(const model::FeatureNode& feature);
  // Empties the folders of the wipe the user chose, leaving any it may not
  // empty (see collectWipeFolders).
  void cleanInstallationFolder();
  // The folders the wipe empties. A wipe empties only what the program
  // left: the installation folder when an earlier installation of it left
  // it (its record names the folder, or the folder holds its
  // "_install.xml"), or when the folder is missing or empty; the project's
  // extra folders as named. Never a storage, nor a folder of the device (a
  // special folder or one above it), compared as the device resolves the
  // paths. Each refused folder's reason goes to `refusals`; false when the
  // installation folder is refused (an extra folder of the project's that
  // is refused is only left).
  bool collectWipeFolders(std::vector<CString>& folders, std::vector<CString>& refusals);
  // A wipe the user chose whose installation folder collectWipeFolders
  // refuses refuses the run, before anything changes: the reason is noted.
  bool refusesWipe();
  // The folder holds the "_install.xml" an installation of this program left.
  bool holdsOwnInstallFile(const CString& folder);
  void rollback();
  void redoFeatureSteps(const std::vector<std::shared_ptr<model::FeatureNode>>& records);
  // False when an item the run must set up (its registry) could not be.
  bool executeFeatureSteps();
  // The items of the feature steps (feature_steps.cpp); what is set up is
  // recorded for the feature made current in the InstalledFeatureBuilder.
  void createShortcut(const model::FeatureNode& feature, const model::Shortcut& shortcut);
  void writeFileAssociation(const model::FileAssociation& association);
  bool writeFeatureRegistry(const model::FeatureNode& feature);
  // `record`: the rule joins the installed record (a rollback's rule is in it already).
  void createFirewallRule(const model::FirewallRule& rule, bool record = true);
  void runFeatureScript(const model::FeatureScript& script);
  // The path macros of a text for the target; false when it cannot be expanded.
  bool expandPathMacros(const CString& text, CString& expanded);
  void applyDeviceLook();
  void installDeviceCab();
  bool relaxDevicePolicy();
  void restoreDevicePolicy();
  void runPostInstallActions();
  // False, with the failure noted, when the file could not be written.
  bool saveInstalledLog();
  bool saveDataFiles();
  CString definitionCopyPath() const;
  bool failedToWrite(const CString& path);
  void keepInstallerCopy(bool withUninstaller);
  int32_t installRedistributables();

  // What the run saves for a rollback, and whether one is possible
  // (feature_package_plan.cpp).
  bool planFeaturePackages(const OrderedFeatures& installSet, uint64_t& savedBytes, uint64_t& removedBytes);
  // Removal of features (uninstall_rollback.cpp).
  void removeFeature(const std::shared_ptr<model::FeatureNode>& record, bool rollingBack,
                     std::map<CString, int>& folderReferences, uint64_t& removedFiles);
  void removeFolder(const model::FolderNode& folder, const CString& path, bool rollingBack, UninstallSource& source,
                    std::map<CString, int>& folderReferences, uint64_t& removedFiles);
  // False when a key or value it lists stays (a damaged registry).
  bool removeRegistryTree(const model::RegistryRoots& registry, UninstallSource& source);
  std::shared_ptr<model::FeatureNode> recordOfWhatStays(const model::FeatureNode& record, bool registryRemoved) const;
  void removeShortcut(const std::shared_ptr<model::Shortcut>& shortcut, UninstallSource& source);
  // The files kept beside the installation (data_files.cpp).
  bool writeConfigFile();
  bool writeInstallFile();
  bool copyInstallerStub(const CString& folder, int32_t platform, bool deviceInstaller);

  Installer& installer_;
  packages::PackageArchive& archive_;
  // The installer's own system (downloads, separate packages, the package
  // cache), and the system installed to, which every target operation uses.
  std::shared_ptr<platform::PlatformServices> inputServices_;
  std::shared_ptr<platform::PlatformServices> targetServices_;
  InstallListener* const listener_;

  std::unique_ptr<DownloadContext> downloads_;
  std::unique_ptr<packages::FeatureDownloader> downloader_;
  std::unique_ptr<BackupCreator> backupCreator_;
  std::unique_ptr<FullBackupRestore> fullBackupRestore_;
  std::unique_ptr<InstalledFeatureBuilder> featureBuilder_;
  std::unique_ptr<RemainingTimeEstimator> estimator_;
  std::unique_ptr<LockedFileSession> lockedFiles_;
  std::unique_ptr<RollbackData> rollbackData_;
  std::unique_ptr<ShortcutRemovalSet> shortcutRemovals_;
  std::unique_ptr<EngineFileListener> fileListener_;
  std::unique_ptr<FeaturePackagePlan> packagePlan_;

  OrderedFeatures featuresToUninstall_;
  OrderedFeatures featuresToInstall_;
  // Features whose download failed or that the user skipped: each is
  // recorded as failed, or its installed version stays. The definition's
  // own nodes never carry the mark, so no later run inherits it.
  std::set<std::shared_ptr<model::FeatureNode>> skippedFeatures_;
  // A feature to install and the installed record its installation replaces.
  std::map<std::shared_ptr<model::FeatureNode>, std::shared_ptr<model::FeatureNode>> deferredRemovals_;
  // Installed copies of the features that have more than files to set up.
  std::vector<std::shared_ptr<model::FeatureNode>> featureSteps_;
  // The files each installed feature wrote, for a rollback; and the same
  // as a set while a rollback runs.
  packages::PathSpool installedFiles_;
  std::unordered_set<std::u16string> rolledBackFiles_;
  // The files of the feature being removed that could not be, and whether
  // something of a removed feature stayed on the device.
  std::unordered_set<const model::FileSystemNode*> stayingFiles_;
  bool removalIncomplete_ = false;
  // While an uninstall runs: the device's own folders, which it leaves even
  // when they are empty (a program installed into My Documents, say).
  std::optional<platform::DeviceFolders> deviceFolders_;

  // Guards the state word, the arrival queue and the flags marked below.
  mutable boost::mutex mutex_;
  boost::condition_variable pauseCondition_;
  boost::condition_variable arrivalCondition_;
  boost::condition_variable doneCondition_;
  boost::thread worker_;
  int32_t state_ = kEngineNotStarted;       // mutex
  bool cancelRequested_ = false;            // mutex; stays set through a rollback
  bool workerDone_ = false;                 // mutex
  std::deque<Arrival> arrivals_;            // mutex
  int32_t arrivedInstalled_ = 0;            // mutex
  bool allArrived_ = false;                 // mutex
  bool aborted_ = false;                    // mutex
  uint32_t lastDownloadEvent_ = 0;          // mutex; tick of the last arrival or progress

  uint64_t requiredBytes_ = 0;
  uint64_t copiedBytes_ = 0;
  uint64_t lastReportedBytes_ = 0;
  int32_t downloadCount_ = 0;
  bool cacheChanged_ = false;
  bool packagesComplete_ = true;
  bool rollbackNeeded_ = false;
  Completion completion_ = Completion::kNone;
  int32_t completionValue_ = 0;
};

}  // namespace zet::engine
