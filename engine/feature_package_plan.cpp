// What a run saves so that a failure can be rolled back, planned while the
// engine is built. The earlier version's files are not fetched again for a
// rollback: every file the run removes or replaces is moved aside into the
// rollback folder, and a rollback moves it back. So the previous version can
// be put back when every file its records list is on the device, the run is
// not tethered (the target is another system), and the device has room.
#include "engine/install_engine.h"

#include "core/version.h"
#include "engine/admin_log.h"
#include "engine/engine_helpers.h"
#include "engine/installation_target.h"
#include "engine/installer.h"

namespace zet::engine {
namespace {

// The margin the device keeps free beside the run and what it saves.
constexpr uint64_t kRollbackMarginBytes = 0xF00000;

uint64_t sizeOf(const model::Package& package) {
  return static_cast<uint64_t>(std::max<int64_t>(0, package.requiredSpace()));
}

// Every file of the tree is on the target as a file.
bool filesPresent(const model::FileSystemNode& node, InstallationTarget& target, platform::PlatformServices& services) {
  for (int i = 0; i < node.childCount(); ++i) {
    const auto child = node.childAt(i);
    if (!child->isFile()) {
      if (!filesPresent(*child, target, services)) return false;
      continue;
    }
    CString path;
    bool isFolder = false;
    if (!target.expandTargetDirText(*child, path) || !services.pathExists(path, &isFolder) || isFolder) {
      adminLog(u"Rollback not available: " + (path.IsEmpty() ? child->name() : path) + u" is missing");
      return false;
    }
  }
  return true;
}

}  // namespace

bool InstallEngine::planFeaturePackages(const OrderedFeatures& installSet, uint64_t& savedBytes,
                                        uint64_t& removedBytes) {
  savedBytes = 0;
  removedBytes = 0;
  FeaturePackagePlan& plan = *packagePlan_;
  plan.records.clear();
  const int32_t mode = installer_.pageSequence().runMode();
  const model::InstalledProduct& product = *installer_.getInstalledProduct();
  bool enabled = true;
  if (mode == kModeRemoval || mode == kModeNewInstaller || mode == kModeBackup) {
    enabled = false;
  } else if (mode == kModeUpdate || mode == kModeMaintenance || mode == kModeInstalled) {
    // Records of older installers may not list every file they installed.
    enabled = product.getFeatureCount() > 0 &&
              product.getInstallerVersion() >= core::Version::fromText(kOwnInstallerVersion);
  }

  uint64_t runTotal = 0;
  bool somethingSaved = false;
  for (const auto& feature : installSet) {
    runTotal += sizeOf(*feature);
    PackagePlanRecord& record = plan.records[feature->fullName()];
    const auto installed = product.findFeature(feature->fullName());
    record.unchanged = installed && installer_.isFeatureSelected(feature) && installed->digest() == feature->digest() &&
                       installed->version() == feature->version();
    record.text = feature->fullName();
  }
  // What the run removes is kept, however it is removed: by the uninstall
  // step or by a new file taking its place.
  for (const auto& removed : featuresToUninstall_) {
    PackagePlanRecord& record = plan.records[removed->name()];
    record.state = 1;
    record.size = sizeOf(*removed);
    record.text = removed->name();
    savedBytes += record.size;
    somethingSaved = true;
  }
  // The device of a tethered run is reached through its link: saving its
  // files there would cost the run as much again.
  if (enabled && somethingSaved && installer_.isTethered()) {
    adminLog(u"Rollback not available: tethered run");
    enabled = false;
  }

  if (enabled && savedBytes != 0) {
    uint64_t total = 0;
    uint64_t free = 0;
    uint64_t chosen = 0;
    for (const auto& feature : installer_.selectedFeatures()) chosen += sizeOf(*feature);
    if (!targetServices_->getDiskFreeSpace(installer_.getTargetFolder(), total, free) ||
        free + runTotal < chosen + savedBytes + kRollbackMarginBytes) {
      adminLog(u"Rollback not available: not enough free space");
      enabled = false;
    }
  }
  if (enabled && savedBytes != 0) {
    const CString folder = product.getTargetFolder().IsEmpty() ? installer_.getTargetFolder() : product.getTargetFolder();
    InstallationTarget target(installer_, folder);
    for (const auto& removed : featuresToUninstall_) {
      if (removed->hasFailed()) continue;
      if (!filesPresent(*removed->content(), target, *targetServices_)) {
        enabled = false;
        break;
      }
    }
  }
  if (!enabled) {
    savedBytes = 0;
    removedBytes = 0;
  }
  plan.rollbackEnabled = enabled;
  plan.savedBytes = savedBytes;
  plan.removedBytes = removedBytes;
  return enabled;
}

}  // namespace zet::engine
