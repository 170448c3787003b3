#include "os/window.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "os/device/device_root.h"
#include "os/device/device_text.h"
#include "os/last_error.h"

namespace zet::os {
namespace {

constexpr char kWindowsFolder[] = "/windows/";

std::atomic<WindowFinder> windowFinder{nullptr};

// The FIFOs of other programs' windows found so far; a handle is its index
// above a base no window of the program's own window system reaches.
constexpr WindowHandle kForeignWindowBase = 0x7F000000;
std::mutex windowsLock;
std::vector<std::string> foundWindows;

std::string fifoOfTitle(const char16_t* title) {
  std::string name = utf8FromWide(title);
  std::replace(name.begin(), name.end(), '/', '_');
  return deviceStateFolder() + kWindowsFolder + name;
}

// Opens the FIFO for writing when a program reads it: without a reader the
// open fails at once instead of waiting for one.
int openWindow(const std::string& fifo) {
  const int descriptor = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return -1;
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  return descriptor;
}

bool writeAll(int descriptor, const uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(descriptor, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

void putLittleEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

WindowHandle findWindow(const char16_t* className, const char16_t* title) {
  if (WindowFinder finder = windowFinder.load()) {
    if (const WindowHandle own = finder(className, title)) return own;
  }
  if (title && *title) {
    const std::string fifo = fifoOfTitle(title);
    const int descriptor = openWindow(fifo);
    if (descriptor >= 0) {
      ::close(descriptor);
      std::lock_guard<std::mutex> lock(windowsLock);
      auto known = std::find(foundWindows.begin(), foundWindows.end(), fifo);
      if (known == foundWindows.end()) known = foundWindows.insert(foundWindows.end(), fifo);
      return kForeignWindowBase + static_cast<WindowHandle>(known - foundWindows.begin());
    }
  }
  setLastError(ERROR_FILE_NOT_FOUND);
  return 0;
}

void setWindowFinder(WindowFinder finder) { windowFinder.store(finder); }

bool sendCopyData(WindowHandle window, uint32_t identifier, const void* data, uint32_t size) {
  std::string fifo;
  {
    std::lock_guard<std::mutex> lock(windowsLock);
    if (window < kForeignWindowBase || window - kForeignWindowBase >= foundWindows.size()) return false;
    fifo = foundWindows[window - kForeignWindowBase];
  }
  const int descriptor = openWindow(fifo);
  if (descriptor < 0) return false;
  std::vector<uint8_t> record;
  putLittleEndian(record, identifier);
  putLittleEndian(record, size);
  const auto* bytes = static_cast<const uint8_t*>(data);
  record.insert(record.end(), bytes, bytes + size);
  // A reader that goes away mid-write must not end this process.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  const bool sent = writeAll(descriptor, record.data(), record.size());
  ::sigaction(SIGPIPE, &previous, nullptr);
  ::close(descriptor);
  return sent;
}

}  // namespace zet::os
