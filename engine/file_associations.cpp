/*
 * Writes and deletes the registry keys that tie file extensions to a program. Writing and removing
 * both take an association's extensions one by one and derive the key names with keysOf and the
 * root with rootOf, so a removal finds what a write made as long as the target's settings are the
 * same. For each extension the program key is filled first and the extension key is pointed at it
 * last. A failure with one extension does not stop the others.
 */
#include "engine/file_associations.h"

#include <vector>

#include "core/format_text.h"
#include "core/log.h"

namespace zet::engine {
namespace {

// Verb slots 0 and 1 both name "open": a later slot replaces the command
// of an earlier one.
constexpr const char16_t* kVerbKeyNames[] = {u"open",    u"open",    u"edit",    u"play",
                                             u"print",   u"preview", u"explore", u"find"};
constexpr char16_t kClassesKey[] = u"Software\\Classes\\";
constexpr char16_t kUserChoiceKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";

platform::RegistryKey rootOf(const FileAssociationTarget& target) {
  if (!target.windows) return os::HKEY_CLASSES_ROOT;
  return target.administrativeRights ? os::HKEY_LOCAL_MACHINE : os::HKEY_CURRENT_USER;
}

// With the program id "Zet" and the extension "dat", a desktop target gets ".dat", "Zet.dat",
// "Software\Classes\Zet.dat" and "Software\Classes\.dat"; on a device the two keys are just
// "Zet.dat" and ".dat".
struct ExtensionKeys {
  CString extension;    // with its leading "."
  CString programName;  // program id followed by the extension
  CString programKey;
  CString extensionKey;
};

// False for an extension without a name: a key named "." would take over
// every file without one.
bool keysOf(const FileAssociationTarget& target, const model::FileAssociation& association,
            const model::FileExtension& extension, ExtensionKeys& keys) {
  keys.extension = extension.name();
  if (keys.extension.IsEmpty() || keys.extension[0] != u'.') keys.extension = u"." + keys.extension;
  // An empty name has become "." by now, one character long, and is refused; "c" has become ".c"
  // and passes.
  if (keys.extension.GetLength() < 2) return false;
  keys.programName = association.progId() + keys.extension;
  keys.programKey = target.windows ? kClassesKey + keys.programName : keys.programName;
  keys.extensionKey = target.windows ? kClassesKey + keys.extension : keys.extension;
  return true;
}

bool setDefault(platform::PlatformServices& services, platform::RegistryKey root, const CString& key,
                const CString& text) {
  // The empty value name stands for the key's default value.
  if (services.writeRegistryString(root, key, 0, CString(), text, false)) return true;
  core::logWide(u"Cannot write the default value of %s", key);
  return false;
}

// Drops what users chose themselves for the extension, which would hide
// the new association from them.
void dropUserChoices(const FileAssociationTarget& target, const CString& extension) {
  platform::PlatformServices& services = target.services;
  if (!target.allUsers) {
    services.regDeleteKey(os::HKEY_CURRENT_USER, kUserChoiceKey + extension, 0);
    return;
  }
  CString user;
  CString className;
  std::vector<CString> users;
  // The names are gathered first, so the enumeration by index has ended before any deletion below
  // HKEY_USERS starts.
  for (uint32_t index = 0; services.regEnumKey(os::HKEY_USERS, index, user, className); ++index) users.push_back(user);
  for (const CString& name : users) services.regDeleteKey(os::HKEY_USERS, name + u"\\" + kUserChoiceKey + extension, 0);
}

bool writeExtension(const FileAssociationTarget& target, const model::FileAssociation& association,
                    const model::FileExtension& extension) {
  platform::PlatformServices& services = target.services;
  const platform::RegistryKey root = rootOf(target);
  ExtensionKeys keys;
  if (!keysOf(target, association, extension, keys)) {
    core::logWide(u"File association %s: an extension without a name is skipped", association.progId());
    return false;
  }
  platform::RegistryKey programKey = 0;
  if (!services.regCreateKey(root, keys.programKey, 0, programKey)) {
    core::logWide(u"Cannot create the registry key %s", keys.programKey);
    return false;
  }
  // Only the key's existence matters here: the values below are written by path, so the handle is
  // closed at once.
  services.regCloseKey(programKey);
  bool ok = true;
  if (!association.description().IsEmpty()) ok = setDefault(services, root, keys.programKey, association.description());
  CString icon;
  if (!association.iconPath().IsEmpty() && target.expand(association.iconPath(), icon)) {
    // "app.exe" with index 2 becomes "app.exe,2"; a negative index adds nothing.
    if (association.iconIndex() >= 0) icon.AppendFormat(u",%d", association.iconIndex());
    // The call stands before "&& ok" so that it still runs after an earlier write failed.
    ok = setDefault(services, root, keys.programKey + u"\\DefaultIcon", icon) && ok;
  }
  CString program;
  if (!extension.command().IsEmpty() && target.expand(extension.command(), program)) {
    const CString shell = keys.programKey + u"\\shell";
    platform::RegistryKey shellKey = 0;
    if (services.regCreateKey(root, shell, 0, shellKey)) services.regCloseKey(shellKey);
    // The verb number indexes kVerbKeyNames, which therefore needs an entry for each number up to
    // kLastFileActionVerb.
    for (int32_t verb = 0; verb <= model::kLastFileActionVerb; ++verb) {
      const CString command = extension.getVerbCommand(verb);
      if (command.IsEmpty()) continue;
      // The quotes keep a program path with spaces in one piece when the command line is taken
      // apart.
      ok = setDefault(services, root, shell + u"\\" + kVerbKeyNames[verb] + u"\\command",
                      CString::Formatted(u"\"%s\" %s", program, command)) &&
           ok;
    }
    // The extension is claimed only here, once there is a program path to open it with. Without a
    // command the program key stays with nothing pointing at it, a case that
    // removeFileAssociationKeys meets as an empty pointsAt.
    ok = setDefault(services, root, keys.extensionKey, keys.programName) && ok;
  }
  if (extension.resetsAssociations() && target.windows) dropUserChoices(target, keys.extension);
  return ok;
}

}  // namespace

bool writeFileAssociationKeys(const FileAssociationTarget& target, const model::FileAssociation& association) {
  bool ok = true;
  for (int i = 0; i < association.getExtensionCount(); ++i) {
    ok = writeExtension(target, association, *association.getExtension(i)) && ok;
  }
  return ok;
}

void removeFileAssociationKeys(const FileAssociationTarget& target, const model::FileAssociation& association,
                               const KeyRemovalHook& beforeRemoval) {
  platform::PlatformServices& services = target.services;
  const platform::RegistryKey root = rootOf(target);
  for (int i = 0; i < association.getExtensionCount(); ++i) {
    ExtensionKeys keys;
    if (!keysOf(target, association, *association.getExtension(i), keys)) continue;
    CString pointsAt;
    services.readRegistryString(root, keys.extensionKey, 0, CString(), pointsAt);
    if (!pointsAt.IsEmpty()) {
      if (core::compareNoCase(pointsAt, keys.programName) != 0) {
        core::logWide(u"The extension %s belongs to %s now: its association is left", keys.extension, pointsAt);
        continue;
      }
      if (beforeRemoval) beforeRemoval(root, keys.extensionKey);
      // The extension key goes before the program key, so that a stop between the two deletions
      // does not leave the extension pointing at a key that is gone.
      services.regDeleteKey(root, keys.extensionKey, 0);
    }
    if (beforeRemoval) beforeRemoval(root, keys.programKey);
    services.regDeleteKey(root, keys.programKey, 0);
  }
}

}  // namespace zet::engine
