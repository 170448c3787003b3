// What follows the copy of the files: each installed feature's settings
// (shortcuts, file associations, registry, registrations, firewall rules,
// feature scripts), the device policy around the installation, and the
// actions after a successful installation.
#include "engine/install_engine.h"

#include <functional>

#include "core/log.h"
#include "engine/admin_log.h"
#include "engine/device_tweaks.h"
#include "engine/engine_helpers.h"
#include "engine/file_associations.h"
#include "engine/installation_target.h"
#include "engine/installed_feature_builder.h"
#include "engine/installer.h"
#include "engine/shortcut_removal_set.h"
#include "model/path_macros.h"
#include "model/platform_id.h"
#include "os/device/handle.h"
#include "os/wide_text.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"

namespace zet::engine {
namespace {

// A file of a feature's content with this flag is a component that the
// platform registers.
constexpr uint32_t kComponentFlag = 8;

// The name the package gets on the device, followed by the two names it can have as an entry of
// the installer. installDeviceCab picks one entry by the device's platform and writes it under
// this one file name in either case.
constexpr char16_t kCabFileName[] = u"TarvenInstaller.cab";
constexpr char16_t kSignedCabEntry[] = u"SignedCabInstallationFile";
constexpr char16_t kCabEntry[] = u"CabInstallationFile";

// The key path of the installed product's own registry record, made when missing.
void recordProductKey(model::RegistryRoots& record, int rootIndex, const CString& path) {
  // Walks down from the root one name at a time and makes the keys that are missing: for
  // Software\App it finds or adds Software below the root, then App below that. Tokenize skips
  // empty parts, so a doubled or trailing backslash adds no level. When addChild refuses a key the
  // walk ends, and the keys made up to there stay in the record.
  std::shared_ptr<model::RegistryItem> key = record.root(rootIndex);
  if (!key) return;
  int start = 0;
  for (CString name = path.Tokenize(u"\\", start); !name.IsEmpty(); name = path.Tokenize(u"\\", start)) {
    auto child = key->findChild(name, model::kFindKeys);
    if (!child) {
      child = std::make_shared<model::RegistryKey>(name);
      if (!key->addChild(child)) return;
    }
    key = child;
  }
}

// The device's platform by its device type, for what differs between devices.
int32_t devicePlatform(platform::PlatformServices& services) {
  // Starts at 0 so that the conversion below gets a defined value even if the call sets none; its
  // result is not looked at.
  int32_t deviceType = 0;
  services.getDeviceType(deviceType, false);
  return model::platformFromDeviceModel(deviceType);
}

}  // namespace

// Expands for the device being installed to, with the run's target folder and its choice of one
// user or anyone. The callers here use the expanded text only after a true result and give up the
// item otherwise.
bool InstallEngine::expandPathMacros(const CString& text, CString& expanded) {
  return model::expandMacrosForDevice(text, &installer_.definition(), installer_.isForAnyone(), *targetServices_,
                                      installer_.getTargetFolder(), expanded);
}

// Runs stage by stage, not feature by feature: a stage is finished for all features before the
// next begins, so the hooks and scripts find the shortcuts, associations and registry of the whole
// run handled. The builder works on the feature selected last, which is why a stage that adds to
// the record selects its feature again. Only a registry failure turns the result false; failed
// shortcuts, associations and firewall rules are logged where they occur.
bool InstallEngine::executeFeatureSteps() {
  bool ok = true;
  if (listener_) listener_->onFeatureStepsBegin();
  for (const auto& feature : featureSteps_) {
    featureBuilder_->selectFeature(feature);
    for (int i = 0; i < feature->shortcutCount(); ++i) createShortcut(*feature, *feature->shortcutAt(i));
  }
  // Has to wait until the loop above has gone through all features: createShortcut reports the
  // shortcuts this run wants to the same set, and removing sooner would act before the set had
  // heard of them all.
  shortcutRemovals_->removeAll();
  for (const auto& feature : featureSteps_) {
    featureBuilder_->selectFeature(feature);
    for (int i = 0; i < feature->fileAssociationCount(); ++i) writeFileAssociation(*feature->fileAssociationAt(i));
  }
  for (const auto& feature : featureSteps_) {
    if (!feature->hasRegistryEntries()) continue;
    featureBuilder_->selectFeature(feature);
    // The record lists the whole tree, so that a removal takes away what
    // was written of it; the run says that it failed.
    if (!writeFeatureRegistry(*feature)) {
      // The loop goes on after a failure, so one feature's bad key does not keep the others from
      // getting theirs.
      noteFailure(u"Failed writing the registry keys of " + feature->name());
      ok = false;
    }
    featureBuilder_->addRegistry(*feature->registry());
  }
  installer_.runCustomActionHook(u"INSTALL-REGISTRY", true);
  for (const auto& feature : featureSteps_) registerComponents(*feature, false);
  if (!installer_.options().skipFirewallRules) {
    for (const auto& feature : featureSteps_) {
      featureBuilder_->selectFeature(feature);
      for (int i = 0; i < feature->firewallRuleCount(); ++i) createFirewallRule(*feature->firewallRuleAt(i));
    }
  }
  for (const auto& feature : featureSteps_) {
    featureBuilder_->selectFeature(feature);
    for (int i = 0; i < feature->featureScriptCount(); ++i) {
      const auto script = feature->featureScriptAt(i);
      // Scripts of all kinds go into the record, but just those of the install kind run now.
      featureBuilder_->addFeatureScript(*script);
      if (script->kind() == model::kScriptOnInstall) runFeatureScript(*script);
    }
  }
  installer_.runCustomActionHook(u"INSTALL-SCRIPT", true);
  installer_.runCustomActionHook(u"INSTALL-IIS", true);
  if (listener_) listener_->onFeatureStepsEnd();
  return ok;
}

void InstallEngine::createShortcut(const model::FeatureNode& feature, const model::Shortcut& shortcut) {
  CString target;
  if (!expandPathMacros(shortcut.target(), target)) {
    core::logWide(u"Shortcut %s not created: %s cannot be expanded", shortcut.name(), shortcut.target());
    return;
  }
  // Recorded before the creation is tried, so the record lists the shortcut even when the device
  // refuses it. One whose target cannot be expanded has already returned and is not recorded.
  featureBuilder_->addShortcut(shortcut);
  // The same shortcut of an earlier installation may still be there.
  if (!shortcutRemovals_->onShortcutCreated(ShortcutRemovalSet::keyOf(feature, shortcut), shortcut.name())) return;
  if (!targetServices_->createShortcuts(shortcut, installer_.isForAnyone(), target)) {
    adminLogSection(u"Failed creating shortcut " + shortcut.name());
    return;
  }
  // The icon is registered separately for this one platform, and by the type the device reports.
  // From here on a failure is only logged, and the shortcut stays without its registered icon.
  if (shortcut.iconPath().IsEmpty() || devicePlatform(*targetServices_) != model::kPlatformWm6) return;
  CString icon;
  if (!expandPathMacros(shortcut.iconPath(), icon)) {
    core::logWide(u"The icon of shortcut %s cannot be expanded: %s", shortcut.name(), shortcut.iconPath());
    return;
  }
  // Registry text needs the device's own separators: /App/app.ico is written as \App\app.ico.
  icon.Replace(u'/', u'\\');
  if (!targetServices_->writeRegistryString(os::HKEY_LOCAL_MACHINE, ShortcutRemovalSet::iconKeyOf(shortcut), 0,
                                            u"Icon", icon, false)) {
    core::logWide(u"The icon of shortcut %s cannot be registered", shortcut.name());
  }
}

void InstallEngine::writeFileAssociation(const model::FileAssociation& association) {
  FileAssociationTarget target{*targetServices_, installer_.isWindowsTarget(), installer_.hasAdministrativeRights(),
                               installer_.isForAnyone(),
                               [this](const CString& text, CString& expanded) { return expandPathMacros(text, expanded); }};
  if (!writeFileAssociationKeys(target, association)) {
    adminLogSection(u"Failed writing the file association " + association.progId());
  }
  // Reached after a failure too, so the record also covers an association of which just some keys
  // were written.
  featureBuilder_->addFileAssociation(association);
}

// Builds the same target as writeFileAssociation, with the same macros, rights and choice of user
// or anyone. The two must stay alike, or the removal would look for the keys in another place than
// they were written.
void InstallEngine::removeFileAssociations(const model::FeatureNode& feature) {
  FileAssociationTarget target{*targetServices_, installer_.isWindowsTarget(), installer_.hasAdministrativeRights(),
                               installer_.isForAnyone(),
                               [this](const CString& text, CString& expanded) { return expandPathMacros(text, expanded); }};
  for (int i = 0; i < feature.fileAssociationCount(); ++i) removeFileAssociationKeys(target, *feature.fileAssociationAt(i));
}

// Writes the feature's key trees root by root and goes on past failures: a failed value costs just
// that value, a failed key its whole subtree, and either makes the result false. The lambda is
// held in a std::function because it calls itself for subkeys.
bool InstallEngine::writeFeatureRegistry(const model::FeatureNode& feature) {
  platform::PlatformServices& services = *targetServices_;
  model::RegistryRoots& productRecord = *installer_.getInstalledProduct()->getRegistry();
  bool ok = true;
  // A key that cannot be made fails with everything below it.
  std::function<void(const model::RegistryKey&, int, platform::RegistryKey)> writeKey =
      [&](const model::RegistryKey& key, int rootIndex, platform::RegistryKey root) {
        CString path;
        platform::RegistryKey handle = 0;
        // The path is expanded first, and a failed expansion skips the creation, so there is no
        // handle to close on the way out.
        if (!expandPathMacros(key.getFullPath(), path) || !services.regCreateKey(root, path, 0, handle)) {
          adminLogSection(u"Failed creating registry key " + key.getFullPath());
          ok = false;
          return;
        }
        // The handle served to make the key; the values below are written by root and path, so it
        // is not kept open during the recursion.
        services.regCloseKey(handle);
        // The product's record gets the path with its macros unexpanded, unlike the device, and
        // only once the key exists there.
        recordProductKey(productRecord, rootIndex, key.getFullPath());
        auto writeValue = [&](const model::RegistryValue& value, const CString& name) {
          bool written = false;
          if (value.format() == model::kValueDword) {
            // The data is read as decimal, so the text 16 is written as 16 (hexadecimal 10), and
            // no macros are expanded in it.
            const auto number = static_cast<uint32_t>(os::parseInteger(value.data().c_str(), nullptr, 10));
            written = services.writeRegistryDword(root, path, 0, name, number);
          } else {
            CString text;
            // A text that cannot be expanded is not written at all and counts as a failed value.
            written = expandPathMacros(value.data(), text) &&
                      services.writeRegistryString(root, path, 0, name, text, value.format() == model::kValueExpand);
          }
          if (!written) {
            adminLogSection(u"Failed writing registry value " + value.name() + u" of " + key.getFullPath());
            ok = false;
          }
        };
        // An empty name addresses the key's default value, which is why writeValue takes the name
        // apart from the value.
        if (const auto defaultValue = key.defaultValue()) writeValue(*defaultValue, CString());
        for (int i = 0; i < key.childCount(); ++i) {
          const auto child = key.childAt(i);
          if (child->isValue()) {
            writeValue(static_cast<const model::RegistryValue&>(*child), child->name());
          } else {
            // The root is passed on, not the parent key, because getFullPath already holds the
            // path from the root down.
            writeKey(static_cast<const model::RegistryKey&>(*child), rootIndex, root);
          }
        }
      };
  const auto registry = feature.registry();
  for (int rootIndex = 0; rootIndex < model::kRegistryRootCount; ++rootIndex) {
    if (!registry->rootHasEntries(rootIndex)) continue;
    // The handle depends on whether the installation is for anyone, while rootIndex stays the same
    // for the record; both go down the recursion together.
    const platform::RegistryKey root = model::registryRootHandle(rootIndex, installer_.isForAnyone());
    const auto rootKey = registry->root(rootIndex);
    for (int i = 0; i < rootKey->childCount(); ++i) {
      const auto child = rootKey->childAt(i);
      // The reader keeps no value directly below a root.
      if (!child->isValue()) writeKey(static_cast<const model::RegistryKey&>(*child), rootIndex, root);
    }
  }
  return ok;
}

// Walks the content from its root folders down and passes over files without the component flag.
// When unregistering, a component goes to the file listener and is logged only if the listener
// returns true.
void InstallEngine::registerComponents(const model::ContentPackage& content, bool unregister) {
  InstallationTarget target(installer_, installer_.getTargetFolder());
  std::function<void(const model::FileSystemNode&, const CString&)> walk = [&](const model::FileSystemNode& folder,
                                                                              const CString& folderPath) {
    for (int i = 0; i < folder.childCount(); ++i) {
      const auto child = folder.childAt(i);
      CString path;
      // A node with a target directory of its own goes there, and what lies below it follows.
      // Otherwise its name is added to the parent's path: lib in \App becomes \App\lib.
      if (!target.expandTargetDirText(*child, path)) path = platform::combinePath(folderPath, child->name());
      if (!child->isFile()) {
        // A folder is announced before the walk enters it, so the listener knows of it ahead of
        // the files inside.
        fileListener_->onFolder(static_cast<const model::FolderNode*>(child.get()), path);
        walk(*child, path);
        continue;
      }
      // Tests the one bit, whatever else is set: flags of 12 pass (12 & 8 is 8), flags of 4 do
      // not.
      if ((child->flags() & kComponentFlag) == 0) continue;
      if (!unregister) {
        adminLog(u"Registered " + path);
      } else if (fileListener_->onFile(static_cast<const model::FileNode*>(child.get()), path, true)) {
        adminLog(u"Unregistered " + child->name());
      }
    }
  };
  for (int i = 0; i < content.rootFolderCount(); ++i) {
    const auto folder = content.rootFolderAt(i);
    CString path;
    // A root folder has no parent path to fall back on, so one that cannot be expanded is skipped
    // with all its content.
    if (!target.expandTargetDirText(*folder, path)) continue;
    fileListener_->onFolder(static_cast<const model::FolderNode*>(folder.get()), path);
    walk(*folder, path);
  }
}

void InstallEngine::createFirewallRule(const model::FirewallRule& rule, bool record) {
  CString path;
  if (!expandPathMacros(rule.programPath(), path)) {
    adminLogSection(u"Failed creating firewall rule " + rule.displayName() + u" for file " + rule.programPath());
    return;
  }
  // Without a firewall on the device the rule is neither added nor recorded, and this does not
  // count as a failure.
  if (!targetServices_->isFirewallAvailable()) return;
  // The feature's own rule keeps its macros; the copy carries the expanded path, and both the
  // record and the device get that copy.
  const auto added = rule.clone();
  added->setProgramPath(path);
  // Recorded ahead of the attempt, so a rule the device refuses is listed too. With record false
  // the builder is left alone.
  if (record) featureBuilder_->addFirewallRule(*added);
  uint32_t result = 0;
  if (targetServices_->addFirewallRule(*added, result)) {
    adminLog(u"Created firewall rule " + rule.displayName() + u" for file " + path);
  } else {
    adminLogSection(u"Failed creating firewall rule " + rule.displayName() + u" for file " + path);
  }
}

// A feature script runs as a script action of its own, with the logging
// and the script folder of every custom action.
// A script without text of its own names the definition's feature-script action.
void InstallEngine::runFeatureScript(const model::FeatureScript& script) {
  if (script.script().IsEmpty()) {
    installer_.customActions().runFeatureScript(script.name());
    return;
  }
  model::CustomAction action;
  // A script with text but no name still needs one for the action, and gets this fixed one.
  action.rename(script.name().IsEmpty() ? CString(u"FeatureScript") : script.name());
  action.setActionType(model::kActionFeatureScript);
  action.setCommand(script.script());
  installer_.customActions().runAction(action);
}

// For other target platforms the policy is left untouched and the result is false.
bool InstallEngine::relaxDevicePolicy() {
  return installer_.getTargetPlatform() == model::kPlatformWm6 && relaxSecurityPolicy(*targetServices_);
}

// Does not look at the target platform as relaxDevicePolicy does, so when to restore is up to the
// caller.
void InstallEngine::restoreDevicePolicy() { restoreSecurityPolicy(*targetServices_); }

// Does nothing in run modes other than these two. The steps return no result, so a failure in one
// neither stops the next nor reaches the caller.
void InstallEngine::runPostInstallActions() {
  const int32_t mode = installer_.pageSequence().runMode();
  if (mode != kModeNewInstallation && mode != kModeOlderInstallation) return;
  applyDeviceLook();
  writeConfigFile();
  writeInstallFile();
  installDeviceCab();
}

void InstallEngine::applyDeviceLook() { applyDeviceLookValues(*targetServices_); }

void InstallEngine::installDeviceCab() {
  if (installer_.isWindowsTarget()) return;
  // Chosen by the type the device reports, not by the target platform of the run.
  const CString entry = devicePlatform(*targetServices_) == model::kPlatformWm6 ? kSignedCabEntry : kCabEntry;
  std::vector<uint8_t> cab;
  if (!installer_.extractEntryToBuffer(entry, cab)) {
    core::logWide(u"The package holds no %s: no device package is installed", entry);
    return;
  }
  const CString folder = installer_.getProgramDataFolder();
  CString path = platform::combinePath(folder, kCabFileName);
  path.Replace(u'/', u'\\');
  // The folder must exist before the file can be written, and if it cannot be made the write is
  // not tried.
  if (!platform::createFolderPath(*targetServices_, folder) || !platform::writeBufferToFile(*targetServices_, cab, path)) {
    adminLogSection(u"Failed writing " + path);
    return;
  }
  // The device's own installer takes the package over; the run does not wait for it.
  os::ProcessInformation information;
  if (!targetServices_->createProcess(u"wceload.exe", u"/noui " + path, 0, information)) {
    adminLogSection(u"Failed starting the installation of " + path);
    return;
  }
  // The two owners close the handles when the function returns, which does not end the started
  // process; without them both handles would leak.
  os::UniqueHandle process(information.process);
  os::UniqueHandle thread(information.thread);
}

}  // namespace zet::engine
