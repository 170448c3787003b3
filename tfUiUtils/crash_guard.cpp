/*
 * Runs a handler so that C++ exceptions end in the crash filter and a counter, and the caller gets
 * 0 instead of an unwinding stack.
 */
#include "tfUiUtils/crash_guard.h"

#include <atomic>
#include <exception>

#include "core/crash_handler.h"
#include "core/log.h"

namespace zet::ui {
namespace {

std::atomic<int> faults{0};

os::LRESULT reportFault(const char* source, int line) {
  faults.fetch_add(1);
  core::ExceptionInfo info{core::kExceptionCpp};
  core::crashExceptionFilter(&info, source, line, 0);
  return 0;
}

}  // namespace

os::LRESULT guardedCall(const char* source, int line, const std::function<os::LRESULT()>& handler) {
  core::CrashGuard guard(source, line);
  try {
    return handler();
  } catch (const std::exception& error) {
    // The text is only at hand for std::exception; anything else thrown is reported without one.
    core::logNarrow("Unhandled exception in window procedure: %s", error.what());
    return reportFault(source, line);
  } catch (...) {
    core::logNarrow("Unhandled exception in window procedure");
    return reportFault(source, line);
  }
}

int guardedFaultCount() { return faults.load(); }

}  // namespace zet::ui
