/*
 * Runs a device program on behalf of a script and keeps the script's own limits in force while it
 * runs. The wait is cut into short slices, and between slices the Lua state is asked whether the
 * script must stop. Three outcomes are kept apart: the program ended, the time ran out with the
 * program left running, or the program was ended here because the script has to stop.
 */
#include "scripting/script_process.h"

#include <algorithm>
#include <chrono>

#include "os/device/process.h"
#include "os/last_error.h"
#include "scripting/lua_script_host.h"

namespace zet::scripting {
namespace {

// How often a wait looks at the script's limits.
constexpr uint32_t kWaitSliceMs = 50;
// The child takes over the caller's priority, as in the layer's run-and-wait.
constexpr uint32_t kInheritCallerPriority = 0x20000;
// The exit code a program ended by the installer reports.
constexpr uint32_t kEndedByInstaller = 1;

}  // namespace

ProgramWait waitForScriptProgram(lua_State* state, os::Handle process, uint32_t timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point began = Clock::now();
  for (;;) {
    uint32_t slice = kWaitSliceMs;
    if (timeoutMs != os::INFINITE) {
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count();
      if (waited >= timeoutMs) return ProgramWait::kTimedOut;
      // The last slice shrinks to the time left: with a timeout of 120 ms and full slices, the
      // waits are 50, 50 and 20 ms. The check above keeps the subtraction from wrapping below
      // zero.
      slice = std::min<uint32_t>(slice, timeoutMs - static_cast<uint32_t>(waited));
    }
    // Any result but a timeout counts as ended, a failed wait included, so the loop cannot spin on
    // a bad handle.
    if (os::waitForSingleObject(process, slice) != os::WAIT_TIMEOUT) return ProgramWait::kEnded;
    if (LuaScriptHost::mustStop(state)) {
      os::terminateProcess(process, kEndedByInstaller);
      // Termination may still be under way when the call returns; waiting here lets
      // runScriptProgram read a final exit code.
      os::waitForSingleObject(process, os::INFINITE);
      return ProgramWait::kStopped;
    }
  }
}

bool runScriptProgram(lua_State* state, platform::PlatformServices& layer, const CString& program,
                      const CString& arguments, uint32_t creationFlags, uint32_t timeoutMs, uint32_t& exitCode,
                      ProgramWait& wait) {
  os::ProcessInformation information;
  if (!layer.createProcess(program, arguments, creationFlags | kInheritCallerPriority, information)) return false;
  os::UniqueHandle process(information.process), thread(information.thread);
  wait = waitForScriptProgram(state, process.get(), timeoutMs);
  if (wait == ProgramWait::kTimedOut) {
    // The program goes on running after a timeout; only the handles are given up here.
    exitCode = os::STILL_ACTIVE;
  } else {
    os::getExitCodeProcess(process.get(), &exitCode);
  }
  return true;
}

}  // namespace zet::scripting
