// Which run this is: what is installed against what this installer offers,
// the choices an earlier run saved, and the removals of older installations.
// The redistributables are checked (each check runs its script) where the
// run needs their state: by the page sequence for the modes that may show
// their page, when the saved features are applied, and by the engine's plan.
#include <algorithm>

#include "core/locale_table.h"
#include "engine/installer.h"
#include "engine/language_files.h"
#include "model/platform_id.h"
#include "model/provisioning_document.h"
#include "platform/old_installations.h"

namespace zet::engine {
namespace {

bool isDevicePlatformWithAppsKey(int32_t platform) {
  switch (platform) {
    case model::kPlatformQr4Tz4:
    case model::kPlatformKq40i:
    case model::kPlatform7QWinCE:
    case model::kPlatformQWB:
    case model::kPlatformBQ70:
    case model::kPlatformQWC:
      return true;
    default:
      return false;
  }
}

// The installer's own CAB names standing in for the older ones, so that the
// finders of older installations look for this project's earlier package.
class OwnCabNames : public platform::RemovalContext {
 public:
  explicit OwnCabNames(platform::RemovalContext& installer) : installer_(installer) {}
  CString oldCabProvider() const override { return installer_.cabProvider(); }
  CString oldCabProgramName() const override { return installer_.cabProgramName(); }
  CString cabProvider() const override { return installer_.cabProvider(); }
  CString cabProgramName() const override { return installer_.cabProgramName(); }
  int32_t targetPlatform() const override { return installer_.targetPlatform(); }
  bool extractEntryToBuffer(const CString& name, std::vector<uint8_t>& buffer) override {
    return installer_.extractEntryToBuffer(name, buffer);
  }
  bool readProvisioningFiles(const std::vector<uint8_t>& document, std::vector<CString>& paths) override {
    return installer_.readProvisioningFiles(document, paths);
  }

 private:
  platform::RemovalContext& installer_;
};

// The removal task of an older installation on the target platform; false
// when the platform has none or none is found.
bool findOldInstallationRemoval(platform::PlatformServices& services, platform::RemovalContext& names,
                                int32_t platform, bool skipSame, std::shared_ptr<platform::RemovalTask>& task) {
  if (platform == model::kPlatformWm6) return platform::removeOldDeviceInstallation(services, names, skipSame, task);
  if (isDevicePlatformWithAppsKey(platform)) return platform::removeOldAppsInstallation(services, names, skipSame, task);
  return false;
}

}  // namespace

void Installer::evaluateInstalledProduct(bool withBulletin) {
  resetPackageCache();
  projectSettings() = savedProjectSettings_;
  const int index = definition_->findPlatformIndex(targetPlatform_);
  if (index >= 0) {
    for (const auto& setting : definition_->getPlatform(index)->settings().values()) {
      projectSettings().set(setting.first, setting.second);
    }
  }

  const bool installed = installedProduct_->getFeatureCount() > 0;
  if (installed && installedState_ == 0 && !checkInstalledRecordsInstaller(withBulletin)) return;

  if (withBulletin) bulletinChecker_->applyLatestVersion(useOnlineFeatures_);
  restrictFeaturesToPlatform();
  updateInstalledFeatureFlags(installed);
  tasks_.clear();

  int32_t mode = kModeNewInstallation;
  const bool backupOnly = options_.createBackup && options_.updateMode != kUpdateModeNewVersion;
  if (installed) applyLanguage(languageId_, languageName_);
  if (installed && backupOnly) {
    mode = kModeBackup;
  } else if (installed) {
    // An older version of the program may have come with the platform's
    // CAB installer as well.
    if (!sessionFlaggedFeature_ && installedState_ == -1) collectOldInstallationRemovals(true);
    if (options_.updateMode != kUpdateModeNone) {
      mode = kModeUpdate;
    } else {
      mode = sessionFlaggedFeature_ ? kModeRepairMissing : kModeInstalled;
    }
  } else if (options_.updateMode == kUpdateModeFeatures) {
    // An update of the installed features with none installed: the
    // engine refuses it with the reason rather than install anew.
    mode = kModeUpdate;
  } else if (options_.configMode != kConfigMake && collectOldInstallationRemovals(false)) {
    installedState_ = -1;
    uninstallCompatibility_ = 1;
    mode = kModeOlderInstallation;
  }
  pageSequence_->build(mode);
  applyFeatureSettings();
}

// A record of the same program version: made by which installer, and of
// which revision of a daily build. False when a newer installer made it:
// this one cannot take it over, and the run ends.
bool Installer::checkInstalledRecordsInstaller(bool withBulletin) {
  const int order = installedProduct_->getInstallerVersion().compare(core::Version::fromText(kOwnInstallerVersion));
  if (order > 0) {
    installResult_ = kResultFailed;
    pageSequence_->insertAfterCurrent(kPageEndInstall);
    return false;
  }
  if (order < 0 || isDailyBuild() != installedProduct_->isDailyBuild()) olderInstaller_ = true;
  if (isDailyBuild() && !useOnlineFeatures_ && !separatePackage_ && !revisionAccepted_) {
    const core::Version revision = projectSettings().revisionNumber();
    const core::Version& installedRevision = installedProduct_->getRevisionNumber();
    if (installedRevision.compare(revision) < 0) {
      if (messages_->askDownloadRevision(revision)) {
        revisionAccepted_ = true;
      } else if (withBulletin) {
        // The installed revision stays: the bulletin's current version
        // offers its packages when it is that revision.
        const auto latest = getBulletin() ? getBulletin()->latestVersion() : nullptr;
        if (latest && latest->revNum.compare(installedRevision) == 0) useOnlineFeatures_ = true;
      }
    }
  }
  return true;
}

// While the installed program is this project's version: whether some
// installed feature lost files, and whether the package of every installed
// feature is at hand, so that a repair is offered only when it can be made.
// The package of an older version than the installed one cannot repair it.
void Installer::updateInstalledFeatureFlags(bool installed) {
  sessionFlaggedFeature_ = false;
  installedPackagesAvailable_ = true;
  brokenPackagesAvailable_ = true;
  if (!installed || installedState_ != 0) return;
  sessionFlaggedFeature_ = !recordsMissingFiles_.empty();
  for (int i = 0; i < installedProduct_->getFeatureCount(); ++i) {
    const auto record = installedProduct_->getFeature(i);
    const auto feature = findFeatureRecord(record);
    if (availablePackages_.has(*record) && !(feature && isNewerThanOffered(*record, *feature))) continue;
    installedPackagesAvailable_ = false;
    if (hasMissingFiles(record)) brokenPackagesAvailable_ = false;
  }
}

bool Installer::collectOldInstallationRemovals(bool installed) {
  tasks_.clear();
  std::shared_ptr<platform::RemovalTask> task;
  if (!findOldInstallationRemoval(*outputServices_, *this, targetPlatform_, installed, task) || !task) return false;
  tasks_.push_back(task);
  return true;
}

// Appended: a removal of an older installation found by the evaluation stays.
bool Installer::collectCabRemovalTasks() {
  OwnCabNames names(*this);
  std::shared_ptr<platform::RemovalTask> task;
  if (!findOldInstallationRemoval(*outputServices_, names, targetPlatform_, false, task) || !task) return false;
  tasks_.push_back(task);
  return true;
}

bool Installer::restoreSettings() {
  const bool platformGiven = options_.rebootPlatform != model::kPlatformUnknown;
  if (options_.configMode != kConfigUse && !platformGiven) return true;
  const model::InstallerSettings& saved = *settings_;
  tethered_ = saved.isTethered();
  if (saved.getTargetPlatform() != model::kPlatformUnknown) targetPlatform_ = saved.getTargetPlatform();
  useOnlineFeatures_ = saved.useOnlineFeatures();
  bulletinChecked_ = saved.isBulletinChecked();
  revisionChecked_ = saved.isRevertToPreviousRevision();
  CString languageName;
  if (core::languageIdToDisplayName(saved.getLanguage(), languageName)) {
    applyLanguage(saved.getLanguage(), languageName);
    LanguageFiles files(*this, inputServices_, useOnlineFeatures_);
    files.loadTranslationMap();
    files.loadCurrentLanguage(saved.getLanguage());
  }
  saved.getFullBackup(restoreFullBackup_, fullBackupPath_);
  if (platformGiven) {
    evaluateInstalledProduct(true);
    int32_t mode = 0;
    int32_t page = 0;
    saved.getRebootInfo(mode, page);
    pageSequence_->build(mode);
    pageSequence_->goToPage(page);
  }
  return true;
}

bool Installer::applyFeatureSettings() {
  const bool useConfig = options_.configMode == kConfigUse;
  const bool platformGiven = options_.rebootPlatform != model::kPlatformUnknown;
  if (!useConfig && !platformGiven) return true;
  int32_t mode = kModeNewInstallation;
  if (platformGiven) {
    int32_t page = 0;
    settings_->getRebootInfo(mode, page);
  }
  if (useConfig || mode >= kModeRemoval) {
    // A configuration without a destination keeps the installed program's.
    if (!settings_->getTargetFolder().IsEmpty()) targetFolder_ = settings_->getTargetFolder();
    wipeOldInstallation_ = settings_->getWipeOldInstallation();
    forAnyone_ = settings_->isForAnyone();
    for (int i = 0; i < settings_->getFeatureCount(); ++i) {
      selectFeature(definition_->findNodeByPath(settings_->getFeature(i)));
    }
    // The feature page settles the selection by its rules when it is made.
    if (pageHandlerFactory_) pageHandlerFactory_(*this, kPageFeatureSelection);
    settings_->copyPersistentTo(*definition_);
  }
  // Whoever made the configuration accepted the agreement, and a run
  // restarted past the license page accepted it before the restart: either
  // way the installed log records it.
  if (useConfig || mode >= kModeInstalled) {
    if (const auto agreement = eulaItems()) eula_ = agreement;
  }
  collectRequiredRedistributables();
  if (!pageHandlerFactory_) return true;
  std::unique_ptr<WizardPage> featurePage = pageHandlerFactory_(*this, kPageFeatureSelection);
  return featurePage && featurePage->isReady();
}

void Installer::collectSettings(model::InstallerSettings& settings) const {
  if (languageId_ != 0) settings.setLanguage(languageId_);
  settings.setTethered(tethered_);
  settings.setWipeOldInstallation(wipeOldInstallation_);
  settings.setForAnyone(forAnyone_);
  settings.setTargetFolder(targetFolder_);
  settings.setTargetPlatform(targetPlatform_);
  settings.setUseOnlineFeatures(useOnlineFeatures_);
  settings.setBulletinChecked(bulletinChecked_);
  settings.setFullBackup(restoreFullBackup_, fullBackupPath_);
  // Sorted, so that the same choices give the same file.
  std::vector<CString> paths;
  for (const auto& feature : selection_) paths.push_back(feature->fullName());
  std::sort(paths.begin(), paths.end());
  for (const CString& path : paths) settings.addFeature(path);
  definition_->copyPersistentTo(settings);
  settings.setRebootInfo(pageSequence_->runMode(), pageSequence_->nextPageKind());
}

CString Installer::oldCabProvider() const { return projectSettings().effectiveOldCabProvider(); }
CString Installer::oldCabProgramName() const { return projectSettings().effectiveOldCabProgramName(); }
CString Installer::cabProvider() const { return projectSettings().cabProvider(); }
CString Installer::cabProgramName() const { return projectSettings().cabProgramName(); }

bool Installer::extractEntryToBuffer(const CString& name, std::vector<uint8_t>& buffer) {
  return resources_->extractEntryToBuffer(name, buffer);
}

bool Installer::readProvisioningFiles(const std::vector<uint8_t>& document, std::vector<CString>& paths) {
  return model::readProvisioningFiles(document, paths);
}

}  // namespace zet::engine
