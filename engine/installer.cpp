#include "engine/installer.h"

#include <unistd.h>

#include <random>

#include "core/format_text.h"
#include "core/path_text.h"
#include "core/translation_table.h"
#include "engine/admin_log.h"
#include "engine/run_leftovers.h"
#include "engine/theme.h"
#include "model/platform_id.h"
#include "os/module.h"
#include "os/last_error.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"
#include "platform/program_data_path.h"
#include "platform/themes.h"

namespace zet::engine {
namespace {

constexpr char16_t kWorkingFolderPrefix[] = u"TARVENInstaller";
// Tries at unique names before the working folder is given up.
constexpr int kWorkingFolderAttempts = 100;
// Every platform but Win32 and Win64: the ones installed to from a host.
constexpr int32_t kTetheredPlatformsMask = 0x1CF;

constexpr int32_t kLauncherDeviceType = 17;
constexpr int32_t kLauncherTargetPlatform = model::kPlatformKq40i;
constexpr int32_t kRunModeNewInstaller = 8;

CString randomSuffix() {
  static const char16_t letters[] = u"abcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<int> pick(0, 35);
  CString suffix;
  for (int i = 0; i < 6; ++i) suffix += letters[pick(generator)];
  return suffix;
}

// Paths compared as the device does: ignoring case, '\' and '/' alike.
void appendOption(CString& line, const CString& option) {
  if (!line.IsEmpty()) line += u' ';
  line += option;
}

CString quoted(const CString& text) { return u'"' + text + u'"'; }

// A failed mark belongs to one run's records. One that a definition
// carries (a kept copy written by an earlier version of this installer)
// would have every run skip the feature.
void clearFailedMarks(const std::shared_ptr<model::FeatureNode>& feature) {
  if (!feature) return;
  feature->setFailed(false);
  for (int i = 0; i < feature->getChildCount(); ++i) clearFailedMarks(feature->getChild(i));
}

}  // namespace

Installer::Installer(const InstallerOptions& options, std::shared_ptr<platform::PlatformServices> inputServices,
                     std::shared_ptr<platform::PlatformServices> outputServices)
    : options_(options),
      inputServices_(inputServices),
      scriptHostServices_(std::move(inputServices)),
      outputServices_(outputServices),
      scriptOutputServices_(std::move(outputServices)) {
  createWorkingFolder();
  resources_ = std::make_unique<packages::PackageArchive>(*inputServices_);
  definition_ = std::make_unique<model::InstallDataDocument>();
  downloadQueue_ = std::make_unique<packages::DownloadQueue>();
  bulletinChecker_ = std::make_unique<BulletinChecker>(*this);
  pageSequence_ = std::make_unique<PageSequence>(*this);
  messages_ = std::make_shared<InstallerEventLog>(this);
  settings_ = std::make_unique<model::InstallerSettings>(*inputServices_);
  customActions_ = std::make_unique<CustomActionRunner>(*this);
  redistCatalog_ = std::make_shared<RedistCatalog>(*this);
  installedProducts_ = std::make_unique<model::InstalledProductList>(outputServices_);
}

Installer::~Installer() {
  currentPage_.reset();
  core::unloadLanguageFile();
  if (!workingFolder_.IsEmpty()) {
    platform::deleteFolderTree(*inputServices_, workingFolder_, nullptr);
    inputServices_->removeDirectory(workingFolder_);
  }
}

// The folder's name is unique and unpredictable, so that no other program
// can prepare it, and only this run's own folder is removed at the end. It
// is marked as a living run's before it is made, so that the sweep of what
// dead runs left never takes it.
void Installer::createWorkingFolder() {
  CString temp;
  if (!inputServices_->getTempPath(temp)) return;
  sweepDeadRuns(*inputServices_, temp, kWorkingFolderPrefix);
  const CString base = platform::combinePath(temp, kWorkingFolderPrefix) + CString::Formatted(u"%u_", getpid());
  for (int attempt = 0; attempt < kWorkingFolderAttempts; ++attempt) {
    CString folder = base + randomSuffix();
    os::UniqueHandle mark;
    if (!markWorkingFolder(folder, mark)) continue;
    if (inputServices_->createDirectory(folder)) {
      workingFolder_ = folder;
      workingFolderMark_ = std::move(mark);
      return;
    }
    if (inputServices_->getLastError() != os::ERROR_ALREADY_EXISTS) return;
  }
}

void Installer::setFullBackupRestoreFinished() {
  if (fullBackupRestoreResult_ == kRestoreNotRun) fullBackupRestoreResult_ = kRestoreFinished;
}

void Installer::overrideLaunchProgram(const CString& program, const CString& arguments) {
  launchOverrideProgram_ = program;
  launchOverrideArguments_ = arguments;
}

void Installer::setBulletinData(const std::vector<uint8_t>& bytes, bool reread) {
  bulletinData_ = bytes;
  if (!reread || !bulletinChecker_->applyLatestVersion(false)) return;
  const auto bulletin = bulletinChecker_->bulletin();
  for (const auto& offered : bulletin->latestVersion()->features) {
    if (!model::matchesPackageFilter(bulletin->status, *offered) || offered->url().IsEmpty()) continue;
    const auto feature = definition_->findNodeByPath(bulletinFeaturePath(*this, offered->name()));
    if (feature) availablePackages_.add(*feature, kSourceDownload, offered->url(), offered->compressedSize());
  }
}

bool Installer::shouldCheckForUpdates() const {
  if (!options_.liveUpdate || projectSettings().liveUpdateUrl().IsEmpty()) return false;
  return !(options_.configMode == kConfigUse && bulletinChecked_);
}

bool Installer::isWebInstaller() const { return installerInfo_.installerKind() == model::kInstallerWeb; }

bool Installer::isControllerInstaller() const {
  return installerInfo_.installerPlatform() == model::kInstallerPlatformController;
}

bool Installer::isWindowsTarget() const {
  return targetPlatform_ == model::kPlatformWin32 || targetPlatform_ == model::kPlatformWin64;
}

int32_t Installer::getTargetPlatformMask() const {
  if (targetPlatform_ >= 0 && targetPlatform_ < kNoTargetPlatform) return model::platformMask(targetPlatform_);
  return installerInfo_.targetPlatforms() & projectSettings().availablePlatforms();
}

int32_t Installer::getRunningPlatform() const {
  if (!isControllerInstaller()) return model::kPlatformWin32;
  int32_t deviceType = 0;
  outputServices_->getDeviceType(deviceType, false);
  return model::platformFromDeviceModel(deviceType);
}

bool Installer::isDailyBuild() const { return projectSettings().isDailyBuild(); }

bool Installer::mustNotifyLauncher() const {
  if (!isControllerInstaller() || targetPlatform_ != kLauncherTargetPlatform) return false;
  int32_t deviceType = 0;
  outputServices_->getDeviceType(deviceType, false);
  if (deviceType != kLauncherDeviceType) return false;
  // A new installer that took over from this one tells the launcher itself.
  const bool handedOver = (installResult_ == kResultSuccess || installResult_ == kResultNoChanges) &&
                          pageSequence_->currentPageKind() == kPageEndInstall &&
                          pageSequence_->runMode() == kRunModeNewInstaller;
  return launcherNotified_ || !handedOver;
}

CString Installer::getProgramName() const { return projectSettings().programName(); }

CString Installer::buildProgramVersionId() const {
  return getProgramName() + u"_" + projectSettings().programVersionText();
}

CString Installer::buildInstallerTitle(bool shortName) const {
  CString name = shortName ? projectSettings().programShortName() : CString();
  if (name.IsEmpty()) name = getProgramName();
  CString title;
  core::formatText(title, core::translate("{1} Installer"), 1, name.c_str());
  return title;
}

CString Installer::getTargetPlatformName() const { return model::platformName(targetPlatform_, false); }

bool Installer::hasVisibleFeatures() const {
  auto root = getFeaturesRoot();
  if (!root) return false;
  for (int i = 0; i < root->getChildCount(); ++i) {
    auto feature = root->getChild(i);
    if (feature->selection() != model::kPreselectedRequired && feature->visibility() != model::kVisibilityHidden) {
      return true;
    }
  }
  return false;
}

int32_t Installer::backgroundTheme() const { return projectSettings().backgroundTheme(); }

int32_t Installer::getWizardMode() const { return pageSequence_->runMode(); }

bool Installer::initialize(int32_t& error) {
  // The evaluation starts again from the saved settings: the override goes
  // into them as well, or it would be lost there.
  if (!options_.liveUpdateUrl.IsEmpty()) {
    projectSettings().set(model::kSettingLiveUpdateUrl, options_.liveUpdateUrl);
    savedProjectSettings_.set(model::kSettingLiveUpdateUrl, options_.liveUpdateUrl);
  }

  clearFailedMarks(definition_->getFeaturesNode());
  availablePackages_.clear();
  availablePackages_.fillFromResourcePackage(*definition_, *resources_);
  scanApplicationLanguages();

  if (options_.rebootPlatform != model::kPlatformUnknown) {
    targetPlatform_ = options_.rebootPlatform;
    installerInfo_.setTargetPlatforms(model::platformMask(targetPlatform_));
  } else {
    int32_t platform = model::kPlatformUnknown;
    if (model::platformFromMask(installerInfo_.targetPlatforms(), true, platform)) targetPlatform_ = platform;
  }

  // An untethered choice on the command line keeps the run on the device.
  tethered_ = (projectSettings().availablePlatforms() & installerInfo_.targetPlatforms() &
               kTetheredPlatformsMask) != 0 &&
              options_.tetheredChoice != kChoiceUntethered;

  redistCatalog_->load();
  if (options_.forMobile) return true;

  // The copy of the installer kept in an installed program's folder runs
  // only beside that program's installed log.
  const CString modulePath = os::getModuleFileName();
  if (core::compareNoCase(core::getNameWithoutExtension(modulePath), u"setup") == 0) {
    const CString log = platform::combinePath(core::getParentFolder(modulePath), u"InstalledLog.xml");
    if (!inputServices_->pathExists(log, nullptr)) {
      error = kErrorInstalledLogMissing;
      return false;
    }
  }

  mapLanguageTemplateFeatures();
  buildAdditionalLanguagesFeature();
  addWelcomeBanners();
  loadBanners(*this);
  scanUpdateFolder();
  loadCustomLanguage();
  resetPackageCache();

  const bool backupOnly = options_.createBackup && options_.updateMode != kUpdateModeNewVersion;
  if (!options_.uninstallMode && !backupOnly) pageSequence_->reset(kPagePrerequisites);
  const int32_t mask = installerInfo_.targetPlatforms();
  const bool singleTarget = isControllerInstaller() || (mask & ~kDesktopPlatformsMask) == 0;
  if (singleTarget && !model::isMultiPlatformMask(mask, false)) {
    // The target is known: the installed program's record is read (and the
    // theme it was installed with taken over) before a removal or a backup
    // set up here empties the selection it gives.
    applyConfiguredTheme();
    if (options_.uninstallMode) {
      setWipeAndClearSelection(false);
      pageSequence_->reset(isWindowsTarget() && !options_.noWelcome ? kPageWelcome : kPageInstallation);
      pageSequence_->build(kModeRemoval);
    } else if (backupOnly) {
      pageSequence_->reset(kPageInstallation);
      pageSequence_->build(kModeBackup);
    }
  }
  loadRequirementScripts();
  return true;
}

CString Installer::getProgramDataFolder() const {
  return platform::buildProgramDataPath(*outputServices_, projectSettings().isMergeProject(),
                                        projectSettings().programUuid());
}

CString Installer::getInstallerDataFolder() const {
  if (options_.forMobile || (!isControllerInstaller() && !isWindowsTarget())) {
    return platform::buildProgramDataPath(*inputServices_, false, projectSettings().programUuid() + u"-forMobile");
  }
  return getProgramDataFolder();
}

CString Installer::buildRestartCommandLine(const CString& prefix) const {
  return buildCommandLine(prefix, options_.emptyInstaller, 0, options_.emptyInstallerPath);
}

bool Installer::buildEmptyInstallerCommandLine(os::Handle handle, CString& commandLine) const {
  const CString modulePath = os::getModuleFileName();
  if (modulePath.IsEmpty()) return false;
  commandLine = buildCommandLine(CString(), true, handle, modulePath);
  return true;
}

// Paths and names are quoted so that a blank in them cannot split them into
// two options of the new run.
CString Installer::buildCommandLine(const CString& prefix, bool emptyInstaller, os::Handle handle,
                                    const CString& emptyInstallerPath, bool namingPackage) const {
  CString line = prefix;
  if (emptyInstaller && !emptyInstallerPath.IsEmpty()) {
    // The handle as the device prints a pointer: eight hexadecimal digits.
    appendOption(line, CString::Formatted(u"empty_installer %08X ", static_cast<uint32_t>(handle)) +
                           quoted(emptyInstallerPath));
  }
  if (options_.updateMode == kUpdateModeNewVersion) {
    appendOption(line, u"update_mode newversion");
  } else if (options_.updateMode != kUpdateModeNone) {
    appendOption(line, u"update_mode features");
  }
  if (options_.forMobile) appendOption(line, u"formobile");
  if (options_.uninstallMode) appendOption(line, u"uninstall_mode");
  if (options_.createBackup) {
    appendOption(line, u"create_backup " + quoted(options_.backupArgument1) + u" " + quoted(options_.backupArgument2));
  }
  if (!options_.liveUpdateUrl.IsEmpty()) appendOption(line, u"override_live_update_url " + quoted(options_.liveUpdateUrl));
  if (!options_.configFile.IsEmpty()) {
    if (options_.configMode == kConfigUse) appendOption(line, u"use_config " + quoted(options_.configFile));
    if (options_.configMode == kConfigMake) appendOption(line, u"make_config " + quoted(options_.configFile));
  }
  if (options_.silent) appendOption(line, u"silent_mode");
  // The keyword takes its folder: without it the next option would be read
  // as the folder.
  if (options_.checkForUpdates) appendOption(line, u"check_for_updates " + quoted(options_.updateReportFolder));
  if (options_.dontRemoveOrigInstaller) appendOption(line, u"dont_remove_orig_installer");
  if (options_.purgeSharedData) appendOption(line, u"purge_shared_data");
  if (options_.showMessageForDebug) appendOption(line, u"show_message_for_debug");
  const CString modulePath = os::getModuleFileName();
  if (namingPackage && !resources_->path().IsEmpty() && (modulePath.IsEmpty() || !core::isSamePath(resources_->path(), modulePath))) {
    appendOption(line, u"use_full_installer " + quoted(resources_->path()));
  }
  return line;
}

}  // namespace zet::engine
