// What a run saves so that a failure can be rolled back, planned while the
// engine is built. The earlier version's files are not fetched again for a
// rollback: every file the run removes or replaces is moved aside into the
// rollback folder, and a rollback moves it back. A move on the device's own
// storage is a rename that costs neither space nor time, tethered or not,
// and a file the records list but the device lacks was missing before the
// run as well: so every run that installs can put the earlier state back.
#include "engine/install_engine.h"

#include "engine/engine_helpers.h"
#include "engine/installer.h"

namespace zet::engine {
namespace {

uint64_t sizeOf(const model::Package& package) {
  return static_cast<uint64_t>(std::max<int64_t>(0, package.requiredSpace()));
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
  // A removal is not rolled back, but it too keeps what it removes until
  // its record is gone, so that the next run puts back what one that died
  // had removed; the other two remove and install no feature.
  const bool enabled = mode != kModeNewInstaller && mode != kModeBackup;

  for (const auto& feature : installSet) {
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
