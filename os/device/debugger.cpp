#include "os/device/debugger.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace zet::os {

bool isDebuggerPresent() {
  // Read with plain system calls into a buffer on the stack, so that a
  // fault handler may ask.
  const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char status[4096];
  std::size_t length = 0;
  while (length < sizeof status - 1) {
    const ssize_t count = read(fd, status + length, sizeof status - 1 - length);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    length += static_cast<std::size_t>(count);
  }
  close(fd);
  status[length] = 0;
  static constexpr char kTracer[] = "TracerPid:";
  const char* field = std::strstr(status, kTracer);
  if (!field) return false;
  for (field += sizeof kTracer - 1; *field == ' ' || *field == '\t'; ++field) {
  }
  return *field >= '1' && *field <= '9';
}

void debugBreak() {
  // An attached debugger stops at the trap before any handler runs; the
  // empty handler keeps the process alive when the trap is passed on (as a
  // system-call tracer does) or nobody is attached.
  struct sigaction ignore {};
  ignore.sa_handler = [](int) {};
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTRAP, &ignore, nullptr);
  raise(SIGTRAP);
}

}  // namespace zet::os
