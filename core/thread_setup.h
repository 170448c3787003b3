// Threads of the system: the start of a thread inside the crash guard, the
// per-thread set-up every worker calls for itself, and the bounded join
// with which a worker is stopped.
#pragma once

#include <cstdint>
#include <functional>

#include <boost/thread/thread.hpp>

namespace zet::core {

// Starts a thread whose entry runs inside the crash guard: a fault in it, or
// an exception that escapes the entry, is reported as a crash and ends the
// process (core/crash_handler.h). Every subsystem starts its threads here.
boost::thread startGuardedThread(std::function<void()> entry);

// The per-thread set-up: the device gives the thread a 10 ms quantum; here
// it is only logged. True when the quantum is 10 ms.
bool initThead(boost::thread::native_handle_type thread);

// Waits for the thread to end, at least 5000 ms however short `timeoutMs`
// is; true when it ended or was not running. A thread that does not end in
// time ends the process with exit status 1; the label names the caller in
// the log.
bool joinThreadOrExit(boost::thread& thread, uint32_t timeoutMs, const char* label);

}  // namespace zet::core
