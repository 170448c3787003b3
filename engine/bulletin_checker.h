// The holder of the update bulletin of the run: the bulletin last read from
// the update server (or from the cached copy) and how its current version
// is applied to the definition the installer carries.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/update_bulletin.h"

namespace zet::engine {

class Installer;

// The definition path of a feature the bulletin names. Bulletins name
// features by their path from the root of all features, the root's own
// name first ("Feature/Program/WM6"); one written without the root
// ("Program/WM6") is found as well. For a feature the definition lacks,
// the path it is to be made at. The extra data (a license agreement,
// "ExtraData/EULA/English") is named by its path from the definition's root.
CString bulletinFeaturePath(const Installer& installer, const CString& name);
// The name is one of the extra data's nodes, which an offer never creates.
bool isExtraDataPath(const Installer& installer, const CString& path);

class BulletinChecker {
 public:
  // The installer is not owned; the checker starts with an empty bulletin.
  explicit BulletinChecker(Installer& installer);
  virtual ~BulletinChecker() = default;
  BulletinChecker(const BulletinChecker&) = delete;
  BulletinChecker& operator=(const BulletinChecker&) = delete;

  // Replaces the bulletin by the one the bytes hold, with the project's
  // live-update URL as the base of its relative addresses. A document that
  // cannot be read leaves an empty bulletin behind.
  bool readBulletin(const std::vector<uint8_t>& bytes);
  // The bulletin has a current version.
  bool hasLatestVersion() const;
  // Takes the current version's packages into the definition: a package
  // without a feature becomes one; with `withUpdates` a feature whose
  // version differs takes the offered package (status 1 when it is to be
  // installed) and the version's installer variables replace the
  // definition's. A feature whose package is not at hand may be fetched
  // from an offer of its very version and digest. False without a current
  // version.
  bool applyLatestVersion(bool withUpdates);
  // In an update to a newer version than the installed one: the installed
  // features that the current version no longer names are deselected, so
  // that the run removes them. A version that names no feature at all (one
  // that only offers an installer) retires nothing.
  void deselectRetiredFeatures();
  // Never empty.
  std::shared_ptr<model::UpdateBulletin> bulletin() const { return bulletin_; }

 private:
  void offerSamePackage(model::FeatureNode& feature, const model::FeatureNode& offered);

  Installer& installer_;
  std::shared_ptr<model::UpdateBulletin> bulletin_ = std::make_shared<model::UpdateBulletin>();
};

}  // namespace zet::engine
