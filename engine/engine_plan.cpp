// The plan of a run, made while the engine is built and before any thread
// starts: which features are installed from the package at hand, which are
// downloaded first and which are removed, and how many bytes that makes.
#include "engine/install_engine.h"

#include <algorithm>

#include "core/log.h"
#include "engine/admin_log.h"
#include "engine/available_packages.h"
#include "engine/bulletin_checker.h"
#include "engine/download_context.h"
#include "engine/engine_helpers.h"
#include "engine/installed_feature_builder.h"
#include "engine/installer.h"
#include "engine/package_cache.h"
#include "engine/remaining_time_estimator.h"
#include "packages/feature_downloader.h"

namespace zet::engine {
namespace {

void logFeatureList(const CString& heading, const OrderedFeatures& features) {
  adminLog(heading);
  for (const auto& feature : features) adminLog(u"\t" + feature->name());
}

std::vector<std::shared_ptr<model::FeatureNode>> listOf(const OrderedFeatures& features) {
  return {features.begin(), features.end()};
}

// New installation, update, modification and repair.
bool modeInstallsFeatures(int32_t mode) {
  switch (mode) {
    case kModeNewInstallation:
    case kModeUpdate:
    case kModeMaintenance:
    case kModeInstalled:
    case kModeOlderInstallation:
    case kModeRepairMissing:
    case kModeRepair:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The definition's figure, unless the feature's entry in the installer's
// package holds more than twice as much: such a figure is a placeholder,
// and would fill the progress bar long before the copy ends. The entry's
// size counts the stream's header and sections beside the files, so a
// figure close to it is taken as the truer one.
uint64_t InstallEngine::copySize(const model::FeatureNode& feature) {
  const auto declared = static_cast<uint64_t>(std::max<int64_t>(0, feature.requiredSpace()));
  PackageSource source;
  if (installer_.availablePackages().first(feature, source, kSourceDownload) && source.kind == kSourceResourceEntry &&
      source.size / 2 > declared) {
    return source.size;
  }
  return declared;
}

void InstallEngine::plan() {
  const InstallerOptions& options = installer_.options();
  downloads_ = std::make_unique<DownloadContext>(installer_, listener_);
  downloader_ = std::make_unique<packages::FeatureDownloader>(*downloads_, *this);
  if (!options.forMobile && options.configMode != kConfigMake) {
    const int32_t mode = installer_.pageSequence().runMode();
    // Without the feature selection page nobody settled the selection: the
    // required and preselected features would not be installed.
    if (modeInstallsFeatures(mode) && !installer_.featureSelectionShown()) installer_.collectSelectionWithoutPage();
    // An update brings the installation to the bulletin's version, which
    // may have dropped features.
    if (mode == kModeUpdate && installer_.useOnlineFeatures()) installer_.bulletinChecker().deselectRetiredFeatures();
    FeatureSet install;
    FeatureSet remove;
    installer_.splitSelection(install, remove);
    for (const auto& record : installer_.keptNewerRecords()) {
      adminLog(u"The installed " + record->name() + u" " + record->version() +
               u" stays: this installer holds an older version of it");
    }
    requiredBytes_ = 0;
    for (const auto& feature : install) requiredBytes_ += copySize(*feature);
    adminLog(CString::Formatted(u"Going to install %I64u bytes", requiredBytes_));

    OrderedFeatures installSet;
    bool featuresAvailable = true;
    if (mode != kModeNewInstaller) {
      installSet.insert(install.begin(), install.end());
      featuresToUninstall_.insert(remove.begin(), remove.end());
      logFeatureList(u"Going to install the following features:", installSet);
      logFeatureList(u"Going to uninstall the following features:", featuresToUninstall_);
      featuresAvailable = checkFeaturePackages(installSet);
    }
    const bool redistributablesAvailable = checkRedistributablesAvailable();
    packagesComplete_ = featuresAvailable && redistributablesAvailable;
    if (!packagesComplete_) {
      adminLogSection(u"Not all packages are available");
    } else {
      uint64_t savedBytes = 0;
      uint64_t removedBytes = 0;
      rollbackData_->setAvailable(planFeaturePackages(installSet, savedBytes, removedBytes));
      adminLog(rollbackData_->isAvailable() ? u"Rollback available" : u"Rollback not available");
      cacheChanged_ = installer_.packageCache().planRun(listOf(installSet), listOf(featuresToUninstall_), savedBytes,
                                                        removedBytes);
      rollbackData_->collectFeatures(*installer_.getInstalledProduct());
      splitDownloads(installSet);
    }
  }
  if (options.configMode == kConfigMake) makeConfiguration();
  installer_.runCustomActionHook(u"INSTALL-BEGIN", true);
}

bool InstallEngine::checkFeaturePackages(const OrderedFeatures& installSet) {
  for (const auto& feature : installSet) {
    if (installer_.availablePackages().has(*feature)) continue;
    noteFailure(u"Feature " + feature->name() + u" is not available");
    return false;
  }
  return true;
}

// Features with a package at hand are installed from it; the others are
// downloaded, each as one job of the feature downloader.
void InstallEngine::splitDownloads(const OrderedFeatures& installSet) {
  std::vector<packages::PlannedFeature> planned;
  for (const auto& feature : installSet) {
    packages::PlannedFeature entry{feature, {}};
    PackageSource local;
    if (installer_.availablePackages().first(*feature, local, kSourceDownload)) {
      entry.records.push_back({local.kind, local.size});
    } else {
      PackageSource remote;
      installer_.availablePackages().first(*feature, remote);
      entry.records.push_back({remote.kind, remote.size});
    }
    planned.push_back(entry);
  }
  downloads_->setPlannedFeatures(planned);
  downloader_->addFeatureJobs();

  OrderedFeatures downloaded;
  for (int i = 0; i < downloader_->jobCount(); ++i) downloaded.insert(downloader_->jobAt(i).feature());
  for (const auto& feature : installSet) {
    if (downloaded.count(feature) != 0) continue;
    PackageSource local;
    if (!installer_.availablePackages().first(*feature, local, kSourceDownload)) {
      // Its only source is an address the downloader cannot take (no size or digest).
      noteFailure(u"Feature " + feature->name() + u" is not available");
      adminLogSection(u"Not all packages are available");
      packagesComplete_ = false;
      return;
    }
    featuresToInstall_.insert(feature);
  }
  downloadCount_ = downloader_->jobCount();
  adminLog(CString::Formatted(u"Going to download the following %d features:", downloadCount_));
  for (const auto& feature : downloaded) adminLog(u"\t" + feature->name());
  estimator_->setWork(listOf(featuresToInstall_), listOf(downloaded));
}

void InstallEngine::makeConfiguration() {
  model::InstallerSettings settings(*installer_.getInputServices());
  installer_.collectSettings(settings);
  const bool saved = settings.saveToFile(installer_.options().configFile);
  installer_.setInstallResult(saved ? kResultSuccess : kResultFailed);
}

}  // namespace zet::engine
