/*
 * Reaches out of a run to the launcher window, the network and the files that outlast the process.
 * The connection check probes an address derived from the project's live-update URL and, when that
 * fails, falls back on the proxy state the system reports. The bulletin cache and the saved
 * settings form a pair: saving for a restart writes both, and a run that holds no bulletin removes
 * the cache. The launch program is looked up on the output side, first from the project setting
 * and then from the installed shortcuts.
 */
#include "engine/installer_services.h"

#include <atomic>
#include <vector>

#include "engine/admin_log.h"
#include "engine/installer.h"
#include "model/installer_settings.h"
#include "os/net/connection_check.h"
#include "os/window.h"
#include "packages/http_downloader.h"
#include "platform/device_detection.h"
#include "platform/file_operations.h"
#include "platform/path_functions.h"

namespace zet::engine {
namespace {

constexpr char16_t kNoLaunchProgram[] = u"<None>";
// Compared with case, as the shortcut records give it.
constexpr char16_t kProgramExtension[] = u".exe";
constexpr char16_t kBulletinCacheName[] = u"last_bulletin.xml";
constexpr char16_t kPackagesFolderName[] = u"Packages";
constexpr char kLauncherMessage[] = "#LTc\r\n";
constexpr uint32_t kLauncherMessageId = 0;
constexpr int kSchemeSeparatorIndex = 5;  // "http:" then "//"
constexpr int kHostStartIndex = 7;

// Offered once per process: the user is not asked again on a later check.
std::atomic<bool> proxyNotified{false};

}  // namespace

void notifyLauncher() {
  const os::WindowHandle launcher = os::findWindow(nullptr, kLauncherWindowTitle);
  if (launcher == 0) {
    adminLog(u"TS-Tolvex launcher not found");
    return;
  }
  adminLog(u"Message sent to TS-Tolvex launcher");
  // The array holds seven bytes with its terminating zero; one is subtracted so that just the six
  // bytes of the text are sent.
  os::sendCopyData(launcher, kLauncherMessageId, kLauncherMessage, sizeof kLauncherMessage - 1);
}

CString internetProbeAddress(const CString& liveUpdateUrl) {
  if (liveUpdateUrl.Find(u"//") != kSchemeSeparatorIndex) return kInternetProbeAddress;
  const int pathStart = liveUpdateUrl.Find(u'/', kHostStartIndex);
  return pathStart < 0 ? liveUpdateUrl : liveUpdateUrl.Left(pathStart);
}

bool checkInternetConnection(Installer& installer) {
  int32_t deviceType = 0;
  bool skipAttempt = false;
  if (installer.getPlatformServices()->getDeviceType(deviceType, false) == platform::kDetectionOk) {
    adminLog(CString::Formatted(u"checking Internet connection for deviceType=%d", deviceType));
    skipAttempt = deviceType == platform::kDeviceTsKq40i || deviceType == platform::kDeviceTsTstolvex;
  }
  // A result other than 0 means that no connection could be made, which ends the check before any
  // probe. The two device types above skip this attempt and go straight to the probe.
  if (!skipAttempt && os::internetAttemptConnect() != 0) return false;
  const CString address = internetProbeAddress(installer.projectSettings().liveUpdateUrl());
  adminLog(u"Checking internet connection with " + address);
  if (os::internetCheckConnection(address.c_str(), os::FLAG_ICC_FORCE_CONNECTION)) return true;
  // Read directly after the failed probe, because a later system call may overwrite the last
  // error.
  const uint32_t error = os::getLastError();
  if (error == os::ERROR_NOT_CONNECTED) return false;
  uint32_t flags = 0;
  const bool stateKnown = os::internetGetConnectedState(flags);
  adminLogSection(CString::Formatted(u"InternetCheckConnection - %d InternetGetConnectedState %d,%d", error, stateKnown,
                                     flags));
  const bool throughProxy = (flags & os::INTERNET_CONNECTION_PROXY) != 0;
  // The exchange runs only once a proxy is reported, so a failure without one does not use up the
  // single question. It marks the question as asked before the answer is known, so a No is not
  // asked again either. The answer does not change the result returned below.
  if (throughProxy && !proxyNotified.exchange(true) && installer.getMessages()->askUseProxy()) {
    packages::setUseProxySettings(true);
  }
  return stateKnown && throughProxy;
}

// The installer object's services -------------------------------------------------

bool Installer::isInternetAvailable() { return shouldCheckForUpdates() && checkInternetConnection(*this); }

CString Installer::getBulletinCachePath() const {
  return platform::combinePath(getProgramDataFolder(), kBulletinCacheName);
}

// Without a bulletin of this run an older cache must not stand in for one.
bool Installer::saveLastBulletin() {
  // With no bulletin held, success means that no cache file is left behind.
  if (bulletinData_.empty()) return deleteLastBulletin();
  return platform::writeBufferToFile(*outputServices_, bulletinData_, getBulletinCachePath());
}

bool Installer::loadLastBulletin() {
  std::vector<uint8_t> bytes;
  // The bytes must parse as a bulletin before they replace the data held, so a missing or damaged
  // cache leaves bulletinData_ as it was.
  if (!platform::readFileToBuffer(*outputServices_, bytes, getBulletinCachePath()) ||
      !bulletinChecker_->readBulletin(bytes)) {
    return false;
  }
  setBulletinData(bytes, true);
  return true;
}

bool Installer::deleteLastBulletin() {
  const CString path = getBulletinCachePath();
  // A file that was not there to delete counts as success; only one that still exists afterwards
  // is a failure.
  return outputServices_->deleteFile(path) || !outputServices_->pathExists(path, nullptr);
}

// The data folder is created before the settings are written into it. The bulletin comes last, so
// a failure there returns false although the settings file has already been written.
bool Installer::saveSettingsForRestart() {
  model::InstallerSettings settings(*inputServices_);
  collectSettings(settings);
  if (!platform::createFolderPath(*inputServices_, getInstallerDataFolder())) return false;
  if (!settings.saveToFile(model::previousSettingsPath(*this))) return false;
  return saveLastBulletin();
}

CString Installer::getLaunchProgram() const {
  const CString setting = projectSettings().launchApp();
  if (setting == kNoLaunchProgram) return CString();
  // Gives the expanded path only if it names an existing file; an empty path, a macro that fails
  // to expand, a missing file or a folder all give an empty string.
  const auto existingFile = [this](const CString& path) {
    CString program;
    bool isFolder = false;
    if (path.IsEmpty() || !expandPathMacros(path, program)) return CString();
    return outputServices_->pathExists(program, &isFolder) && !isFolder ? program : CString();
  };
  const CString program = existingFile(setting);
  if (!program.IsEmpty()) return program;
  // A shortcut whose program is gone would offer a launch that fails.
  const auto shortcut = findLaunchShortcut(*installedProduct_);
  return shortcut ? existingFile(shortcut->target()) : CString();
}

// The first feature with a usable shortcut decides: a desktop shortcut whatever its target, else
// its first ".exe" target. If feature 1 has only a menu shortcut to "a.exe" and feature 2 a
// desktop one, "a.exe" is chosen.
std::shared_ptr<model::Shortcut> Installer::findLaunchShortcut(const model::InstalledProduct& product) {
  for (int i = 0; i < product.getFeatureCount(); ++i) {
    const auto feature = product.getFeature(i);
    std::shared_ptr<model::Shortcut> program;
    for (int j = 0; j < feature->shortcutCount(); ++j) {
      const auto shortcut = feature->shortcutAt(j);
      if (shortcut->onDesktop()) return shortcut;
      if (!program && shortcut->target().Right(4) == kProgramExtension) program = shortcut;
    }
    if (program) return program;
  }
  return nullptr;
}

void Installer::resetPackageCache() {
  // The assignment destroys the previous cache, so no pointer or reference to it may be kept
  // across this call.
  packageCache_ = std::make_unique<NullPackageCache>(platform::combinePath(getInstallerDataFolder(), kPackagesFolderName));
  adminLogCacheSettings(packageCache_->typeName(), packageCache_->downloadFolder());
}

}  // namespace zet::engine
