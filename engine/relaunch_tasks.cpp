/*
 * Starts kept or new installers as child processes. The uninstall tasks build a program path and
 * arguments, then share one routine that starts the child, waits in slices and records its exit
 * code. The Installer methods at the end queue such tasks, or start the new installer without
 * waiting for it.
 */
#include "engine/relaunch_tasks.h"

#include "engine/admin_log.h"
#include "engine/installer.h"
#include "os/device/handle.h"
#include "os/last_error.h"
#include "platform/path_functions.h"
#include "platform/program_data_path.h"

namespace zet::engine {
namespace {

constexpr char16_t kSetupName[] = u"setup.exe";
constexpr char16_t kNoInstanceCheck[] = u"dont_check_unique_instance";

// A child of an unattended run must not wait for a user either.
CString withRunKind(const Installer& installer, const CString& arguments) {
  // The leading space separates the switch from the arguments before it, which are not empty in
  // the calls here.
  return installer.options().silent ? arguments + u" silent_mode" : arguments;
}

}  // namespace

// Gives kRelaunchEnded whatever the child's exit code was; success has to be judged from
// childExitCode(). The code is reset first, so a failed start or a cancelled wait leaves 0 rather
// than the value of an earlier run.
int RelaunchTask::startAndWait(platform::PlatformServices& services, const CString& program,
                               const CString& arguments, TaskCancelQuery* cancel) {
  // The joined line serves the log and commandLine(); createProcess gets program and arguments
  // separately.
  commandLine_ = CString::Formatted(u"\"%s\" %s", program, arguments);
  exitCode_ = 0;
  os::ProcessInformation information;
  if (!services.createProcess(program, arguments, 0, information)) {
    adminLogSection(u"Cannot start " + commandLine_);
    return kRelaunchNotStarted;
  }
  // The owners close both handles on every return below. Closing them does not end the child,
  // which is why a cancelled wait leaves it running.
  os::UniqueHandle process(information.process);
  os::UniqueHandle thread(information.thread);
  adminLog(u"Started " + commandLine_);
  for (;;) {
    if (os::waitForSingleObject(process.get(), kWaitSliceMs) == os::WAIT_TIMEOUT) {
      // The query is asked only after a slice has run out, so a cancel can take about three
      // seconds to be noticed.
      if (cancel && cancel->isCancelRequested()) return kRelaunchCancelled;
      continue;
    }
    uint32_t code = 0;
    os::getExitCodeProcess(process.get(), &code);
    // STILL_ACTIVE (259) is also a value a process may exit with. The zero-length wait tells the
    // two apart: only a process that has not ended times out, and then the waiting goes on.
    if (code == os::STILL_ACTIVE && os::waitForSingleObject(process.get(), 0) == os::WAIT_TIMEOUT) continue;
    exitCode_ = code;
    adminLog(CString::Formatted(u"%s ended with exit code %u", program, code));
    return kRelaunchEnded;
  }
}

int UninstallModeTask::run(TaskCancelQuery* cancel) {
  platform::PlatformServices& services = *installer_.getPlatformServices();
  const CString program = platform::combinePath(installer_.getProgramDataFolder(), kSetupName);
  return startAndWait(services, program, withRunKind(installer_, u"uninstall_mode dont_check_unique_instance no_welcome"),
                      cancel);
}

int UninstallFeatureTask::run(TaskCancelQuery* cancel) {
  const CString folder = installer_.getInstalledProductList().getFolder(productHandle_);
  // Without a folder for the handle there is no kept installer to start.
  if (folder.IsEmpty()) return kRelaunchNotStarted;
  platform::PlatformServices& services = *installer_.getPlatformServices();
  const CString program = platform::combinePath(platform::buildProgramDataPath(services, false, folder), kSetupName);
  return startAndWait(services, program,
                      withRunKind(installer_, CString(kNoInstanceCheck) + u" uninstall_feature " + featureName_), cancel);
}

bool Installer::relaunchWithoutInstanceCheck() {
  os::ProcessInformation information;
  const bool started = outputServices_->createProcess(newInstallerPath_, kNoInstanceCheck, 0, information);
  // Set on success too, so the flag describes the latest attempt.
  relaunchFailed_ = !started;
  if (!started) {
    adminLogSection(u"Cannot start " + newInstallerPath_);
    return false;
  }
  os::closeHandle(information.process);
  os::closeHandle(information.thread);
  return true;
}

void Installer::queueInstalledProductActions() {
  std::vector<int> handles;
  if (!installedProducts_->getHandlesWithActions(handles)) return;
  for (int handle : handles) {
    // One task is queued for each action the cursor yields, so a product with three actions starts
    // its installer three times.
    model::InstalledProductList::ActionCursor cursor(*installedProducts_, handle);
    int32_t code = 0;
    CString text;
    while (cursor.next(code, text)) tasks_.push_back(std::make_shared<UninstallFeatureTask>(*this, handle, code, text));
  }
}

void Installer::setRelaunchUninstallTask() { tasks_.push_back(std::make_shared<UninstallModeTask>(*this)); }

}  // namespace zet::engine
