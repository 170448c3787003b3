/*
 * Decides what an installation has to update and copies offered data into its features. One path
 * walks the feature tree, compares each marked node with the installed records and clears the
 * marks of those that need nothing. The other searches the bulletin's versions after the current
 * one for a full installer, then checks program version and language.
 */
#include "model/update_check.h"

#include "core/format_text.h"

namespace zet::model {

bool compareFeatureVersions(int32_t mode, const FeatureNode& installed, const FeatureNode& offered) {
  if (installed.hasFailed()) return true;
  // Versions are compared as text for equality, not by rank: installed "2.0" and offered "1.0"
  // count as a change. With equal versions the digest decides, and a differing one needs a later
  // timestamp unless the mode ignores timestamps.
  if (installed.version() == offered.version()) {
    if (offered.runFlag()) return false;
    if (installed.digest() == offered.digest()) return false;
    return mode == kCompareIgnoringTimestamps || installed.timestamp() < offered.timestamp();
  }
  // The versions differ here, so the result is false only when the offered one is empty.
  return installed.version().IsEmpty() || !offered.version().IsEmpty();
}

bool markChangedFeatures(const InstalledProduct& installed, FeatureNode& feature) {
  bool changed = false;
  if (feature.status() != 0) {
    const CString fullName = feature.fullName();
    bool differs = false;
    for (int i = 0; i < installed.getFeatureCount(); ++i) {
      const FeatureNode& record = *installed.getFeature(i);
      if (core::compareNoCase(record.name(), fullName) == 0 && compareFeatureVersions(0, record, feature)) {
        differs = true;
      }
    }
    if (differs) {
      changed = true;
    } else {
      // A feature with no installed record of its full name ends up here too and loses its status.
      feature.setStatus(0);
    }
  }
  for (int i = 0; i < feature.getChildCount(); ++i) {
    // Each child is visited even after a change was found, since the call also updates statuses. A
    // changed child does not restore the status of its parent.
    if (markChangedFeatures(installed, *feature.getChild(i))) changed = true;
  }
  return changed;
}

bool hasChangedFeatures(const UpdateCheckContext& installer) {
  // This is more than a query: it clears statuses in the definition's feature tree.
  return markChangedFeatures(installer.installedProduct(), *installer.definition().getFeaturesNode());
}

bool findUpdatePackage(const UpdateCheckContext& installer, std::shared_ptr<BulletinVersion>& version, int& index,
                       bool& platformMatch) {
  index = 0;
  platformMatch = false;
  const std::shared_ptr<UpdateBulletin> bulletin = installer.getBulletin();
  if (!bulletin || !bulletin->hasOlderVersions()) return false;
  const InstallerInfo& build = installer.installerInfo();
  std::shared_ptr<BulletinVersion> found = bulletin->findOlderVersionWithFullInstaller(
      build.installerPlatform(), build.installerKind(), installer.getTargetPlatform());
  if (!found) return false;
  // The search gave only the version; the same arguments now fetch the index and the flag. On
  // failure version is left untouched.
  found->findFullInstaller(build.installerPlatform(), build.installerKind(), installer.getTargetPlatform(), index,
                           platformMatch);
  version = found;
  return true;
}

std::shared_ptr<BulletinVersion> findNewVersion(const UpdateBulletin& bulletin, const UpdateCheckContext& installer,
                                                bool& platformMatch) {
  platformMatch = false;
  if (!bulletin.hasOlderVersions()) return nullptr;
  std::shared_ptr<BulletinVersion> version;
  int index = 0;
  if (!findUpdatePackage(installer, version, index, platformMatch)) return nullptr;
  // With 1.2 installed and 1.5 and 1.4 listed, 1.4 is the candidate and passes, as 1.2 < 1.4. If
  // the candidate fails here or on language, no further version is tried.
  if (!(installer.definition().projectSettings().programVersion() < version->ver)) return nullptr;
  const uint16_t installedLanguage = installer.installedProduct().getLanguageId();
  for (uint16_t language : version->languageIds) {
    if (language == installedLanguage) return version;
  }
  return nullptr;
}

bool hasNewVersion(const UpdateBulletin& bulletin, const UpdateCheckContext& installer) {
  bool platformMatch = false;
  return findNewVersion(bulletin, installer, platformMatch) != nullptr;
}

void assignFromOffered(FeatureNode& target, const FeatureNode& source) {
  target.setPrompt(source.prompt());
  // Without an offered description the target keeps its own. Its name, status and children are not
  // touched at all.
  if (source.hasDescription()) target.shareDescription(source);
  target.setSelection(source.selection());
  target.setVisibility(source.visibility());
  target.setSkippable(source.isSkippable());
  target.setInstallsAsAdmin(source.installsAsAdmin());
  target.setPlatforms(source.platforms());
  target.setLocaleId(source.localeId());
  target.setRequiredSpace(source.requiredSpace());
  target.setCompressedSize(source.compressedSize());
  target.setUrl(source.url());
  target.setDigest(source.digest());
  target.setTimestamp(source.timestamp());
  target.setVersion(source.version());
  target.requirements() = source.requirements();
  // Adding appends, so the old list goes first; target and source must therefore be different
  // nodes.
  target.clearComponentFeatures();
  for (int i = 0; i < source.componentFeatureCount(); ++i) target.addComponentFeature(source.componentFeatureAt(i));
}

}  // namespace zet::model
