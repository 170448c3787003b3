// The fault guard of the dialogs' window procedures: a fault in a message
// handler must not vanish silently, so it is handed to the core library's
// crash filter, which logs it and writes a crash report; the window
// procedure then ends with 0 and the dialog goes on.
#pragma once

#include <functional>

#include "os/ui/types.h"

namespace zet::ui {

// Runs `handler` inside the guard: a C++ exception thrown in it is reported
// as the device's C++ exception code with `source` and `line`, and a signal
// while it runs is reported as happening at `source`@`line`. The handler's
// answer, or 0 after a fault.
os::LRESULT guardedCall(const char* source, int line, const std::function<os::LRESULT()>& handler);

// How many faults the guards of this process have reported.
int guardedFaultCount();

}  // namespace zet::ui
