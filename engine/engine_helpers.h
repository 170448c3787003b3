// Small companions of the installation engine: feature records waiting to
// join the installed product, what a rollback of the run needs, the plan of
// what the run saves for it, the session that releases files held by
// running programs, and the listener told about every folder and file the
// engine copies or removes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/target_file_backup.h"
#include "model/feature_node.h"
#include "model/file_tree.h"
#include "model/installed_product.h"
#include "os/cstring.h"
#include "platform/platform_services.h"

namespace zet::engine {

// Feature records that join the installed product only later (when a run
// commits, or when a rollback gives the product its records back), each
// with the package whose required space it takes then.
class PendingFeatureRecords {
 public:
  explicit PendingFeatureRecords(std::shared_ptr<model::InstalledProduct> product) : product_(std::move(product)) {}

  // A record of the same name is replaced.
  void add(const std::shared_ptr<model::FeatureNode>& record, std::shared_ptr<const model::Package> package);
  void clear() { records_.clear(); }
  bool empty() const { return records_.empty(); }
  // Every record, in the order of their names, with its package's required
  // space, into the installed product (replacing a record of the same name).
  void commit();

 private:
  struct Pending {
    std::shared_ptr<model::FeatureNode> record;
    std::shared_ptr<const model::Package> package;
  };
  std::shared_ptr<model::InstalledProduct> product_;
  std::map<CString, Pending> records_;
};

// Removes what an uninstall takes away: files and registry values. The
// source for an ordinary run keeps what it removes for a rollback; the one
// of a rollback (or of a run without one) removes for good.
class UninstallSource {
 public:
  virtual ~UninstallSource() = default;
  virtual bool removeFile(const CString& path) = 0;
  // An empty folder.
  virtual bool removeFolder(const CString& path) = 0;
  // The value (an empty name: the key's default) of an open key.
  virtual bool removeRegistryValue(platform::RegistryKey root, const CString& keyPath, platform::RegistryKey key,
                                   const CString& valueName) = 0;
  // Those of the values named the key holds, in one change of the registry.
  virtual bool removeRegistryValues(platform::RegistryKey root, const CString& keyPath, platform::RegistryKey key,
                                    const std::vector<CString>& valueNames) = 0;
  // An empty key.
  virtual bool removeRegistryKey(platform::RegistryKey root, const CString& keyPath) = 0;
  // The links of a shortcut, with the target they point at.
  virtual bool removeShortcut(const std::shared_ptr<model::Shortcut>& shortcut, const CString& target) = 0;
};

// What a rollback of the run needs: whether the plan found the earlier
// state can be put back, the feature records of the installed product
// before the run, the target files moved aside, and the registry values and
// shortcuts an uninstall removed.
class RollbackData {
 public:
  // The services are not owned and outlive the data. The journal of what
  // is set aside names the run's working folder and the installed log.
  RollbackData(platform::PlatformServices& services, const CString& folder,
               std::shared_ptr<model::InstalledProduct> product, const CString& workingFolder = CString(),
               const CString& installedLog = CString())
      : services_(services),
        targetFiles_(services, folder, workingFolder, installedLog),
        savedFeatures_(std::move(product)) {}

  // Set by the plan before the run starts; a rollback that ran is over.
  void setAvailable(bool available) { available_ = available; }
  void clearAvailable() { available_ = false; }
  bool isAvailable() const { return available_ && !rolledBack_ && !rollingBack_; }
  bool hasRolledBack() const { return rolledBack_; }

  // Keeps the product's feature records, once.
  void collectFeatures(const model::InstalledProduct& product);
  // The product held features before the run: there is an earlier
  // installation to go back to, not only a new one to take away.
  bool hasEarlierInstallation() const { return !savedFeatures_.empty(); }
  // From now on removals are for good: the rollback's own uninstall keeps
  // nothing, so that restoring puts back only what was saved before.
  void beginRollback() { rollingBack_ = true; }
  // Marks the rollback as run and gives the product back the feature
  // records it had before the run, and only those.
  void rollback(model::InstalledProduct& product);
  // Makes the folders, writes back the registry values and keys and makes
  // the shortcuts again that the run's uninstall removed; false when one
  // could not be.
  bool restoreRemovedItems(bool allUsers);

  // For one uninstall: the ordinary source while the run can be rolled
  // back, else the one that removes for good. `allUsers` is the choice the
  // shortcuts it removes were made with.
  std::unique_ptr<UninstallSource> createUninstallSource(bool allUsers = true);
  // The file associations of a removed feature are written again by a
  // rollback, as its feature steps wrote them.
  void keepAssociationsOf(const std::shared_ptr<model::FeatureNode>& record) {
    if (isAvailable()) removedAssociations_.push_back(record);
  }
  std::vector<std::shared_ptr<model::FeatureNode>> takeRemovedAssociations() { return std::move(removedAssociations_); }
  // The features an uninstall of the run removed: a rollback runs again
  // the feature steps whose work no removal could keep (component
  // registration, firewall rules, install scripts).
  void keepRemovedFeature(const std::shared_ptr<model::FeatureNode>& record) {
    if (isAvailable()) removedFeatures_.push_back(record);
  }
  std::vector<std::shared_ptr<model::FeatureNode>> takeRemovedFeatures() { return std::move(removedFeatures_); }

  TargetFileBackup& targetFiles() { return targetFiles_; }

 private:
  friend class SavingUninstallSource;
  struct RemovedRegistryItem {
    platform::RegistryKey root = 0;
    CString keyPath;
    bool isKey = false;
    CString valueName;
    uint32_t type = 0;
    std::vector<uint8_t> data;
  };
  struct RemovedShortcut {
    std::shared_ptr<model::Shortcut> shortcut;
    CString target;
  };

  platform::PlatformServices& services_;
  TargetFileBackup targetFiles_;
  bool available_ = false;
  bool rollingBack_ = false;
  bool rolledBack_ = false;
  bool featuresCollected_ = false;
  PendingFeatureRecords savedFeatures_;
  std::vector<RemovedRegistryItem> removedRegistry_;
  std::vector<RemovedShortcut> removedShortcuts_;
  std::vector<CString> removedFolders_;
  std::vector<std::shared_ptr<model::FeatureNode>> removedAssociations_;
  std::vector<std::shared_ptr<model::FeatureNode>> removedFeatures_;
};

// The plan of one feature package: what the run does to its files.
struct PackagePlanRecord {
  // 1 its files are saved for a rollback, 3 they are removed.
  int32_t state = 0;
  CString text;
  uint64_t size = 0;
  CString removedText;
  bool unchanged = false;
};

struct FeaturePackagePlan {
  std::map<CString, PackagePlanRecord> records;
  bool rollbackEnabled = false;
  uint64_t savedBytes = 0;
  uint64_t removedBytes = 0;
};

// Programs that hold target files are released on desktop targets only;
// on the device the platform's register and release operations do nothing.
class LockedFileSession {
 public:
  // The services are not owned and outlive the session.
  LockedFileSession(platform::PlatformServices& services, bool desktopTarget)
      : services_(services), desktopTarget_(desktopTarget) {}
  // Registers the executables among the programs and releases them; true
  // when every registration and the release succeeded.
  bool releaseFiles(const std::vector<CString>& programs);
  void endSession();

 private:
  platform::PlatformServices& services_;
  const bool desktopTarget_;
  bool open_ = false;
  bool failed_ = false;
};

// Told about every folder and file the engine copies, and asked before a
// file is removed or a component unregistered.
class EngineFileListener {
 public:
  virtual ~EngineFileListener() = default;
  virtual void onFolder(const model::FolderNode* /*folder*/, const CString& /*path*/) {}
  virtual void onFolderDone(const model::FolderNode* /*folder*/, const CString& /*path*/) {}
  virtual bool onFile(const model::FileNode* /*file*/, const CString& /*path*/, bool /*flag*/) { return true; }
};

}  // namespace zet::engine
