/*
 * Runs the checks that come before an installation: the package's data against its checksums, the
 * device or system against the definition, then the update bulletin. onNext takes them in that
 * order, stops at the first failure, and afterwards settles another program's removal, the run
 * mode and a newer installer. Download callbacks fill buffers and status fields guarded by lock_;
 * waitForBulletin waits for the end and hands the result to acceptBulletin. A newer installer
 * travels separately, with its own buffer and callback object, until startDownloadedInstaller
 * checks, writes and launches it. The integrityPassed flag outlives a page, so a later page can
 * skip the data check.
 */
#include "wizard/prerequisites_page.h"

#include <algorithm>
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
#include "model/safe_file_name.h"
#include "packages/entry_decoders.h"
#include "os/device/process.h"
#include "os/net/internet_error.h"
#include "platform/device_detection.h"
#include "platform/file_operations.h"
#include "platform/os_names.h"
#include "platform/path_functions.h"
#include "wizard/new_installer.h"

namespace zet::wizard {
namespace {

using engine::adminLog;
using engine::adminLogSection;
using engine::Installer;

// Set by a passed integrity check; a second visit skips the check.
std::atomic<bool> integrityPassed{false};

// acceptBulletin compares this text for equality, not as a version: a bulletin that says "5.2" or
// "5.1.0" is turned away as corrupted.
constexpr char16_t kBulletinInstallerVersion[] = u"5.1";
// The creation flags the newer installer is started with.
constexpr uint32_t kCreateNewInstallerFlags = 0x20000;
// For this device code checkValidDevice skips the platform, version and requirement checks, and
// onNext skips checkPlatforms.
constexpr int32_t kDeviceEmulated = platform::kDeviceEmulated;

// The English text goes through core::translate in platformRowText, so a change of wording here
// also changes what is looked up there. Codes without a case of their own, such as 0 or 25, get
// the general text.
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
  // The 64-bit entry is preferred on a 64-bit system; the 32-bit entry stands in for it only when
  // the project allows 32-bit programs there. Without an entry, without a minimum (0), or when the
  // system does not tell its version, the answer is false, so the installation is not held up.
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
  // The fourth part is fixed at 0 because the system gives three numbers: 10, 0 and 19045 become
  // 10.0.19045.0. An equal version passes, as only a negative comparison counts as too old.
  const core::Version system = core::Version::fromText(CString::Formatted(u"%u.%u.%u.0", major, minor, build));
  if (system.compare(core::Version::fromText(platform::osVersionText(minimum))) >= 0) return false;
  required = platform::osName(minimum);
  return true;
}

// The requirements of the definition's platform, in order; the first that
// fails gives its message.
bool componentsMissing(Installer& installer, int32_t platformId, CString& message) {
  // A platform the definition does not list has no requirements, so nothing counts as missing. The
  // loop stops at the first failed script, which keeps that script's message from being
  // overwritten by a later one.
  const int index = installer.definition().findPlatformIndex(platformId);
  if (index < 0) return false;
  for (const auto& requirement : installer.definition().getPlatform(index)->requirements().entries()) {
    if (!engine::runCheckScript(installer, requirement.first, requirement.second, message)) return true;
  }
  return false;
}

}  // namespace

// Turns a result of checkValidDevice into the text for the user. What `text` means depends on the
// state: the failed requirement's message for missing components, the name of the minimum system
// for the Windows version. The other states ignore it.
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
      // The text is empty when checkValidDevice found a desktop Windows whose platform the
      // installer does not target; windowsVersionTooOld was not reached then, so there is no
      // minimum to name.
      if (text.IsEmpty()) return core::translate("Your Windows OS version is unsupported");
      CString filled;
      core::formatText(filled, core::translate("{1} or later is required"), 1, text.c_str());
      return filled;
    }
    default: return core::translate("Checking target platform...");
  }
}

// Checks a downloaded bulletin and unpacks it in place. An address ending in "xml", in either
// case, means a plain bulletin that is left as received. Otherwise the data is an LZMA stream
// followed by its SHA-1 digest, and `bytes` is replaced only after both the digest and the
// decoding succeed.
bool checkBulletinPayload(const CString& liveUpdateUrl, std::vector<uint8_t>& bytes) {
  CString extension = core::getExtension(liveUpdateUrl);
  extension.MakeLower();
  if (extension == u"xml") return true;
  // Without this test the subtraction below would wrap around for short data. With a 20-byte
  // digest, 1020 received bytes give a stream of 1000 and a digest in the last 20; exactly 20
  // bytes give an empty stream, which is refused further down.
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

// The name is cut at its first dot, question mark or hash, so a file name "tool.1.exe" with
// revision 42 gives "tool_42.exe". A name that starts with one of these becomes empty and gives
// "setup_42.exe".
CString newerInstallerFileName(const CString& url, int32_t revision) {
  CString name = core::getFileName(url);
  const int end = name.FindOneOf(u".?#");
  if (end >= 0) name = name.Left(end);
  // A name the address gives is taken only when it stays in its folder.
  if (name.IsEmpty() || !model::isSafeFileName(name)) name = u"setup";
  return CString::Formatted(u"%s_%d.exe", name.c_str(), revision);
}

// The page ---------------------------------------------------------------------------

PrerequisitePage::PrerequisitePage(Installer& installer, bool withoutHooks)
    : installer_(installer), withoutHooks_(withoutHooks) {
  // The earlier pass is looked at first, so a page built after it reports kIntegrityPassedBefore
  // even in a run that would be exempt anyway.
  const engine::InstallerOptions& options = installer_.options();
  if (integrityPassed) {
    integrity_ = kIntegrityPassedBefore;
  } else if (options.configMode == engine::kConfigMake || options.updateMode != engine::kUpdateModeNone ||
             options.checkForUpdates || options.uninstallMode || options.rebootAsAdmin) {
    // These runs take over from a run that checked the data, or install nothing from it.
    integrity_ = kIntegrityPassed;
  }
  // The hook runs from the constructor, so building a page already has effects. withoutHooks_
  // silences this one and the one in onLeave alike, which keeps the two paired.
  if (!withoutHooks_) installer_.runCustomActionHook(u"PREREQ-ENTER", false);
}

// The listener is dropped before the downloads are cancelled, so that reports caused by the
// cancels find no listener to call. Cancelling the bulletin also blocks a retry, through
// bulletinStopped_.
PrerequisitePage::~PrerequisitePage() {
  stopIntegrityCheck();
  setListener(nullptr);
  cancelBulletinDownload();
  if (installerJob_) installer_.downloadQueue().cancel(installerJob_);
}

// Affects pages built from now on; an existing page keeps the outcome in its own integrity_.
void PrerequisitePage::forgetPassedIntegrityCheck() { integrityPassed = false; }

// Three results have to come together: the data check, the end of the checks, and a valid device.
// The last two are set by onNext or handed in through setCheckResults, while the data check is
// read under the lock since it may still be running.
bool PrerequisitePage::isReady() {
  const int32_t state = integrityState();
  if (state != kIntegrityPassed && state != kIntegrityPassedBefore) return false;
  return checksFinished_ && deviceValid_;
}

void PrerequisitePage::onLeave(int32_t /*newKind*/) {
  if (!withoutHooks_) installer_.runCustomActionHook(u"PREREQ-EXIT", false);
}

// The state is read under lock_ because checkDataIntegrity, pause and resume change it, possibly
// from another thread.
int32_t PrerequisitePage::integrityState() const {
  boost::lock_guard<boost::mutex> lock(lock_);
  return integrity_;
}

// Verifies the archive entry by entry and returns when it is done, so the caller's thread is busy
// until then. lock_ is held only between entries, never during verifyEntry, which lets pause and
// stop get through; they take effect before the next entry. A stop leaves the state at running or
// paused, neither of which counts as passed. An archive without entries passes.
void PrerequisitePage::checkDataIntegrity() {
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    integrity_ = kIntegrityRunning;
  }
  packages::PackageArchive& archive = installer_.resourcePackage();
  for (std::size_t index = 0; index < archive.entryCount(); ++index) {
    {
      boost::unique_lock<boost::mutex> lock(lock_);
      // The condition also looks at stop_, otherwise a stop during a pause would leave this thread
      // waiting for a resume.
      wake_.wait(lock, [this] { return integrity_ != kIntegrityPaused || stop_; });
      if (stop_) return;
    }
    int error = 0;
    if (!archive.verifyEntry(archive.entryAt(index).name, error)) {
      installer_.noteFailureReason(u"The installer package is damaged: its entry " + archive.entryAt(index).name +
                                   u" does not match its checksum");
      boost::lock_guard<boost::mutex> lock(lock_);
      integrity_ = kIntegrityFailed;
      return;
    }
  }
  // Reached only when each entry matched, so a stopped or failed check never sets the lasting
  // flag. A pause that came during the last entry is replaced by the passed state, as nothing is
  // left to hold back.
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

// A check that has finished or never started is left alone. The notification is needed because the
// paused check sleeps on wake_ and would not see the new state by itself.
void PrerequisitePage::resumeIntegrityCheck() {
  boost::lock_guard<boost::mutex> lock(lock_);
  if (integrity_ == kIntegrityPaused) integrity_ = kIntegrityRunning;
  wake_.notify_all();
}

// Only asks for the stop and does not wait for the check to return. stop_ stays set until
// clearStop, and enqueueSingleDownload obeys it too, so no bulletin download starts in the
// meantime.
void PrerequisitePage::stopIntegrityCheck() {
  boost::lock_guard<boost::mutex> lock(lock_);
  stop_ = true;
  wake_.notify_all();
}

// Gives a kPlatform state and fills in the details: the device code, the platform to install for,
// and a text for the two states whose message needs one. The order matters: the platform must
// match the installer's mask before its minimum version and its requirements are looked up. An
// emulated device is valid with platformId still unknown.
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
    // A 64-bit Windows is treated as the 32-bit platform when the installer carries only that and
    // the project allows it. platformId is changed as well, so the requirements checked below and
    // the platform given to checkPlatforms are the 32-bit ones.
    if (!match && platformId == model::kPlatformWin64 && model::platformInMask(mask, model::kPlatformWin32) &&
        installer_.projectSettings().is32bitsOn64OsAllowed()) {
      platformId = model::kPlatformWin32;
      match = true;
    }
    if (!match) {
      // With a 64-bit system and a mask of Win32 alone, this is reached when the project does not
      // allow the combination, and the answer is "only on 32bit OS". The mirrored case, a 32-bit
      // system and a Win64 mask, gives "only on 64bit OS".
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

// The first detection fixes the target: values from kNoTargetPlatform upwards mean that none is
// set yet, and the detected platform is stored. Later calls must detect the same one; otherwise
// the difference is logged, noted as the failure reason, and the run does not go on.
bool PrerequisitePage::checkPlatforms(int32_t detected) {
  const int32_t expected = installer_.getTargetPlatform();
  if (expected >= engine::kNoTargetPlatform) {
    installer_.setTargetPlatform(detected);
    return true;
  }
  if (expected == detected) return true;
  const CString text = u"Expected " + model::platformName(expected, false) + u" platform. Detected " +
                       model::platformName(detected, false);
  adminLog(text);
  installer_.noteFailureReason(text);
  return false;
}

// Runs the whole sequence on the caller's thread, waiting for the bulletin where one is wanted,
// and returns false at the first step that fails. Each step relies on the ones before it, so a new
// check belongs before checksFinished_ is set, or the page reports itself ready without it.
bool PrerequisitePage::onNext() {
  const int32_t state = integrityState();
  // A check that passed earlier, in this page or a previous one, is not repeated. The state is
  // read again below because the check returns nothing: failed, stopped and paused all count as
  // not passed.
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
    const CString reason = platformRowText(device, text, deviceCode);
    adminLogSection(u"Bad device id. " + reason);
    installer_.noteFailureReason(reason);
    return false;
  }
  // An emulated device has no detected platform, and comparing the unknown value would fail or
  // store it as the target.
  if (deviceCode != kDeviceEmulated && !checkPlatforms(detected)) return false;
  deviceValid_ = true;

  // False here means that no update check is wanted, and the run goes on without a bulletin.
  if (startBulletinDownload()) {
    const uint32_t result = waitForBulletin();
    // The transfer's own status is what tells the two meanings of the number apart: only a
    // complete transfer can have brought a corrupted bulletin. It is read under the lock because
    // onResult writes it.
    bool downloaded = false;
    {
      boost::lock_guard<boost::mutex> lock(lock_);
      downloaded = downloadStatus_ == packages::kDownloadOk;
    }
    // A transfer that failed gives the same number as a corrupted bulletin.
    if (result == kBulletinCorrupted && downloaded) {
      adminLogSection(u"Failed to check the bulletin");
      installer_.noteFailureReason(u"The update bulletin is corrupted");
      return false;
    }
    if (result != kBulletinAccepted) {
      adminLogSection(u"Cannot download the bulletin");
      CString reason = u"The update bulletin cannot be downloaded from " + installer_.projectSettings().liveUpdateUrl();
      if (result == kBulletinTimedOut) reason += u": " + packages::downloadFailureCause(os::ERROR_INTERNET_TIMEOUT);
      installer_.noteFailureReason(reason);
      return false;
    }
  }
  // Set before settling, so a refusal in settleAfterChecks stops this onNext but leaves the page
  // ready as far as isReady is concerned.
  checksFinished_ = true;
  installer_.setBulletinChecked(true);
  if (!settleAfterChecks()) return false;
  return WizardPage::onNext();
}

// The other program goes first, because its removal uses and then clears the installer's tasks,
// and the run should be evaluated on what remains. A newer installer is looked for last, once the
// run mode has been evaluated.
bool PrerequisitePage::settleAfterChecks() {
  if (!removeOtherProgram()) return false;
  settleRun();
  return takeNewerInstaller();
}

// Unlike settleAfterChecks, this neither evaluates the run mode nor looks for a newer installer.
// The connection comes before the online features, so a web installer that the user stops there
// asks no further questions.
bool PrerequisitePage::finalChecks() {
  if (!deviceValid_) return false;
  if (installer_.isWebInstaller() && !webInstallerConnection()) return false;
  settleOnlineFeatures();
  return removeOtherProgram();
}

// A web installer brings nothing with it: without its server (or with an
// out-of-date bulletin) it can only work on what is installed, and then
// only when the user agrees.
bool PrerequisitePage::webInstallerConnection() {
  // An installed product is what makes going on without the server possible, so with none the user
  // gets a message instead of a question. acceptBulletin sets the outdated status, when the
  // server's latest version is older than this web installer's.
  const bool nothingInstalled = installer_.getInstalledProduct()->getFeatureCount() == 0;
  auto messages = installer_.getMessages();
  if (internet_ && installer_.bulletinHasVersion()) {
    if (installer_.getBulletin()->status != model::kBulletinOutdated) return true;
    if (nothingInstalled) {
      messages->msgBulletinOutOfDate();
      return false;
    }
    return messages->askProceedWithOldBulletin();
  }
  if (nothingInstalled) {
    messages->msgNoServerConnection();
    return false;
  }
  return messages->askProceedWithoutServer();
}

// Whether the run takes features from the update server. Only a daily build
// with a bulletin may do without them: a newer revision there is taken when
// the user wants it.
void PrerequisitePage::settleOnlineFeatures() {
  // Features come from the server unless a case below says otherwise; a web installer with a
  // normal bulletin keeps this value without being asked.
  bool online = true;
  if (installer_.bulletinHasVersion() && installer_.isDailyBuild()) {
    const auto bulletin = installer_.getBulletin();
    const auto latest = bulletin->latestVersion();
    if (bulletin->status != model::kBulletinNormal) {
      online = false;
    } else if (latest && !installer_.isWebInstaller() && installer_.options().updateMode == engine::kUpdateModeNone) {
      const core::Version& revision = latest->revNum;
      // The question stands last so that it appears only when the answer matters. With 2.0.0 as
      // the newest version here and revision 2.0.5 on the server the user is asked; with 2.0.0 on
      // both sides the result is false without a question.
      online = installer_.getNewestVersion(false).compare(revision) < 0 && revision.isNonZero() &&
               installer_.options().configMode != engine::kConfigUse &&
               installer_.getMessages()->askDownloadRevision(revision);
    }
  }
  installer_.setUseOnlineFeatures(online);
}

// Another program's record where this one keeps its own: its installer,
// kept beside the record, removes it first when this installer may ask it to.
bool PrerequisitePage::removeOtherProgram() {
  // No foreign record means nothing to do. Otherwise true comes only after the user agreed and the
  // other program's removal succeeded; each other way out stops the caller.
  auto other = installer_.getOtherProgramRecord();
  if (!other) return true;
  const CString name = other->getProgramName();
  auto messages = installer_.getMessages();
  // The removal can be run from here for a Windows target, or by a controller installer whose
  // uninstall compatibility is 1. Elsewhere the user is told to remove the program first.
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
  // The uninstall task served the other program only; it is cleared so that it does not mix with
  // this run's own tasks, and the record is dropped because the program it described is gone.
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
  // Finding nothing newer is a success, as the run goes on with this installer. Only a save that
  // was asked for and failed gives false. `exact` must hold too: without it a newer version is
  // just logged, even in the newversion mode.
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
  // A backup combined with the newversion mode is still evaluated; a backup alone or a removal
  // keeps the course it was given.
  if (options.uninstallMode || (options.createBackup && options.updateMode != engine::kUpdateModeNewVersion)) return;
  // A product with features has been read already and is not loaded again.
  if (installer_.getInstalledProduct()->getFeatureCount() == 0) installer_.loadInstalledProduct();
  installer_.evaluateInstalledProduct(installer_.bulletinHasVersion());
}

// The bulletin download ------------------------------------------------------------------

bool PrerequisitePage::startBulletinDownload() {
  // Prepares the shared state but queues nothing; enqueueSingleDownload does that. The status
  // starts as cancelled, so a wait that ends without any transfer does not look like a success.
  // bulletinStopped_ is cleared here and nowhere else in this code, so a cancel lasts until the
  // next start.
  if (!installer_.shouldCheckForUpdates()) return false;
  boost::lock_guard<boost::mutex> lock(lock_);
  received_.clear();
  bulletinStopped_ = false;
  downloadEnded_ = false;
  downloadStatus_ = packages::kDownloadCancelled;
  return true;
}

// Blocks until the listener's wait ends, then takes the job and the received bytes out of the page
// and judges them. The result is a kBulletin value or the queue's own status.
uint32_t PrerequisitePage::waitForBulletin() {
  {
    // The inner scope ends the listener before lock_ is taken below: removeListener needs the same
    // lock, and boost::mutex cannot be locked twice by one thread.
    engine::EngineEventListener listener(*this);
    listener.wait();
  }
  boost::unique_lock<boost::mutex> lock(lock_);
  std::shared_ptr<packages::DownloadQueue::Job> job;
  // With the job taken out, a late report no longer matches bulletinJob_ and is ignored by onSize,
  // onData and onResult.
  job.swap(bulletinJob_);
  if (!downloadEnded_) {
    // The download went silent: it is given up, and its late result is not waited for.
    lock.unlock();
    if (job) installer_.downloadQueue().cancel(job);
    adminLogSection(u"The update bulletin did not come in time from " + installer_.projectSettings().liveUpdateUrl());
    return kBulletinTimedOut;
  }
  std::vector<uint8_t> bytes;
  bytes.swap(received_);
  const uint32_t status = downloadStatus_;
  const uint32_t error = downloadError_;
  lock.unlock();
  return acceptBulletin(status, error, bytes);
}

// The page keeps the bare pointer and does not own it, so a listener has to be removed before it
// is destroyed. Waiting listeners are called while lock_ is held and must not call back into
// methods that take it.
void PrerequisitePage::addListener(engine::DownloadNotifierListener* listener) {
  boost::lock_guard<boost::mutex> lock(lock_);
  waiting_.push_back(listener);
}

// Once this returns, no report is still using the listener, because the loops over waiting_ run
// under the same lock.
void PrerequisitePage::removeListener(engine::DownloadNotifierListener* listener) {
  boost::lock_guard<boost::mutex> lock(lock_);
  waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), listener), waiting_.end());
}

void PrerequisitePage::startLiveUpdateDownload() { enqueueSingleDownload(); }

void PrerequisitePage::enqueueSingleDownload() {
  std::shared_ptr<packages::DownloadQueue::Job> earlier;
  {
    // The lock covers the stop test and the queuing together, so a cancel comes either before, and
    // is seen here, or after, and finds the new job. The earlier job is cancelled outside the
    // lock, as its report takes lock_ too.
    boost::lock_guard<boost::mutex> lock(lock_);
    downloadStatus_ = packages::kDownloadCancelled;
    if (bulletinStopped_ || stop_) {
      // Stopped before the download could start: the wait ends at once.
      downloadEnded_ = true;
      reportBulletinEnd(downloadStatus_);
      return;
    }
    received_.clear();
    downloadEnded_ = false;
    earlier.swap(bulletinJob_);
    // Queued under the lock, so that the job's first report finds it the page's current one.
    installer_.downloadQueue().Enqueue(installer_.projectSettings().liveUpdateUrl(), CString(), kBulletinTimeoutMs,
                                       this, bulletinJob_);
  }
  // Reports of an earlier job are no longer taken.
  if (earlier) installer_.downloadQueue().cancel(earlier);
}

// To be called with lock_ held, as both callers do, since it walks waiting_.
void PrerequisitePage::reportBulletinEnd(uint32_t status) {
  for (engine::DownloadNotifierListener* listener : waiting_) listener->finished(status);
}

// Tells a time-out, another transfer failure, a corrupted bulletin and an accepted one apart.
// `bytes` is unpacked by checkBulletinPayload on the way, so readBulletin and setBulletinData get
// the decoded bulletin.
uint32_t PrerequisitePage::acceptBulletin(uint32_t status, uint32_t error, std::vector<uint8_t>& bytes) {
  // A transfer stopped by its time is not a damaged bulletin.
  if (status == packages::kDownloadFailed && error == os::ERROR_INTERNET_TIMEOUT) return kBulletinTimedOut;
  if (status != packages::kDownloadOk) return status;
  if (!checkBulletinPayload(installer_.projectSettings().liveUpdateUrl(), bytes) ||
      !installer_.bulletinChecker().readBulletin(bytes) ||
      installer_.getBulletin()->installerVersionText() != kBulletinInstallerVersion) {
    // A bulletin that fails the version test has already been read into the checker; reading empty
    // data over it keeps its contents from being used.
    installer_.bulletinChecker().readBulletin({});
    return kBulletinCorrupted;
  }
  installer_.setBulletinData(bytes, true);
  // A web installer of version 3.2.0 that gets a bulletin whose latest is 3.1.9 marks it outdated.
  // The bulletin is still accepted; webInstallerConnection decides what follows from the mark.
  const auto latest = installer_.getBulletin()->latestVersion();
  if (installer_.isWebInstaller() && latest &&
      latest->ver.compare(installer_.projectSettings().programVersion()) < 0) {
    installer_.getBulletin()->status = model::kBulletinOutdated;
  }
  return kBulletinAccepted;
}

// Packs the remembered offer into 32-bit words: revision, platform, then the size with its low
// half first. A size of 4294967312 gives 16 in words[2] and 1 in words[3]. Without an offer the
// outputs are left untouched.
bool PrerequisitePage::newInstallerOffer(CString& text, uint32_t words[4]) const {
  if (!offer_) return false;
  text = offer_->url;
  words[0] = static_cast<uint32_t>(offer_->revision);
  words[1] = static_cast<uint32_t>(offer_->platform);
  words[2] = static_cast<uint32_t>(static_cast<uint64_t>(offer_->size) & 0xFFFFFFFFu);
  words[3] = static_cast<uint32_t>(static_cast<uint64_t>(offer_->size) >> 32);
  return true;
}

// A null record withdraws the offer, and newInstallerOffer returns false from then on.
void PrerequisitePage::rememberNewerInstaller(const std::shared_ptr<model::EmptyInstaller>& record) {
  offer_ = record;
}

// The page does not own the listener. Callbacks copy the pointer under the lock and call it after
// unlocking, so a listener may use the page's locking methods.
void PrerequisitePage::setListener(PrerequisitesListener* listener) {
  boost::lock_guard<boost::mutex> lock(lock_);
  listener_ = listener;
}

PrerequisitesListener* PrerequisitePage::listener() const {
  boost::lock_guard<boost::mutex> lock(lock_);
  return listener_;
}

// The newer installer ----------------------------------------------------------------------

bool PrerequisitePage::startNewerInstallerDownload(const std::shared_ptr<model::EmptyInstaller>& record,
                                                   const CString& path) {
  // One download at a time. installerJob_ stays set after the transfer has ended or was cancelled;
  // only startDownloadedInstaller clears it, so that has to be called, with whatever status,
  // before another download can start.
  if (!record || record->url.IsEmpty() || installerJob_) return false;
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    installerBytes_.clear();
  }
  installerRecord_ = record;
  installerPath_ = path;
  adminLog(u"Downloading the new installer " + record->url);
  // The record's size is passed along as the expected one; 0 stands for a record that gives none.
  installer_.downloadQueue().Enqueue(record->url, CString(), kBulletinTimeoutMs, &installerDownload_, installerJob_,
                                     record->size > 0 ? static_cast<uint64_t>(record->size) : 0);
  return true;
}

// Stays true after the last byte, until startDownloadedInstaller has taken the result.
bool PrerequisitePage::newerInstallerDownloading() const { return installerJob_ != nullptr; }

// The job is kept here, as its end is still to be reported through onResult.
void PrerequisitePage::cancelNewerInstallerDownload() {
  if (installerJob_) installer_.downloadQueue().cancel(installerJob_);
}

void PrerequisitePage::InstallerDownload::onSize(packages::DownloadQueue::Job& /*job*/, uint64_t size) {
  {
    boost::lock_guard<boost::mutex> lock(page_.lock_);
    // An announced size above the limit only goes without the reservation; the refusal comes in
    // onData, once the bytes really exceed it.
    if (size <= kMaxInstallerBytes) page_.installerBytes_.reserve(static_cast<std::size_t>(size));
  }
  if (PrerequisitesListener* listener = page_.listener()) listener->downloadStarted(size);
}

bool PrerequisitePage::InstallerDownload::onData(packages::DownloadQueue::Job& /*job*/, uint64_t count,
                                                 const uint8_t* bytes) {
  {
    boost::lock_guard<boost::mutex> lock(page_.lock_);
    // Written as a subtraction so that a huge count cannot overflow a sum. The buffer never grows
    // past the limit, so the difference cannot wrap: with 10 bytes left, a block of 10 is taken
    // and one of 11 refused.
    if (count > kMaxInstallerBytes - page_.installerBytes_.size()) {
      adminLogSection(CString::Formatted(u"The new installer is larger than %u MiB: refused",
                                         static_cast<unsigned>(kMaxInstallerBytes >> 20)));
      return false;
    }
    page_.installerBytes_.insert(page_.installerBytes_.end(), bytes, bytes + count);
  }
  if (PrerequisitesListener* listener = page_.listener()) listener->downloadProgress(count);
  return true;
}

void PrerequisitePage::InstallerDownload::onResult(packages::DownloadQueue::Job& /*job*/, uint32_t status,
                                                   bool& /*retry*/) {
  // Only passes the status on. The bytes stay in installerBytes_ until startDownloadedInstaller is
  // called, so without a listener nothing more happens to them here.
  if (PrerequisitesListener* listener = page_.listener()) listener->newerInstallerArrived(status);
}

namespace {

CString sha1Text(const std::vector<uint8_t>& bytes) {
  core::Sha1Context context;
  core::sha1Init(context);
  core::sha1Update(context, bytes.size(), bytes.data());
  return core::sha1DigestText(context, core::kSha1DigestSize);
}

// The record's size and SHA-1 are those of the file the server sends or of
// the installer it holds; either serves. A record without a digest is
// checked by its stream alone.
bool matchesRecord(const model::EmptyInstaller& record, const std::vector<uint8_t>& received,
                   const std::vector<uint8_t>& decoded) {
  // Size and digest are tested separately, and each may match either form. With 900 bytes received
  // and 2500 decoded, a recorded size of 900 or 2500 passes and 1000 fails; a size of 0 or less
  // skips that test.
  const auto size = static_cast<uint64_t>(record.size);
  if (record.size > 0 && size != received.size() && size != decoded.size()) return false;
  if (record.digest.IsEmpty()) return true;
  // The digests are compared as text without regard to case, so a record may write its hex digits
  // either way.
  return core::compareNoCase(sha1Text(received).c_str(), record.digest.c_str()) == 0 ||
         core::compareNoCase(sha1Text(decoded).c_str(), record.digest.c_str()) == 0;
}

}  // namespace

// Takes over after the download's end: the bytes are decoded, compared with the record, written to
// installerPath_ and started. The job is released first, whatever the status, so that a new
// download is possible after a failure.
bool PrerequisitePage::startDownloadedInstaller(uint32_t status) {
  installerJob_.reset();
  std::vector<uint8_t> received;
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    received.swap(installerBytes_);
  }
  if (!installerRecord_) return false;
  if (status != packages::kDownloadOk || received.empty()) {
    adminLogSection(CString::Formatted(u"Cannot download the new installer (status %u)", status));
    return false;
  }
  auto services = installer_.getInputServices();
  std::vector<uint8_t> decoded;
  if (!packages::decodeLzmaBufferToBuffer(received, 0, decoded)) {
    adminLogSection(u"The new installer's download is damaged");
    // From here on each failure also removes the file at the path, so that nothing is left there
    // to be mistaken for the new installer.
    services->deleteFile(installerPath_);
    return false;
  }
  if (!matchesRecord(*installerRecord_, received, decoded)) {
    adminLogSection(u"The new installer is not the one the bulletin names");
    services->deleteFile(installerPath_);
    return false;
  }
  if (!platform::writeBufferToFile(*services, decoded, installerPath_)) {
    adminLogSection(u"Cannot write the new installer " + installerPath_);
    services->deleteFile(installerPath_);
    return false;
  }
  return launchNewerInstaller(installerPath_);
}

bool PrerequisitePage::startNewerInstallerFile(const std::shared_ptr<model::EmptyInstaller>& record,
                                               const CString& path) {
  // For an installer already on disk. It is stored unpacked, so the same bytes stand for both
  // forms in matchesRecord. The record must not be null. A file that cannot be read or does not
  // match is deleted, which clears the path for a download.
  auto services = installer_.getInputServices();
  std::vector<uint8_t> file;
  if (!platform::readFileToBuffer(*services, file, path) || !matchesRecord(*record, file, file)) {
    adminLog(u"The new installer found at " + path + u" is not the one the bulletin names");
    services->deleteFile(path);
    return false;
  }
  installerPath_ = path;
  return launchNewerInstaller(path);
}

// The newer installer waits, with a handle of this process, for this run to
// end and then takes its place.
bool PrerequisitePage::launchNewerInstaller(const CString& path) {
  auto services = installer_.getInputServices();
  // The handle's value goes into the command line, so it has to stay open until createProcess has
  // returned; it is then closed whether or not the start succeeded.
  const os::Handle own = os::duplicateCurrentProcessHandle();
  CString commandLine;
  if (own == os::INVALID_HANDLE_VALUE || !installer_.buildEmptyInstallerCommandLine(own, commandLine)) {
    if (own != os::INVALID_HANDLE_VALUE) os::closeHandle(own);
    adminLogSection(u"Cannot start the new installer " + path);
    services->deleteFile(path);
    return false;
  }
  os::ProcessInformation information;
  const bool started = services->createProcess(path, commandLine, kCreateNewInstallerFlags, information);
  os::closeHandle(own);
  if (!started) {
    adminLogSection(u"Cannot start the new installer " + path);
    services->deleteFile(path);
    return false;
  }
  // Closing these handles does not end the started process; this run just has no further use for
  // them. Nothing here ends the run itself, which the new installer is waiting for.
  os::closeHandle(information.process);
  os::closeHandle(information.thread);
  adminLog(u"Started the new installer " + path + u" " + commandLine);
  return true;
}

// Lets a caller that ran the checks itself record their outcome, which isReady and finalChecks
// then read. The state of the data check is not touched.
void PrerequisitePage::setCheckResults(bool finished, bool deviceValid) {
  checksFinished_ = finished;
  deviceValid_ = deviceValid;
}

// bulletinStopped_ is set before the cancel, so onResult asks for no retry and
// enqueueSingleDownload starts no other job. The job is copied, not taken out, because its final
// report has to match bulletinJob_ to be accepted.
void PrerequisitePage::cancelBulletinDownload() {
  std::shared_ptr<packages::DownloadQueue::Job> job;
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    bulletinStopped_ = true;
    job = bulletinJob_;
  }
  // The cancel's report ends the wait (status 5), unless the download ended already.
  if (job) installer_.downloadQueue().cancel(job);
}

// Needed before work resumes after stopIntegrityCheck: with stop_ still set, a new check returns
// before its first entry and a bulletin download ends before it is queued.
void PrerequisitePage::clearStop() {
  boost::lock_guard<boost::mutex> lock(lock_);
  stop_ = false;
}

void PrerequisitePage::onSize(packages::DownloadQueue::Job& job, uint64_t size) {
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    // Reports are matched by the job's identity, so one from a replaced or abandoned job cannot
    // touch the present download's state.
    if (&job != bulletinJob_.get()) return;
    if (size <= kMaxBulletinBytes) received_.reserve(static_cast<std::size_t>(size));
    for (engine::DownloadNotifierListener* listener : waiting_) listener->wake();
  }
  if (PrerequisitesListener* listener = this->listener()) listener->downloadStarted(size);
}

void PrerequisitePage::onStart(packages::DownloadQueue::Job& /*job*/) {}

bool PrerequisitePage::onData(packages::DownloadQueue::Job& job, uint64_t count, const uint8_t* bytes) {
  {
    boost::lock_guard<boost::mutex> lock(lock_);
    // False tells the queue that the data is not wanted, here because the job is no longer the
    // page's current one.
    if (&job != bulletinJob_.get()) return false;
    for (engine::DownloadNotifierListener* listener : waiting_) listener->wake();
    // Same form of limit as for the installer: received_ never exceeds kMaxBulletinBytes, so the
    // subtraction cannot wrap.
    if (count > kMaxBulletinBytes - received_.size()) {
      adminLogSection(CString::Formatted(u"The update bulletin is larger than %u MiB: refused",
                                         static_cast<unsigned>(kMaxBulletinBytes >> 20)));
      return false;
    }
    received_.insert(received_.end(), bytes, bytes + count);
  }
  if (PrerequisitesListener* listener = this->listener()) listener->downloadProgress(count);
  return true;
}

void PrerequisitePage::onResult(packages::DownloadQueue::Job& job, uint32_t status, bool& /*retry*/) {
  // The lock is held to the end, so the status, the error and the end mark change together for
  // waitForBulletin. downloadEnded_ is set even when a retry follows; enqueueSingleDownload clears
  // it again, and a wait that ends before that returns this status instead of a time-out.
  boost::lock_guard<boost::mutex> lock(lock_);
  if (&job != bulletinJob_.get()) return;
  downloadStatus_ = status;
  downloadError_ = job.error();
  downloadEnded_ = true;
  // A download that could not reach its server or got no answer is fetched
  // again; one that delivered part of a bulletin, was refused or cancelled ends.
  const bool again = received_.empty() && status != packages::kDownloadOk && status != packages::kDownloadRefused &&
                     status != packages::kDownloadCancelled && !bulletinStopped_;
  // A failed transfer with nothing received calls failed, which leaves the new attempt to the
  // waiting listeners; `retry` is not used. The same failure after 10 received bytes is final and
  // goes to reportBulletinEnd.
  if (again) {
    for (engine::DownloadNotifierListener* listener : waiting_) listener->failed(false);
  } else {
    reportBulletinEnd(status);
  }
}

}  // namespace zet::wizard
