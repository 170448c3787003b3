#include "wizard/installer_app.h"

#include <cstdio>
#include <ctime>
#include <memory>

#include "core/format_text.h"
#include "core/locale_table.h"
#include "core/log.h"
#include "core/logger.h"
#include "core/path_text.h"
#include "core/text_traits.h"
#include "core/thread_setup.h"
#include "core/translation_table.h"
#include "engine/admin_log.h"
#include "engine/backup.h"
#include "engine/install_engine.h"
#include "engine/installer_services.h"
#include "engine/language_files.h"
#include "engine/registration_finalizer.h"
#include "engine/timing_statistics.h"
#include "model/installer_settings.h"
#include "packages/package_archive.h"
#include "model/update_check.h"
#include "model/update_info.h"
#include "os/device/clock.h"
#include "os/module.h"
#include "os/device/named_objects.h"
#include "os/device/process.h"
#include "os/device/profile.h"
#include "os/last_error.h"
#include "os/wide_text.h"
#include "platform/ce_platform_services.h"
#include "platform/themes.h"
#include "platform/file_handle.h"
#include "platform/path_functions.h"
#include "os/ui/core/screen.h"
#include "os/ui/shell/shell_execute.h"
#include "tfUiUtils/message_box.h"
#include "tfUiUtils/page_bitmap.h"
#include "tfUiUtils/screen_type.h"
#include "tfUiUtils/soft_keyboard.h"
#include "tfUiUtils/sounds.h"
#include "tfUiUtils/theme.h"
#include "tfUiUtils/ui_thread.h"
#include "tfUiUtils/wait_cursor.h"
#include "wizard/command_line.h"
#include "wizard/destination_page.h"
#include "wizard/end_page.h"
#include "wizard/main_wizard_dialog.h"
#include "wizard/wizard_screen.h"
#include "tfUiUtils/dialog_stack.h"
#include "wizard/page_handlers.h"
#include "wizard/prerequisites_page.h"
#include "wizard/user_prompts.h"

namespace zet::wizard {
namespace {

using engine::adminLog;
using engine::adminLogSection;
using engine::Installer;
using engine::InstallerOptions;

constexpr char16_t kStartupErrorTitle[] = u"TARVEN Installer";

// The wait for the field application named by "wait_for_shutdown".
constexpr int kApplicationCloseAttempts = 10;
constexpr uint32_t kApplicationCloseInterval = 1000;

// Copying this installer over the empty installer it replaces.
constexpr uint32_t kReplaceInterval = 1000;
constexpr uint32_t kReplaceTimeLimit = 8000;

constexpr uint32_t kWaitAbandoned = 0x80;

// "%I:%M:%S %p" of the local time.
std::string localTimeText() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32] = {};
  std::strftime(text, sizeof text, "%I:%M:%S %p", &local);
  return text;
}

CString translated(const char* key, const CString& argument) {
  CString text;
  core::formatText(text, core::translate(key), 1, argument.c_str());
  return text;
}

// The empty installer that started this full installer is replaced by it
// once it has ended.
void replaceEmptyInstaller(const InstallerOptions& options, platform::PlatformServices& services) {
  if (options.emptyInstallerProcess == 0) return;
  const uint32_t wait = os::waitForSingleObject(options.emptyInstallerProcess, os::INFINITE);
  if (wait == os::WAIT_OBJECT_0 || wait == kWaitAbandoned) os::closeHandle(options.emptyInstallerProcess);
  if (options.dontRemoveOrigInstaller) return;
  const CString modulePath = os::getModuleFileName();
  if (modulePath.IsEmpty() || core::isSamePath(modulePath, options.emptyInstallerPath)) return;
  const uint32_t start = os::getTickCount();
  do {
    os::sleep(kReplaceInterval);
    if (services.copyFile(modulePath, options.emptyInstallerPath, false)) return;
  } while (os::getTickCount() - start < kReplaceTimeLimit);
}

// The project's background theme: the second brand's has the unbranded
// look, any other is a colour scheme of the user interface (one it does not
// know leaves the scheme as it is).
void applyTheme(int32_t theme) {
  if (theme == platform::kThemeHarlen)
    platform::setBrandFlag(false);
  else if (theme != platform::kThemeNone)
    ui::setColourScheme(theme);
  // The selection and the grey text follow the theme too, also when the
  // scheme asked for is the one the toolkit starts with (setting it again
  // changes nothing, so it would leave the platform's colours).
  ui::applySystemColours();
}

bool openDocument(const CString& document, os::HWND owner) {
  return os::shellExecuteOpen(owner, document.c_str(), os::SW_SHOW);
}

// What the wizard's screen needs beside its windows, for as long as it is
// shown: the soft keyboard a tapped edit opens, the shell that opens the
// documents pictures link to, and the busy indicator on a thread of its
// own, which code below the user interface reaches through the core hook.
// The indicator is asked for only around long work, never while the
// wizard waits for the user.
class WizardServices {
 public:
  WizardServices() {
    ui::installSoftKeyboard();
    ui::setDocumentOpener(openDocument);
    ui::CWaitCursor* cursor = ui::CWaitCursor::instance();
    cursor->Show(false, false);
    cursor->resumeThread();
  }
  ~WizardServices() {
    ui::CWaitCursor::stopIfActive();
    ui::setDocumentOpener(nullptr);
  }
  WizardServices(const WizardServices&) = delete;
  WizardServices& operator=(const WizardServices&) = delete;

 private:
  ui::CWaitCursor::HookRegistration busyHook_;
};

}  // namespace

int32_t versionNumber(const CString& text) {
  int index = 0;
  while (index < text.GetLength() && os::isBlankUnit(text[index])) ++index;
  double weight = 100;
  double number = 0;
  while (index < text.GetLength()) {
    const int start = index;
    int32_t group = 0;
    while (index < text.GetLength() && text[index] >= u'0' && text[index] <= u'9') {
      group = group * 10 + (text[index] - u'0');
      ++index;
    }
    if (index == start) break;
    number += group * weight;
    weight /= 10;
    if (index >= text.GetLength() || text[index] != u'.') break;
    ++index;
  }
  return static_cast<int32_t>(number);
}

int exitStatusOf(int32_t exitCode, bool updateCheck) {
  const uint32_t code = static_cast<uint32_t>(exitCode);
  if (!updateCheck) return static_cast<int>(code & 0xFF);
  int status = static_cast<int>(code & (kUpdateInstaller | kUpdateFeatures));
  if (code & kUpdateReportNotWritten) status |= 8;
  if (code & kUpdateFolderBad) status |= 16;
  if (code & kUpdateCannotStart) status |= 128;
  return status;
}

namespace {

// The start-up error's text, untranslated.
const char* startupErrorKey(int32_t code) {
  const char* key = "Undefined error.";
  switch (code) {
    case 100: key = "Error reading file."; break;
    case 200: key = "Error locating resources."; break;
    case 201: key = "Failed CRC comparison."; break;
    case 202: key = "Error reading resources."; break;
    case engine::kErrorSettingsFileMissing: key = "Cannot find or open the specified administrative log file."; break;
    case engine::kErrorSettingsFileFormat: key = "The administrative log file format is not compatible with this installer."; break;
    case 207: key = "Error reading installer information."; break;
    case 209: key = "The application may be installed only on 64bit OS"; break;
    case 210: key = "The application may be installed only on 32bit OS"; break;
    default: break;
  }
  return key;
}

}  // namespace

void showStartupError(const InstallerOptions& options, const CString& title, int32_t code) {
  const CString text = core::translate(startupErrorKey(code));
  if (options.silent) {
    adminLogSection(text + u" " + title);
  } else {
    ui::showMessageBoxToTopDialog(text, title, ui::MB_ICONERROR);
  }
}

CString installerTitle(const Installer& installer, bool preferShortName) {
  CString name;
  if (preferShortName && ui::getScreenType() == ui::kScreenPpc) name = installer.projectSettings().programShortName();
  if (name.IsEmpty()) name = installer.getProgramName();
  return translated(installer.options().createBackup ? "{1} Backup" : "{1} Installer", name);
}

int showInstallerMessage(const Installer& installer, const CString& text, uint32_t style) {
  if (installer.options().silent) {
    adminLogSection(text);
    return ui::IDOK;
  }
  return ui::showMessageBoxToTopDialog(text, installerTitle(installer, true), style);
}

bool isApplicationClosed(const CString& eventName) {
  for (int attempt = 0; attempt < kApplicationCloseAttempts; ++attempt) {
    os::UniqueHandle event(os::openEvent(os::GENERIC_READ, false, eventName));
    if (!event.valid()) return true;
    event.reset();
    os::sleep(kApplicationCloseInterval);
  }
  return false;
}

bool waitForApplicationExit(const Installer& installer, const CString& eventName) {
  for (;;) {
    if (isApplicationClosed(eventName)) return true;
    if (installer.options().silent) return false;
    const CString question = core::translate("The application is still executing.\n\nDo you want to continue waiting?");
    if (showInstallerMessage(installer, question, ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES) return false;
  }
}

bool launchInstalledProgram(Installer& installer) {
  constexpr uint32_t kCreateNewProcessGroup = 0x20000;
  constexpr int kShowWindow = 5;
  CString program = installer.getLaunchProgram();
  CString own;
  if (!installer.getLaunchOverrideProgram().IsEmpty() &&
      installer.expandPathMacros(installer.getLaunchOverrideProgram(), own)) {
    program = own;
  }
  if (program.IsEmpty()) return false;
  if (installer.isWindowsTarget()) {
    // The desktop's shell opens it, on a thread of its own that ends once
    // the program is handed over; the launch counts as no start of ours.
    core::startGuardedThread([&program] {
      if (!os::shellExecuteOpen(0, program.c_str(), kShowWindow)) {
        core::logWide(u"The shell could not open %s (error %u)", program.c_str(), os::getLastError());
      }
    }).join();
    return false;
  }
  os::ProcessInformation information;
  if (!installer.getPlatformServices()->createProcess(program, CString(), kCreateNewProcessGroup, information)) {
    return false;
  }
  os::closeHandle(information.process);
  os::closeHandle(information.thread);
  return true;
}

bool createAdministrativeFile(Installer& installer, const CString& path) {
  auto services = installer.getPlatformServices();
  const CString folder = core::getParentFolder(path);
  const CString probeName = u"~" + core::getFileName(path) + CString::Formatted(u".%u.tmp", os::getTickCount());
  const CString probe = folder.IsEmpty() ? probeName : platform::combinePath(folder, probeName);
  if (services->pathExists(probe, nullptr)) return false;
  platform::FileHandle file;
  if (!file.openForWrite(services, probe)) return false;
  file.close();
  services->deleteFile(probe);
  return true;
}

// False, with the reason for the caller, when the settings file cannot be
// read: then nothing is installed.
bool restoreSavedSettings(Installer& installer, CString& reason) {
  const InstallerOptions& options = installer.options();
  const CString path = options.rebootAsAdmin ? model::previousSettingsPath(installer) : options.configFile;
  bool corrupt = false;
  if (!installer.settings().loadFromFile(path, corrupt)) {
    const int32_t code = corrupt ? engine::kErrorSettingsFileFormat : engine::kErrorSettingsFileMissing;
    showStartupError(options, installerTitle(installer, true), code);
    reason = core::translate(startupErrorKey(code));
    reason.TrimRight(u'.');
    reason += u": " + path;
    return false;
  }
  installer.restoreSettings();
  // A configuration that names no destination installs where a run
  // without one does: the device's default folder for the program.
  if (installer.getTargetFolder().IsEmpty()) {
    if (installer.isWindowsTarget()) {
      DestinationWin32Page(installer, installer.getPlatformServices()).onNext();
    } else {
      DestinationPage(installer, installer.getPlatformServices()).onNext();
    }
  }
  // The choices were saved for this one restart.
  if (options.rebootAsAdmin) installer.getPlatformServices()->deleteFile(path);
  return true;
}

// Why the restore of a full backup that the run made failed; empty when
// none failed.
CString restoreFailure(const Installer& installer) {
  if (installer.getFullBackupRestoreResult() != engine::kRestoreFailed) return CString();
  return u"The full backup " + core::toBackslashes(installer.getFullBackupPath()) + u" could not be restored" +
         (installer.fullBackupRestoreFilledStorage() ? u": the storage is full" : u"");
}

// The run reached a page that only the wizard can show: say which choice is
// missing rather than the page's number.
void reportRunCannotStart(Installer& installer, int32_t kind) {
  CString reason;
  if (kind == 0 && installer.options().uninstallMode) {
    reason = u"The program cannot be removed without the wizard: this installer serves several platforms, and "
             u"the platform to remove is chosen in the wizard";
  } else if (kind == 0) {
    reason = u"The installer cannot tell what to do without the wizard: run it without silent_mode";
  } else {
    reason = u"The " + engine::pageKindName(kind) + u" needs the wizard: run the installer without silent_mode";
  }
  adminLogSection(reason);
  installer.noteFailureReason(reason);
}

void loadLanguageFiles(Installer& installer, uint16_t languageId) {
  engine::LanguageFiles files(installer, installer.getScriptPlatformServices(), false);
  files.loadTranslationMap();
  files.loadCurrentLanguage(languageId);
}

// A definition without language features still speaks the device's
// language when its package carries a translation for it.
uint16_t loadStartupLanguage(Installer& installer) {
  uint16_t languageId = engine::chooseDefaultLanguage(installer);
  if (languageId == 0) languageId = engine::deviceUserLanguage();
  loadLanguageFiles(installer, languageId);
  return languageId;
}

bool runWithoutWizard(Installer& installer) {
  CString owner;
  const int32_t refusal = installer.readPreviousInstalledLog(owner);
  if (refusal == 1 || refusal == 2) {
    std::fputs("Error - The installation requires administrative rights\n", stdout);
    adminLogSection(u"The installation requires administrative rights");
    return false;
  }
  // English, unless the run has a language already: an unattended run over
  // an installed program, or with saved choices, keeps their language.
  installer.applyLanguageIfNone(engine::kLanguageEnglish);
  for (;;) {
    const int32_t kind = installer.pageSequence().currentPageKind();
    engine::WizardPage* page = installer.currentPage();
    if (!page) {
      reportRunCannotStart(installer, kind);
      return false;
    }
    if (!page->onNext()) {
      // The pages that know why have said so; any other is named.
      installer.noteFailureReason(u"The run stopped at the " + page->getName());
      return false;
    }
    if (kind == engine::kPageEndInstall) {
      const int32_t result = installer.getInstallResult();
      const bool succeeded = result == engine::kResultSuccess || result == engine::kResultNoChanges;
      // A run that downloaded the newer installer ends by handing over to it.
      if (succeeded && installer.pageSequence().runMode() == engine::kModeNewInstaller) {
        return installer.relaunchWithoutInstanceCheck();
      }
      return succeeded;
    }
    if (!installer.nextPageIfAllowed()) {
      adminLogSection(u"Cannot go to next page");
      installer.noteFailureReason(u"The run cannot go on from the " + page->getName());
      return false;
    }
  }
}

InstallerApp::InstallerApp(const CString& commandLine, bool commandLineUsable)
    : commandLine_(commandLine), commandLineUsable_(commandLineUsable) {
  platform::setApplicationKind(platform::kKindInstaller, this);
  ui::rememberUiThread();
}

InstallerApp::~InstallerApp() { platform::setApplicationKind(platform::kKindInstaller, nullptr); }

void InstallerApp::setExitCode(int32_t code) {
  exitCode_ = code;
  exitCodeSet_ = true;
}

void InstallerApp::failWith(const CString& reason) {
  std::printf("Error - %s\n", core::toUtf8(reason.c_str()).c_str());
  setExitCode(kExitFailed);
}

CString productLockName(const Installer& installer) {
  CString key = installer.projectSettings().programUuid();
  if (key.IsEmpty()) key = installer.getProgramName();
  key.MakeLower();
  return u"TARVENInstaller:" + key;
}

// A run that ends by starting the next (a relaunch, or the installer it
// downloaded) says so with "dont_check_unique_instance": that one joins the
// holders at once. Any other waits a moment for a run that is ending, then
// gives up.
bool InstallerApp::takeProductLock(const Installer& installer) {
  constexpr uint32_t kWaitMs = 3000;
  constexpr uint32_t kRetryMs = 100;
  const CString name = productLockName(installer);
  const uint32_t start = os::getTickCount();
  for (;;) {
    const os::Handle lock = os::createMutex(false, name);
    const bool held = os::getLastError() == os::ERROR_ALREADY_EXISTS;
    productLock_.reset(lock);
    // A lock that cannot be made guards nothing: the run goes on.
    if (!productLock_.valid() || !held) return true;
    if (installer.options().dontCheckUniqueInstance) return true;
    productLock_.reset();
    if (os::getTickCount() - start >= kWaitMs) return false;
    os::sleep(kRetryMs);
  }
}

CString moduleGuardName(const CString& modulePath) {
  CString name = modulePath;
  name.MakeLower();
  name.Replace(u'\\', u'/');
  return name;
}

// A named mutex on the executable's own path: a second copy of the same
// installer finds it taken.
bool InstallerApp::takeModuleGuard(os::UniqueHandle& guard) const {
  InstallerOptions options;
  CString fullInstallerPath;
  int position = 0;
  if (commandLineUsable_ && parseOptions(commandLine_, position, options, fullInstallerPath) &&
      options.dontCheckUniqueInstance) {
    return true;
  }
  guard.reset(os::createMutex(false, moduleGuardName(os::getModuleFileName())));
  return !guard.valid() || os::getLastError() != os::ERROR_ALREADY_EXISTS;
}

int InstallerApp::run() {
  os::UniqueHandle guard;
  if (!takeModuleGuard(guard)) {
    // The first copy goes on; whoever started this one learns that it did not run, and why.
    std::fputs("Error - This installer is running already\n"
               "An error occurred during installation process.\n",
               stdout);
    return kSecondCopyStatus;
  }
  InitInstance();
  return exitStatusOf(ExitInstance(), updateCheckCourse_);
}

bool InstallerApp::InitInstance() {
  core::holdLogLinesAtStart();
  ui::setClickSoundEnabled(false);
  adminLog(u"Options: " + commandLine_);
  InstallerOptions options;
  CString fullInstallerPath;
  int position = 0;
  if (!commandLineUsable_ || !parseOptions(commandLine_, position, options, fullInstallerPath)) {
    adminLogSection(u"Cannot parse options");
    setExitCode(kExitCannotParseOptions);
    core::startLog(nullptr);
    return false;
  }
  adminLog(u"ParseOptions");
  runWithOptions(options, fullInstallerPath);
  return false;
}

void InstallerApp::runWithOptions(InstallerOptions& options, const CString& fullInstallerPath) {
  // Whatever shows on the screen needs one a device could have: the profile
  // of a device may say anything, and the screen is made at its size.
  const auto profile = os::deviceProfile();
  const bool unread = !profile->unreadScreenWidth.empty() || !profile->unreadScreenHeight.empty();
  if (!options.silent && (unread || !os::isDeviceScreenSize(profile->screenWidth, profile->screenHeight))) {
    // Each side as the profile writes it.
    const auto side = [](const std::u16string& text, int32_t pixels) {
      return text.empty() ? CString::Formatted(u"%d", static_cast<int>(pixels)) : CString(text);
    };
    const CString reason = u"The device reports a screen of " +
                           side(profile->unreadScreenWidth, profile->screenWidth) + u" x " +
                           side(profile->unreadScreenHeight, profile->screenHeight) +
                           u" pixels, which no device has: the wizard cannot be shown";
    adminLogSection(reason);
    core::startLog(nullptr);
    failWith(reason);
    return;
  }
  if (options.queryVersionInfo) {
    if (!options.silent) {
      const CString version = CString(kProgramVersionText) + translated(" (build {1})", kProgramBuildText);
      ui::showMessageBoxToTopDialog(translated("Version {1}", version), kStartupErrorTitle, ui::MB_OK);
    }
    setExitCode(versionNumber(kProgramVersionText));
    answeredQuery_ = true;
    core::startLog(nullptr);
    return;
  }
  if (options.checkForUpdates || options.uninstallMode || options.createBackup || options.noWelcome ||
      options.updateMode != engine::kUpdateModeNone) {
    options.configMode = engine::kConfigNone;
  }
  if (options.takeTimes) engine::enableTimingStatistics();
  if (options.showMessageForDebug) ui::showMessageBoxToTopDialog(u"Message", CString(), ui::MB_OK);

  auto services = std::make_shared<platform::CePlatformServices>();
  auto installer = std::make_unique<Installer>(options, services, services);
  installer->setPageHandlerFactory(createPageHandler);
  std::shared_ptr<UserPrompts> prompts;
  if (!options.silent) {
    prompts = std::make_shared<UserPrompts>();
    prompts->setInstaller(installer.get());
    installer->setUserPrompts(prompts);
    const int32_t dpi = ui::getLogicalDpi().y * 100 / 96;
    adminLog(CString::Formatted(u"Device dpi set to %d", dpi));
    installer->setDeviceDpi(dpi);
  }

  int32_t error = 0;
  if (!installer->readInstallerInfo(options.useFullInstaller ? fullInstallerPath : CString(), error)) {
    showStartupError(options, kStartupErrorTitle, error);
    core::startLog(nullptr);
    // Without its package the installer has nothing to do: that is never a success.
    const packages::PackageArchive& package = installer->resourcePackage();
    if (!package.isOpen() && !package.sawDamagedPackage()) {
      failWith(u"No installer package was found: nothing is appended to the installer and no setup.tires lies "
               u"beside it");
    } else {
      failWith(u"The installer package is damaged or incomplete: " + core::fromUtf8(startupErrorKey(error)));
    }
    return;
  }
  core::startLog(installer->buildProgramVersionId());
  adminLog(u"InstallData loaded");
  const int32_t theme = installer->backgroundTheme();
  applyTheme(theme);
  const uint16_t startupLanguage = loadStartupLanguage(*installer);
  adminLog(u"Translation loaded");

  if (options.configMode == engine::kConfigMake && !createAdministrativeFile(*installer, options.configFile)) {
    adminLogSection(u"Cannot create administrative file");
    setExitCode(kExitCannotCreateConfig);
    return;
  }
  if (!options.shutdownEventName.IsEmpty() && !waitForApplicationExit(*installer, options.shutdownEventName)) {
    adminLogSection(u"Application was still active");
    setExitCode(kExitApplicationStillActive);
    return;
  }
  if (!options.minUninstallVersionQuery.IsEmpty()) {
    setExitCode(kExitMinUninstallVersion);
    answeredQuery_ = true;
    return;
  }
  // The update check only reads; every other course may change the device.
  // The lock comes before the installed program's record is read, so that a
  // run that waited for another reads what that one left.
  if (!options.checkForUpdates && !takeProductLock(*installer)) {
    const CString reason = u"Another installer of " + installer->getProgramName() +
                           u" is changing the device: run this one when it has finished";
    adminLogSection(reason);
    if (!options.silent) showInstallerMessage(*installer, reason, ui::MB_OK | ui::MB_ICONERROR);
    failWith(reason);
    return;
  }
  if (options.emptyInstaller) replaceEmptyInstaller(options, *services);

  adminLog(u"Going to start");
  if (!installer->initialize(error)) {
    if (error == engine::kErrorInstalledLogMissing) {
      // The name is kept for the copy an installation leaves beside its
      // record; an installer an author named so must not just do nothing.
      const CString reason = u"An installer named setup.exe runs only as the copy an installed program keeps, beside "
                             u"its InstalledLog.xml, and none lies beside this one: give the installer another name";
      adminLogSection(reason);
      if (!options.silent) showInstallerMessage(*installer, reason, ui::MB_OK | ui::MB_ICONERROR);
      failWith(reason);
      return;
    }
    showStartupError(options, installerTitle(*installer, true), error);
    if (options.silent) setExitCode(kExitFailed);
  } else {
    if (installer->backgroundTheme() != theme) applyTheme(installer->backgroundTheme());
    adminLog(u"Installer controller started");
    const bool languageChosen = options.uninstallMode ||
                                (options.createBackup && options.updateMode != engine::kUpdateModeNewVersion);
    if (languageChosen && installer->getLanguageId() != 0 && installer->getLanguageId() != startupLanguage) {
      loadLanguageFiles(*installer, installer->getLanguageId());
    }
    if (options.finalizeRegistrations) {
      setExitCode(engine::finalizeRegistrations(*installer) ? kExitSuccess : kExitFailed);
      return;
    }
    if (options.validateRegistrations) {
      setExitCode(engine::runActiveSetupUpdate(*installer) ? kExitSuccess : kExitFailed);
      return;
    }
    if (options.forMobile) {
      // The desktop's copy for a device keeps only its data folder, which
      // its removal takes away.
      if (options.uninstallMode) {
        engine::InstallEngine engine(*installer, installer->resourcePackage(), nullptr);
        engine.removeDataFolders();
      }
      return;
    }
    if (options.checkForUpdates) {
      runUpdateCheck(*installer);
      return;
    }
    if (options.rebootAsAdmin) {
      installer->loadLastBulletin();
      installer->deleteLastBulletin();
    }
    CString settingsProblem;
    if ((options.configMode == engine::kConfigUse || options.rebootAsAdmin) &&
        !restoreSavedSettings(*installer, settingsProblem)) {
      failWith(settingsProblem);
      // A wizard driven by a configuration file that did not succeed has a code of its own.
      if (!options.silent && options.configMode == engine::kConfigUse) setExitCode(kExitCannotCreateConfig);
      return;
    }
    if (options.configMode == engine::kConfigUse && options.silent) {
      std::printf("[%s] Begin of installation\n", localTimeText().c_str());
    }
    // A restore that a killed run left half done: its leftovers go, and this
    // run restores the backup again once it installed.
    engine::FullBackupRestore::recoverInterruptedRestore(*installer);
    if (options.silent) {
      const bool done = runWithoutWizard(*installer);
      course_ = courseOf(*installer);
      const CString restoreProblem = restoreFailure(*installer);
      if (done && !restoreProblem.IsEmpty()) {
        failWith(restoreProblem);
      } else if (done) {
        setExitCode(kExitSuccess);
      } else if (installer->getFailureReason().IsEmpty()) {
        setExitCode(kExitFailed);
      } else {
        failWith(installer->getFailureReason());
      }
    } else {
      runWizard(installer, prompts);
    }
  }
  if (!launcherNotified_ && installer->mustNotifyLauncher()) engine::notifyLauncher();
}

void InstallerApp::runWizard(std::unique_ptr<Installer>& installer, const std::shared_ptr<UserPrompts>& prompts) {
  // The wizard speaks the start-up language, and its language box shows it:
  // its variants are what the run installs, unless the run has a language already.
  installer->applyLanguageIfNone(engine::chooseDefaultLanguage(*installer));
  adminLog(u"Going to create wizard");
  // The wizard's dialogs come from its own resource module; the toolkit's
  // find theirs by name.
  if (os::HINSTANCE module = os::findResourceModule("wizard")) os::setDefaultResourceModule(module);
  intptr_t result = kWizardCancelled;
  std::string error;
  bool shown = false;
  {
    WizardServices services;
    MainWizardDialog wizard(installer->options(), &installer);
    if (prompts) prompts->setOwnerWindow(0);
    wizard.setOnCreated([&prompts](os::HWND window) {
      if (prompts) prompts->setOwnerWindow(window);
    });
    shown = runOnScreen(wizard, result, error);
    leftByUser_ = result == kWizardCancelled && wizard.leftByUser();
    if (prompts) prompts->clearOwnerWindow();
    ui::setMainWindowHandle(0);
  }
  adminLog(u"After wizard destroy");
  if (!shown) {
    // Without a screen nobody could answer the wizard: that is not a success.
    adminLogSection(u"The wizard is not available");
    failWith(u"The wizard is not available: " + core::fromUtf8(error));
    return;
  }
  if (!error.empty()) std::printf("Error - %s\n", error.c_str());
  const InstallerOptions& options = installer->options();
  // The installation succeeded, the restore that was to follow it did not;
  // a program the user asked to launch is launched all the same.
  const CString restoreProblem = restoreFailure(*installer);
  if ((result == kWizardSucceeded || result == kEndLaunchProgram) && !restoreProblem.IsEmpty()) {
    failWith(restoreProblem);
    if (result == kEndLaunchProgram && launchInstalledProgram(*installer)) launcherNotified_ = true;
    return;
  }
  if (options.configMode == engine::kConfigUse && result == kWizardSucceeded) {
    setExitCode(kExitSuccess);
    return;
  }
  if (options.configMode == engine::kConfigUse && result == kWizardCancelled) {
    setExitCode(kExitCannotCreateConfig);
    return;
  }
  if (result == kEndRestartDevice || result == kEndLaunchProgram) {
    // The end page offers these once the run's work is over: the run still
    // says how that went, as every other ending does.
    setExitCode(isSuccessfulResult(installer->getInstallResult()) ? kExitSuccess : kExitFailed);
    course_ = courseOf(*installer);
    if (result == kEndRestartDevice) {
      installer->getPlatformServices()->reboot();
      launcherNotified_ = true;
    } else if (launchInstalledProgram(*installer)) {
      launcherNotified_ = true;
    }
    return;
  }
  // The caller learns whether the run did what it was asked: a wizard that
  // was cancelled or whose installation failed does not exit with 0.
  setExitCode(result == kWizardSucceeded ? kExitSuccess : kExitFailed);
  course_ = courseOf(*installer);
}

// A removal chosen on the maintenance page is one too, as is the removal of
// a single feature.
InstallerApp::Course InstallerApp::courseOf(Installer& installer) {
  const InstallerOptions& options = installer.options();
  const int32_t mode = installer.pageSequence().runMode();
  if (options.uninstallMode || !options.uninstallFeature.IsEmpty() || mode == engine::kModeRemoval) {
    return Course::kRemoval;
  }
  return mode == engine::kModeBackup ? Course::kBackup : Course::kInstallation;
}

// The field application asks whether updates wait for it: the bulletin is
// fetched, compared with what is installed, and the answer goes both into
// the exit code's bits and into "update_info.xml" in the folder it names.
void InstallerApp::runUpdateCheck(Installer& installer) {
  updateCheckCourse_ = true;
  uint32_t code = 0;
  const CString& folder = installer.options().updateReportFolder;
  bool isFolder = false;
  if (folder.IsEmpty() || !installer.getPlatformServices()->pathExists(folder, &isFolder) || !isFolder) {
    code |= kUpdateFolderBad;
  }
  setExitCode(static_cast<int32_t>(code));
  PrerequisitePage page(installer, true);
  if (!page.startBulletinDownload()) {
    setExitCode(static_cast<int32_t>(kUpdateCannotStart));
    return;
  }
  const uint32_t result = page.waitForBulletin();
  if (result != kBulletinAccepted) {
    // A download status in the low bits would read as updates found.
    adminLogSection(CString::Formatted(u"Update check failed with status %u", result));
    setExitCode(static_cast<int32_t>(code | kUpdateCannotStart));
    return;
  }
  installer.setBulletinChecked(false);
  if (installer.getInstalledProduct()->getFeatureCount() == 0) installer.loadInstalledProduct();
  installer.evaluateInstalledProduct(true);
  const auto bulletin = installer.getBulletin();
  if (bulletin->status == model::kBulletinNormal) {
    CString offerText;
    uint32_t offerWords[4] = {};
    const bool offer = page.newInstallerOffer(offerText, offerWords);
    if (model::hasNewVersion(*bulletin, installer)) code |= kUpdateInstaller;
    if (model::hasChangedFeatures(installer) || offer) code |= kUpdateFeatures;
    if (!model::UpdateInfo(installer).save(offer, folder)) code |= kUpdateReportNotWritten;
  }
  setExitCode(static_cast<int32_t>(code));
}

int32_t InstallerApp::ExitInstance() {
  if (!exitCodeSet_) return 0;
  // Callers read the two fixed lines; a removal or a backup says so on a
  // line before them.
  const bool removal = course_ == Course::kRemoval;
  const bool backup = course_ == Course::kBackup;
  if (exitCode_ != 0 && leftByUser_) {
    std::fputs("The installation process was cancelled by the user.\n", stdout);
  } else if (exitCode_ != 0) {
    if (!answeredQuery_) {
      if (removal) std::fputs("Uninstallation failed\n", stdout);
      if (backup) std::fputs("Backup failed\n", stdout);
      std::fputs("An error occurred during installation process.\n", stdout);
    }
  } else {
    if (removal) std::fputs("Uninstallation completed\n", stdout);
    if (backup) std::fputs("Backup completed\n", stdout);
    std::printf("[%s] Installation done correctly.\n", localTimeText().c_str());
  }
  std::fflush(stdout);
  return exitCode_;
}

}  // namespace zet::wizard
