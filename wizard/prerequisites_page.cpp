#include "wizard/prerequisites_page.h"

#include <atomic>
#include <cstring>

#include "core/checksum.h"
#include "core/format_text.h"
#include "core/path_text.h"
#include "core/translation_table.h"
#include "core/version.h"
#include "engine/admin_log.h"
#include "engine/install_engine.h"
#include "engine/requirement_checks.h"
#include "model/platform_id.h"
#include "packages/entry_decoders.h"
#include "platform/device_detection.h"
#include "platform/os_names.h"
#include "wizard/new_installer.h"

namespace zet::wizard {
namespace {

using engine::adminLog;
using engine::adminLogSection;
using engine::Installer;

// Set by a passed integrity check; a second visit skips the check.
std::atomic<bool> integrityPassed{false};

constexpr char16_t kBulletinInstallerVersion[] = u"5.1";
constexpr int32_t kDeviceEmulated = platform::kDeviceEmulated;

const char* deviceFoundText(int32_t code) {
  switch (code) {
    case 3: return "Kestra RQ-11 device found";
    case 5: return "Kestra RQ-13 device found";
    case 6: return "Kestra RQ-12 device found";
    case 7: return "Kestra RQ-14 device found";
    case 8: return "Kestra RQ-15 device found";
    case 9: return "Kestra LQV-1 device found";
    case 10: return "Kestra Brenq device found";
    case 11: return "Kestra Brenq RTK device found";
    case 12: return "Kestra RQ-16 device found";
    case 13: return "Harlen WDK-30 device found";
    case 14: return "Feldar QX device found";
    case 15:
    case 16:
    case 17: return "Kestra/Harlen total station found";
    case 18: return "Generic Windows Mobile 6 device found";
    case 19: return "NNRU QWB device found";
    case 20: return "BQ70 device found";
    case 21:
    case 22: return "Found a compatible Windows OS version";
    case 23: return "Kestra RQ-18 device found";
    case 24: return "NNRU QWC device found";
    case 26: return "Kestra V22 device found";
    default: return "Running on a valid device";
  }
}

// The system's version is too old for the platform the definition gives
// for it; `required` names the minimum.
bool windowsVersionTooOld(Installer& installer, CString& required) {
  auto services = installer.getPlatformServices();
  const model::InstallData& definition = installer.definition();
  int index = definition.findPlatformIndex(services->is64bitOS() ? model::kPlatformWin64 : model::kPlatformWin32);
  if (index < 0 && installer.projectSettings().is32bitsOn64OsAllowed()) {
    index = definition.findPlatformIndex(model::kPlatformWin32);
  }
  if (index < 0) return false;
  const int32_t minimum = definition.getPlatform(index)->settings().minOsVersion();
  if (minimum == 0) return false;
  uint32_t major = 0, minor = 0, build = 0;
  bool server = false;
  if (!services->getOsVersion(major, minor, build, server)) return false;
  const core::Version system = core::Version::fromText(CString::Formatted(u"%u.%u.%u.0", major, minor, build));
  if (system.compare(core::Version::fromText(platform::osVersionText(minimum))) >= 0) return false;
  required = platform::osName(minimum);
  return true;
}

// The requirements of the definition's platform, in order; the first that
// fails gives its message.
bool componentsMissing(Installer& installer, int32_t platformId, CString& message) {
  const int index = installer.definition().findPlatformIndex(platformId);
  if (index < 0) return false;
  for (const auto& requirement : installer.definition().getPlatform(index)->requirements().entries()) {
    if (!engine::runCheckScript(installer, requirement.first, requirement.second, message)) return true;
  }
  return false;
}

}  // namespace

CString platformRowText(int32_t state, const CString& text, int32_t deviceCode) {
  switch (state) {
    case kPlatformValid: return core::translate(deviceFoundText(deviceCode));
    case kPlatformComponentsMissing:
      return text.IsEmpty() ? core::translate("Some required components are missing") : text;
    case kPlatformAccessError: return core::translate("Device access error. Controller factory reset may help");
    case kPlatformNoValidDevice: return core::translate("No valid device found");
    case kPlatformNoDeviceConnected: return core::translate("Unable to find any device connected to PC");
    case kPlatformUnsupported: return core::translate("Your device is not supported by this installer");
    case kPlatformOnly32bit: return core::translate("The application may be installed only on 32bit OS");
    case kPlatformOnly64bit: return core::translate("The application may be installed only on 64bit OS");
    case kPlatformWindowsVersion: {
      if (text.IsEmpty()) return core::translate("Your Windows OS version is unsupported");
      CString filled;
      core::formatText(filled, core::translate("{1} or later is required"), 1, text.c_str());
      return filled;
    }
    default: return core::translate("Checking target platform...");
  }
}

bool checkBulletinPayload(const CString& liveUpdateUrl, std::vector<uint8_t>& bytes) {
  CString extension = core::getExtension(liveUpdateUrl);
  extension.MakeLower();
  if (extension == u"xml") return true;
  if (bytes.size() < core::kSha1DigestSize) return false;
  const std::size_t streamLength = bytes.size() - core::kSha1DigestSize;
  core::Sha1Context context;
  core::sha1Init(context);
  core::sha1Update(context, streamLength, bytes.data());
  uint8_t digest[core::kSha1DigestSize] = {};
  core::sha1Final(context, sizeof digest, digest);
  if (std::memcmp(digest, bytes.data() + streamLength, sizeof digest) != 0) return false;
  std::vector<uint8_t> decoded;
  if (streamLength == 0 || !packages::decodeLzmaBufferToBuffer(bytes, streamLength, decoded)) return false;
  bytes.swap(decoded);
  return true;
}

// The page ---------------------------------------------------------------------------

PrerequisitePage::PrerequisitePage(Installer& installer, bool withoutHooks)
    : installer_(installer), withoutHooks_(withoutHooks) {
  const engine::InstallerOptions& options = installer_.options();
  if (integrityPassed) {
    integrity_ = kIntegrityPassedBefore;
  } else if (options.configMode == engine::kConfigMake || options.updateMode != engine::kUpdateModeNone ||
             options.checkForUpdates || options.uninstallMode || options.rebootAsAdmin) {
    // These runs take over from a run that checked the data, or install nothing from it.
    integrity_ = kIntegrityPassed;
  }
  if (!withoutHooks_) installer_.runCustomActionHook(u"PREREQ-ENTER", true);
}

PrerequisitePage::~PrerequisitePage() {
  stopIntegrityCheck();
  if (bulletinJob_) installer_.downloadQueue().cancel(bulletinJob_);
}

void PrerequisitePage::forgetPassedIntegrityCheck() { integrityPassed = false; }

bool PrerequisitePage::isReady() {
  const int32_t state = integrityState();
  if (state != kIntegrityPassed && state != kIntegrityPassedBefore) return false;
  return checksFinished_ && deviceValid_;
}

void PrerequisitePage::onLeave(int32_t /*newKind*/) {
  if (!withoutHooks_) installer_.runCustomActionHook(u"PREREQ-EXIT", true);
}

int32_t PrerequisitePage::integrityState() const {
  boost::lock_guard<boost::mutex> lock(lock_);
  return integrity_;
}

void PrerequisitePage::checkDataIntegrity() {
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    integrity_ = kIntegrityRunning;
  }
  packages::PackageArchive& archive = installer_.resourcePackage();
  for (std::size_t index = 0; index < archive.entryCount(); ++index) {
    {
      boost::unique_lock<boost::mutex> lock(lock_);
      wake_.wait(lock, [this] { return integrity_ != kIntegrityPaused || stop_; });
      if (stop_) return;
    }
    int error = 0;
    if (!archive.verifyEntry(archive.entryAt(index).name, error)) {
      boost::lock_guard<boost::mutex> lock(lock_);
      integrity_ = kIntegrityFailed;
      return;
    }
  }
  integrityPassed = true;
  boost::lock_guard<boost::mutex> lock(lock_);
  integrity_ = kIntegrityPassed;
}

// Only a running check pauses: a finished one keeps its outcome.
void PrerequisitePage::pauseIntegrityCheck() {
  boost::lock_guard<boost::mutex> lock(lock_);
  if (integrity_ == kIntegrityRunning) integrity_ = kIntegrityPaused;
  wake_.notify_all();
}

void PrerequisitePage::resumeIntegrityCheck() {
  boost::lock_guard<boost::mutex> lock(lock_);
  if (integrity_ == kIntegrityPaused) integrity_ = kIntegrityRunning;
  wake_.notify_all();
}

void PrerequisitePage::stopIntegrityCheck() {
  boost::lock_guard<boost::mutex> lock(lock_);
  stop_ = true;
  wake_.notify_all();
}

int32_t PrerequisitePage::checkValidDevice(CString& text, int32_t& deviceCode, int32_t& platformId) {
  deviceCode = 0;
  platformId = model::kPlatformUnknown;
  text.Empty();
  adminLog(u"checkValidDevice checking...");
  auto services = installer_.getPlatformServices();
  if (!services->isSystemReady()) {
    return installer_.isControllerInstaller() ? kPlatformUnsupported : kPlatformNoDeviceConnected;
  }
  if (services->getDeviceType(deviceCode, false) == platform::kDetectionAccessDenied) return kPlatformAccessError;

  if (deviceCode != kDeviceEmulated) {
    platformId = model::platformFromDeviceModel(deviceCode);
    const int32_t mask = installer_.getTargetPlatformMask();
    bool match = model::platformInMask(mask, platformId);
    if (!match && platformId == model::kPlatformWin64 && model::platformInMask(mask, model::kPlatformWin32) &&
        installer_.projectSettings().is32bitsOn64OsAllowed()) {
      platformId = model::kPlatformWin32;
      match = true;
    }
    if (!match) {
      if (platformId == model::kPlatformWin64 && model::platformInMask(mask, model::kPlatformWin32)) {
        return kPlatformOnly32bit;
      }
      if (platformId == model::kPlatformWin32 && model::platformInMask(mask, model::kPlatformWin64)) {
        return kPlatformOnly64bit;
      }
      return model::isDesktopWindowsModel(deviceCode) ? kPlatformWindowsVersion : kPlatformNoValidDevice;
    }
    if (model::isWindowsPlatform(platformId) && windowsVersionTooOld(installer_, text)) return kPlatformWindowsVersion;
    if (componentsMissing(installer_, platformId, text)) return kPlatformComponentsMissing;
  }
  adminLog(CString::Formatted(u"checkValidDevice deviceType=%d platformType=%d", deviceCode, platformId));
  return kPlatformValid;
}

bool PrerequisitePage::checkPlatforms(int32_t detected) {
  const int32_t expected = installer_.getTargetPlatform();
  if (expected >= engine::kNoTargetPlatform) {
    installer_.setTargetPlatform(detected);
    return true;
  }
  if (expected == detected) return true;
  adminLog(u"Expected " + model::platformName(expected, false) + u" platform. Detected " +
           model::platformName(detected, false));
  return false;
}

bool PrerequisitePage::onNext() {
  const int32_t state = integrityState();
  if (state != kIntegrityPassed && state != kIntegrityPassedBefore) checkDataIntegrity();
  if (integrityState() != kIntegrityPassed && integrityState() != kIntegrityPassedBefore) {
    adminLogSection(u"Bad crc");
    return false;
  }

  CString text;
  int32_t deviceCode = 0;
  int32_t detected = model::kPlatformUnknown;
  const int32_t device = checkValidDevice(text, deviceCode, detected);
  if (device != kPlatformValid) {
    adminLog(u"Bad device id. " + platformRowText(device, text, deviceCode));
    return false;
  }
  if (deviceCode != kDeviceEmulated && !checkPlatforms(detected)) return false;
  deviceValid_ = true;

  if (startBulletinDownload()) {
    const uint32_t result = waitForBulletin();
    if (result == kBulletinCorrupted) {
      adminLog(u"Failed to check the bulletin");
      return false;
    }
    if (result != kBulletinAccepted) {
      adminLog(u"Cannot download the bulletin");
      return false;
    }
  }
  checksFinished_ = true;
  installer_.setBulletinChecked(true);
  if (!settleAfterChecks()) return false;
  return WizardPage::onNext();
}

bool PrerequisitePage::settleAfterChecks() {
  if (!removeOtherProgram()) return false;
  settleRun();
  return takeNewerInstaller();
}

// Another program's record where this one keeps its own: its installer,
// kept beside the record, removes it first when this installer may ask it to.
bool PrerequisitePage::removeOtherProgram() {
  auto other = installer_.getOtherProgramRecord();
  if (!other) return true;
  const CString name = other->getProgramName();
  auto messages = installer_.getMessages();
  if (!installer_.isWindowsTarget() &&
      !(installer_.isControllerInstaller() && installer_.getUninstallCompatibility() == 1)) {
    messages->msgUninstallNamedFirst(name);
    return false;
  }
  if (!messages->askRemoveInstalled(name)) return false;
  installer_.setRelaunchUninstallTask();
  engine::InstallEngine engine(installer_, installer_.resourcePackage(), nullptr);
  if (!engine.runInstallerTasks()) {
    messages->msgUninstallFailed(name);
    return false;
  }
  installer_.clearTasks();
  installer_.forgetOtherProgramRecord();
  return true;
}

// A newer installer is taken only when the command line asks for it
// ("update_mode newversion"); otherwise the run says that one is offered
// and goes on with this installer.
bool PrerequisitePage::takeNewerInstaller() {
  const model::FullInstaller* package = nullptr;
  std::shared_ptr<model::BulletinVersion> version;
  bool exact = false;
  if (!installer_.findNewerUpdatePackage(package, version, exact)) return true;
  if (installer_.getUpdateMode() != engine::kUpdateModeNewVersion || !exact) {
    adminLog(u"A newer version of the program is available: " + version->ver.toString());
    return true;
  }
  if (saveNewInstaller(installer_)) return true;
  adminLogSection(u"Cannot save the installer of the new version");
  return false;
}

// Without the dialog nobody chooses the course of a run over an installed
// program, so the page evaluates it the way the dialog's Next does: the
// installed record is read and the run mode chosen from it and the options.
// A removal or a backup was set up with the run already.
void PrerequisitePage::settleRun() {
  const engine::InstallerOptions& options = installer_.options();
  if (options.uninstallMode || (options.createBackup && options.updateMode != engine::kUpdateModeNewVersion)) return;
  if (installer_.getInstalledProduct()->getFeatureCount() == 0) installer_.loadInstalledProduct();
  installer_.evaluateInstalledProduct(installer_.bulletinHasVersion());
}

// The bulletin download ------------------------------------------------------------------

bool PrerequisitePage::startBulletinDownload() {
  if (!installer_.shouldCheckForUpdates()) return false;
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    received_.clear();
    reported_ = false;
    downloadEnded_ = false;
    downloadStatus_ = packages::kDownloadCancelled;
  }
  if (bulletinJob_) installer_.downloadQueue().cancel(bulletinJob_);
  installer_.downloadQueue().Enqueue(installer_.projectSettings().liveUpdateUrl(), CString(), kBulletinTimeoutMs,
                                     this, bulletinJob_);
  return true;
}

uint32_t PrerequisitePage::waitForBulletin() {
  if (!bulletinJob_) return packages::kDownloadCancelled;
  boost::unique_lock<boost::mutex> lock(lock_);
  while (!downloadEnded_) {
    const bool woken =
        wake_.wait_for(lock, boost::chrono::milliseconds(kBulletinTimeoutMs), [this] { return reported_; });
    reported_ = false;
    if (!woken) break;
  }
  if (!downloadEnded_) {
    // The download went silent: it is given up, and its late result is not waited for.
    lock.unlock();
    installer_.downloadQueue().cancel(bulletinJob_);
    bulletinJob_.reset();
    return packages::kDownloadCancelled;
  }
  std::vector<uint8_t> bytes;
  bytes.swap(received_);
  const uint32_t status = downloadStatus_;
  lock.unlock();
  bulletinJob_.reset();
  return acceptBulletin(status, bytes);
}

uint32_t PrerequisitePage::acceptBulletin(uint32_t status, std::vector<uint8_t>& bytes) {
  if (status != packages::kDownloadOk) return status;
  if (!checkBulletinPayload(installer_.projectSettings().liveUpdateUrl(), bytes) ||
      !installer_.bulletinChecker().readBulletin(bytes) ||
      installer_.getBulletin()->installerVersionText() != kBulletinInstallerVersion) {
    installer_.bulletinChecker().readBulletin({});
    return kBulletinCorrupted;
  }
  installer_.setBulletinData(bytes, true);
  const auto latest = installer_.getBulletin()->latestVersion();
  if (installer_.isWebInstaller() && latest &&
      latest->ver.compare(installer_.projectSettings().programVersion()) < 0) {
    installer_.getBulletin()->status = model::kBulletinOutdated;
  }
  return kBulletinAccepted;
}

bool PrerequisitePage::newInstallerOffer(CString& /*text*/, uint32_t /*words*/[4]) const { return false; }

void PrerequisitePage::setCheckResults(bool finished, bool deviceValid) {
  checksFinished_ = finished;
  deviceValid_ = deviceValid;
}

void PrerequisitePage::cancelBulletinDownload() {
  boost::lock_guard<boost::mutex> lock(lock_);
  if (!bulletinJob_ || downloadEnded_) return;
  downloadStatus_ = packages::kDownloadCancelled;
  downloadEnded_ = true;
  reported_ = true;
  wake_.notify_all();
}

void PrerequisitePage::clearStop() {
  boost::lock_guard<boost::mutex> lock(lock_);
  stop_ = false;
}

void PrerequisitePage::onSize(packages::DownloadQueue::Job& /*job*/, uint64_t size) {
  boost::lock_guard<boost::mutex> lock(lock_);
  if (size <= kMaxBulletinBytes) received_.reserve(static_cast<std::size_t>(size));
  reported_ = true;
  wake_.notify_all();
}

void PrerequisitePage::onStart(packages::DownloadQueue::Job& /*job*/) {}

bool PrerequisitePage::onData(packages::DownloadQueue::Job& /*job*/, uint64_t count, const uint8_t* bytes) {
  boost::lock_guard<boost::mutex> lock(lock_);
  reported_ = true;
  wake_.notify_all();
  if (count > kMaxBulletinBytes - received_.size()) return false;
  received_.insert(received_.end(), bytes, bytes + count);
  return true;
}

void PrerequisitePage::onResult(packages::DownloadQueue::Job& /*job*/, uint32_t status, bool& /*retry*/) {
  boost::lock_guard<boost::mutex> lock(lock_);
  downloadStatus_ = status;
  downloadEnded_ = true;
  reported_ = true;
  wake_.notify_all();
}

}  // namespace zet::wizard
