/*
 * Keeps the process-wide switches that make device calls fail on purpose. Tests set them through
 * the injecting functions, and the device calls ask takeWriteFault, isDiskFull and isAccessDenied
 * before they act. One mutex guards the state; only the flag that says whether any path is denied
 * is read without it.
 */
#include "os/device/faults.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "os/device/device_text.h"

namespace zet::os {
namespace {

struct Faults {
  std::mutex mutex;
  // Whether any path is denied: every device call asks, nearly always of none.
  std::atomic<bool> anyDenied{false};
  int writesUntilFailure = 0;  // 0: no write failure pending
  uint32_t writeError = 0;
  bool diskFull = false;
  std::vector<std::u16string> denied;
};

// Never destroyed: a static object's destructor may still resolve a path at exit.
Faults& faults() {
  static Faults* const instance = new Faults;
  return *instance;
}

// "\a\b" form: backslashes, one leading separator, none trailing.
std::u16string normalised(const char16_t* path) {
  // Runs of separators collapse to one: "a//b/" becomes "\a\b". A null or empty path becomes "\",
  // which as a denied path covers the whole device.
  std::u16string result;
  for (const char16_t* p = path; p && *p; ++p) {
    char16_t unit = *p == u'/' ? u'\\' : *p;
    if (unit == u'\\' && !result.empty() && result.back() == u'\\') continue;
    result.push_back(unit);
  }
  if (result.empty() || result.front() != u'\\') result.insert(result.begin(), u'\\');
  while (result.size() > 1 && result.back() == u'\\') result.pop_back();
  return result;
}

}  // namespace

void injectWriteFailure(int nth, uint32_t error) {
  std::lock_guard<std::mutex> lock(faults().mutex);
  faults().writesUntilFailure = nth > 0 ? nth : 0;
  faults().writeError = error;
}

void setDiskFull(bool full) {
  std::lock_guard<std::mutex> lock(faults().mutex);
  faults().diskFull = full;
}

void denyAccess(const char16_t* devicePath) {
  std::lock_guard<std::mutex> lock(faults().mutex);
  faults().denied.push_back(normalised(devicePath));
  faults().anyDenied = true;
}

void clearFaults() {
  std::lock_guard<std::mutex> lock(faults().mutex);
  faults().writesUntilFailure = 0;
  faults().diskFull = false;
  faults().denied.clear();
  faults().anyDenied = false;
}

uint32_t takeWriteFault() {
  std::lock_guard<std::mutex> lock(faults().mutex);
  if (faults().diskFull) return ERROR_DISK_FULL;
  if (faults().writesUntilFailure == 0) return 0;
  // Counts down to the failing write: after injectWriteFailure(2) the first call goes 2 to 1 and
  // passes, the second reaches 0 and reports the error. At 0 the fault is spent, so it strikes
  // once.
  if (--faults().writesUntilFailure > 0) return 0;
  return faults().writeError;
}

bool isDiskFull() {
  std::lock_guard<std::mutex> lock(faults().mutex);
  return faults().diskFull;
}

bool isAccessDenied(const std::u16string& devicePath) {
  if (!faults().anyDenied) return false;
  std::lock_guard<std::mutex> lock(faults().mutex);
  for (const auto& denied : faults().denied) {
    if (devicePath.size() < denied.size()) continue;
    // The match must end at a separator: a denied "\a" covers "\a" and "\a\b" but not "\ab". The
    // root "\" has length 1 and ends in its own separator, so it needs no such test.
    bool boundary = devicePath.size() == denied.size() || denied.size() == 1 ||
                    devicePath[denied.size()] == u'\\';
    if (boundary && sameNameNoCase(std::u16string_view(devicePath).substr(0, denied.size()), denied)) return true;
  }
  return false;
}

}  // namespace zet::os
