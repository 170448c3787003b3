// Removing installed features, cleaning the installation folder, and
// rolling a failed run back.
//
// An ordinary removal keeps what it removes while the run can be rolled
// back: files are moved aside into the rollback folder, registry values,
// empty folders and shortcuts are remembered. A rollback first removes
// what this run wrote (and nothing else: a file the run did not write is
// left, so that an original put back by an undone feature is never lost),
// then puts back everything kept before it began.
#include "engine/install_engine.h"

#include <algorithm>
#include <string>

#include "core/log.h"
#include "core/path_text.h"
#include "core/text_traits.h"
#include "engine/admin_log.h"
#include "engine/engine_helpers.h"
#include "engine/file_associations.h"
#include "engine/installation_target.h"
#include "engine/installed_feature_builder.h"
#include "engine/installer.h"
#include "engine/shortcut_removal_set.h"
#include "model/feature_items.h"
#include "model/path_macros.h"
#include "model/registry_model.h"
#include "platform/device_folders.h"
#include "platform/file_operations.h"

namespace zet::engine {
namespace {

CString referenceKey(CString path) {
  path = core::removeTrailingSeparator(path);
  path.Replace(u'/', u'\\');
  path.MakeLower();
  return path;
}

// Counts each folder of the tree once for its feature in `folders`, and
// each of its files in `files`.
void countReferences(const model::FileSystemNode& node, InstallationTarget& target, std::map<CString, int>& folders,
                     std::map<CString, int>* files) {
  for (int i = 0; i < node.childCount(); ++i) {
    const auto child = node.childAt(i);
    CString path;
    if (!target.expandTargetDirText(*child, path)) continue;
    if (child->isFile()) {
      if (files) ++(*files)[referenceKey(path)];
      continue;
    }
    ++folders[referenceKey(path)];
    countReferences(*child, target, folders, files);
  }
}

// Keeps in the copy only the files among `staying` and the folders that
// hold them; the copy is a clone of the original, node for node. Whether
// anything is left in it.
bool keepOnly(model::FileSystemNode& copy, const model::FileSystemNode& original,
              const std::unordered_set<const model::FileSystemNode*>& staying) {
  std::vector<const model::FileSystemNode*> dropped;
  for (int i = 0; i < original.childCount(); ++i) {
    const auto child = original.childAt(i);
    const auto copied = copy.childAt(i);
    const bool kept = child->isFile() ? staying.count(child.get()) != 0 : keepOnly(*copied, *child, staying);
    if (!kept) dropped.push_back(copied.get());
  }
  for (const model::FileSystemNode* node : dropped) copy.removeChild(node);
  return copy.childCount() > 0;
}

}  // namespace

// The record of a feature whose removal left files (or, when its registry
// could not be removed, its keys): the same feature, listing only those.
std::shared_ptr<model::FeatureNode> InstallEngine::recordOfWhatStays(const model::FeatureNode& record,
                                                                     bool registryRemoved) const {
  auto kept = record.clone(false);
  keepOnly(*kept->content(), *record.content(), stayingFiles_);
  if (registryRemoved) kept->registry()->assign(model::RegistryRoots());
  return kept;
}

bool InstallEngine::uninstall(bool rollingBack, const model::FeatureNode* staying) {
  // A rollback runs whatever the run's error word says.
  if (!rollingBack && installer_.getCheckFailure() != 0) return false;
  if (featuresToUninstall_.empty()) {
    adminLog(u"Nothing to remove");
    return true;
  }
  adminLog(u"Removing features");
  std::shared_ptr<model::InstalledProduct> product = installer_.getInstalledProduct();
  // Folders count every feature that holds them; files only the features
  // that stay, whose files are never removed.
  std::map<CString, int> references;
  std::map<CString, int> keptFiles;
  {
    InstallationTarget target(installer_, installer_.getTargetFolder());
    for (int i = 0; i < product->getFeatureCount(); ++i) {
      const auto feature = product->getFeature(i);
      if (featuresToUninstall_.count(feature) != 0) continue;
      countReferences(*feature->content(), target, references, &keptFiles);
    }
    if (staying) countReferences(*staying->content(), target, references, &keptFiles);
    for (const auto& feature : featuresToUninstall_) countReferences(*feature->content(), target, references, nullptr);
  }
  for (const auto& [path, count] : keptFiles) references[path] += count;

  uint64_t fileCount = 0;
  for (const auto& feature : featuresToUninstall_) fileCount += static_cast<uint64_t>(feature->countFiles());
  if (listener_) listener_->onUninstallBegin(fileCount);

  // Nothing of a feature but its files is set up before the run commits,
  // so a rollback has only files to remove.
  if (!rollingBack) {
    adminLog(u"Removing feature firewall rules");
    if (!installer_.options().skipFirewallRules) {
      for (const auto& feature : featuresToUninstall_) {
        for (int i = 0; i < feature->firewallRuleCount(); ++i) {
          const model::FirewallRule& rule = *feature->firewallRuleAt(i);
          if (!targetServices_->isFirewallAvailable()) continue;
          if (targetServices_->removeFirewallRule(rule)) {
            adminLog(u"Removed firewall rule " + rule.displayName() + u" for file " + rule.programPath());
          } else {
            adminLogSection(u"Failed removing firewall rule " + rule.displayName() + u" for file " + rule.programPath());
          }
        }
      }
    }
    adminLog(u"Removing feature scripts");
    for (const auto& feature : featuresToUninstall_) {
      for (int i = 0; i < feature->featureScriptCount(); ++i) {
        const auto script = feature->featureScriptAt(i);
        if (script->kind() == model::kScriptOnUninstall) installer_.customActions().runFeatureScript(script->name());
      }
    }
    // Web-server sites are not set up on the device.
    adminLog(u"Removing feature iis");
    adminLog(u"Unregistering components");
    for (const auto& feature : featuresToUninstall_) registerComponents(*feature, true);
  }

  adminLog(u"Removing files");
  // A rollback removes only the files this run wrote.
  rolledBackFiles_.clear();
  if (rollingBack &&
      !installedFiles_.forEach([this](std::u16string_view path) { rolledBackFiles_.emplace(path); })) {
    adminLogSection(u"The list of the files written could not be read back: they stay");
  }
  uint64_t removedFiles = 0;
  removalIncomplete_ = false;
  deviceFolders_.emplace(*targetServices_);
  deviceFolders_->add(installer_.getProgramDataFolder());
  for (const auto& feature : featuresToUninstall_) {
    if (!rollingBack && installer_.getCheckFailure() != 0) break;
    removeFeature(feature, rollingBack, references, removedFiles);
  }
  deviceFolders_.reset();
  std::unordered_set<std::u16string>().swap(rolledBackFiles_);
  if (listener_) listener_->onUninstallEnd();
  return rollingBack || installer_.getCheckFailure() == 0;
}

void InstallEngine::removeFeature(const std::shared_ptr<model::FeatureNode>& record, bool rollingBack,
                                  std::map<CString, int>& references, uint64_t& removedFiles) {
  adminLog(u"Removing " + record->name());
  std::unique_ptr<UninstallSource> source = rollbackData_->createUninstallSource(installer_.isForAnyone());
  InstallationTarget target(installer_, installer_.getTargetFolder());
  const int32_t mode = installer_.pageSequence().runMode();
  if (!rollingBack) {
    const auto paired = installer_.findFeatureRecord(record);
    const bool staysSelected = paired && installer_.isFeatureSelected(paired);
    for (int i = 0; i < record->shortcutCount(); ++i) {
      const auto shortcut = record->shortcutAt(i);
      // A desktop keeps the shortcut of a feature installed again until
      // the feature steps know whether they make the same one.
      if (installer_.isWindowsTarget() && staysSelected) {
        shortcutRemovals_->add(record, *shortcut);
        continue;
      }
      // A repair keeps what it installs again.
      if ((mode == kModeRepairMissing || mode == kModeRepair) && staysSelected) continue;
      removeShortcut(shortcut, *source);
    }
  }
  stayingFiles_.clear();
  const auto content = record->content();
  for (int i = 0; i < content->childCount(); ++i) {
    if (!rollingBack && installer_.getCheckFailure() != 0) break;
    const auto top = std::dynamic_pointer_cast<model::FolderNode>(content->childAt(i));
    CString path;
    if (!top || !target.expandTargetDirText(*top, path)) continue;
    removeFolder(*top, path, rollingBack, *source, references, removedFiles);
  }
  const bool registryRemoved = rollingBack || removeRegistryTree(*record->registry(), *source);
  if (!registryRemoved) {
    removalIncomplete_ = true;
    noteFailure(u"Installation failed. The registry keys of " + record->name() +
                u" could not be removed: they stay, and the record keeps them");
  }
  const auto definitionFeature = installer_.definition().findNodeByPath(record->name());
  runPostCopyScript(definitionFeature ? *definitionFeature : *record, true);
  if (!rollingBack) {
    if (record->fileAssociationCount() > 0) rollbackData_->keepAssociationsOf(record);
    rollbackData_->keepRemovedFeature(record);
    removeFileAssociations(*record);
    installer_.getInstalledProduct()->removeFeature(record);
    // What could not be removed stays recorded, so that the next run finds it.
    if (!stayingFiles_.empty() || !registryRemoved) {
      installer_.getInstalledProduct()->addFeature(recordOfWhatStays(*record, registryRemoved));
    }
  }
  installer_.setMadeChanges(true);
  lockedFiles_->endSession();
}

// The links of the shortcut and the icon the device kept for it.
void InstallEngine::removeShortcut(const std::shared_ptr<model::Shortcut>& shortcut, UninstallSource& source) {
  CString linkTarget;
  model::expandMacrosForDevice(shortcut->target(), &installer_.definition(), installer_.isForAnyone(), *targetServices_,
                               installer_.getTargetFolder(), linkTarget);
  if (!source.removeShortcut(shortcut, linkTarget)) core::logWide(u"Shortcut %s not removed", shortcut->name());
  // A name with a separator never had an icon key, and must not reach another key.
  if (shortcut->name().Find(u'\\') >= 0 || shortcut->name().Find(u'/') >= 0) return;
  const CString iconKey = ShortcutRemovalSet::iconKeyOf(*shortcut);
  platform::RegistryKey key = 0;
  if (!targetServices_->regOpenKey(os::HKEY_LOCAL_MACHINE, iconKey, 0, 1, key)) return;
  source.removeRegistryValue(os::HKEY_LOCAL_MACHINE, iconKey, key, u"Icon");
  targetServices_->regCloseKey(key);
  source.removeRegistryKey(os::HKEY_LOCAL_MACHINE, iconKey);
}

void InstallEngine::removeFolder(const model::FolderNode& folder, const CString& path, bool rollingBack,
                                 UninstallSource& source, std::map<CString, int>& references, uint64_t& removedFiles) {
  // A folder of the program that has become a link goes as a link: the
  // files it shows are where it points, and not the program's to remove. A
  // rollback removes only what the run wrote, wherever a link led it.
  if (!rollingBack && targetServices_->isLink(path)) {
    // A feature that stays still reaches its files through it.
    auto counted = references.find(referenceKey(path));
    if (counted != references.end() && --counted->second > 0) return;
    if (source.removeFile(path)) {
      adminLog(path + u" is a link: the link is removed, not what it points to");
    } else {
      core::logWide(u"Cannot remove the link %s (error %u)", path, targetServices_->getLastError());
    }
    return;
  }
  InstallationTarget target(installer_, installer_.getTargetFolder());
  for (int i = 0; i < folder.childCount(); ++i) {
    const auto child = folder.childAt(i);
    if (child->isFile()) continue;
    CString childPath;
    if (!target.expandTargetDirText(*child, childPath)) continue;
    removeFolder(static_cast<const model::FolderNode&>(*child), childPath, rollingBack, source, references,
                 removedFiles);
  }
  for (int i = 0; i < folder.childCount(); ++i) {
    const auto child = folder.childAt(i);
    if (!child->isFile()) continue;
    CString filePath;
    if (!target.expandTargetDirText(*child, filePath)) continue;
    // A file a feature that stays also lists stays with it.
    auto kept = references.find(referenceKey(filePath));
    if (kept != references.end() && kept->second > 0) continue;
    if (rollingBack && rolledBackFiles_.count(filePath.str()) == 0) {
      continue;
    }
    fileListener_->onFile(static_cast<const model::FileNode*>(child.get()), filePath, true);
    if (!source.removeFile(filePath)) {
      const uint32_t error = targetServices_->getLastError();
      core::logWide(u"Cannot remove %s (error %u)", filePath, error);
      if (!rollingBack) {
        stayingFiles_.insert(child.get());
        removalIncomplete_ = true;
        noteFailure(CString::Formatted(u"Installation failed. Cannot remove %s (error %u): it stays, and the record "
                                       u"keeps it",
                                       core::toBackslashes(filePath), error));
      }
      continue;
    }
    ++removedFiles;
    if (listener_) listener_->onFileRemoved(child->name(), removedFiles);
  }
  auto counted = references.find(referenceKey(path));
  if (counted != references.end() && --counted->second > 0) return;
  bool isFolder = false;
  // Only an empty folder goes: what the user placed in it keeps it. The
  // device's own folders stay even when empty.
  if (!deviceFolders_->protects(path) && targetServices_->pathExists(path, &isFolder) && isFolder) {
    source.removeFolder(path);
  }
}

bool InstallEngine::removeRegistryTree(const model::RegistryRoots& registry, UninstallSource& source) {
  if (!registry.hasEntries()) return true;
  // The walk makes several operations for each key.
  const auto hold = targetServices_->holdRegistry();
  // A key that is not there is removed already; any other failure (a
  // damaged registry) leaves what the record lists.
  bool removed = true;
  std::function<void(platform::RegistryKey, const model::RegistryKey&)> removeKey =
      [&](platform::RegistryKey root, const model::RegistryKey& node) {
        CString keyPath;
        if (!model::expandMacrosForDevice(node.getFullPath(), &installer_.definition(), installer_.isForAnyone(),
                                          *targetServices_, installer_.getTargetFolder(), keyPath)) {
          return;
        }
        for (int i = 0; i < node.childCount(); ++i) {
          const auto child = node.childAt(i);
          if (!child->isValue()) removeKey(root, static_cast<const model::RegistryKey&>(*child));
        }
        platform::RegistryKey key = 0;
        if (!targetServices_->regOpenKey(root, keyPath, 0, 1, key)) {
          // A key no registry can hold (one too deep) is not there either.
          const uint32_t error = targetServices_->getLastError();
          if (error != os::ERROR_FILE_NOT_FOUND && error != os::ERROR_PATH_NOT_FOUND &&
              error != os::ERROR_INVALID_PARAMETER) {
            core::logWide(u"Cannot open the registry key %s (error %u)", keyPath, error);
            removed = false;
          }
          return;
        }
        std::vector<CString> listed;
        for (int i = 0; i < node.childCount(); ++i) {
          const auto child = node.childAt(i);
          if (child->isValue()) listed.push_back(child->name());
        }
        // The default value has the empty name.
        if (node.defaultValue()) listed.emplace_back();
        // In the key's own order, so that what a rollback writes back is
        // listed as it was. The values of other programs in the key are
        // never read.
        if (!targetServices_->regKeepPresentValues(key, listed)) {
          core::logWide(u"Cannot read the registry key %s (error %u)", keyPath, targetServices_->getLastError());
          removed = false;
          listed.clear();
        }
        if (!listed.empty() && !source.removeRegistryValues(root, keyPath, key, listed)) removed = false;
        targetServices_->regCloseKey(key);
        bool empty = false;
        if (targetServices_->regKeyIsEmpty(root, keyPath, 0, empty) && empty &&
            !source.removeRegistryKey(root, keyPath)) {
          removed = false;
        }
      };
  for (int index = 0; index < model::kRegistryRootCount; ++index) {
    if (!registry.rootHasEntries(index)) continue;
    const auto rootNode = registry.root(index);
    const platform::RegistryKey root = model::registryRootHandle(index, installer_.isForAnyone());
    for (int i = 0; i < rootNode->childCount(); ++i) {
      const auto child = rootNode->childAt(i);
      if (!child->isValue()) removeKey(root, static_cast<const model::RegistryKey&>(*child));
    }
  }
  if (!removed) {
    adminLogSection(u"Failed removing registry keys");
    return false;
  }
  adminLog(u"Removed registry keys");
  return true;
}

namespace {

constexpr char16_t kInstallFileName[] = u"_install.xml";

bool isEmptyOrMissing(platform::PlatformServices& services, const CString& folder) {
  std::unique_ptr<platform::FileFinderEntry> entry;
  return !services.createFileFinder(folder, entry);
}

}  // namespace

bool InstallEngine::collectWipeFolders(std::vector<CString>& folders, std::vector<CString>& refusals) {
  const model::ProjectSettings& settings = installer_.projectSettings();
  platform::PlatformServices& services = *targetServices_;
  // What belongs to the device, and the installers' own data folder.
  platform::DeviceFolders deviceFolders(services);
  deviceFolders.add(installer_.getProgramDataFolder());

  const CString programName = installer_.getProgramName();
  auto refuse = [&](const CString& folder, const CString& why) {
    refusals.push_back(u"Refusing to wipe the folder " + folder + u": " + why);
  };
  auto take = [&](const CString& candidate, bool installationFolder) {
    CString written = candidate;
    written.Trim();
    // Named as the device resolves it ("<TARGETDIR>\.." is the folder above).
    const CString folder = core::normalDevicePath(written.view());
    if (deviceFolders.protects(written)) {
      refuse(folder.IsEmpty() ? written : folder, u"it is a folder of the device, not of " + programName);
      return;
    }
    if (installationFolder && !isEmptyOrMissing(services, folder)) {
      const auto product = installer_.getInstalledProduct();
      const bool recorded = product->getFeatureCount() > 0 && core::isSamePath(product->getTargetFolder(), folder);
      if (!recorded && !holdsOwnInstallFile(folder)) {
        refuse(folder, u"no earlier installation of " + programName + u" left it");
        return;
      }
    }
    for (const CString& listed : folders) {
      if (core::isSamePath(listed, folder)) return;
    }
    folders.push_back(folder);
  };
  take(installer_.getTargetFolder(), true);
  const bool installationFolderTaken = refusals.empty();
  for (const CString& extra : settings.wipeExtraFolders()) {
    CString folder;
    if (model::expandMacrosForDevice(extra, &installer_.definition(), installer_.isForAnyone(), services,
                                     installer_.getTargetFolder(), folder)) {
      take(folder, false);
    }
  }
  return installationFolderTaken;
}

bool InstallEngine::refusesWipe() {
  if (!installer_.getWipeOldInstallation() || !installer_.projectSettings().isWipeAllowed()) return false;
  std::vector<CString> folders;
  std::vector<CString> refusals;
  if (collectWipeFolders(folders, refusals)) return false;
  noteFailure(u"Installation failed. " + refusals.front());
  return true;
}

// An earlier installation of the program left its "_install.xml" in its
// installation folder, naming the program's kept installer.
bool InstallEngine::holdsOwnInstallFile(const CString& folder) {
  std::vector<uint8_t> bytes;
  const CString path = platform::combinePath(folder, kInstallFileName);
  if (!targetServices_->pathExists(path, nullptr) || !platform::readFileToBuffer(*targetServices_, bytes, path)) {
    return false;
  }
  const CString text = core::fromUtf8(std::string(bytes.begin(), bytes.end()));
  const int start = text.Find(u"<Path>");
  const int end = text.Find(u"</Path>");
  if (start < 0 || end <= start) return false;
  CString setup = text.Mid(start + 6, end - start - 6);
  setup.Trim();
  return core::isSamePath(core::getParentFolder(setup), installer_.getProgramDataFolder());
}

void InstallEngine::cleanInstallationFolder() {
  if (!installer_.getWipeOldInstallation() || !installer_.projectSettings().isWipeAllowed()) return;
  adminLog(u"Cleaning installation folder");
  if (listener_) listener_->onCleaningFolder();
  std::vector<CString> folders;
  std::vector<CString> refusals;
  collectWipeFolders(folders, refusals);
  for (const CString& refusal : refusals) adminLogSection(refusal);
  if (!folders.empty()) {
    platform::cleanFolders(*targetServices_, folders, installer_.projectSettings().wipeExceptions(), nullptr);
  }
}

void InstallEngine::rollback() {
  {
    boost::lock_guard<boost::mutex> lock(mutex_);
    if (state_ == kEngineCancelled) state_ = kEngineRunning;
    aborted_ = false;
  }
  rollbackData_->beginRollback();
  // What this run installed goes; a feature that failed left nothing.
  featuresToUninstall_.clear();
  for (const auto& record : featureBuilder_->records()) {
    if (!record->hasFailed()) featuresToUninstall_.insert(record);
  }
  uninstall(true);
  featureSteps_.clear();
  adminLog(u"Rollback - New files removed");

  // The features this run removed come back from what their removal kept,
  // moved back rather than copied: a tenth of their size is the measure.
  const auto redo = rollbackData_->takeRemovedFeatures();
  uint64_t redoBytes = 0;
  for (const auto& record : redo) redoBytes += static_cast<uint64_t>(std::max<int64_t>(0, record->requiredSpace()));
  requiredBytes_ = redoBytes / 10;
  copiedBytes_ = 0;
  lastReportedBytes_ = 0;
  if (listener_) listener_->onRollbackRestore();
  bool restored = rollbackData_->targetFiles().restore();
  restored = rollbackData_->restoreRemovedItems(installer_.isForAnyone()) && restored;
  const FileAssociationTarget associations{
      *targetServices_, installer_.isWindowsTarget(), installer_.hasAdministrativeRights(), installer_.isForAnyone(),
      [this](const CString& text, CString& expanded) { return expandPathMacros(text, expanded); }};
  for (const auto& record : rollbackData_->takeRemovedAssociations()) {
    for (int i = 0; i < record->fileAssociationCount(); ++i) {
      if (!writeFileAssociationKeys(associations, *record->fileAssociationAt(i))) restored = false;
    }
  }
  rollbackData_->rollback(*installer_.getInstalledProduct());
  // Copies that could not be put back stay; the folders go when empty.
  rollbackData_->targetFiles().deleteSavedFiles();
  copiedBytes_ = redoBytes / 10;
  lastReportedBytes_ = copiedBytes_;
  if (listener_) listener_->onProgress(CString(), copiedBytes_);
  if (restored) {
    adminLog(u"Rollback - Contents files restored");
    // The earlier version's files were kept whole, so no package has to be
    // installed again.
    adminLog(u"Rollback - Packages files restored");
    redoFeatureSteps(redo);
  } else {
    adminLogSection(u"Rollback - Failed to restore contents file");
  }
  installer_.setInstallResult(restored ? kResultRolledBack : kResultRollbackFailed);
  adminLog(u"Rollback prcoedure completed");
}

// The steps of the removed features that left nothing a rollback could
// put back; their shortcuts, registry values and file associations came
// back with the rest of what the removal kept.
void InstallEngine::redoFeatureSteps(const std::vector<std::shared_ptr<model::FeatureNode>>& records) {
  if (records.empty()) return;
  adminLog(u"Rollback - Feature steps run again");
  for (const auto& record : records) registerComponents(*record, false);
  if (!installer_.options().skipFirewallRules) {
    for (const auto& record : records) {
      for (int i = 0; i < record->firewallRuleCount(); ++i) createFirewallRule(*record->firewallRuleAt(i), false);
    }
  }
  for (const auto& record : records) {
    for (int i = 0; i < record->featureScriptCount(); ++i) {
      const auto script = record->featureScriptAt(i);
      if (script->kind() == model::kScriptOnInstall) runFeatureScript(*script);
    }
  }
}

}  // namespace zet::engine
