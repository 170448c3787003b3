/*
 * Passes window lookups to a finder installed at run time; until one is set, each lookup gives 0
 * with ERROR_FILE_NOT_FOUND as the last error.
 */
#include "os/window.h"

#include <atomic>

#include "os/last_error.h"

namespace zet::os {

namespace {
std::atomic<WindowFinder> windowFinder{nullptr};
}

WindowHandle findWindow(const char16_t* className, const char16_t* title) {
  if (WindowFinder finder = windowFinder.load()) return finder(className, title);
  setLastError(ERROR_FILE_NOT_FOUND);
  return 0;
}

void setWindowFinder(WindowFinder finder) { windowFinder.store(finder); }

}  // namespace zet::os
