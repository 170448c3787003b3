// Project-wide settings of the installer definition: the program's name,
// version and identifiers, the wizard's texts and images, installation
// folders, clean-up lists, the update server and behaviour switches. Each
// setting has a fixed id and key; values are texts. A settings object
// falls back on another for what it does not hold itself, and in the end
// on one process-wide object of defaults.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/version.h"
#include "os/cstring.h"

namespace zet::model {

enum ProjectSettingId : int32_t {
  kSettingOutputFolder = 0,
  kSettingOutputPackagesSubFolder = 1,
  kSettingOutputFullInstallersSubFolder = 2,
  kSettingOutputUpdateSubFolder = 3,
  kSettingOutputIntermediateFolder = 4,
  kSettingProgramName = 5,
  kSettingProgramShortName = 6,
  kSettingProgramUuid = 7,
  kSettingAuthor = 8,
  kSettingCopyright = 9,
  kSettingCabProvider = 10,
  kSettingCabProgramName = 11,
  kSettingBkGndTheme = 12,
  kSettingBkGndThemeOverride = 13,
  kSettingAllowWipe = 14,
  kSettingWipeExceptions = 15,
  kSettingWipeExtraFolders = 16,
  kSettingAllowRestoreFromBackup = 17,
  kSettingMergeProject = 18,
  kSettingProgramVersion = 19,
  kSettingPackageUuid = 20,
  kSettingLiveUpdateUrl = 21,
  kSettingLiveUpdateUrlDailyBuild = 22,
  kSettingRedistributablesOnline = 23,
  kSettingInstallFolderBaseWindows = 24,
  kSettingInstallFolderWindows = 25,
  kSettingInstallFolderMobile = 26,
  kSettingReleaseNotes = 27,
  kSettingDailyBuild = 28,
  kSettingRevisionNumber = 29,
  kSettingRevisionDate = 30,
  kSettingAllow32bitsOn64Os = 31,
  kSettingRequireAdminRights = 32,
  kSettingAvailablePlatforms = 33,
  kSettingInstallerAppIconPath = 34,
  kSettingTreatBq70AsKq40i = 35,
  kSettingAllowRemoveableMountingPoints = 36,
  kSettingOldMsiProductcode = 37,
  kSettingOldMobileCabProvider = 38,
  kSettingOldMobileCabProgramName = 39,
  kSettingOldRspFilePath = 40,
  kSettingOldMsiInstallerType = 41,
  kSettingMinOSVersion = 42,
  kSettingLaunchApp = 43,
  kSettingProgramsAndFeaturesName = 44,
  kSettingAskForWhichUsers = 45,
  kSettingInstallerIcon = 46,
  kSettingInstallerLogoIC = 47,
  kSettingInstallerLogoQVGA = 48,
  kSettingInstallerMenuButtonIC = 49,
  kSettingInstallerMenuButtonQVGA = 50,
  kSettingWelcomeBannerIC = 51,
  kSettingWelcomeBannerVGA = 52,
  kSettingWelcomeBannerQVGA = 53,
  kSettingWelcomeBannerVert = 54,
  kSettingInstallerTetheredIC = 55,
  kSettingInstallerTetheredVGA = 56,
  kSettingInstallerUntetheredIC = 57,
  kSettingInstallerUntetheredVGA = 58,
  // What settingId gives for a text that is no key.
  kSettingCount = 59,
};

// The longest value the definition reader takes for a setting that names
// something: the longest path the device's file calls take. A setting names
// the program, its folders, files and keys, and each such name copies the
// value.
constexpr int kMaxSettingLength = 32767;

// "AskForWhichUsers" read as a number.
enum WhichUsersChoice : int32_t { kForEveryone = 0, kForCurrentUser = 1, kPromptForUsers = 2 };

// The key of an id; empty outside 0..58.
CString settingKey(int32_t id);
// The id of a key, ignoring case; kSettingCount for any other text.
int32_t settingId(const CString& key);

class ProjectSettings {
 public:
  // Selects the constructor of the process-wide defaults.
  struct Defaults {};

  // No fallback; the default values of the settings that have one.
  explicit ProjectSettings(Defaults);
  // No values; falls back on the given settings, or on the process-wide
  // defaults. The fallback must outlive this object.
  explicit ProjectSettings(const ProjectSettings* fallback = nullptr);

  // This object's value, else the fallback's, else the empty text.
  CString lookup(int32_t id) const;
  // lookup with the program-name and version macros expanded; a value with
  // any other macro is returned expanded up to that macro.
  CString get(int32_t id) const;
  // False, keeping the old value, when validateSetting refuses the text.
  bool set(int32_t id, CString value);
  // Versions must have at most three parts, the revision date must be a
  // year-month-day between 2000 and 3000; everything else is accepted.
  static bool validateSetting(int32_t id, const CString& value);
  // This object's values only; the fallback is untouched.
  void clear() { values_.clear(); }
  bool hasValues() const { return !values_.empty(); }
  // This object's own values in ascending id order.
  const std::map<int32_t, CString>& values() const { return values_; }
  const ProjectSettings* fallback() const { return fallback_; }

  // Typed readings, each through get.
  CString programName() const { return get(kSettingProgramName); }
  CString programShortName() const { return get(kSettingProgramShortName); }
  CString programUuid() const { return get(kSettingProgramUuid); }
  CString author() const { return get(kSettingAuthor); }
  CString copyright() const { return get(kSettingCopyright); }
  CString cabProvider() const { return get(kSettingCabProvider); }
  CString cabProgramName() const { return get(kSettingCabProgramName); }
  // The theme id of the stored name.
  int32_t backgroundTheme() const;
  bool isBackgroundThemeOverride() const { return isYes(kSettingBkGndThemeOverride); }
  // Allowed unless the value is exactly "No".
  bool isWipeAllowed() const { return get(kSettingAllowWipe) != u"No"; }
  CString wipeExceptionsText() const { return get(kSettingWipeExceptions); }
  // The ";"-separated items with every "*" removed.
  std::vector<CString> wipeExceptions() const;
  CString wipeExtraFoldersText() const { return get(kSettingWipeExtraFolders); }
  std::vector<CString> wipeExtraFolders() const;
  bool isRestoreFromBackupAllowed() const { return isYes(kSettingAllowRestoreFromBackup); }
  bool isMergeProject() const { return isYes(kSettingMergeProject); }
  core::Version programVersion() const { return core::Version::fromText(get(kSettingProgramVersion)); }
  CString programVersionText() const { return get(kSettingProgramVersion); }
  CString liveUpdateUrl() const { return get(kSettingLiveUpdateUrl); }
  CString installFolderBaseWindows() const { return get(kSettingInstallFolderBaseWindows); }
  CString installFolderWindows() const { return get(kSettingInstallFolderWindows); }
  CString installFolderMobile() const { return get(kSettingInstallFolderMobile); }
  bool isDailyBuild() const { return isYes(kSettingDailyBuild); }
  core::Version revisionNumber() const { return core::Version::fromText(get(kSettingRevisionNumber)); }
  CString revisionDate() const { return get(kSettingRevisionDate); }
  bool is32bitsOn64OsAllowed() const { return isYes(kSettingAllow32bitsOn64Os); }
  bool isAdminRightsRequired() const { return isYes(kSettingRequireAdminRights); }
  // A platform mask.
  int32_t availablePlatforms() const;
  bool isTreatBq70AsKq40i() const { return isYes(kSettingTreatBq70AsKq40i); }
  bool isRemoveableMountingPointsAllowed() const { return isYes(kSettingAllowRemoveableMountingPoints); }
  CString oldMobileCabProvider() const { return get(kSettingOldMobileCabProvider); }
  CString oldMobileCabProgramName() const { return get(kSettingOldMobileCabProgramName); }
  // The first non-empty of the old provider, the provider and the author.
  CString effectiveOldCabProvider() const;
  // The first non-empty of the old program name, the CAB program name and
  // the program name.
  CString effectiveOldCabProgramName() const;
  // The OS id of the stored Windows version name; 0 for none.
  int32_t minOsVersion() const;
  CString launchApp() const { return get(kSettingLaunchApp); }
  int32_t askForWhichUsers() const;

  bool setProgramName(const CString& name) { return set(kSettingProgramName, name); }
  bool setAuthor(const CString& author) { return set(kSettingAuthor, author); }
  bool setLiveUpdateUrl(const CString& url) { return set(kSettingLiveUpdateUrl, url); }
  // True when the text is a version, whether or not it was stored.
  bool setProgramVersion(const CString& version);
  // False, storing nothing, for a text that is no UUID.
  bool setProgramUuid(const CString& uuid);
  // Stores the theme's name.
  void setBackgroundTheme(int32_t theme);
  bool setRevisionNumber(const core::Version& version) { return set(kSettingRevisionNumber, version.toString()); }
  bool setAvailablePlatforms(int32_t mask) { return set(kSettingAvailablePlatforms, CString::Formatted(u"%d", mask)); }

  static int32_t buildStamp();

 private:
  bool isYes(int32_t id) const { return get(id) == u"Yes"; }

  const ProjectSettings* fallback_;
  std::map<int32_t, CString> values_;
};

// The process-wide defaults every settings object falls back on in the end.
ProjectSettings& defaultProjectSettings();
// Gives the process-wide defaults their initial values again (for tests).
void resetDefaultProjectSettings();

}  // namespace zet::model
