// The installer's update check: whether the features of the definition it
// carries, or a newer program version the update bulletin offers, differ
// from what the installed-product record says is installed.
#pragma once

#include <cstdint>
#include <memory>

#include "model/feature_node.h"
#include "model/install_data.h"
#include "model/installed_product.h"
#include "model/installer_info.h"
#include "model/update_bulletin.h"
#include "platform/platform_services.h"

namespace zet::model {

// What the update check and the update-info report need of the installer
// object; the installer implements it.
class UpdateCheckContext {
 public:
  virtual ~UpdateCheckContext() = default;
  // The definition the installer carries.
  virtual const InstallDataDocument& definition() const = 0;
  // The record of what is installed of the product.
  virtual const InstalledProduct& installedProduct() const = 0;
  // The bulletin the installer holds; empty when none was read.
  virtual std::shared_ptr<UpdateBulletin> getBulletin() const = 0;
  // The installer's own build: its kind and the platform it runs on.
  virtual const InstallerInfo& installerInfo() const = 0;
  // The target platform id chosen for the run.
  virtual int32_t getTargetPlatform() const = 0;
  // The bit of the chosen target platform, else every platform the build
  // and the project allow.
  virtual int32_t getTargetPlatformMask() const = 0;
  virtual bool isFeatureSelected(const FeatureNode& feature) const = 0;
  // The services the report is written with.
  virtual std::shared_ptr<platform::PlatformServices> getPlatformServices() = 0;
};

// The comparison mode that takes an offered feature of the same version
// whatever the time stamps say.
constexpr int32_t kCompareIgnoringTimestamps = 3;

// Whether the offered feature is to be taken over the installed one: always
// when the installed one failed; for the same version text only when the
// offered one is not marked to run and its digest differs (and, except in
// kCompareIgnoringTimestamps, it is newer); for another version text unless
// the offered one has none while the installed one has.
bool compareFeatureVersions(int32_t mode, const FeatureNode& installed, const FeatureNode& offered);

// Walks the subtree: a feature with a non-zero status whose installed
// records (by full name, ignoring case) all compare equal gets status 0.
// True when any feature of the subtree differs from what is installed.
bool markChangedFeatures(const InstalledProduct& installed, FeatureNode& feature);
// markChangedFeatures over the definition's features.
bool hasChangedFeatures(const UpdateCheckContext& installer);

// The version of the installer's bulletin that the installer can update to:
// the first after the current one with a full installer for the
// installer's platform and kind and the target platform, with the index of
// that installer and whether its platform matched. False when the bulletin
// lists fewer than two versions or none fits.
bool findUpdatePackage(const UpdateCheckContext& installer, std::shared_ptr<BulletinVersion>& version, int& index,
                       bool& platformMatch);

// The version found by findUpdatePackage, when the bulletin lists two or
// more versions, its number is above the definition's program version and
// it offers the installed language; else empty.
std::shared_ptr<BulletinVersion> findNewVersion(const UpdateBulletin& bulletin, const UpdateCheckContext& installer,
                                                bool& platformMatch);
bool hasNewVersion(const UpdateBulletin& bulletin, const UpdateCheckContext& installer);

// Updates a feature of the definition from the newer one the bulletin
// offers. The target keeps its name, place in the tree and content; it
// takes the offered attributes (the description only when the offered one
// has any), requirements and component features.
void assignFromOffered(FeatureNode& target, const FeatureNode& source);

}  // namespace zet::model
