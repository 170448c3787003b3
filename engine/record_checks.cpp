// What a run makes sure of before it changes anything on the device: that
// it can record what it does. A run whose installed log cannot be written,
// or whose registry cannot be read, would leave files or keys that no
// record lists, or report a removal it did not make; it is refused instead,
// with the device as it was.
#include "engine/install_engine.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "core/log.h"
#include "core/path_text.h"
#include "engine/installed_feature_builder.h"
#include "engine/installer.h"
#include "engine/state_file.h"
#include "model/data_stream.h"
#include "model/registry_model.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"

namespace zet::engine {
namespace {

// What the room for the installed log holds beyond its size, and the
// piece it is written in.
constexpr uint64_t kRecordMargin = 64 * 1024;
constexpr uint64_t kBlankPiece = 1024 * 1024;

// Counts what a document writes, so that a large record is sized without
// being held.
class ByteCounter : public model::DataStream {
 public:
  bool read(void*, uint32_t, uint32_t*) override { return false; }
  bool write(const void*, uint32_t count, uint32_t* written) override {
    total_ += count;
    if (written) *written += count;
    return true;
  }
  bool size(uint32_t& out) const override {
    out = static_cast<uint32_t>(std::min<uint64_t>(total_, UINT32_MAX));
    return true;
  }
  void rewind() override {}
  uint64_t total() const { return total_; }

 private:
  uint64_t total_ = 0;
};

bool isFolder(platform::PlatformServices& services, const CString& path) {
  bool folder = false;
  return services.pathExists(path, &folder) && folder;
}

// The folders of the path that do not exist yet, innermost first.
std::vector<CString> missingFolders(platform::PlatformServices& services, CString folder) {
  std::vector<CString> missing;
  for (folder = core::removeTrailingSeparator(folder); !folder.IsEmpty() && !services.pathExists(folder, nullptr);
       folder = core::removeTrailingSeparator(core::getParentFolder(folder))) {
    missing.push_back(folder);
  }
  return missing;
}

// Why a state file cannot take the path's place; empty when nothing there stops it.
CString blockedStatePath(platform::PlatformServices& services, const CString& path) {
  uint32_t error = 0;
  if (!canLookUpStateFile(services, path, error)) {
    return CString::Formatted(u"the device refuses access to it (error %u)", error);
  }
  return isFolder(services, path) ? CString(u"a folder stands in its place") : CString();
}

}  // namespace

bool InstallEngine::checkRecordWritable() {
  platform::PlatformServices& services = *targetServices_;
  const CString folder = installer_.getProgramDataFolder();
  const CString path = installer_.installedLogPath();
  const CString shown = core::toBackslashes(path);
  const std::vector<CString> made = missingFolders(services, folder);
  CString problem;
  if (!platform::createFolderPath(services, folder)) {
    const uint32_t error = services.getLastError();
    // The nearest part of the path that exists is then a file.
    const CString blocking = core::removeTrailingSeparator(made.empty() ? folder : core::getParentFolder(made.back()));
    problem = isFolder(services, blocking)
                  ? CString::Formatted(u"its folder cannot be made (error %u)", error)
                  : u"the file " + core::toBackslashes(blocking) + u" stands where its folder belongs";
  } else {
    problem = blockedStatePath(services, path);
  }
  if (problem.IsEmpty()) {
    // Leftovers of an earlier replacement, read-only ones too, go first:
    // one that stays would keep every later record from its place.
    recoverStateFile(services, path);
    const CString probe = stateFileNewName(path);
    const platform::FileHandleValue file = services.createFileForWrite(probe);
    if (file == os::INVALID_HANDLE_VALUE) {
      problem = CString::Formatted(u"a file cannot be written beside it (error %u)", services.getLastError());
    } else {
      services.closeFile(file);
      services.deleteFile(probe);
      if (services.pathExists(stateFileOldName(path), nullptr)) {
        problem = u"the copy " + core::toBackslashes(stateFileOldName(path)) + u" cannot be removed";
      }
    }
  }
  // The folders come back when the run records what it did.
  for (const CString& created : made) services.removeDirectory(created);
  if (problem.IsEmpty()) return true;
  core::logWide(u"The installed log %s cannot be written", shown);
  noteFailure(u"Installation failed. The record of the installation, InstalledLog.xml, cannot be written: " + problem);
  return false;
}

bool InstallEngine::checkDefinitionCopyWritable() {
  const CString problem = blockedStatePath(*targetServices_, definitionCopyPath());
  if (problem.IsEmpty()) return true;
  noteFailure(u"Installation failed. The copy of the definition, data.xml, cannot be written: " + problem);
  return false;
}

bool InstallEngine::reserveRecordSpace() {
  // A repair leaves the record as it is.
  const int32_t mode = installer_.pageSequence().runMode();
  if (mode == kModeRepairMissing || mode == kModeRepair) return true;
  // The records the steps complete list their shortcuts, registry keys and
  // the like beside the files: a little more than the record as it stands.
  featureBuilder_->commit();
  ByteCounter record;
  installer_.getInstalledProduct()->writeXml(record);
  uint64_t room = record.total() + record.total() / 4 + kRecordMargin;
  // The room is held under the record's temporary name, which writing the
  // record clears first.
  const CString reserved = stateFileNewName(installer_.installedLogPath());
  const platform::FileHandleValue file = platform::createFolderPath(*targetServices_, installer_.getProgramDataFolder())
                                             ? targetServices_->createFileForWrite(reserved)
                                             : os::INVALID_HANDLE_VALUE;
  bool held = file != os::INVALID_HANDLE_VALUE;
  const std::vector<uint8_t> blanks(static_cast<std::size_t>(std::min<uint64_t>(room, kBlankPiece)), ' ');
  while (held && room > 0) {
    const auto piece = static_cast<uint32_t>(std::min<uint64_t>(room, blanks.size()));
    held = targetServices_->writeFile(file, blanks.data(), piece) == piece;
    room -= piece;
  }
  uint32_t error = held ? 0 : targetServices_->getLastError();
  if (file != os::INVALID_HANDLE_VALUE && !targetServices_->closeFile(file) && held) {
    held = false;
    error = targetServices_->getLastError();
  }
  if (held) return true;
  targetServices_->deleteFile(reserved);
  noteFailure(CString::Formatted(u"Installation failed. The record of the installation, InstalledLog.xml, cannot be "
                                 u"written (error %u): what the run installed is taken back",
                                 error));
  return false;
}

bool InstallEngine::checkRegistryReadable() {
  std::map<platform::RegistryKey, CString> roots;
  auto addRoots = [&](const model::RegistryRoots& registry) {
    for (int index = 0; index < model::kRegistryRootCount; ++index) {
      if (registry.rootHasEntries(index)) {
        roots.emplace(model::registryRootHandle(index, installer_.isForAnyone()), registry.root(index)->name());
      }
    }
  };
  addRoots(*installer_.getInstalledProduct()->getRegistry());
  for (const auto& feature : featuresToUninstall_) addRoots(*feature->registry());
  for (const auto& feature : featuresToInstall_) addRoots(*feature->registry());
  for (const auto& [root, name] : roots) {
    bool empty = false;
    if (targetServices_->regKeyIsEmpty(root, CString(), 0, empty)) continue;
    noteFailure(u"Installation failed. The device's registry " + name +
                CString::Formatted(u" cannot be read (error %u): nothing was changed", targetServices_->getLastError()));
    return false;
  }
  return true;
}

}  // namespace zet::engine
