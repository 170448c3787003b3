// The debugger of the device: whether one is attached, and a stop in it.
#pragma once

namespace zet::os {

// CheckRemoteDebuggerPresent for this process: whether a debugger is
// attached, which the host tells as a tracer in /proc/self/status. Safe in a
// signal handler.
bool isDebuggerPresent();
// Stops in the attached debugger with a breakpoint trap; without one the
// trap passes unnoticed. Safe in a signal handler.
void debugBreak();

}  // namespace zet::os
