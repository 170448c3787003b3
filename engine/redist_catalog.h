// The redistributables of a run: runtime packages of other makers that the
// selected features need on the target. The catalogue knows every
// redistributable the resource package lists, which of them the selection
// requires (dependencies first), whether each is present (its check
// script), and installs the missing ones in dependency order by running
// each one's "setup.lua". The engine asks it for availability while
// planning and installs through it before the features; the
// redistributables page uses the same catalogue.
#pragma once

#include <atomic>
#include <boost/thread/mutex.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "model/prerequisite_records.h"
#include "os/cstring.h"

namespace zet::engine {

class Installer;
class InstallListener;
class PackageFileDownload;

// Results of RedistCatalog::installAll and of a set-up script.
constexpr int32_t kRedistDone = 0;
constexpr int32_t kRedistRebootRequired = 1;
constexpr int32_t kRedistFailed = 2;
constexpr int32_t kRedistCancelled = 3;

// A check status: the redistributable is present.
constexpr int32_t kRedistPresent = 1;

class RedistCatalog {
 public:
  // The installer outlives the catalogue.
  explicit RedistCatalog(Installer& installer);

  // Reads the records from the resource package's redistributables list,
  // with the download data the definition gives each.
  void load();
  // Empty when the catalogue has no such record.
  std::shared_ptr<model::Redistributable> get(const CString& name) const;
  bool contains(const CString& name) const { return records_.count(name) != 0; }
  // Adds or replaces the record under its name.
  void add(const std::shared_ptr<model::Redistributable>& record) { records_[record->name()] = record; }

  // Adds a required redistributable, its dependencies first. Skipped ones
  // (the skip options) and those for another device platform are left out.
  void addRequired(const CString& name);
  void clearRequired() { required_.clear(); }
  const std::vector<CString>& requiredNames() const { return required_; }

  // Runs the record's check script; false when it has none or the script
  // fails, leaving the status as it was.
  bool checkRedistributable(const model::Redistributable& record, int32_t& status, CString& message);
  // Forgets the statuses and checks every record again.
  void checkAll();
  // The last check's status of the name; 0 when it never ran.
  int32_t status(const CString& name) const;
  // A required redistributable is not present.
  bool hasMissing() const;
  // The worst status among the required names with its check's message;
  // kRedistPresent when every one is present.
  int32_t worstStatus(CString& message) const;
  // The plan's test: every required redistributable that is not present
  // has its package at hand.
  bool checkAvailability();

  // Installs the required redistributables that are not present:
  // kRedistDone, kRedistRebootRequired, kRedistFailed or kRedistCancelled.
  int32_t installAll(InstallListener* listener);
  // Every later step of installAll ends cancelled; a package download
  // under way ends at once.
  void cancel();
  bool isCancelled() const { return cancelled_; }

  // The queue installAll works through: the required names not present,
  // without those another one supersedes, dependencies before dependents
  // (a cycle is broken at its first name in list order).
  std::vector<CString> buildInstallQueue() const;
  // Extracts the redistributable's payload and runs its "setup.lua".
  int32_t runRedistSetupScript(const CString& name);
  // The resource-package entry of the redistributable's payload; empty when none.
  CString payloadEntry(const CString& name) const;
  // The payload is not in the resource package but can be downloaded: the
  // record names its address, digest and size.
  bool isDownloadable(const CString& name) const;
  // The payload is in the resource package or can be downloaded.
  bool isAvailable(const CString& name) const { return !payloadEntry(name).IsEmpty() || isDownloadable(name); }
  // Fetches the payload of a downloadable redistributable into the run's
  // working folder: kRedistDone, kRedistFailed or kRedistCancelled.
  int32_t downloadPayload(const CString& name);

 private:
  void addRequired(const CString& name, std::set<CString>& adding);
  // The run's reason for failing: the redistributable could not be installed, and why.
  void noteFailure(const CString& name, const CString& cause);
  bool isForThisDevice(const model::Redistributable& record) const;

  Installer& installer_;
  std::map<CString, std::shared_ptr<model::Redistributable>> records_;
  std::vector<CString> required_;
  // Name to the last check's status and message.
  std::map<CString, std::pair<int32_t, CString>> statuses_;
  std::atomic<bool> cancelled_{false};
  // Name to the downloaded payload file; removed after its set-up ran.
  std::map<CString, CString> downloaded_;
  boost::mutex downloadLock_;
  PackageFileDownload* download_ = nullptr;  // downloadLock_
};

}  // namespace zet::engine
