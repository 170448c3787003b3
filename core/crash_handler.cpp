#include "core/crash_handler.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "core/crash_report.h"
#include "core/fs/platform_file.h"
#include "core/log.h"
#include "core/logger.h"
#include "os/device/debugger.h"
#include "os/device/device_root.h"
#include "os/device/system.h"

namespace zet::core {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kLockRetryMs = 10;
// Long enough for a report with the device's dump (which alone waits 5 s).
constexpr int kReportTimeoutMs = 30000;
constexpr std::size_t kMinimumSignalStack = 64 * 1024;
// A fault this close below the thread's stack, or in its lowest page, is an
// overflow of the stack.
constexpr uintptr_t kStackGuardWindow = 64 * 1024;
constexpr uintptr_t kStackEdgePage = 4096;

// Where a thread is guarded, and the low end of its stack. Plain data read
// by the signal handler, so it lives in static thread-local storage.
struct ThreadCrashState {
  const char* file = nullptr;
  int line = 0;
  uintptr_t stackLow = 0;
};
thread_local ThreadCrashState threadState __attribute__((tls_model("initial-exec")));

// The crash lock admits one report at a time; the flag is set while the
// report is written.
std::atomic<int> crashLock{0};
std::atomic<bool> crashFlag{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler needs lock-free atomics");

// The log file, opened for appending when a report begins, for the line of
// a fault that ends the process during the report.
std::atomic<int> emergencyLogFd{-1};

// The reporter thread waits for requests on one pipe and answers on the other.
int requestPipe[2] = {-1, -1};
int donePipe[2] = {-1, -1};
std::atomic<bool> reporterRunning{false};

struct ReportRequest {
  std::atomic<uint32_t> code{0};
  std::atomic<uint32_t> threadId{0};
  std::atomic<const char*> file{nullptr};
  std::atomic<int> line{0};
};
ReportRequest request;

// A line built without allocation or locale, for the signal handler.
class SignalSafeLine {
 public:
  SignalSafeLine& text(const char* value) {
    while (*value && length_ < sizeof buffer_) buffer_[length_++] = *value++;
    return *this;
  }
  SignalSafeLine& number(uint64_t value, unsigned base, int minimumDigits, const char* symbols) {
    char digits[24];
    int count = 0;
    do {
      digits[count++] = symbols[value % base];
      value /= base;
    } while (value && count < static_cast<int>(sizeof digits));
    while (count < minimumDigits && count < static_cast<int>(sizeof digits)) digits[count++] = '0';
    while (count > 0 && length_ < sizeof buffer_) buffer_[length_++] = digits[--count];
    return *this;
  }
  SignalSafeLine& hex(uint64_t value, int minimumDigits = 1) {
    return number(value, 16, minimumDigits, "0123456789ABCDEF");
  }
  SignalSafeLine& lowerHex(uint64_t value, int minimumDigits) {
    return number(value, 16, minimumDigits, "0123456789abcdef");
  }
  SignalSafeLine& decimal(uint64_t value, int minimumDigits = 1) {
    return number(value, 10, minimumDigits, "0123456789");
  }
  void writeTo(int fd) const {
    for (std::size_t done = 0; fd >= 0 && done < length_;) {
      ssize_t count = ::write(fd, buffer_ + done, length_ - done);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) return;
      done += static_cast<std::size_t>(count);
    }
  }

 private:
  char buffer_[512];
  std::size_t length_ = 0;
};

uint32_t currentThreadIdForSignal() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

// The file name of a source path, as the lines name the guard.
const char* sourceName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

void sleepMs(int milliseconds) {
  timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// Writes one line to the log file (with the log's prefix) and to the
// debugger output, from any context.
void writeEmergencyLine(SignalSafeLine& message) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t secondOfDay = static_cast<uint64_t>(now.tv_sec) % 86400;
  SignalSafeLine line;
  line.text("T").decimal(secondOfDay / 3600, 2).text(":").decimal(secondOfDay / 60 % 60, 2).text(":");
  line.decimal(secondOfDay % 60, 2).text(".").decimal(static_cast<uint64_t>(now.tv_nsec) / 1000000, 3);
  line.text("Z ; ").lowerHex(currentThreadIdForSignal(), 8).text(" ; ");
  line.writeTo(emergencyLogFd.load());
  message.text("\r\n");
  message.writeTo(emergencyLogFd.load());
  message.writeTo(STDERR_FILENO);
}

[[noreturn]] void endProcess(const char* reason, uint32_t code) {
  SignalSafeLine line;
  line.text("APPCRASH: ").text(reason);
  if (code) line.text(" (").hex(code).text(")");
  line.text("; the process ends with code 0x").hex(kCrashExitCode);
  writeEmergencyLine(line);
  _exit(kCrashExitStatus);
}

// Takes the crash lock for a report; false when a report is already being
// written, whose fault must then end the process.
bool enterReport() {
  for (;;) {
    if (crashFlag.load()) return false;
    int unlocked = 0;
    if (crashLock.compare_exchange_strong(unlocked, 1)) {
      crashFlag.store(true);
      return true;
    }
    sleepMs(kLockRetryMs);
  }
}

void openEmergencyLog() {
  CString logFile = currentLogFilePath();
  std::string host = logFile.IsEmpty() ? std::string() : os::hostPathOf(logFile);
  int fd = host.empty() ? -1 : open(host.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  int previous = emergencyLogFd.exchange(fd);
  if (previous >= 0) close(previous);
}

void leaveReport() {
  int fd = emergencyLogFd.exchange(-1);
  if (fd >= 0) close(fd);
  crashFlag.store(false);
  crashLock.store(0);
}

void logException(uint32_t code) {
  os::MemoryStatus memory;
  os::globalMemoryStatus(&memory);
  logNarrow("EXCEPTION %X - free Mem: %u bytes, free VM: %u bytes", code, memory.availablePhysical,
            memory.availableVirtual);
}

void logStackOverflow(uint32_t code, const char* file, int line) {
  if (code != kExceptionStackOverflow && code != kExceptionFloatStackCheck) return;
  logNarrow("STACKOVERFLOW at %s@%d", file, line);
  logFlush();
}

void logAndWriteReport(uint32_t code, uint32_t threadId, const char* file, int line) {
  logNarrow("APPCRASH (%X in THR#%X) at %s@%d", code, threadId, file, line);
  logFlush();
  writeCrashReport();
  logFlush();
}

// The work of a fault reported through reportFatalFault, in the reporter
// thread's ordinary context.
void runRequestedReport() {
  uint32_t code = request.code.load();
  const char* file = request.file.load();
  int line = request.line.load();
  openEmergencyLog();
  logException(code);
  logStackOverflow(code, file, line);
  logAndWriteReport(code, request.threadId.load(), file, line);
  logNarrow("APPCRASH: the process ends with code 0x%X", kCrashExitCode);
  shutdownLog();
}

void reporterLoop() {
  for (;;) {
    char byte = 0;
    ssize_t count = read(requestPipe[0], &byte, 1);
    if (count < 0 && errno == EINTR) continue;
    if (count != 1) return;
    runRequestedReport();
    while (write(donePipe[1], &byte, 1) < 0 && errno == EINTR) {
    }
  }
}

// Waits for the reporter's answer; false when the time ran out first.
bool waitForReporter() {
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (elapsed >= kReportTimeoutMs) return false;
    pollfd done{donePipe[0], POLLIN, 0};
    int ready = poll(&done, 1, static_cast<int>(kReportTimeoutMs - elapsed));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

uint32_t floatingPointCode(int signalCode) {
  switch (signalCode) {
    case FPE_INTDIV: return kExceptionIntDivideByZero;
    case FPE_INTOVF: return 0xC0000095;  // integer overflow
    case FPE_FLTDIV: return 0xC000008E;  // float divide by zero
    case FPE_FLTOVF: return 0xC0000091;  // float overflow
    case FPE_FLTUND: return 0xC0000093;  // float underflow
    case FPE_FLTRES: return 0xC000008F;  // float inexact result
    case FPE_FLTSUB: return 0xC000008C;  // array bounds exceeded
    default: return 0xC0000090;          // float invalid operation
  }
}

bool isStackOverflow(const void* address) {
  auto fault = reinterpret_cast<uintptr_t>(address);
  const ThreadCrashState& state = threadState;
  return state.stackLow != 0 && fault < state.stackLow + kStackEdgePage && fault + kStackGuardWindow >= state.stackLow;
}

// The device's exception code of a signal.
uint32_t exceptionCodeOf(int signal, const siginfo_t* info) {
  switch (signal) {
    case SIGSEGV: return isStackOverflow(info->si_addr) ? kExceptionStackOverflow : kExceptionAccessViolation;
    case SIGBUS: return info->si_code == BUS_ADRALN ? 0x80000002 /* misaligned data */ : 0xC0000006 /* in-page error */;
    case SIGILL: return info->si_code == ILL_PRVOPC ? 0xC0000096 /* privileged instruction */ : 0xC000001D;
    case SIGFPE: return floatingPointCode(info->si_code);
    default: return kExceptionAbort;
  }
}

void onFatalSignal(int signal, siginfo_t* info, void*) { reportFatalFault(exceptionCodeOf(signal, info)); }

void recordStackBounds(ThreadCrashState& state) {
  if (state.stackLow) return;
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
  void* low = nullptr;
  std::size_t size = 0;
  if (pthread_attr_getstack(&attributes, &low, &size) == 0) state.stackLow = reinterpret_cast<uintptr_t>(low);
  pthread_attr_destroy(&attributes);
}

}  // namespace

void reportFatalFault(uint32_t code) {
  // In the faulting thread, so that the debugger shows the fault's own stack.
  if (os::isDebuggerPresent()) os::debugBreak();
  if (!enterReport()) endProcess("fault during a crash report", code);
  const ThreadCrashState& state = threadState;
  const char* file = state.file ? state.file : "unguarded";
  request.code.store(code);
  request.threadId.store(currentThreadIdForSignal());
  request.file.store(sourceName(file));
  request.line.store(state.line);
  char byte = 'r';
  if (!reporterRunning.load() || write(requestPipe[1], &byte, 1) != 1) {
    SignalSafeLine line;
    line.text("APPCRASH (").hex(code).text(" in THR#").hex(currentThreadIdForSignal()).text(") at ");
    line.text(sourceName(file)).text("@").decimal(static_cast<uint32_t>(state.line));
    writeEmergencyLine(line);
    endProcess("no crash report could be written", 0);
  }
  if (!waitForReporter()) endProcess("the crash report did not finish", 0);
  _exit(kCrashExitStatus);
}

int crashExceptionFilter(const ExceptionInfo* info, const char* file, int line, int mode) {
  uint32_t code = info ? info->code : 0;
  logException(code);
  if (os::isDebuggerPresent()) os::debugBreak();
  if (code == 0) return 0;
  file = sourceName(file ? file : "");
  logStackOverflow(code, file, line);
  if (!enterReport()) endProcess("fault during a crash report", code);
  openEmergencyLog();
  logAndWriteReport(code, getCurrentThreadId(), file, line);
  leaveReport();
  return code == kExceptionFloatStackCheck || mode == 1 ? 0 : 1;
}

void installCrashHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (pipe2(requestPipe, O_CLOEXEC) == 0 && pipe2(donePipe, O_CLOEXEC) == 0) {
      try {
        std::thread(reporterLoop).detach();
        reporterRunning.store(true);
      } catch (const std::system_error& error) {
        logNarrow("APPCRASH: no reporter thread: %s", error.what());
      }
    }
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kFatalSignals) sigaction(signal, &action, nullptr);
  });
}

CrashGuard::CrashGuard(const char* file, int line) : previousFile_(threadState.file), previousLine_(threadState.line) {
  threadState.file = file;
  threadState.line = line;
  recordStackBounds(threadState);
  stack_t current{};
  if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
  long minimum = sysconf(_SC_SIGSTKSZ);
  std::size_t size = std::max<std::size_t>(kMinimumSignalStack, minimum > 0 ? static_cast<std::size_t>(minimum) : 0);
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) return;
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = size;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(memory, size);
    return;
  }
  signalStack_ = memory;
  signalStackSize_ = size;
}

CrashGuard::~CrashGuard() {
  threadState.file = previousFile_;
  threadState.line = previousLine_;
  if (!signalStack_) return;
  stack_t disable{};
  disable.ss_flags = SS_DISABLE;
  sigaltstack(&disable, nullptr);
  munmap(signalStack_, signalStackSize_);
}

}  // namespace zet::core
