// The record an earlier installation of the program left on the device:
// read, checked against the files that are really there, and compared with
// what this installer offers.
#include <string_view>

#include "core/format_text.h"
#include "core/path_text.h"
#include "engine/admin_log.h"
#include "engine/installer.h"
#include "engine/rollback_journal.h"
#include "engine/state_file.h"
#include "model/path_macros.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"

namespace zet::engine {
namespace {

constexpr char16_t kInstalledLogName[] = u"InstalledLog.xml";
constexpr uint32_t kUninstallQueryTimeout = 8000;
// A word of 3 means the older installer must remove its program itself.
constexpr int32_t kUninstallByOlderInstaller = 3;

enum class RecordRead { kMissing, kUnreadable, kDamaged, kRead };

// The record as it is, except the text of each value that carries its
// digest: the run's definition mostly holds that value already, and the
// record's copy read beside it would be held twice. The writer escapes
// every "<" and ">" of texts and attributes, so that these bytes alone
// show where a tag starts and ends.
bool readLeavingOutDigestedValues(platform::PlatformServices& services, const CString& path,
                                  std::vector<uint8_t>& bytes) {
  constexpr std::string_view kValueTag = "<Definition ";
  constexpr std::string_view kDigest = " sha1=\"";
  bytes.clear();
  uint64_t size = 0;
  if (!services.getFileSize(path, size) || size == 0 || (size >> 32) != 0) return false;
  const platform::FileHandleValue file = services.openFileForRead(path);
  if (file == os::INVALID_HANDLE_VALUE) return false;
  bytes.reserve(static_cast<std::size_t>(size));
  std::vector<uint8_t> chunk(std::size_t{1} << 20);
  uint64_t total = 0;
  std::size_t tagStart = std::string_view::npos;
  bool leavingOut = false;
  for (uint32_t count; (count = services.readFile(file, chunk.data(), static_cast<uint32_t>(chunk.size()))) > 0;) {
    total += count;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t byte = chunk[i];
      if (leavingOut && byte != '<') continue;
      leavingOut = false;
      if (byte == '<') tagStart = bytes.size();
      bytes.push_back(byte);
      if (byte != '>' || tagStart == std::string_view::npos) continue;
      const std::string_view tag(reinterpret_cast<const char*>(bytes.data()) + tagStart, bytes.size() - tagStart);
      leavingOut = tag.compare(0, kValueTag.size(), kValueTag) == 0 && tag.find(kDigest) != std::string_view::npos;
      tagStart = std::string_view::npos;
    }
  }
  services.closeFile(file);
  return total == size;
}

// A log that exists but cannot be read or parsed (cut, emptied, overwritten
// by a failing card) is damaged, and one the device will not look up (a
// link out of the device) is unreadable: neither is the same as no log.
// The definition's variables are given so that a long value the record
// repeats is not held twice: the record is read without the texts of its
// digested values, and read whole only when the definition lacks one of
// them (or the shortened record cannot be made out).
RecordRead readInstalledLog(platform::PlatformServices& services, const CString& path,
                            model::InstalledProduct& record, const model::InstallerVariableList& definition,
                            uint32_t& error) {
  recoverStateFile(services, path);
  if (!canLookUpStateFile(services, path, error)) return RecordRead::kUnreadable;
  if (!services.pathExists(path, nullptr)) return RecordRead::kMissing;
  std::vector<uint8_t> bytes;
  if (readLeavingOutDigestedValues(services, path, bytes) && record.load(std::move(bytes), &definition, true)) {
    return RecordRead::kRead;
  }
  return platform::readFileToBuffer(services, bytes, path) && record.load(std::move(bytes), &definition)
             ? RecordRead::kRead
             : RecordRead::kDamaged;
}

// False when a file below the folder (one whose flag 2 is set excepted) is
// missing on the device; every missing file is listed.
bool checkContentFolder(platform::PlatformServices& services, const model::FileSystemNode& folder,
                        const CString& folderPath, std::vector<CString>& missing) {
  bool complete = true;
  for (int i = 0; i < folder.childCount(); ++i) {
    const auto child = folder.childAt(i);
    const CString path = platform::combinePath(folderPath, child->name());
    if (!child->isFile()) {
      complete = checkContentFolder(services, *child, path, missing) && complete;
    } else if ((child->flags() & 2) == 0 && !services.pathExists(path, nullptr)) {
      missing.push_back(path);
      complete = false;
    }
  }
  return complete;
}

}  // namespace

CString Installer::getMissingRecordReason() const {
  return missingRecordReason_.IsEmpty() ? getProgramName() + u" is not installed on this device"
                                        : missingRecordReason_;
}

CString Installer::installedLogPath() const {
  return platform::combinePath(getProgramDataFolder(), kInstalledLogName);
}

bool Installer::loadInstalledProduct() {
  if (options_.configMode == kConfigMake) return false;
  installedProduct_->clear();
  // What a run that died in the middle had changed comes back first, so
  // that the record describes the device.
  const CString dataFolder = getProgramDataFolder();
  if (!dataFolder.IsEmpty()) {
    recoverAbandonedRun(*outputServices_, platform::combinePath(dataFolder, kRollbackFolderName),
                        platform::combinePath(dataFolder, kInstalledLogName));
  }
  const CString path = installedLogPath();
  uint32_t error = 0;
  const RecordRead outcome = readInstalledLog(*outputServices_, path, *installedProduct_, *definition_, error);
  const bool read = outcome == RecordRead::kRead;
  const bool reported = installedLogDamaged_;
  // An installation always records a feature: a log without any (a file
  // of zeros parses as an empty document) is damaged too.
  installedLogDamaged_ = outcome == RecordRead::kDamaged || outcome == RecordRead::kUnreadable ||
                         (read && installedProduct_->getFeatureCount() == 0);
  // The user's line names the file; the log says where it lies, which a
  // small screen cannot show on one line.
  if (outcome == RecordRead::kUnreadable) {
    missingRecordReason_ = u"The record of the installed " + getProgramName() + u", " + kInstalledLogName +
                           CString::Formatted(u", cannot be read (error %u)", error);
    if (!reported) adminLogSection(u"The installed log " + core::toBackslashes(path) + u" cannot be read");
  } else if (installedLogDamaged_) {
    missingRecordReason_ = u"The record of the installed " + getProgramName() + u", " + kInstalledLogName +
                           u", is damaged: run this installer again to repair the installation";
    if (!reported) adminLogSection(u"The installed log " + core::toBackslashes(path) + u" is damaged");
  } else {
    missingRecordReason_ = getProgramName() + u" is not installed on this device: its record " + kInstalledLogName +
                           u" is missing";
  }
  // An installed log names no device (its format holds no such element), so
  // the record is never one of another device, and the question whether to
  // take such a record over (askOtherDeviceApplication) does not come up.
  if (read) {
    // Installers older than this one are asked how to remove their programs.
    uninstallCompatibility_ = 1;
    const core::Version ownVersion = core::Version::fromText(kOwnInstallerVersion);
    if (installedProduct_->getInstallerVersion().compare(ownVersion) < 0) {
      // The installed program's own installer knows how far back it can be removed.
      uninstallCompatibility_ = kUninstallByOlderInstaller;
      const CString setup = platform::combinePath(getProgramDataFolder(), u"setup.exe");
      uint32_t exitCode = 0;
      if (outputServices_->runProcessAndWait(setup, CString(u"query_min_ver_for_uninst ") + kOwnInstallerVersion, 0,
                                             kUninstallQueryTimeout, exitCode) &&
          exitCode >= 1 && exitCode <= 3) {
        uninstallCompatibility_ = static_cast<int32_t>(exitCode);
      }
    }
  }
  if (!read || installedProduct_->getFeatureCount() == 0) {
    installedProduct_->clear();
    return false;
  }
  if (targetPlatform_ < kNoTargetPlatform) installedProduct_->setPlatform(targetPlatform_);
  const CString& programName = installedProduct_->getProgramName();
  if (!programName.IsEmpty() && core::compareNoCase(programName, getProgramName()) != 0) {
    otherProgramRecord_ = installedProduct_;
    installedProduct_ = std::make_shared<model::InstalledProduct>();
    missingRecordReason_ = getProgramName() + u" is not installed on this device: its record " + kInstalledLogName +
                           u" is that of " + otherProgramRecord_->getProgramName();
    return false;
  }
  missingRecordReason_.Empty();
  targetFolder_ = installedProduct_->getTargetFolder();
  forAnyone_ = installedProduct_->isInstalledForAllUsers();
  if (!options_.uninstallMode) checkInstalledContent();
  pairInstalledFeatures();
  if (!installedVariablesTaken_) {
    installedProduct_->copyPersistentTo(*definition_);
    installedVariablesTaken_ = true;
    addLanguageFeatures();
  }
  return true;
}

// The walk goes on after a missing file, so that the list holds them all.
void Installer::checkInstalledContent() {
  missingFiles_.clear();
  recordsMissingFiles_.clear();
  for (int i = 0; i < installedProduct_->getFeatureCount(); ++i) {
    const auto record = installedProduct_->getFeature(i);
    if (record->hasFailed()) continue;
    for (int index = 0; index < record->rootFolderCount(); ++index) {
      const auto folder = record->rootFolderAt(index);
      // A top folder is a folder macro of the device ("<TARGETDIR>"); one
      // this device cannot name cannot be checked.
      CString folderPath;
      if (!model::expandMacrosForDevice(folder->name(), definition_.get(), forAnyone_, *outputServices_, targetFolder_,
                                        folderPath)) {
        continue;
      }
      if (!checkContentFolder(*outputServices_, *folder, folderPath, missingFiles_)) {
        recordsMissingFiles_.insert(record);
      }
    }
  }
}

int32_t Installer::readPreviousInstalledLog(CString& owner) {
  owner.Empty();
  if (options_.configMode == kConfigMake) return 0;
  if (options_.createBackup && options_.updateMode != kUpdateModeNewVersion) return 0;
  const bool silentAdministration = options_.silent && !tethered_;
  if (!isWindowsTarget()) {
    const bool desktopOnly = (installerInfo_.targetPlatforms() & ~kDesktopPlatformsMask) == 0;
    if (!desktopOnly && !silentAdministration) return 0;
  }
  if (projectSettings().isAdminRightsRequired() && !administrativeRights_) return 2;
  model::InstalledProduct record;
  uint32_t error = 0;
  if (readInstalledLog(*outputServices_, installedLogPath(), record, *definition_, error) != RecordRead::kRead) {
    return 0;
  }
  if (record.isInstalledForAllUsers()) return silentAdministration && !administrativeRights_ ? 2 : 0;
  // The device has one user: an installation for the current user is this
  // user's own.
  return 0;
}

}  // namespace zet::engine
