#include "core/thread_setup.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "core/crash_handler.h"
#include "core/log.h"
#include "core/logger.h"

namespace zet::core {
namespace {

constexpr uint32_t kThreadQuantumMs = 10;
constexpr uint32_t kMinimumJoinWaitMs = 5000;
constexpr int kJoinTimeoutExitStatus = 1;
// The function's signature as the device's compiler spells it, which its
// log lines start with.
constexpr char kInitTheadSignature[] = "bool __cdecl zet::core::initThead(void *)";

void runGuarded(const std::function<void()>& entry) {
  CrashGuard guard(__FILE__, __LINE__);
  try {
    entry();
  } catch (const boost::thread_interrupted&) {
    throw;  // the thread library's own way of ending a thread
  } catch (const std::exception& error) {
    logNarrow("Unhandled exception in thread: %s", error.what());
    reportFatalFault(kExceptionCpp);
  } catch (...) {
    logNarrow("Unhandled exception in thread");
    reportFatalFault(kExceptionCpp);
  }
}

}  // namespace

boost::thread startGuardedThread(std::function<void()> entry) {
  installCrashHandler();
  return boost::thread([entry = std::move(entry)] { runGuarded(entry); });
}

bool initThead(boost::thread::native_handle_type) {
  // The host schedules its threads itself; there is no quantum to set.
  logNarrow("%s thread quantum %u ms", kInitTheadSignature, kThreadQuantumMs);
  return true;
}

bool joinThreadOrExit(boost::thread& thread, uint32_t timeoutMs, const char* label) {
  if (!thread.joinable()) return true;
  uint32_t wait = std::max(timeoutMs, kMinimumJoinWaitMs);
  if (thread.try_join_for(boost::chrono::milliseconds(wait))) return true;
  logNarrow("%s: the thread did not end within %u ms; the process ends", label ? label : "", wait);
  shutdownLog();
  _exit(kJoinTimeoutExitStatus);
}

}  // namespace zet::core
