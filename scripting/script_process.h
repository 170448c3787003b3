// Device programs a script starts and waits for. The wait looks at the
// script's limits as it goes: when the script's time is over or its run is
// cancelled, the program is ended (as the device's TerminateProcess ends
// it) and the script is stopped, so that a program that never returns
// cannot keep the installer waiting.
#pragma once

#include <cstdint>

#include <lua.hpp>

#include "os/cstring.h"
#include "os/device/handle.h"
#include "platform/platform_services.h"

namespace zet::scripting {

enum class ProgramWait { kEnded, kTimedOut, kStopped };

// Waits up to `timeoutMs` (os::INFINITE: for good) for the process; on
// kStopped the process was ended, and the caller stops the script with
// LuaScriptHost::stopNow once it has logged what it needs to.
ProgramWait waitForScriptProgram(lua_State* state, os::Handle process, uint32_t timeoutMs);

// The layer's run-and-wait for a script: starts the program through the
// layer as runProcessAndWait does and waits as above. The exit code is 259
// when the wait timed out; false when the program did not start.
bool runScriptProgram(lua_State* state, platform::PlatformServices& layer, const CString& program,
                      const CString& arguments, uint32_t creationFlags, uint32_t timeoutMs, uint32_t& exitCode,
                      ProgramWait& wait);

}  // namespace zet::scripting
