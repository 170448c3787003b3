// The crash handler. A fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) in
// any thread is logged with the device's exception code, a crash report is
// written (core/crash_report.h), and the process ends with exit status 70;
// the log names the device's exit code 0xBADEE000, whose low byte alone
// would read as success. A fault while a report is being written ends the
// process at once.
//
// Inside the signal handler only async-signal-safe work is done: it claims
// the report with an atomic lock and wakes a reporter thread, started with
// the handler, through a pipe; the reporter writes the log lines and the
// report in an ordinary thread context while the faulting thread waits, with
// a time limit in case the fault left a lock held that the report needs.
// For a fault during a report the handler appends its line to the log file
// through a descriptor opened when that report began.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zet::core {

// Exception codes of the device that faults are reported with.
constexpr uint32_t kExceptionAccessViolation = 0xC0000005;
constexpr uint32_t kExceptionIntDivideByZero = 0xC0000094;
constexpr uint32_t kExceptionFloatStackCheck = 0xC0000092;
constexpr uint32_t kExceptionStackOverflow = 0xC00000FD;
// abort(), as the device's C runtime reports a fatal application exit.
constexpr uint32_t kExceptionAbort = 0x40000015;
// A C++ exception that no one caught.
constexpr uint32_t kExceptionCpp = 0xE06D7363;

// The device's exit code of a crashed process, and the host's exit status
// that stands for it.
constexpr uint32_t kCrashExitCode = 0xBADEE000;
constexpr int kCrashExitStatus = 70;

struct ExceptionInfo {
  uint32_t code = 0;
};

// For exception guards that catch a fault themselves: logs it, stops in an
// attached debugger and, unless a report is already being written (then the
// process ends), writes the report. Gives 1 when the fault is handled here
// and 0 when the search for a handler should go on: for no exception, the
// float stack check, and always in mode 1.
int crashExceptionFilter(const ExceptionInfo* info, const char* file, int line, int mode);

// Installs the signal handlers and starts the reporter thread; later calls
// do nothing. The application calls it at start; starting a guarded thread
// does too.
void installCrashHandler();

// Reports a fatal fault of the calling thread (after stopping in an
// attached debugger) and ends the process; safe to call from a signal handler.
[[noreturn]] void reportFatalFault(uint32_t code);

// While it lives, a fault in this thread is reported as happening in the
// guard at `file`@`line`; it gives the thread an alternate signal stack so
// that a stack overflow can be reported too. Guards nest.
class CrashGuard {
 public:
  CrashGuard(const char* file, int line);
  ~CrashGuard();
  CrashGuard(const CrashGuard&) = delete;
  CrashGuard& operator=(const CrashGuard&) = delete;

 private:
  const char* previousFile_;
  int previousLine_;
  void* signalStack_ = nullptr;
  std::size_t signalStackSize_ = 0;
};

}  // namespace zet::core
