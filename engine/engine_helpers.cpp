/*
 * Carries out the removals of an uninstall and, if the run is rolled back, puts back what they
 * took. `createUninstallSource` picks between a source that deletes for good and one that also
 * fills the lists of `RollbackData`, which `restoreRemovedItems` later replays. The feature
 * records go a separate way: `collectFeatures` takes them before the run changes the product, and
 * `rollback` commits them to it again. `LockedFileSession` stands apart and keeps one restart
 * session open across calls until `endSession`.
 */
#include "engine/engine_helpers.h"

#include "core/log.h"
#include "core/path_text.h"
#include "model/feature_items.h"
#include "os/last_error.h"
#include "platform/file_operations.h"

namespace zet::engine {
namespace {

// Removes for good: the uninstall of a rollback, or of a run that has none.
class DeletingUninstallSource : public UninstallSource {
 public:
  explicit DeletingUninstallSource(platform::PlatformServices& services) : services_(services) {}
  // As an installer may: a read-only file loses its attribute first.
  bool removeFile(const CString& path) override { return platform::deleteFileClearingReadOnly(services_, path); }
  bool removeFolder(const CString& path) override { return services_.removeDirectory(path); }
  bool removeRegistryValue(platform::RegistryKey, const CString&, platform::RegistryKey key,
                           const CString& valueName) override {
    return services_.regDeleteValue(key, valueName);
  }
  bool removeRegistryValues(platform::RegistryKey, const CString&, platform::RegistryKey key,
                            const std::vector<CString>& valueNames) override {
    return services_.regDeleteValues(key, valueNames);
  }
  bool removeRegistryKey(platform::RegistryKey root, const CString& keyPath) override {
    return services_.regDeleteKey(root, keyPath, 0);
  }
  bool removeShortcut(const std::shared_ptr<model::Shortcut>& shortcut, const CString&) override {
    return services_.removeShortcuts(*shortcut);
  }

 protected:
  platform::PlatformServices& services_;
};

}  // namespace

// Keeps what it removes: files are moved aside into the rollback folder,
// registry values and shortcuts are remembered with what they held.
class SavingUninstallSource : public DeletingUninstallSource {
 public:
  // The source writes straight into the lists of the data it refers to, so it must not outlive
  // that data.
  SavingUninstallSource(platform::PlatformServices& services, RollbackData& data, bool allUsers)
      : DeletingUninstallSource(services), data_(data), allUsers_(allUsers) {}

  bool removeFile(const CString& path) override {
    bool isFolder = false;
    // A file that is already gone counts as removed, and nothing is saved for it.
    if (!services_.pathExists(path, &isFolder)) return true;
    // A link to a folder is moved aside as the link it is.
    if (!isFolder || services_.isLink(path)) return data_.targetFiles().save(path);
    // A folder in the file's place refuses as it refuses a file deletion.
    os::setLastError(os::ERROR_ACCESS_DENIED);
    return false;
  }

  bool removeFolder(const CString& path) override {
    // The journal is told before the removal and the list after it. So the journal may name a
    // folder that is still there, while the list holds only folders that really went.
    journal().noteRemovedFolder(path);
    if (!services_.removeDirectory(path)) return false;
    data_.removedFolders_.push_back(path);
    return true;
  }

  bool removeRegistryValue(platform::RegistryKey root, const CString& keyPath, platform::RegistryKey key,
                           const CString& valueName) override {
    return removeRegistryValues(root, keyPath, key, {valueName});
  }

  // Each value is noted in the journal before any goes.
  bool removeRegistryValues(platform::RegistryKey root, const CString& keyPath, platform::RegistryKey key,
                            const std::vector<CString>& valueNames) override {
    // The items stay local until the values are deleted, so a batch that is refused adds nothing
    // to the list a rollback replays.
    std::vector<RollbackData::RemovedRegistryItem> items;
    std::vector<CString> missing;
    for (const CString& valueName : valueNames) {
      RollbackData::RemovedRegistryItem item;
      item.root = root;
      item.keyPath = keyPath;
      item.valueName = valueName;
      uint32_t size = 0;
      if (!services_.regQueryValue(key, valueName, item.type, nullptr, size)) {
        // Nothing to keep of a value that is not there.
        missing.push_back(valueName);
        continue;
      }
      item.data.resize(size);
      // The first query gave only the type and the size; this one reads the bytes, and an empty
      // value needs no second read. A failure here leaves the registry and the journal untouched,
      // because both are changed only after every value has been read.
      if (size > 0 && !services_.regQueryValue(key, valueName, item.type, item.data.data(), size)) return false;
      // The second query may report a smaller size than the first, and only the bytes it delivered
      // are kept.
      item.data.resize(size);
      items.push_back(std::move(item));
    }
    std::vector<CString> present;
    for (const auto& item : items) {
      journal().noteRemovedValue(root, keyPath, item.valueName, item.type, item.data);
      present.push_back(item.valueName);
    }
    if (!present.empty() && !services_.regDeleteValues(key, present)) return false;
    for (auto& item : items) data_.removedRegistry_.push_back(std::move(item));
    // The missing names are still handed to the deletion, but in a call of their own. By then the
    // values that were present are in the list, so the answer for the missing ones cannot lose
    // them.
    return missing.empty() || services_.regDeleteValues(key, missing);
  }

  bool removeRegistryKey(platform::RegistryKey root, const CString& keyPath) override {
    journal().noteRemovedKey(root, keyPath);
    if (!services_.regDeleteKey(root, keyPath, 0)) return false;
    RollbackData::RemovedRegistryItem item;
    item.root = root;
    item.keyPath = keyPath;
    // A key is kept without values: it is empty when it is removed, and values this source removed
    // from it earlier are items of their own.
    item.isKey = true;
    data_.removedRegistry_.push_back(std::move(item));
    return true;
  }

  bool removeShortcut(const std::shared_ptr<model::Shortcut>& shortcut, const CString& target) override {
    journal().noteRemovedShortcut(*shortcut, allUsers_, target);
    if (!services_.removeShortcuts(*shortcut)) return false;
    data_.removedShortcuts_.push_back({shortcut, target});
    return true;
  }

 private:
  RollbackJournal& journal() { return data_.targetFiles().journal(); }

  RollbackData& data_;
  // Goes into the journal only. The list of removed shortcuts does not hold it, so
  // `restoreRemovedItems` has to be given the same choice again.
  const bool allUsers_;
};

// PendingFeatureRecords ---------------------------------------------------------

void PendingFeatureRecords::add(const std::shared_ptr<model::FeatureNode>& record,
                                std::shared_ptr<const model::Package> package) {
  // The record must not be null, since its name is read here; the package may be, and the record
  // then keeps its own required space.
  records_[record->name()] = {record, std::move(package)};
}

// The records stay in the map afterwards, so a second commit would add them again unless `clear`
// came between.
void PendingFeatureRecords::commit() {
  for (const auto& [name, pending] : records_) {
    if (pending.package) pending.record->setRequiredSpace(pending.package->requiredSpace());
    product_->addFeature(pending.record);
  }
}

// RollbackData ------------------------------------------------------------------

void RollbackData::collectFeatures(const model::InstalledProduct& product) {
  // A flag marks the collection, not the number of records, so a product without features counts
  // as collected too. A later call must not replace the earlier state with one the run has
  // changed.
  if (featuresCollected_) return;
  featuresCollected_ = true;
  savedFeatures_.clear();
  for (int i = 0; i < product.getFeatureCount(); ++i) {
    const auto record = product.getFeature(i);
    // The record stands in as its own package, so the commit leaves its required space as it is.
    savedFeatures_.add(record, record);
  }
}

void RollbackData::rollback(model::InstalledProduct& product) {
  // Set even when there are no records to give back: from here on `isAvailable` is false.
  rolledBack_ = true;
  // Without collected records the steps below would only empty the product.
  if (!featuresCollected_) return;
  std::vector<std::shared_ptr<model::FeatureNode>> current;
  // The features are listed before any is removed. Removing while counting would miss some: of two
  // features, the first removal leaves a count of 1, and index 1 is never reached.
  for (int i = 0; i < product.getFeatureCount(); ++i) current.push_back(product.getFeature(i));
  for (const auto& feature : current) product.removeFeature(feature);
  savedFeatures_.commit();
}

// A failure is logged and remembered, but the remaining items are still tried. Each list is
// cleared after its pass, so a second call does not try the failed ones again.
bool RollbackData::restoreRemovedItems(bool allUsers) {
  bool restored = true;
  for (const CString& folder : removedFolders_) {
    if (!platform::createFolderPath(services_, folder)) {
      core::logWide(u"Cannot create the folder %s again", folder);
      restored = false;
    }
  }
  removedFolders_.clear();
  // Keys in the reverse order of their removal (parents first), then the
  // values in the order they were removed, so that each key lists them as
  // it did.
  auto restore = [this, &restored](const RemovedRegistryItem& item) {
    platform::RegistryKey key = 0;
    if (!services_.regCreateKey(item.root, item.keyPath, 0, key)) {
      core::logWide(u"Cannot create the registry key %s again", item.keyPath);
      restored = false;
      return;
    }
    if (!item.isKey && !services_.regSetValue(key, item.valueName, item.type, item.data.data(),
                                              static_cast<uint32_t>(item.data.size()))) {
      core::logWide(u"Cannot write the registry value %s of %s again", item.valueName, item.keyPath);
      restored = false;
    }
    services_.regCloseKey(key);
  };
  // For example, removing the values v1 and v2 of A\B, then the key A\B, then A leaves the list
  // v1, v2, A\B, A. This pass runs backwards and makes A, then A\B; the next runs forwards and
  // writes v1, then v2.
  for (auto item = removedRegistry_.rbegin(); item != removedRegistry_.rend(); ++item) {
    if (item->isKey) restore(*item);
  }
  for (const RemovedRegistryItem& item : removedRegistry_) {
    if (!item.isKey) restore(item);
  }
  removedRegistry_.clear();
  for (const RemovedShortcut& removed : removedShortcuts_) {
    if (!services_.createShortcuts(*removed.shortcut, allUsers, removed.target)) {
      core::logWide(u"Cannot create the shortcut %s again", removed.shortcut->name());
      restored = false;
    }
  }
  removedShortcuts_.clear();
  return restored;
}

std::unique_ptr<UninstallSource> RollbackData::createUninstallSource(bool allUsers) {
  // Decided once, when the source is made: one created before `beginRollback` goes on saving, so
  // the rollback's own uninstall needs a source created after it.
  if (isAvailable()) return std::make_unique<SavingUninstallSource>(services_, *this, allUsers);
  return std::make_unique<DeletingUninstallSource>(services_);
}

// LockedFileSession ---------------------------------------------------------------

bool LockedFileSession::releaseFiles(const std::vector<CString>& programs) {
  if (!desktopTarget_) return true;
  // Once a session could not be begun, every later call fails at once; `endSession` does not reset
  // this.
  if (failed_) return false;
  if (!open_) {
    if (!services_.beginRestartSession()) {
      failed_ = true;
      return false;
    }
    open_ = true;
  }
  bool released = true;
  for (const CString& program : programs) {
    // Case does not matter, so an extension of EXE counts as well; other files are passed over
    // without making the result false.
    if (core::getExtension(program).CompareNoCase(u"exe") != 0) continue;
    if (!services_.registerRestartFile(program)) released = false;
  }
  // The release stands first in the condition so that it runs even when a registration failed; the
  // other way round it would be skipped.
  return services_.restartRegisteredApplications() && released;
}

void LockedFileSession::endSession() {
  // Calling this without an open session, or twice, does nothing. There is no destructor to do it,
  // so the owner has to call it; a later `releaseFiles` begins a new session.
  if (!open_) return;
  services_.endRestartSession();
  open_ = false;
}

}  // namespace zet::engine
