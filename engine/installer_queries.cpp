// Queries of the installer object that combine its definition, its choices
// and what is installed: path macros for either side, the space a run
// needs, the newest known revision, and what scripts ask of the run.
#include <algorithm>

#include "engine/admin_log.h"
#include "engine/installer.h"
#include "model/path_macros.h"

namespace zet::engine {
namespace {

// The action code of a feature removal that a script queued.
constexpr int32_t kActionRemoveFeature = 1;

uint64_t bytesOf(int64_t size) { return static_cast<uint64_t>(std::max<int64_t>(0, size)); }

}  // namespace

bool Installer::expandPathMacros(const CString& text, CString& expanded) const {
  return model::expandMacrosForDevice(text, definition_.get(), forAnyone_, *outputServices_, targetFolder_, expanded);
}

CString Installer::expandMacrosForSide(const CString& text, bool inputSide) const {
  CString expanded;
  platform::PlatformServices& services = inputSide ? *inputServices_ : *outputServices_;
  if (!model::expandMacrosForDevice(text, definition_.get(), forAnyone_, services, targetFolder_, expanded)) return {};
  return expanded;
}

CString Installer::expandPath(const CString& text) const {
  model::UsedMacroNames used;
  if (!model::checkMacrosForPlatform(text, definition_.get(), outputServices_.get(), getRunningPlatform(), used)) {
    return {};
  }
  CString expanded;
  if (!expandPathMacros(text, expanded)) return {};
  return expanded;
}

uint64_t Installer::computeRequiredSpace(bool subtractRemoved) {
  FeatureSet install;
  FeatureSet remove;
  splitSelection(install, remove);
  uint64_t installed = 0;
  for (const auto& feature : install) {
    installed += bytesOf(feature->requiredSpace());
    // A package fetched from the server waits on the device until it is installed.
    PackageSource local;
    if (!availablePackages_.first(*feature, local, kSourceDownload)) installed += bytesOf(feature->compressedSize());
  }
  if (!subtractRemoved) return installed;
  uint64_t freed = 0;
  if (otherProgramRecord_) {
    for (int i = 0; i < otherProgramRecord_->getFeatureCount(); ++i) {
      freed += bytesOf(otherProgramRecord_->getFeature(i)->requiredSpace());
    }
  }
  return freed >= installed ? 0 : installed - freed;
}

core::Version Installer::getNewestVersion(bool withBulletin) const {
  core::Version newest = projectSettings().revisionNumber();
  if (installedState_ == 0 && !revisionAccepted_) {
    newest = std::max(newest, installedProduct_->getRevisionNumber());
  }
  if (withBulletin && useOnlineFeatures_) {
    const auto latest = getBulletin() ? getBulletin()->latestVersion() : nullptr;
    if (latest) newest = std::max(newest, latest->revNum);
  }
  return newest;
}

int32_t Installer::showScriptMessageBox(const CString& text, uint32_t style, int32_t defaultResult) {
  // A silent run shows nothing, whatever prompts it holds.
  if (options_.silent) return messages_->InstallerMessages::showScriptMessageBox(text, style, defaultResult);
  return messages_->showScriptMessageBox(text, style, defaultResult);
}

}  // namespace zet::engine
