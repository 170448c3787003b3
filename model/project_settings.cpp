/*
 * Stores settings as texts under their ids and answers reads through a chain of fallback objects
 * that ends at one without a fallback. Reading goes from lookup, which finds the raw text, to get,
 * which expands macros against the object that was asked, and then to the typed readers, which
 * interpret the result. Writing goes through set, which validates before it touches the map. The
 * process-wide defaults are created at first use and must keep their address, because other
 * settings objects point to them.
 */
#include "model/project_settings.h"

#include <boost/uuid/string_generator.hpp>
#include <stdexcept>

#include "core/format_text.h"
#include "core/log.h"
#include "core/text_traits.h"
#include "core/text_utils.h"
#include "model/path_macros.h"
#include "os/wide_text.h"
#include "platform/os_names.h"
#include "platform/themes.h"

namespace zet::model {
namespace {

// Indexed by id, so the order must follow ProjectSettingId. The size is fixed by kSettingCount: an
// id added there without a key here would leave a null pointer at the end.
constexpr const char16_t* kSettingKeys[kSettingCount] = {
    u"OutputFolder",
    u"OutputPackagesSubFolder",
    u"OutputFullInstallersSubFolder",
    u"OutputUpdateSubFolder",
    u"OutputIntermediateFolder",
    u"ProgramName",
    u"ProgramShortName",
    u"ProgramUuid",
    u"Author",
    u"Copyright",
    u"CabProvider",
    u"CabProgramName",
    u"BkGndTheme",
    u"BkGndThemeOverride",
    u"AllowWipe",
    u"WipeExceptions",
    u"WipeExtraFolders",
    u"AllowRestoreFromBackup",
    u"MergeProject",
    u"ProgramVersion",
    u"PackageUuid",
    u"LiveUpdateUrl",
    u"LiveUpdateUrlDailyBuild",
    u"RedistributablesOnline",
    u"InstallFolderBaseWindows",
    u"InstallFolderWindows",
    u"InstallFolderMobile",
    u"ReleaseNotes",
    u"DailyBuild",
    u"RevisionNumber",
    u"RevisionDate",
    u"Allow32bitsOn64Os",
    u"RequireAdminRights",
    u"AvailablePlatforms",
    u"InstallerAppIconPath",
    u"TreatBq70AsKq40i",
    u"AllowRemoveableMountingPoints",
    u"OldMsiProductcode",
    u"OldMobileCabProvider",
    u"OldMobileCabProgramName",
    u"OldRspFilePath",
    u"OldMsiInstallerType",
    u"MinOSVersion",
    u"LaunchApp",
    u"ProgramsAndFeaturesName",
    u"AskForWhichUsers",
    u"InstallerIcon",
    u"InstallerLogoIC",
    u"InstallerLogoQVGA",
    u"InstallerMenuButtonIC",
    u"InstallerMenuButtonQVGA",
    u"WelcomeBannerIC",
    u"WelcomeBannerVGA",
    u"WelcomeBannerQVGA",
    u"WelcomeBannerVert",
    u"InstallerTetheredIC",
    u"InstallerTetheredVGA",
    u"InstallerUntetheredIC",
    u"InstallerUntetheredVGA",
};

// The defaults, in the order they are set.
constexpr struct {
  int32_t id;
  const char16_t* value;
} kDefaultValues[] = {
    {kSettingAllow32bitsOn64Os, u"Yes"},
    {kSettingRequireAdminRights, u"No"},
    {kSettingOldMsiInstallerType, u"LegacyInstall"},
    {kSettingProgramsAndFeaturesName, u"<PROGRAMNAME>"},
    {kSettingTreatBq70AsKq40i, u"No"},
    {kSettingAskForWhichUsers, u"Prompt"},
    {kSettingAllowRemoveableMountingPoints, u"No"},
    {kSettingBkGndThemeOverride, u"No"},
    {kSettingAllowWipe, u"Yes"},
    {kSettingAllowRestoreFromBackup, u"No"},
    {kSettingInstallFolderBaseWindows, u"<USERDEP_PROGRAM_FILES>"},
};

constexpr int32_t kBuildStamp = 2003150912;
// Versions of the program and its revision have at most major, minor, patch.
constexpr int kMaxVersionParts = 3;
constexpr int32_t kMinYear = 2000;
constexpr int32_t kMaxYear = 3000;

bool isVersionText(const CString& text, int maxParts) {
  core::Version version;
  return version.parse(text) && version.count() <= maxParts;
}

// year-month-day; the day is not checked against the month's length.
bool parseDate(const CString& text) {
  const int firstDash = text.Find(u'-');
  const int secondDash = firstDash < 0 ? -1 : text.Find(u'-', firstDash + 1);
  // Exactly two dashes are required; a third one refuses the text.
  if (secondDash < 0 || text.Find(u'-', secondDash + 1) >= 0) return false;
  // The fields are not cut out, so the reads of year and month count on parseLong stopping at the
  // next dash. In "2012-02-31" the dashes are at 4 and 7 and the reads start at 0, 5 and 8; the
  // date is accepted.
  const int32_t year = os::parseLong(text.c_str());
  const int32_t month = os::parseLong(text.c_str() + firstDash + 1);
  const int32_t day = os::parseLong(text.c_str() + secondDash + 1);
  return year >= kMinYear && year <= kMaxYear && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

std::vector<CString> splitAtSemicolons(const CString& text) {
  std::vector<CString> items;
  CString item;
  int position = 0;
  while (core::tokenize(text, item, u";", position, false)) items.push_back(item);
  return items;
}

CString firstNonEmpty(std::initializer_list<CString> texts) {
  for (const CString& text : texts) {
    if (!text.IsEmpty()) return text;
  }
  return CString();
}

// Overwrites the listed settings and leaves others alone, so a full reset has to clear the object
// first.
void setDefaults(ProjectSettings& settings) {
  for (const auto& entry : kDefaultValues) settings.set(entry.id, entry.value);
}

}  // namespace

// settingId's answer for an unknown key, kSettingCount, is outside the range and gives an empty
// text.
CString settingKey(int32_t id) { return id >= 0 && id < kSettingCount ? CString(kSettingKeys[id]) : CString(); }

int32_t settingId(const CString& key) {
  for (int32_t id = 0; id < kSettingCount; ++id) {
    if (core::compareNoCase(key, kSettingKeys[id]) == 0) return id;
  }
  return kSettingCount;
}

// The fallback must be null here. It ends the recursion of lookup, and asking for
// defaultProjectSettings while its static object is still being constructed would re-enter that
// initialization.
ProjectSettings::ProjectSettings(Defaults) : fallback_(nullptr) { setDefaults(*this); }

ProjectSettings::ProjectSettings(const ProjectSettings* fallback)
    : fallback_(fallback != nullptr ? fallback : &defaultProjectSettings()) {}

CString ProjectSettings::lookup(int32_t id) const {
  const auto found = values_.find(id);
  // A stored value wins even when it is empty, so storing an empty text hides the fallback's
  // value; clear brings it back into view.
  if (found != values_.end()) return found->second;
  return fallback_ != nullptr ? fallback_->lookup(id) : CString();
}

// Macros are resolved on this object even when the text comes from a fallback. With "Demo" stored
// as the program name, kSettingProgramsAndFeaturesName finds "<PROGRAMNAME>" in the defaults and
// reads as "Demo". Successful expansion also collapses separators, so the result can differ from
// lookup for a text without macros.
CString ProjectSettings::get(int32_t id) const {
  CString expanded;
  // A refused expansion still gives what was expanded before the macro that
  // stopped it.
  expandMacrosInPlace(lookup(id), *this, expanded);
  return expanded;
}

bool ProjectSettings::set(int32_t id, CString value) {
  if (!validateSetting(id, value)) return false;
  values_[id] = std::move(value);
  return true;
}

bool ProjectSettings::validateSetting(int32_t id, const CString& value) {
  // The checks see the text as it will be stored, with its macros unexpanded.
  switch (id) {
    case kSettingProgramVersion:
    case kSettingRevisionNumber:
      return isVersionText(value, kMaxVersionParts);
    case kSettingRevisionDate:
      return parseDate(value);
    default:
      return true;
  }
}

int32_t ProjectSettings::backgroundTheme() const { return platform::parseTheme(get(kSettingBkGndTheme)); }

std::vector<CString> ProjectSettings::wipeExceptions() const {
  std::vector<CString> items = splitAtSemicolons(get(kSettingWipeExceptions));
  // "*.log" becomes ".log". An item made of nothing but "*" becomes empty and stays in the list.
  for (CString& item : items) item.Remove(u'*');
  return items;
}

std::vector<CString> ProjectSettings::wipeExtraFolders() const {
  return splitAtSemicolons(get(kSettingWipeExtraFolders));
}

// The mask is stored as a decimal number, not as platform names: Win32 with Win64 is "48".
int32_t ProjectSettings::availablePlatforms() const { return os::parseLong(get(kSettingAvailablePlatforms)); }

CString ProjectSettings::effectiveOldCabProvider() const {
  // The candidates are compared after expansion, so one that expands to nothing is passed over
  // too.
  return firstNonEmpty({oldMobileCabProvider(), cabProvider(), author()});
}

CString ProjectSettings::effectiveOldCabProgramName() const {
  return firstNonEmpty({oldMobileCabProgramName(), cabProgramName(), programName()});
}

int32_t ProjectSettings::minOsVersion() const { return platform::parseOsName(get(kSettingMinOSVersion)); }

int32_t ProjectSettings::askForWhichUsers() const {
  const CString value = get(kSettingAskForWhichUsers);
  if (value == u"For Everyone") return kForEveryone;
  if (value == u"For Current") return kForCurrentUser;
  // The default "Prompt" ends here, and so does any text other than the two above.
  return kPromptForUsers;
}

bool ProjectSettings::setProgramVersion(const CString& version) {
  core::Version parsed;
  // The number of parts is not checked here. For a version of more than three parts set refuses
  // the text and the old value stays, yet the result is true.
  if (!parsed.parse(version)) return false;
  set(kSettingProgramVersion, version);
  return true;
}

bool ProjectSettings::setProgramUuid(const CString& uuid) {
  try {
    // The generator serves as a check, throwing std::runtime_error for malformed text. Its result
    // is dropped, and the caller's spelling is what gets stored.
    boost::uuids::string_generator()(core::toUtf8(uuid));
  } catch (const std::runtime_error&) {
    core::logWide(u"Program UUID \"%s\" refused", uuid);
    return false;
  }
  return set(kSettingProgramUuid, uuid);
}

void ProjectSettings::setBackgroundTheme(int32_t theme) { set(kSettingBkGndTheme, platform::themeName(theme)); }

int32_t ProjectSettings::buildStamp() { return kBuildStamp; }

ProjectSettings& defaultProjectSettings() {
  // A function-local static is initialized once, at the first call, even when threads arrive
  // together.
  static ProjectSettings defaults{ProjectSettings::Defaults{}};
  return defaults;
}

void resetDefaultProjectSettings() {
  ProjectSettings& defaults = defaultProjectSettings();
  // Emptied in place, since other objects hold this address as their fallback. Without the clear,
  // a program name set earlier would survive, as it is not among the default values.
  defaults.clear();
  setDefaults(defaults);
}

}  // namespace zet::model
