/*
 * Answers system queries from the current device profile, taken afresh in each query. Text goes
 * out through copyText, and folder paths through shGetSpecialFolderPath, which can first create
 * the folders. Screen metrics are the exception: a registered provider, held in an atomic pointer,
 * answers in place of the profile.
 */
#include "os/device/system.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "os/device/files.h"
#include "os/device/profile.h"
#include "os/last_error.h"

namespace zet::os {
namespace {

bool copyText(const std::u16string& text, void* buffer, uint32_t bufferBytes) {
  // The size counts bytes, terminator included: a text of 3 characters needs (3 + 1) * 2 = 8.
  std::size_t bytes = (text.size() + 1) * sizeof(char16_t);
  if (!buffer || bufferBytes < bytes) {
    setLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  std::memcpy(buffer, text.c_str(), bytes);
  setLastError(ERROR_SUCCESS);
  return true;
}

// Creates each missing folder on the way to `path`.
bool createFolders(const std::u16string& path) {
  // The search starts at 1 to skip the leading backslash. For "\a\b" the prefixes are "\a" and
  // then the whole path, since substr with npos takes everything.
  for (std::size_t end = path.find(u'\\', 1);; end = path.find(u'\\', end + 1)) {
    std::u16string prefix = path.substr(0, end);
    if (getFileAttributes(prefix.c_str()) == INVALID_FILE_ATTRIBUTES && !createDirectory(prefix.c_str())) return false;
    if (end == std::u16string::npos) return true;
  }
}

}  // namespace

bool getVersionEx(OsVersionInfo* info) {
  if (!info) {
    setLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  auto profile = deviceProfile();
  *info = OsVersionInfo();
  info->majorVersion = profile->osMajor;
  info->minorVersion = profile->osMinor;
  info->buildNumber = profile->osBuild;
  info->platformId = VER_PLATFORM_WIN32_CE;
  setLastError(ERROR_SUCCESS);
  return true;
}

void globalMemoryStatus(MemoryStatus* status) {
  if (!status) return;
  auto profile = deviceProfile();
  *status = MemoryStatus();
  status->memoryLoad = profile->memoryLoad;
  status->totalPhysical = profile->totalPhysical;
  status->availablePhysical = profile->availablePhysical;
  status->totalVirtual = profile->totalVirtual;
  status->availableVirtual = profile->availableVirtual;
}

bool systemParametersInfo(uint32_t action, uint32_t bufferBytes, void* buffer, uint32_t) {
  auto profile = deviceProfile();
  if (action == SPI_GETPLATFORMTYPE) return copyText(profile->platformType, buffer, bufferBytes);
  if (action == SPI_GETOEMINFO) return copyText(profile->oemInfo, buffer, bufferBytes);
  setLastError(ERROR_INVALID_PARAMETER);
  return false;
}

namespace {
std::atomic<int (*)(int)> metricsProvider{nullptr};
}  // namespace

void setSystemMetricsProvider(int (*provider)(int index)) { metricsProvider = provider; }

int getSystemMetrics(int index) {
  // Loaded once, so that the pointer tested is the one called even if it is replaced meanwhile.
  if (auto provider = metricsProvider.load()) return provider(index);
  auto profile = deviceProfile();
  if (index == SM_CXSCREEN) return profile->screenWidth;
  if (index == SM_CYSCREEN) return profile->screenHeight;
  return 0;
}

int getScreenDpi() { return deviceProfile()->dpi; }

uint32_t getUserDefaultLCID() { return deviceProfile()->uiLanguage; }

bool shGetSpecialFolderPath(int folder, char16_t* path, bool create) {
  auto profile = deviceProfile();
  auto found = profile->specialFolders.find(folder);
  // The longest path accepted has MAX_PATH - 1 characters, which leaves room for the terminator
  // written below.
  if (!path || found == profile->specialFolders.end() || found->second.size() >= MAX_PATH) {
    setLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // On failure the buffer is untouched and the last error stays as the failed creation left it.
  if (create && !createFolders(found->second)) return false;
  std::copy(found->second.begin(), found->second.end(), path);
  path[found->second.size()] = 0;
  setLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace zet::os
