/*
 * Replaces macros such as "<TARGETDIR>" in paths by settings values, folders or installer
 * variables. The three entry points fill an Expansion with the sources they allow and run
 * expandMacros, which asks macroValue for one token at a time and scans the result again, so
 * values may hold macros themselves. Two rules limit the text: a macro name may be used once per
 * set of used names, and a folder may be named only while the folder permission is there. The two
 * entry points that hand out a text also collapse repeated separators at the end.
 */
#include "model/path_macros.h"

#include <algorithm>
#include <string>

#include "core/format_text.h"
#include "core/log.h"
#include "core/text_utils.h"
#include "model/platform_id.h"

namespace zet::model {
namespace {

// Shell folder ids (CSIDL numbers).
constexpr int32_t kFolderDesktop = 0;
constexpr int32_t kFolderPrograms = 2;
constexpr int32_t kFolderPersonal = 5;
constexpr int32_t kFolderStartup = 7;
constexpr int32_t kFolderStartMenu = 11;
constexpr int32_t kFolderCommonDesktop = 16;
constexpr int32_t kFolderAppData = 26;
constexpr int32_t kFolderWindows = 36;
constexpr int32_t kFolderProgramFiles = 38;
// Stands in rows whose value is no shell folder. A kShellFolder row must not hold it, because
// folderMacroValue passes the number straight to getSpecialFolder.
constexpr int32_t kNoFolder = -1;

// Tells folderMacroValue where a value comes from: the caller's target folder, a folder id asked
// of the platform services, the row's own text, or the root of the drive that holds Windows.
enum class FolderSource { kTarget, kShellFolder, kFixedText, kSystemDrive };

// The two folder ids are read only for kShellFolder and the text only for kFixedText, so the other
// rows leave them at kNoFolder and null.
struct FolderMacro {
  const char16_t* name;
  FolderSource source;
  int32_t allUsersFolder;
  int32_t currentUserFolder;
  const char16_t* text;
};

// Names must be in upper case, since the lookup compares them exactly with an upper-cased name.
// The kind of installation matters only where the two ids differ: USERDEP_DESKTOP asks for folder
// 16 for all users and for folder 0 for the current user.
constexpr FolderMacro kFolderMacros[] = {
    {u"TARGETDIR", FolderSource::kTarget, kNoFolder, kNoFolder, nullptr},
    {u"INSTALLDIR", FolderSource::kTarget, kNoFolder, kNoFolder, nullptr},
    {u"APPDATA", FolderSource::kShellFolder, kFolderAppData, kFolderAppData, nullptr},
    {u"COMMON_APPDATA", FolderSource::kShellFolder, kFolderAppData, kFolderAppData, nullptr},
    {u"LOCAL_APPDATA", FolderSource::kShellFolder, kFolderAppData, kFolderAppData, nullptr},
    {u"USERDEP_APPDATA", FolderSource::kShellFolder, kFolderAppData, kFolderAppData, nullptr},
    {u"COMMON_DESKTOPDIRECTORY", FolderSource::kShellFolder, kFolderCommonDesktop, kFolderCommonDesktop, nullptr},
    {u"COMMON_DOCUMENTS", FolderSource::kShellFolder, kFolderPersonal, kFolderPersonal, nullptr},
    {u"MYDOCUMENTS", FolderSource::kShellFolder, kFolderPersonal, kFolderPersonal, nullptr},
    {u"USERDEP_DOCUMENTS", FolderSource::kShellFolder, kFolderPersonal, kFolderPersonal, nullptr},
    {u"COMMON_PROGRAMS", FolderSource::kShellFolder, kFolderPrograms, kFolderPrograms, nullptr},
    {u"PROGRAM_FILESX86", FolderSource::kShellFolder, kFolderPrograms, kFolderPrograms, nullptr},
    {u"PROGRAM_FILES_COMMON", FolderSource::kShellFolder, kFolderPrograms, kFolderPrograms, nullptr},
    {u"PROGRAM_FILES_COMMONX86", FolderSource::kShellFolder, kFolderPrograms, kFolderPrograms, nullptr},
    {u"DESKTOP", FolderSource::kShellFolder, kFolderDesktop, kFolderDesktop, nullptr},
    {u"PROGRAM_FILES", FolderSource::kShellFolder, kFolderProgramFiles, kFolderProgramFiles, nullptr},
    {u"STARTMENU", FolderSource::kShellFolder, kFolderStartMenu, kFolderStartMenu, nullptr},
    {u"STARTUP", FolderSource::kShellFolder, kFolderStartup, kFolderStartup, nullptr},
    {u"SYSTEM", FolderSource::kShellFolder, kFolderWindows, kFolderWindows, nullptr},
    {u"SYSTEMX86", FolderSource::kShellFolder, kFolderWindows, kFolderWindows, nullptr},
    {u"WINDOWS", FolderSource::kShellFolder, kFolderWindows, kFolderWindows, nullptr},
    {u"USERDEP_PROGRAM_FILES", FolderSource::kShellFolder, kFolderProgramFiles, kFolderAppData, nullptr},
    {u"USERDEP_PROGRAM_FILESX86", FolderSource::kShellFolder, kFolderPrograms, kFolderAppData, nullptr},
    {u"USERDEP_DESKTOP", FolderSource::kShellFolder, kFolderCommonDesktop, kFolderDesktop, nullptr},
    {u"7Q_SYSTEMFS", FolderSource::kFixedText, kNoFolder, kNoFolder, u"\\SystemFS"},
    {u"FLASHVOL", FolderSource::kFixedText, kNoFolder, kNoFolder, u"\\Flashvol"},
    {u"SYSTEMDRIVE", FolderSource::kSystemDrive, kNoFolder, kNoFolder, nullptr},
};

// Each name needs its branch in settingsMacroValue as well. A name listed here alone would be
// taken for a settings macro and then fail to expand.
constexpr const char16_t* kSettingsMacros[] = {
    u"PROGRAMNAME",          u"PROGRAMVERSION",       u"PROGRAMVERSION_MAJOR",
    u"PROGRAMVERSION_MINOR", u"PROGRAMVERSION_PATCH", u"PROGRAMVERSION_REVISION",
};

// The platforms and groups a folder variable must hold folder values for.
constexpr int32_t kFolderVariableKeys[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, kPlatformWindows, kPlatformControllers,
                                           kPlatformAll};

// Variables that refer to others by their values may not go deeper than
// this; a cycle among them ends here instead of recursing without end.
constexpr int kMaxVariableDepth = 64;

// The name must already be in upper case. The result points into the static table, so it stays
// valid; null means that the name is no folder macro.
const FolderMacro* findFolderMacro(const CString& upperName) {
  for (const FolderMacro& macro : kFolderMacros) {
    if (upperName == macro.name) return &macro;
  }
  return nullptr;
}

CString upperCased(const CString& text) {
  CString upper = text;
  upper.MakeUpper();
  return upper;
}

bool isSeparator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

// The state of one expansion run. The pointers are borrowed and must outlive the run; null
// settings, variables or services switch that source off, but usedNames must be set.
// folderPermission changes while the tokens are worked through.
struct Expansion {
  const ProjectSettings* settings = nullptr;
  const InstallerVariableList* variables = nullptr;
  bool allUsers = true;
  platform::PlatformServices* services = nullptr;
  int32_t platform = kPlatformUnknown;
  CString targetFolder;
  UsedMacroNames* usedNames = nullptr;
  bool folderPermission = false;
};

// The parts of a macro token "<name/prefix/suffix>".
struct MacroToken {
  CString name;
  CString prefix;
  CString suffix;
  bool decorated = false;  // it has a prefix part, a suffix part or both
};

// Takes the text between the angle brackets. "NAME/-v/!" gives the prefix "-v" and the suffix "!",
// while "NAME/-v" has a prefix only. Slashes after the second one stay in the suffix.
MacroToken splitMacro(const CString& inner) {
  MacroToken token;
  const int firstSlash = inner.Find(u'/');
  if (firstSlash < 0) {
    token.name = inner;
    return token;
  }
  token.decorated = true;
  token.name = inner.Left(firstSlash);
  const int secondSlash = inner.Find(u'/', firstSlash + 1);
  if (secondSlash < 0) {
    token.prefix = inner.Mid(firstSlash + 1);
    return token;
  }
  token.prefix = inner.Mid(firstSlash + 1, secondSlash - firstSlash - 1);
  token.suffix = inner.Mid(secondSlash + 1);
  return token;
}

// The settings macros take the raw settings values: macros inside them are
// expanded by the rescan of the output, under the same set of used names,
// so a program name that names itself is refused rather than expanded
// without end.
bool settingsMacroValue(const CString& name, const ProjectSettings& settings, CString& value) {
  const auto versionPart = [&](int index) {
    const core::Version version = core::Version::fromText(settings.lookup(kSettingProgramVersion));
    // A component that the version does not have gives an empty text, and expandMacros then drops
    // the token's prefix and suffix too.
    return index < version.count() ? CString::Formatted(u"%d", version.component(index)) : CString();
  };
  if (name == u"PROGRAMNAME") {
    value = settings.lookup(kSettingProgramName);
  } else if (name == u"PROGRAMVERSION") {
    value = settings.lookup(kSettingProgramVersion);
  } else if (name == u"PROGRAMVERSION_MAJOR") {
    value = versionPart(0);
  } else if (name == u"PROGRAMVERSION_MINOR") {
    value = versionPart(1);
  } else if (name == u"PROGRAMVERSION_PATCH") {
    value = versionPart(2);
  } else if (name == u"PROGRAMVERSION_REVISION") {
    // The revision has a setting of its own and is not the fourth component of the program
    // version.
    value = core::Version::fromText(settings.lookup(kSettingRevisionNumber)).toString();
  } else {
    return false;
  }
  return true;
}

// Paths of desktop Windows carry drive letters; those of the devices, whose
// platform services the installer runs on, never do.
bool isDriveLess(platform::PlatformServices& services) {
  int32_t deviceType = 0;
  services.getDeviceType(deviceType, false);
  return !isDesktopWindowsModel(deviceType);
}

bool folderMacroValue(const FolderMacro& macro, const Expansion& expansion, CString& value) {
  platform::PlatformServices& services = *expansion.services;
  switch (macro.source) {
    case FolderSource::kTarget:
      value = expansion.targetFolder;
      return true;
    case FolderSource::kFixedText:
      value = macro.text;
      return true;
    case FolderSource::kSystemDrive: {
      if (isDriveLess(services)) {
        value = u"\\";
        return true;
      }
      CString windows;
      services.getSpecialFolder(kFolderWindows, windows);
      // "D:\Windows" has its first backslash at index 2, so the first three characters, "D:\", are
      // the drive. Any other form, an empty text included, falls back to "C:\".
      value = windows.Find(u'\\') == 2 ? windows.Left(3) : CString(u"C:\\");
      return true;
    }
    case FolderSource::kShellFolder: {
      // The id is chosen by the kind of installation alone; the platform of the expansion plays no
      // part here.
      const int32_t folder = expansion.allUsers ? macro.allUsersFolder : macro.currentUserFolder;
      if (services.getSpecialFolder(folder, value)) return true;
      core::logNarrow("Special folder %d for a path macro is not known", folder);
      return false;
    }
  }
  return false;
}

// Every value of the variable for the folder keys is empty or names a
// folder, directly or through other variables.
bool isFolderValue(const InstallerVariableList& variables, const InstallerVariable& variable, int32_t platform,
                   int32_t user, int depth) {
  // Depth starts at 0, so a chain may run through 65 values before it is refused.
  if (depth > kMaxVariableDepth) return false;
  const CString& value = variable.exactValue(platform, user);
  // An empty value raises no objection, so a variable need not have a value for every key that is
  // tested.
  if (value.IsEmpty()) return true;
  const int close = value.Find(u'>');
  // Only the macro at the very start decides: "<TARGETDIR>\Data" can name a folder, "C:\Data" and
  // "Data\<TARGETDIR>" do not.
  if (value[0] != u'<' || close < 0) return false;
  const CString name = upperCased(value.Mid(1, close - 1));
  if (isFolderMacroName(name)) return true;
  if (isSettingsMacroName(name)) return false;
  const auto referenced = variables.find(name);
  if (!referenced) return false;
  int32_t resolvedPlatform = 0;
  int32_t resolvedUser = 0;
  // A referenced variable without a value for this key is treated like an empty value.
  if (!referenced->resolvedKey(platform, user, resolvedPlatform, resolvedUser)) return true;
  // The walk goes on with the key that was resolved, because exactValue does no fallback of its
  // own and would find nothing under the requested key.
  return isFolderValue(variables, *referenced, resolvedPlatform, resolvedUser, depth + 1);
}

// One value that names no folder is enough to deny it. Only general values are looked at, keys
// without a value pass, and so a variable with no values at all counts as a folder variable.
bool isFolderVariable(const InstallerVariableList& variables, const InstallerVariable& variable) {
  return std::all_of(std::begin(kFolderVariableKeys), std::end(kFolderVariableKeys), [&](int32_t platform) {
    return isFolderValue(variables, variable, platform, kUserGeneral, 0);
  });
}

// The permission is spent by the first folder. In "<TARGETDIR><DESKTOP>" the second macro is
// refused once the first has become a path, as a full path cannot stand in the middle of another.
bool takeFolderPermission(Expansion& expansion, const CString& name) {
  if (!expansion.folderPermission) {
    core::logWide(u"Path macro %s names a second folder", name);
    return false;
  }
  expansion.folderPermission = false;
  return true;
}

// The order decides who owns a name: settings macros come first, then folder macros, then
// installer variables, so a variable with the name of an earlier kind is not reached. Without
// services the folder names are looked up as variables instead.
bool macroValue(const CString& name, Expansion& expansion, CString& value) {
  if (isSettingsMacroName(name)) {
    return expansion.settings != nullptr && settingsMacroValue(name, *expansion.settings, value);
  }
  if (expansion.services != nullptr) {
    if (const FolderMacro* macro = findFolderMacro(name)) {
      return takeFolderPermission(expansion, name) && folderMacroValue(*macro, expansion, value);
    }
  }
  if (expansion.variables == nullptr) return false;
  const auto variable = expansion.variables->find(name);
  if (!variable) {
    core::logWide(u"Path macro %s is no installer variable", name);
    return false;
  }
  // A variable that stands for a folder is bound by the same limit as a folder macro, otherwise it
  // could bring a second path into the text.
  if (isFolderVariable(*expansion.variables, *variable) && !takeFolderPermission(expansion, name)) return false;
  // The current-user key is asked for only on desktop Windows; elsewhere the general value is used
  // even when allUsers is false.
  const int32_t user =
      isWindowsPlatform(expansion.platform) && !expansion.allUsers ? kUserCurrentOnly : kUserGeneral;
  value = variable->valueFor(expansion.platform, user);
  // A variable that exists but has no value for this platform is no failure: its token simply
  // disappears from the text.
  return true;
}

// Each round either moves on to the next "<" or replaces one token in out. Since a replacement
// uses up a name for good, variables that refer to each other end in a refusal instead of a loop.
// After false, out may hold a partly expanded text.
bool expandMacros(const CString& text, Expansion& expansion, CString& out) {
  out = text;
  int position = 0;
  for (;;) {
    const int length = out.GetLength();
    if (position >= length) return true;
    if (out[position] != u'<') {
      const int next = out.Find(u'<', position);
      position = next < 0 ? length : next;
      continue;
    }
    const int close = out.Find(u'>', position);
    // A "<" without a closing ">" is taken as a token that runs to the end of the text.
    const int innerEnd = close < 0 ? length : close;
    const int tokenEnd = close < 0 ? length : close + 1;
    // A token at the very start may name a folder again. This lets a folder variable work: it
    // spends the permission, its value "<TARGETDIR>\Data" then stands at the start, and the macro
    // inside gets a new one.
    if (position == 0) expansion.folderPermission = true;
    const MacroToken token = splitMacro(out.Mid(position + 1, innerEnd - position - 1));
    const CString name = upperCased(token.name);
    // The name is recorded before its value is known and is not released afterwards, so even a
    // plain repetition such as "<PROGRAMNAME> <PROGRAMNAME>" fails.
    if (!expansion.usedNames->insert(name).second) {
      core::logWide(u"Path macro %s is used twice in %s", name, text);
      return false;
    }
    CString value;
    if (!macroValue(name, expansion, value)) return false;
    // Prefix and suffix appear only around a value that is not empty. "App<PROGRAMVERSION/ v/>"
    // gives "App v1.2" for version 1.2 and just "App" when the version is empty.
    if (!value.IsEmpty() && token.decorated) value = token.prefix + value + token.suffix;
    out = out.Left(position) + value + out.Mid(tokenEnd);
    // Starting over lets macros inside the inserted value be expanded, and lets a macro that has
    // come to stand at the start be seen there.
    position = 0;
  }
}

}  // namespace

bool expandMacrosForDevice(const CString& text, const InstallDataBase* holder, bool allUsers,
                           platform::PlatformServices& services, const CString& targetFolder, CString& out) {
  UsedMacroNames usedNames;
  Expansion expansion;
  // The holder supplies both the settings and the variables. With a null holder only folder macros
  // can be expanded.
  expansion.settings = holder != nullptr ? &holder->projectSettings() : nullptr;
  expansion.variables = holder;
  expansion.allUsers = allUsers;
  expansion.services = &services;
  int32_t deviceType = 0;
  services.getDeviceType(deviceType, false);
  expansion.platform = platformFromDeviceModel(deviceType);
  expansion.targetFolder = targetFolder;
  expansion.usedNames = &usedNames;
  expansion.folderPermission = true;
  if (!expandMacros(text, expansion, out)) return false;
  // Joined values can double a separator: "C:\" followed by "\Data" gives "C:\\Data", which
  // becomes "C:\Data" here.
  collapseSeparators(out);
  return true;
}

// A trial run of the same expansion for a chosen platform, always as an installation for all users
// and with an empty target folder. The used names belong to the caller: a set passed to several
// calls makes a name from an earlier text count as a repetition.
bool checkMacrosForPlatform(const CString& text, const InstallDataBase* holder, platform::PlatformServices* services,
                            int32_t platform, UsedMacroNames& usedNames) {
  Expansion expansion;
  expansion.settings = holder != nullptr ? &holder->projectSettings() : nullptr;
  expansion.variables = holder;
  expansion.allUsers = true;
  expansion.services = services;
  expansion.platform = platform;
  expansion.usedNames = &usedNames;
  expansion.folderPermission = true;
  CString discarded;
  return expandMacros(text, expansion, discarded);
}

bool expandMacrosInPlace(const CString& text, const ProjectSettings& settings, CString& out) {
  UsedMacroNames usedNames;
  Expansion expansion;
  // Neither variables nor services are set, so a macro that is no settings macro makes the call
  // fail.
  expansion.settings = &settings;
  expansion.platform = kPlatformUnknown;
  expansion.usedNames = &usedNames;
  expansion.folderPermission = false;
  if (!expandMacros(text, expansion, out)) return false;
  collapseSeparators(out);
  return true;
}

// Keeps the first separator of each run, so "a\/b" becomes "a\b" and a pair at the start shrinks
// to one.
void collapseSeparators(CString& text) {
  int start = 0;
  if (text.GetLength() >= 5) {
    for (const char16_t* scheme : {u"https:", u"http:", u"ftp:"}) {
      const int length = static_cast<int>(std::char_traits<char16_t>::length(scheme));
      if (text.GetLength() >= length + 2 && core::compareNoCase(text.Left(length), scheme) == 0 &&
          isSeparator(text[length]) && isSeparator(text[length + 1])) {
        start = length + 2;
        break;
      }
    }
  }
  std::u16string result = text.str().substr(0, static_cast<std::size_t>(start));
  for (int i = start; i < text.GetLength(); ++i) {
    const char16_t unit = text[i];
    if (isSeparator(unit) && !result.empty() && isSeparator(result.back())) continue;
    result.push_back(unit);
  }
  text = CString(std::move(result));
}

bool isFolderMacroName(const CString& name) { return findFolderMacro(upperCased(name)) != nullptr; }

bool isSettingsMacroName(const CString& name) {
  const CString upper = upperCased(name);
  return std::any_of(std::begin(kSettingsMacros), std::end(kSettingsMacros),
                     [&](const char16_t* macro) { return upper == macro; });
}

bool isTargetDirName(const CString& name) {
  // These are the names of the kTarget rows in the folder table, with and without brackets; a new
  // name for the target folder has to be added in both places.
  for (const char16_t* word : {u"TARGETDIR", u"INSTALLDIR", u"<TARGETDIR>", u"<INSTALLDIR>"}) {
    if (core::compareNoCase(name, word) == 0) return true;
  }
  return false;
}

}  // namespace zet::model
