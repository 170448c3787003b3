// The record an installation leaves behind in its data folder as
// "InstalledLog.xml": the product's name, versions and platform, where and
// for whom it was installed, its features with their folders, files and
// items, its own registry entries, the accepted language and license
// agreement, the file moves and registrations still pending, and the
// persistent installer variables. Later runs read it to choose between
// installation, update, repair, modification and removal.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/version.h"
#include "model/feature_node.h"
#include "model/install_data.h"
#include "model/installer_variables.h"
#include "model/registry_model.h"
#include "os/cstring.h"

namespace zet::model {

class InstalledProduct : public InstallerVariableList {
 public:
  // What this installer can do, written into every log whatever the record holds.
  static constexpr uint32_t kOwnCapabilities = 1;

  // Every member at its default (see clear).
  InstalledProduct();
  ~InstalledProduct() override;
  InstalledProduct(const InstalledProduct&) = delete;
  InstalledProduct& operator=(const InstalledProduct&) = delete;

  // --- queries (indexes must be below the counts) -------------------------
  const CString& getProgramName() const { return programName_; }
  int32_t getPlatform() const { return platform_; }
  const CString& getTargetFolder() const { return targetFolder_; }
  const core::Version& getInstallerVersion() const { return installerVersion_; }
  const core::Version& getMinAutoVersion() const { return minAutoVersion_; }
  uint32_t getCapabilities() const { return capabilities_; }
  const core::Version& getProgramVersion() const { return programVersion_; }
  bool isDailyBuild() const { return dailyBuild_; }
  const core::Version& getRevisionNumber() const { return revisionNumber_; }
  const CString& getVolumeInfo() const { return volumeInfo_; }
  bool isInstalledForAllUsers() const { return installedForAllUsers_; }
  const CString& getOwner() const { return owner_; }
  uint16_t getLanguageId() const { return languageId_; }
  const CString& getLanguageName() const { return languageName_; }
  int getFeatureCount() const { return static_cast<int>(features_.size()); }
  std::shared_ptr<FeatureNode> getFeature(int index) const { return features_.at(static_cast<std::size_t>(index)); }
  // Exact, case-sensitive; empty when none.
  std::shared_ptr<FeatureNode> findFeature(const CString& name) const;
  int getPendingPathCount() const { return static_cast<int>(pendingPaths_.size()); }
  const CString& getPendingPath(int index) const { return pendingPaths_.at(static_cast<std::size_t>(index)); }
  // Empty when no license agreement is recorded.
  std::shared_ptr<FeatureNode> getEula() const { return eula_; }
  std::shared_ptr<RegistryRoots> getRegistry() const { return registry_; }

  // --- changes ------------------------------------------------------------
  void setProgramName(const CString& name) { programName_ = name; }
  void setPlatform(int32_t platform) { platform_ = platform; }
  void setTargetFolder(const CString& folder) { targetFolder_ = folder; }
  void setProgramVersion(const core::Version& version) { programVersion_ = version; }
  void setRevisionNumber(const core::Version& version) { revisionNumber_ = version; }
  void setVolumeInfo(const CString& info) { volumeInfo_ = info; }
  void setDailyBuild(bool daily) { dailyBuild_ = daily; }
  void setInstalledForAllUsers(bool allUsers) { installedForAllUsers_ = allUsers; }
  void setOwner(const CString& owner) { owner_ = owner; }
  void setLanguage(uint16_t id, const CString& name);
  // The agreement carries only a name, a digest and a locale id.
  void setEula(const std::shared_ptr<FeatureNode>& eula) { eula_ = eula; }
  // Installer version "5.1", minimum automatic version "3.0".
  void setDefaultInstallerVersions();

  // Replaces a feature of the same name (exact), then appends.
  void addFeature(const std::shared_ptr<FeatureNode>& feature);
  // That very node; nothing for an empty pointer.
  void removeFeature(const std::shared_ptr<FeatureNode>& feature);
  void addPendingPath(const CString& path) { pendingPaths_.push_back(path); }
  // After the move or registration was carried out; an index outside the
  // list changes nothing.
  void removePendingPath(int index);
  // A copy of the value goes below the key of the product's own registry
  // tree at the path of the key that owns the value; nothing when that key
  // is not recorded. False only for a root other than the classes, current
  // user and local machine roots.
  bool recordRegistryValue(RegistryRootHandle rootKey, const RegistryValue& value);

  // Every member back to its default; the variable list stays.
  void clear();

  // The "InstalledLog.xml" document, replacing the buffer's bytes.
  void writeXml(std::vector<uint8_t>& output) const;
  // The same document written out as it is made; false when the stream or
  // the writer failed.
  bool writeXml(DataStream& stream) const;
  // Reads an "InstalledLog.xml" image. The features, pending paths,
  // variables and product registry are replaced; other members keep their
  // values unless the document names them. On failure what was read so far
  // stays, and the caller drops the record.
  bool load(const std::vector<uint8_t>& bytes);
  // The same from an image the caller drops: its pages are given back as
  // it is read. A variable whose long values are those of the known
  // variable of its name (the run's definition) is that object, so that
  // such a value is held once. With textsLeftOut the image lacks the text
  // of every value that carries a digest (see writeInstallerVariables),
  // and one the known variables do not hold refuses it.
  bool load(std::vector<uint8_t>&& bytes, const InstallerVariableList* known, bool textsLeftOut = false);

 private:
  friend class InstalledLogReader;

  // Empties what a load replaces.
  void startLoad();

  CString programName_;
  int32_t platform_;
  CString targetFolder_;
  core::Version installerVersion_;
  core::Version minAutoVersion_;
  uint32_t capabilities_;
  core::Version programVersion_;
  bool dailyBuild_;
  core::Version revisionNumber_;
  CString volumeInfo_;
  std::vector<std::shared_ptr<FeatureNode>> features_;
  std::map<CString, std::shared_ptr<FeatureNode>> featuresByName_;
  std::shared_ptr<RegistryRoots> registry_;
  uint16_t languageId_;
  CString languageName_;
  std::shared_ptr<FeatureNode> eula_;
  CString owner_;
  bool installedForAllUsers_;
  std::vector<CString> pendingPaths_;
};

// What the engine needs of another installation found on the device.
struct InstallationInfo {
  CString folder;
  std::unique_ptr<InstallDataDocument> definition = std::make_unique<InstallDataDocument>();
  std::shared_ptr<InstalledProduct> product = std::make_shared<InstalledProduct>();
};

}  // namespace zet::model
