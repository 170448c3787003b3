// The update bulletin: the document the update server publishes for a
// product. It lists the published versions, the current one first, each
// with its features, the full installers that can be downloaded for it and
// its installer variables; beside them the installer's own version, the
// empty installers per platform, the installer's language packages and a
// status of the bulletin as a whole.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/version.h"
#include "model/feature_node.h"
#include "model/installer_info.h"
#include "model/installer_variables.h"
#include "os/cstring.h"

namespace zet::model {

enum BulletinStatus : int32_t {
  kBulletinNormal = 0,
  kBulletinOnlyPlatformIndependent = 1,
  kBulletinRejected = 2,
  kBulletinOutdated = 3,
};

// Ignoring case; kBulletinNormal for any text not named.
BulletinStatus parseBulletinStatus(const CString& text);

// A full installer of a version: its configuration, where to get it, its
// size in bytes and the SHA-1 of the file (40 hexadecimal digits; empty
// when the bulletin gives none, and then the installer is never run).
struct FullInstaller : InstallerInfoEx {
  CString url;
  int64_t size = 0;
  CString digest;
};

struct MergeProject {
  std::vector<std::shared_ptr<FeatureNode>> features;
  CString name;
};

struct EmptyInstaller {
  int32_t revision = 0;
  int32_t platform = kPlatformUnknown;
  int64_t size = 0;
  CString digest;
  int64_t timestamp = 0;  // seconds since 1970-01-01 UTC
  CString url;
  int32_t updateMask = 0;
};

struct InstallerLanguage {
  int32_t localeId = 0;
  CString digest;
  CString url;
};

class BulletinVersion {
 public:
  BulletinVersion() : variables(std::make_shared<InstallerVariableList>()) {}

  int fullInstallerCount() const { return static_cast<int>(fullInstallers.size()); }
  // The index must be below the count.
  const FullInstaller& fullInstallerAt(int index) const { return fullInstallers.at(slot(index)); }
  int languageIdCount() const { return static_cast<int>(languageIds.size()); }
  uint16_t languageIdAt(int index) const { return languageIds.at(slot(index)); }
  int variableCount() const { return variables->count(); }
  std::shared_ptr<InstallerVariable> variableAt(int index) const { return variables->at(index); }

  // The full installer for the given installer platform and kind among
  // those whose target mask holds every bit of the target platform: the
  // first that matches both, else the first of the best match (platform
  // before kind). platformMatch tells whether its installer platform is the
  // one asked for. False, with index 0 and the flag clear, when none takes
  // part.
  bool findFullInstaller(int32_t installerPlatform, int32_t installerKind, int32_t targetPlatform, int& index,
                         bool& platformMatch) const;

  std::vector<std::shared_ptr<FeatureNode>> features;  // flat, in document order
  core::Version ver;
  core::Version revNum;
  CString releaseNotes;
  std::vector<FullInstaller> fullInstallers;
  std::vector<uint16_t> languageIds;  // ascending, unique
  std::shared_ptr<InstallerVariableList> variables;
  std::vector<std::shared_ptr<MergeProject>> mergeProjects;

 private:
  static std::size_t slot(int index) { return static_cast<std::size_t>(index); }
};

class UpdateBulletin {
 public:
  virtual ~UpdateBulletin() = default;

  // Parses the document into this bulletin. Every "url" that is not
  // absolute ("http://" or "https://") is resolved against the folder of
  // the base address. With sortFeatures, each version's features are sorted
  // by name; with shortNames, "Installer" carries its version in
  // "InstallerVer" instead of "InstallerVersion". False for an empty buffer,
  // a malformed document, a refused element and a bulletin without any
  // version; the bulletin is then partly filled and should be dropped.
  bool readFromBuffer(const std::vector<uint8_t>& bytes, const CString& baseAddress, bool sortFeatures,
                      bool shortNames);

  int versionCount() const { return static_cast<int>(versions.size()); }
  bool hasOlderVersions() const { return versions.size() >= 2; }
  // The current version; empty when there is none.
  std::shared_ptr<BulletinVersion> latestVersion() const;
  // The first version after the current one that has a full installer for
  // the installer platform, kind and target platform; empty when none has.
  std::shared_ptr<BulletinVersion> findOlderVersionWithFullInstaller(int32_t installerPlatform, int32_t installerKind,
                                                                     int32_t targetPlatform) const;
  std::shared_ptr<EmptyInstaller> findEmptyInstaller(int32_t platform) const;
  int languageCount() const { return static_cast<int>(languages.size()); }
  std::shared_ptr<InstallerLanguage> languageAt(int index) const {
    return languages.at(static_cast<std::size_t>(index));
  }
  // Empty when no language package has that locale id.
  CString languageUrl(int32_t localeId) const;
  CString installerVersionText() const { return installerVersion.toString(); }

  BulletinStatus status = kBulletinNormal;
  std::vector<std::shared_ptr<BulletinVersion>> versions;  // the current one first
  std::vector<std::shared_ptr<EmptyInstaller>> emptyInstallers;
  std::vector<std::shared_ptr<InstallerLanguage>> languages;
  core::Version installerVersion;
};

// A "url" of the bulletin as an address to download: "http://" and
// "https://" addresses (in any letter case) as they are; any other text
// taken from the folder of the base address, each ".." step leaving one
// folder, with every "\" turned into "/". An empty url stays empty.
CString resolveBulletinUrl(const CString& baseAddress, const CString& url);

}  // namespace zet::model
