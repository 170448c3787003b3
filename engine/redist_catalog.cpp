/*
 * Works out which redistributables a run needs, checks them against the device and installs those
 * not present. load fills records_ from the resource package, addRequired grows required_ with
 * dependencies ahead of their dependents, and checkAll fills statuses_ from the check scripts; the
 * queries and installAll build on these three. installAll orders the missing ones, downloads a
 * payload that the package lacks and runs its setup script from a folder of its own. cancel may
 * arrive meanwhile: it sets a flag tested between the steps and stops a running download through a
 * pointer guarded by downloadLock_.
 */
#include "engine/redist_catalog.h"

#include <algorithm>

#include "core/log.h"
#include "engine/admin_log.h"
#include "engine/install_listener.h"
#include "engine/installer.h"
#include "engine/package_file_download.h"
#include "model/platform_id.h"
#include "model/safe_file_name.h"
#include "os/wide_text.h"
#include "packages/entry_decoders.h"
#include "packages/extract_targets.h"
#include "packages/package_stream_parser.h"
#include "packages/target_path_context.h"
#include "platform/file_handle.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"
#include "scripting/installer_script.h"

namespace zet::engine {
namespace {

constexpr char16_t kRedistInfoEntry[] = u"ExtraData/Redist/RedistInfo";
constexpr char16_t kDefinitionFolder[] = u"ExtraData/Redist/";
// The payload's entry; packages of other builds name it by its definition path.
constexpr char16_t kPayloadPrefix[] = u"ExtraData_Redist_";
constexpr char16_t kSetupScript[] = u"setup.lua";

bool listed(const std::vector<CString>& names, const CString& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool extractDownloadedPayload(const std::shared_ptr<platform::PlatformServices>& services, const CString& path,
                              packages::PackageStreamParser& parser) {
  platform::FileHandle file;
  uint64_t size = 0;
  if (!file.openForRead(services, path) || !services->getOpenFileSize(file.get(), size)) return false;
  return packages::decodeLzmaToSink(*services, file.get(), size, parser);
}

}  // namespace

RedistCatalog::RedistCatalog(Installer& installer) : installer_(installer) {}

void RedistCatalog::load() {
  records_.clear();
  packages::PackageArchive& archive = installer_.resourcePackage();
  // A package without the list leaves the catalog empty and is not logged as an error.
  if (archive.findEntry(kRedistInfoEntry) < 0) return;
  packages::RedistInfoCollector collector;
  packages::PackageStreamParser parser(nullptr, collector, *installer_.getInputServices());
  parser.disablePathExpansion();
  // A failed read does not end the load: the records collected up to then are still taken over
  // below.
  if (!archive.extractEntry(kRedistInfoEntry, parser)) {
    adminLogSection(u"The redistributables list cannot be read");
  }
  for (const auto& [name, record] : collector.redistInfo().catalog()) {
    if (!record || record->name().IsEmpty()) continue;
    // The digest, address and size come from the definition's node for the payload. isDownloadable
    // wants all three, so a record without them can be installed from the package but not fetched.
    if (auto node = installer_.definition().findNodeByPath(kDefinitionFolder + name)) {
      record->setDigest(node->digest());
      record->setUrl(node->url());
      record->setCompressedSize(node->compressedSize());
    }
    records_[name] = record;
  }
}

std::shared_ptr<model::Redistributable> RedistCatalog::get(const CString& name) const {
  auto found = records_.find(name);
  return found == records_.end() ? nullptr : found->second;
}

void RedistCatalog::addRequired(const CString& name) {
  std::set<CString> adding;
  addRequired(name, adding);
}

// `adding` holds the names whose dependencies are being added, so that a
// cycle among them ends instead of recursing for ever.
void RedistCatalog::addRequired(const CString& name, std::set<CString>& adding) {
  const InstallerOptions& options = installer_.options();
  // The skip list is searched in lower case, so its names have to be stored that way. Skipping a
  // name also skips the walk through its dependencies, though another record may still bring them
  // in.
  CString lower = name;
  lower.MakeLower();
  if (options.skipAllRedist || options.skippedRedistributables.count(lower) != 0) {
    adminLog(u"Skipping installation of " + name);
    return;
  }
  auto record = get(name);
  if (!record || !isForThisDevice(*record)) return;
  // With A and B depending on each other, the walk goes A, B, then A again, which is found here
  // and returns. B and then A are still added to required_.
  if (!adding.insert(name).second) {
    adminLogSection(u"The redistributables depending on " + name + u" depend on each other");
    return;
  }
  for (int i = 0; i < record->getDependencyCount(); ++i) addRequired(record->getDependency(i), adding);
  // Erased once its dependencies are done, so the set holds just the path being walked. Two
  // records that share a dependency are thus not taken for a cycle; the shared name is walked
  // twice and `listed` keeps it from being added twice.
  adding.erase(name);
  if (!listed(required_, name)) required_.push_back(name);
}

bool RedistCatalog::isForThisDevice(const model::Redistributable& record) const {
  int32_t deviceType = 0;
  installer_.getPlatformServices()->getDeviceType(deviceType, false);
  return model::platformInMask(record.platforms(), model::platformFromDeviceModel(deviceType));
}

// A page's check runs beside the wizard (see runPageScripts).
bool RedistCatalog::checkRedistributable(const model::Redistributable& record, int32_t& status, CString& message) {
  if (record.checkScript().IsEmpty()) return false;
  return installer_.runPageScripts([&] {
    scripting::InstallerScript script(installer_);
    if (!script.loadScript(record.checkScript())) {
      core::logWide(u"The check of redistributable %s does not load: %s", record.name(), script.message());
      return false;
    }
    adminLog(u"Checking redistributable " + record.name());
    CString results[2];
    if (!script.callFunction(u"check", 0, nullptr, 2, results)) {
      core::logWide(u"The check of redistributable %s failed: %s", record.name(), script.message());
      return false;
    }
    status = os::parseLong(results[0].c_str());
    message = results[1];
    adminLog(u"result: " + results[0]);
    return true;
  });
}

// Checks the whole catalog, not just the required names. A record without an answer gets no entry,
// and status() then reports 0 for it.
void RedistCatalog::checkAll() {
  statuses_.clear();
  for (const auto& [name, record] : records_) {
    int32_t status = 0;
    CString message;
    if (checkRedistributable(*record, status, message)) statuses_[name] = {status, message};
  }
}

int32_t RedistCatalog::status(const CString& name) const {
  auto found = statuses_.find(name);
  return found == statuses_.end() ? 0 : found->second.first;
}

bool RedistCatalog::hasMissing() const {
  return std::any_of(required_.begin(), required_.end(),
                     [this](const CString& name) { return status(name) != kRedistPresent; });
}

// The first required name that is not present decides, in the order of required_; the statuses are
// not ranked against one another. The message stays empty when that name has no recorded check.
int32_t RedistCatalog::worstStatus(CString& message) const {
  message.Empty();
  for (const CString& name : required_) {
    if (status(name) == kRedistPresent) continue;
    auto found = statuses_.find(name);
    if (found != statuses_.end()) message = found->second.second;
    return status(name);
  }
  return kRedistPresent;
}

CString RedistCatalog::payloadEntry(const CString& name) const {
  const packages::PackageArchive& archive = installer_.resourcePackage();
  for (const CString& entry : {kPayloadPrefix + name, kDefinitionFolder + name}) {
    if (archive.findEntry(entry) >= 0) return entry;
  }
  return CString();
}

// A payload in the package rules out a download. The name is tested because it becomes part of a
// file name in the working folder.
bool RedistCatalog::isDownloadable(const CString& name) const {
  const auto record = get(name);
  return payloadEntry(name).IsEmpty() && record && !record->url().IsEmpty() && !record->digest().IsEmpty() &&
         record->compressedSize() > 0 && model::isSafeFileName(name);
}

void RedistCatalog::cancel() {
  // Set before the lock is taken, while downloadPayload tests the flag under the same lock before
  // it publishes its pointer. Whichever gets the lock first, either the flag is seen there or the
  // pointer is seen here, so a cancel cannot slip between the two.
  cancelled_ = true;
  boost::lock_guard<boost::mutex> lock(downloadLock_);
  if (download_) download_->cancel();
}

int32_t RedistCatalog::downloadPayload(const CString& name) {
  const auto record = get(name);
  if (!record || !isDownloadable(name)) return kRedistFailed;
  const CString target = platform::combinePath(installer_.getWorkingFolder(), u"Redist_" + name + u".lzma");
  PackageFileDownload download(installer_.getInputServices(), installer_.downloadQueue(), target, record->url(),
                               record->digest(), static_cast<uint64_t>(record->compressedSize()));
  {
    boost::lock_guard<boost::mutex> lock(downloadLock_);
    if (cancelled_) return kRedistCancelled;
    download_ = &download;
  }
  adminLog(u"Downloading redistributable " + name + u" from " + record->url());
  const uint32_t status = download.run();
  {
    boost::lock_guard<boost::mutex> lock(downloadLock_);
    // The pointer refers to a local object, so it is cleared under the lock before this method
    // returns; cancel would otherwise reach a destroyed download.
    download_ = nullptr;
  }
  // Tested before the status, so that a download stopped by cancel is not recorded as a failure.
  if (cancelled_) return kRedistCancelled;
  if (status != packages::kDownloadOk) {
    adminLogSection(CString::Formatted(u"The download of redistributable %s failed with status %u", name, status));
    // A cause found from the transport error takes precedence; the status texts below serve when
    // there is none.
    const CString cause = packages::downloadFailureCause(download.error());
    if (!cause.IsEmpty()) {
      noteFailure(name, u"its package could not be downloaded: " + cause);
      return kRedistFailed;
    }
    switch (status) {
      case packages::kDownloadCannotOpen: noteFailure(name, u"its package could not be reached"); break;
      case packages::kDownloadCannotSend: noteFailure(name, u"its package is not on the server"); break;
      case packages::kDownloadFailed:
      case packages::kDownloadRefused:
        noteFailure(name, u"its package did not arrive as announced (its size or digest differs)");
        break;
      default: noteFailure(name, u"its package could not be downloaded"); break;
    }
    return kRedistFailed;
  }
  downloaded_[name] = target;
  return kRedistDone;
}

bool RedistCatalog::checkAvailability() {
  for (const CString& name : required_) {
    // A redistributable already present needs no payload, so its availability is not asked for.
    if (status(name) == kRedistPresent || isAvailable(name)) continue;
    adminLogSection(u"The " + name + u" redistributable is not available");
    return false;
  }
  adminLog(required_.empty() ? u"No redistributable is required" : u"All the redistributables are available");
  return true;
}

// Works in two passes over the required names that are not present: superseded ones are dropped,
// then the rest are ordered in rounds so that dependencies go first. Only these candidates can
// supersede, so one that is already present removes nothing.
std::vector<CString> RedistCatalog::buildInstallQueue() const {
  std::vector<CString> candidates;
  for (const CString& name : required_) {
    if (status(name) != kRedistPresent) candidates.push_back(name);
  }
  // A candidate that another one supersedes leaves the queue.
  std::vector<CString> kept;
  for (const CString& name : candidates) {
    bool superseded = false;
    for (const CString& other : candidates) {
      auto record = get(other);
      if (other == name || !record) continue;
      for (int i = 0; i < record->getSupersedeCount() && !superseded; ++i) superseded = record->getSupersede(i) == name;
      if (superseded) break;
    }
    if (!superseded) kept.push_back(name);
  }
  std::vector<CString> queue;
  // With A depending on B and both kept as A, B, the first round puts A in `waiting` and B in the
  // queue; the second finds B gone from `kept` and queues A.
  while (!kept.empty()) {
    std::vector<CString> waiting;
    for (const CString& name : kept) {
      auto record = get(name);
      bool ready = true;
      for (int i = 0; record && i < record->getDependencyCount() && ready; ++i) {
        // A dependency outside `kept` holds nothing up: it is present, superseded, not required or
        // already queued. `kept` does not change during a round, so the queue is searched as well
        // to let a dependency queued earlier in the same round count.
        ready = !listed(kept, record->getDependency(i)) || listed(queue, record->getDependency(i));
      }
      if (ready) {
        queue.push_back(name);
      } else {
        waiting.push_back(name);
      }
    }
    // A cycle: the first of its names goes anyway.
    if (waiting.size() == kept.size()) {
      // Taking one name out by force makes `kept` shrink in each round, which is what ends the
      // loop.
      queue.push_back(waiting.front());
      waiting.erase(waiting.begin());
    }
    kept.swap(waiting);
  }
  return queue;
}

// Relies on statuses_ being filled, since the queue is built from it. The first failure or a
// cancel ends the run without onRedistEnd, and an empty queue reports nothing to the listener.
int32_t RedistCatalog::installAll(InstallListener* listener) {
  if (cancelled_) return kRedistCancelled;
  std::vector<CString> queue = buildInstallQueue();
  if (queue.empty()) return kRedistDone;
  if (listener) listener->onRedistBegin(static_cast<int32_t>(queue.size()));
  bool reboot = false;
  for (const CString& name : queue) {
    if (cancelled_) return kRedistCancelled;
    // required_ takes only names found in the catalog, so the record exists as long as the catalog
    // is not reloaded in between.
    auto record = get(name);
    // A set-up that ran before may have installed it meanwhile.
    int32_t current = 0;
    CString message;
    if (checkRedistributable(*record, current, message) && current == kRedistPresent) {
      // Kept so that later queries count it as present. Such an item is not announced to the
      // listener, which may therefore see fewer items than onRedistBegin gave.
      statuses_[name] = {current, message};
      continue;
    }
    if (isDownloadable(name)) {
      if (listener) listener->onWaitingForArrival(true);
      const int32_t fetched = downloadPayload(name);
      if (listener) listener->onWaitingForArrival(false);
      if (fetched == kRedistCancelled) return kRedistCancelled;
      if (fetched != kRedistDone) {
        installer_.setRedistLastError(fetched);
        if (listener) listener->onRedistFailed(record->prompt());
        return kRedistFailed;
      }
    }
    if (listener) listener->onRedistItem(record->displayName());
    const int32_t result = runRedistSetupScript(name);
    // Comes before the result is looked at, so a setup that ends after a cancel is reported as
    // cancelled and not as failed.
    if (cancelled_) return kRedistCancelled;
    if (result == kRedistFailed) {
      installer_.setRedistLastError(result);
      if (listener) listener->onRedistFailed(record->prompt());
      return kRedistFailed;
    }
    if (listener) listener->onRedistItemDone();
    // Remembered rather than acted on: the rest of the queue still runs, and the need for a
    // restart is returned at the end.
    if (result == kRedistRebootRequired) reboot = true;
  }
  if (listener) listener->onRedistEnd();
  return reboot ? kRedistRebootRequired : kRedistDone;
}

void RedistCatalog::noteFailure(const CString& name, const CString& cause) {
  const auto record = get(name);
  installer_.noteFailureReason(u"The redistributable " + (record ? record->displayName() : name) +
                               u" could not be installed: " + cause);
}

int32_t RedistCatalog::runRedistSetupScript(const CString& name) {
  const CString entry = payloadEntry(name);
  auto downloaded = downloaded_.find(name);
  // isDownloadable tests the name just for downloads, so it is tested here for payloads from the
  // package too: it becomes part of the folder that is deleted as a tree below.
  if ((entry.IsEmpty() && downloaded == downloaded_.end()) || !model::isSafeFileName(name)) {
    adminLogSection(u"The package of redistributable " + name + u" is missing");
    noteFailure(name, u"its package is missing");
    return kRedistFailed;
  }
  platform::PlatformServices& services = *installer_.getPlatformServices();
  const CString folder = platform::combinePath(installer_.getWorkingFolder(), u"Redist_" + name);
  packages::FolderTargetContext context(folder);
  packages::ExtractToFolderCallback writer(services);
  packages::PackageStreamParser parser(&context, writer, services);
  bool extracted = services.createDirectoryRec(folder);
  if (extracted && !entry.IsEmpty()) {
    extracted = installer_.resourcePackage().extractEntry(entry, parser);
  } else if (extracted) {
    // A downloaded payload is the same LZMA stream in a file of its own,
    // which has served once it is extracted.
    extracted = extractDownloadedPayload(installer_.getInputServices(), downloaded->second, parser);
    // Deleted whether or not the extraction worked, and forgotten with it, so another attempt has
    // to download again. The erase comes last because it invalidates the iterator.
    installer_.getInputServices()->deleteFile(downloaded->second);
    downloaded_.erase(downloaded);
  }
  if (!extracted) {
    adminLogSection(u"The package of redistributable " + name + u" cannot be extracted");
    noteFailure(name, u"its package cannot be unpacked");
    return kRedistFailed;
  }
  const CString setup = platform::combinePath(folder, kSetupScript);
  // Without its script the files stay for a look at them.
  if (!services.pathExists(setup, nullptr)) {
    adminLogSection(u"The package of redistributable " + name + u" has no setup.lua");
    noteFailure(name, u"its package has no setup.lua");
    return kRedistFailed;
  }
  // Failure is the starting value, so a script error or a code other than 0 and 1 needs no branch
  // of its own. The code is trimmed first: " 1 " counts as a restart.
  int32_t result = kRedistFailed;
  {
    scripting::InstallerScript script(installer_);
    script.setRedistributableMode(true);
    CString code;
    if (script.loadScriptFile(services, setup) && script.callFunction(u"setup", 1, &folder, 1, &code)) {
      code.Trim();
      if (code == u"0") result = kRedistDone;
      if (code == u"1") result = kRedistRebootRequired;
      core::logWide(u"The setup of redistributable %s returned %s", name, code);
      if (result == kRedistFailed) noteFailure(name, u"its setup returned " + code);
    } else {
      core::logWide(u"The setup of redistributable %s failed: %s", name, script.message());
      noteFailure(name, u"its setup failed: " + script.message());
    }
  }
  // Reached after a failed setup as well; the script object's block has ended by then.
  platform::deleteFolderTree(services, folder, nullptr);
  services.removeDirectory(folder);
  return result;
}

}  // namespace zet::engine
