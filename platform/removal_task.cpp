/*
 * Removes an earlier installation by starting a program on the device and then polling until a
 * marker file vanishes. Both run methods reset the state with beginRun, check the connection,
 * start their program and hand over to waitForRemoval. That loop watches progressIndex_, which
 * checkProgress advances, and sets finished_ once the marker is gone. The cleanup methods test
 * finished_, so they have to come after run.
 */
#include "platform/removal_task.h"

#include <utility>

#include "os/device/clock.h"
#include "os/device/handle.h"
#include "os/device/registry.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"

namespace zet::platform {
namespace {

// Above this many files only every twentieth share is a checkpoint.
constexpr std::size_t kAllFilesCheckpoints = 20;
constexpr uint32_t kTurnMs = 100;
// The marker is looked for every 30th turn (about 3 s), progress on every
// third look (about 9 s).
constexpr unsigned kTurnsPerLook = 30;
constexpr unsigned kLooksPerProgress = 3;
constexpr uint32_t kSettleMs = 1000;
constexpr uint32_t kNoProgressLimitMs = 360000;
// The child runs at the caller's priority.
constexpr uint32_t kInheritCallerPriority = 0x20000;

constexpr char16_t kTempFallback[] = u"/Application Data/Volatile";
// The command line names only the CAB, so the uninstaller inside it has to know this file name by
// itself.
constexpr char16_t kMarkerName[] = u"ti_uninst_done.txt";
constexpr char16_t kCabName[] = u"TarvenInstaller.cab";

std::vector<std::size_t> checkpointsOf(std::size_t count) {
  std::vector<std::size_t> checkpoints;
  if (count <= kAllFilesCheckpoints) {
    for (std::size_t index = 0; index < count; ++index) checkpoints.push_back(index);
    return checkpoints;
  }
  // Above 20 files the step is at least 1, so the loop ends. For 100 files it is 5, giving indexes
  // 5, 10 up to 95: 19 checkpoints, with file 0 not among them.
  std::size_t step = count / 20;  // floor(count x 0.05)
  for (std::size_t index = step; index < count; index += step) checkpoints.push_back(index);
  return checkpoints;
}

}  // namespace

// Members are initialised in the order the class declares them: exeName_ searches the files before
// files_ takes them over, and checkpoints_ counts files_ afterwards. Reordering the declarations
// would break this.
RemovalTask::RemovalTask(std::shared_ptr<RemovalTaskListener> listener, PlatformServices& services,
                         const CString& taskName, const CString& provider, const CString& programName,
                         const CString& exeName, std::vector<CString> files)
    : InstallerTask(taskName),
      listener_(std::move(listener)),
      exeName_(exeName.IsEmpty() ? findExeName(files) : exeName),
      provider_(provider),
      programName_(programName),
      files_(std::move(files)),
      checkpoints_(checkpointsOf(files_.size())),
      services_(services) {}

int32_t RemovalTask::notify(uint32_t first, uint32_t second) {
  return listener_ ? listener_->notify(first, second) : 0;
}

// Clearing finished_ keeps a cleanup after a failed second run from relying on the first run's
// success.
void RemovalTask::beginRun(const CString& title) {
  progressIndex_ = 0;
  finished_ = false;
  if (listener_) listener_->onTaskTitle(title);
}

// A connection reported lost still counts as reachable when a detection succeeds. It is forced
// because the kept device type would say nothing about the present state.
bool RemovalTask::ensureConnected(RemovalMonitor* monitor) {
  if (!services_.isConnectionLost(0)) return true;
  int32_t type = 0;
  if (services_.getDeviceType(type, true) == kDetectionOk) return true;
  if (!monitor) {
    // One attempt for the next time; this wait has lost its device.
    services_.reconnect();
    return false;
  }
  // The monitor alone ends the attempts; isCancelled is not asked here.
  while (monitor->keepTrying())
    if (services_.reconnect()) return true;
  return false;
}

// The walk stops at the first checkpoint whose file still exists, so with 0 and 2 gone but 1
// present the index stays at 1. Without a monitor the index never moves, and the time limit of
// waitForRemoval then runs from the start of the wait.
void RemovalTask::checkProgress(RemovalMonitor* monitor) {
  if (!monitor || progressIndex_ >= checkpoints_.size()) return;
  CString tested;
  while (progressIndex_ < checkpoints_.size()) {
    tested = files_[checkpoints_[progressIndex_]];
    if (services_.pathExists(tested, nullptr)) break;
    ++progressIndex_;
  }
  // The early return above rules out a division by zero. With 5 of 20 checkpoints gone this gives
  // 500 / 20 = 25.
  int percent = static_cast<int>(progressIndex_ * 100 / checkpoints_.size());
  monitor->reportProgress(tested, percent, 0);
}

int RemovalTask::waitForRemoval(RemovalMonitor* monitor, const CString& marker) {
  uint32_t start = os::getTickCount();
  for (unsigned turn = 1;; ++turn) {
    os::sleep(kTurnMs);
    if (monitor && monitor->isCancelled()) return kRemovalCancelled;
    if (turn % kTurnsPerLook != 0) continue;
    // Comes before the marker test, so that a lost device is not mistaken for a vanished marker.
    if (!ensureConnected(monitor)) return kRemovalFailed;
    if (!services_.pathExists(marker, nullptr)) {
      // Let the platform's program finish what it does after the marker.
      os::sleep(kSettleMs);
      finished_ = true;
      return kRemovalFinished;
    }
    if ((turn / kTurnsPerLook) % kLooksPerProgress == 0) {
      std::size_t before = progressIndex_;
      checkProgress(monitor);
      if (progressIndex_ > before) start = os::getTickCount();
    }
    // Tested last, so a marker or a checkpoint found gone in this same look still counts.
    if (os::getTickCount() - start >= kNoProgressLimitMs) return kRemovalFailed;
  }
}

bool RemovalTask::startProgram(const CString& executable, const CString& commandLine) {
  os::ProcessInformation information;
  if (!services_.createProcess(executable, commandLine, kInheritCallerPriority, information)) return false;
  // The wait watches the device, not the process.
  os::UniqueHandle process(information.process), thread(information.thread);
  return true;
}

UnloadProgramTask::UnloadProgramTask(std::shared_ptr<RemovalTaskListener> listener, PlatformServices& services,
                                     const CString& taskName, const CString& provider,
                                     const CString& programName, const CString& unloadFile,
                                     std::vector<CString> files)
    : RemovalTask(std::move(listener), services, taskName, provider, programName, CString(), std::move(files)),
      unloadFile_(unloadFile) {}

int UnloadProgramTask::run(const CString& title, RemovalMonitor* monitor) {
  beginRun(title);
  if (!ensureConnected(monitor)) return kRemovalCancelled;
  if (!startProgram(u"unload.exe", provider() + u" " + programName())) return kRemovalFailed;
  // The unload file serves as the marker, so it must exist beforehand: a missing one reads as a
  // finished removal at the first look.
  return waitForRemoval(monitor, unloadFile_);
}

// Files the unloader already removed do no harm, since deleteFile counts a missing file as
// deleted. Single results are not checked: 0 means the run had finished, not that every deletion
// worked.
int UnloadProgramTask::cleanup() {
  if (!finished()) return 1;
  for (const CString& file : files()) services().deleteFile(file);
  services().deleteFile(unloadFile_);
  services().regDeleteKey(os::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Apps\\" + provider() + u" " + programName(), 0);
  return 0;
}

CabUninstallTask::CabUninstallTask(std::shared_ptr<RemovalTaskListener> listener, PlatformServices& services,
                                   RemovalContext& context, const CString& taskName, const CString& provider,
                                   const CString& programName, const CString& exeName, std::vector<CString> files)
    : RemovalTask(std::move(listener), services, taskName, provider, programName, exeName, std::move(files)),
      context_(context) {}

// Both CAB names must match for the newer uninstaller. A match on platform 0 gives
// "SignedCabUninstallerNew"; a different provider on another platform gives
// "CabUninstallerLegacy".
CString CabUninstallTask::uninstallerEntryName() const {
  // The product's own earlier package takes the newer uninstaller.
  bool own = context_.cabProvider() == provider() && context_.cabProgramName() == programName();
  CString name = own ? u"CabUninstallerNew" : u"CabUninstallerLegacy";
  return context_.targetPlatform() == 0 ? u"Signed" + name : name;
}

// The marker is created before the uninstaller starts, because waitForRemoval takes a missing
// marker as completion.
int CabUninstallTask::run(const CString& title, RemovalMonitor* monitor) {
  beginRun(title);
  if (!ensureConnected(monitor)) return kRemovalCancelled;

  CString folder;
  if (!services().getTempPath(folder)) folder = kTempFallback;
  // Without a marker nothing would tell when the uninstaller is done.
  if (!createFolderPath(services(), folder)) return kRemovalFailed;
  CString marker = combinePath(folder, kMarkerName);
  FileHandleValue file = services().createFileForWrite(marker);
  if (file == os::INVALID_HANDLE_VALUE) return kRemovalFailed;
  // Only the file's existence matters, so it stays empty; it is closed here so that no open handle
  // hinders its deletion.
  if (!services().closeFile(file)) return kRemovalFailed;

  std::vector<uint8_t> cab;
  if (!context_.extractEntryToBuffer(uninstallerEntryName(), cab)) return kRemovalFailed;
  CString cabPath = combinePath(folder, kCabName);
  cabPath.Replace(u'/', u'\\');
  if (!writeBufferToFile(services(), cab, cabPath)) return kRemovalFailed;

  if (!startProgram(u"wceload.exe", u"/noui \"" + cabPath + u"\"")) return kRemovalFailed;
  return waitForRemoval(monitor, marker);
}

int CabUninstallTask::cleanup() {
  if (!finished()) return 1;
  for (const CString& file : files()) services().deleteFile(file);
  return 0;
}

}  // namespace zet::platform
