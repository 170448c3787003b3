// The application object: a run of the installer from its command line to
// its exit code. It answers a query, runs a registration step or the update
// check, installs without windows (silent runs) or shows the wizard.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/installer.h"
#include "engine/installer_options.h"
#include "os/device/handle.h"
#include "os/cstring.h"
#include "platform/app_identity.h"

namespace zet::wizard {

class UserPrompts;

// The program version and build the queries answer with.
constexpr char16_t kProgramVersionText[] = u"7.0";
constexpr char16_t kProgramBuildText[] = u"2003150912";

// Exit codes that start-up sets.
constexpr int32_t kExitSuccess = 0;
constexpr int32_t kExitFailed = 1;
constexpr int32_t kExitMinUninstallVersion = 3;
constexpr int32_t kExitCannotParseOptions = -1;
constexpr int32_t kExitCannotCreateConfig = -2;
constexpr int32_t kExitApplicationStillActive = -3;

// Bits of the update check's exit code.
constexpr uint32_t kUpdateInstaller = 0x1;
constexpr uint32_t kUpdateFeatures = 0x2;
constexpr uint32_t kUpdateReportNotWritten = 0x08000000;
constexpr uint32_t kUpdateFolderBad = 0x10000000;
constexpr uint32_t kUpdateCannotStart = 0x80000000;

// The status a second copy of a running installer ends with.
constexpr int kSecondCopyStatus = 1;

// The user interface asks the application for its resources through its
// second base.
class InstallerApp : public platform::ApplicationResources {
 public:
  // The command line the device handed over; an unusable one fails the
  // parse of the options. Registers the installer's application kind.
  InstallerApp(const CString& commandLine, bool commandLineUsable);
  ~InstallerApp() override;
  InstallerApp(const InstallerApp&) = delete;
  InstallerApp& operator=(const InstallerApp&) = delete;

  // What the device's application start does: refuses a second copy of the
  // same executable, runs InitInstance and ExitInstance, and gives the
  // process exit status.
  int run();

  // The whole run; always false.
  bool InitInstance();
  // Prints the outcome when a code was set and returns the exit code.
  int32_t ExitInstance();

  int32_t exitCode() const { return exitCode_; }
  bool isExitCodeSet() const { return exitCodeSet_; }

 private:
  void setExitCode(int32_t code);
  // The part of the run after the options were read; false ends it early.
  void runWithOptions(engine::InstallerOptions& options, const CString& fullInstallerPath);
  void runUpdateCheck(engine::Installer& installer);
  void runWizard(std::unique_ptr<engine::Installer>& installer, const std::shared_ptr<UserPrompts>& prompts);
  bool takeModuleGuard(os::UniqueHandle& guard) const;
  // The device-wide lock of the product's installers; false when another
  // installer of the product kept it for the whole wait.
  bool takeProductLock(const engine::Installer& installer);
  // Ends the run as failed, with its reason on a line of its own.
  void failWith(const CString& reason);

  const CString commandLine_;
  const bool commandLineUsable_;
  int32_t exitCode_ = 0;
  bool exitCodeSet_ = false;
  // The queries answer with their code; they did not fail.
  bool answeredQuery_ = false;
  // The user left the wizard: the run ended unfinished, without an error.
  bool leftByUser_ = false;
  // Held while this run may change the device.
  os::UniqueHandle productLock_;
  // The course the run took, named on a line before the fixed last one.
  enum class Course { kInstallation, kRemoval, kBackup };
  static Course courseOf(engine::Installer& installer);
  Course course_ = Course::kInstallation;
  bool updateCheckCourse_ = false;
  // The wizard restarted the device or started the program: the launcher is not told.
  bool launcherNotified_ = false;
};

// The name of the mutex that keeps a second copy of the executable at this
// device path from running: the device's file names ignore case, so the
// name does as well.
CString moduleGuardName(const CString& modulePath);

// The name of the device-wide lock that the installers of one product
// hold while they may change the device: the product's UUID, else its name.
CString productLockName(const engine::Installer& installer);

// A version text as a number: the first group weighs 100, the next 10, the
// next 1, and each further one a tenth of the one before ("7.0" is 700).
int32_t versionNumber(const CString& text);

// The status of the process for an exit code: its low byte, but the update
// check's bits become 1, 2, 8, 16 and 128.
int exitStatusOf(int32_t exitCode, bool updateCheck);

// A start-up error as a translated text with the title: framed in the
// administrative log in a silent run, else in an error box.
void showStartupError(const engine::InstallerOptions& options, const CString& title, int32_t code);

// The title of the installer's messages ("{1} Backup" when the run creates a
// backup).
CString installerTitle(const engine::Installer& installer, bool preferShortName);

// A message of the installer: in a silent run a framed administrative-log
// line (answered 1), else a box.
int showInstallerMessage(const engine::Installer& installer, const CString& text, uint32_t style);

// Whether the application that holds the named event has closed it, tried
// 10 times a second apart.
bool isApplicationClosed(const CString& eventName);
// Keeps waiting for the application while the user wants to; a silent run
// gives up after the first 10 seconds.
bool waitForApplicationExit(const engine::Installer& installer, const CString& eventName);

// Starts the installed program (a script's own launch path first) without
// waiting for it; false when there is none or it did not start. A desktop
// target's program is opened by the shell instead, which gives false too.
bool launchInstalledProgram(engine::Installer& installer);

// Tests that a configuration file can be written at the path. An existing
// file is left untouched: the test writes and deletes another file beside it.
bool createAdministrativeFile(engine::Installer& installer, const CString& path);

// Reads the choices of a configuration file, or of the run that restarted
// itself with administrative rights, into the run; false, with the start-up
// error shown, when the file cannot be read or is not a settings document.
bool restoreSavedSettings(engine::Installer& installer);

// The silent walk through the pages; false on the first page that refuses.
bool runWithoutWizard(engine::Installer& installer);

}  // namespace zet::wizard
