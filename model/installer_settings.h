// The wizard's choices of one run, kept as "PreviousSettings.xml" in the
// installer's data folder so that a run started again (after a reboot an
// installation asked for, say) resumes with them. The installer variables
// of the object are saved and restored with the choices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/installer_variables.h"
#include "model/platform_id.h"
#include "os/cstring.h"
#include "platform/platform_services.h"

namespace zet::model {

// What the settings need of the installer object; the installer implements it.
class SettingsInstallerContext {
 public:
  virtual ~SettingsInstallerContext() = default;
  // The folder where the installer keeps its own files for the program.
  virtual CString getInstallerDataFolder() const = 0;
};

// The LANGID of US English.
constexpr uint16_t kDefaultSettingsLanguage = 1033;
// Written into "RebootInfo"; a document of any other revision is refused.
constexpr int32_t kSettingsRevision = 40;

class InstallerSettings : public InstallerVariableList {
 public:
  // The services read and write the settings file; they must outlive the object.
  explicit InstallerSettings(platform::PlatformServices& services) : services_(services) {}
  ~InstallerSettings() override = default;

  // Feature paths, in the order they were added.
  void addFeature(const CString& path) { features_.push_back(path); }
  int getFeatureCount() const { return static_cast<int>(features_.size()); }
  // The index must be below the count.
  const CString& getFeature(int index) const { return features_.at(static_cast<std::size_t>(index)); }

  uint16_t getLanguage() const { return language_; }
  void setLanguage(uint16_t languageId) { language_ = languageId; }
  bool getWipeOldInstallation() const { return wipeOldInstallation_; }
  void setWipeOldInstallation(bool wipe) { wipeOldInstallation_ = wipe; }
  bool isForAnyone() const { return forAnyone_; }
  void setForAnyone(bool forAnyone) { forAnyone_ = forAnyone; }
  bool isTethered() const { return tethered_; }
  void setTethered(bool tethered) { tethered_ = tethered; }
  const CString& getTargetFolder() const { return targetFolder_; }
  void setTargetFolder(const CString& folder) { targetFolder_ = folder; }
  bool useOnlineFeatures() const { return useOnlineFeatures_; }
  void setUseOnlineFeatures(bool use) { useOnlineFeatures_ = use; }
  // Not saved: a resumed run checks the bulletin again.
  bool isBulletinChecked() const { return bulletinChecked_; }
  void setBulletinChecked(bool checked) { bulletinChecked_ = checked; }
  bool isRevertToPreviousRevision() const { return revertToPreviousRevision_; }
  void setRevertToPreviousRevision(bool revert) { revertToPreviousRevision_ = revert; }
  void setFullBackup(bool restore, const CString& path) {
    restoreFullBackup_ = restore;
    fullBackupPath_ = path;
  }
  void getFullBackup(bool& restore, CString& path) const {
    restore = restoreFullBackup_;
    path = fullBackupPath_;
  }
  // The wizard mode and the page the resumed wizard starts on.
  void setRebootInfo(int32_t wizardMode, int32_t startingPage) {
    wizardMode_ = wizardMode;
    startingPage_ = startingPage;
  }
  void getRebootInfo(int32_t& wizardMode, int32_t& startingPage) const {
    wizardMode = wizardMode_;
    startingPage = startingPage_;
  }
  // A platform id; kPlatformUnknown while none is known.
  int32_t getTargetPlatform() const { return targetPlatform_; }
  void setTargetPlatform(int32_t platform) { targetPlatform_ = platform; }

  // Replaces the bytes with the document; false when writing failed.
  bool writeXml(std::vector<uint8_t>& bytes) const;
  // True when the whole document reached the file, which is then made
  // writable for every user.
  bool saveToFile(const CString& path) const;

  // Reads a document into this object: saved features are appended to those
  // held, every other member is assigned as its element is read. False for
  // empty bytes, a document without elements and a refused element; what
  // was assigned before a refusal stays.
  bool parse(const std::vector<uint8_t>& bytes);
  // False with `corrupt` clear when the file is missing or cannot be read,
  // with `corrupt` set when it was read but not parsed.
  bool loadFromFile(const CString& path, bool& corrupt);

 private:
  platform::PlatformServices& services_;
  std::vector<CString> features_;
  uint16_t language_ = kDefaultSettingsLanguage;
  bool wipeOldInstallation_ = false;
  bool forAnyone_ = false;
  bool tethered_ = false;
  CString targetFolder_;
  bool useOnlineFeatures_ = true;
  bool bulletinChecked_ = false;
  bool revertToPreviousRevision_ = false;
  bool restoreFullBackup_ = false;
  CString fullBackupPath_;
  int32_t wizardMode_ = 1;
  int32_t startingPage_ = 2;
  int32_t targetPlatform_ = kPlatformUnknown;
};

// The path of "PreviousSettings.xml" in the installer's data folder.
CString previousSettingsPath(const SettingsInstallerContext& installer);

}  // namespace zet::model
