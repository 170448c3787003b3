// The script library's runtime on the device: the operating-system and
// input/output functions of the library reach the device's files,
// processes and locale, with texts in UTF-8, as the device's runtime shim
// gives them there. The library's own functions would work on the host.
#pragma once

extern "C" {
#include <lua.h>
}

#include <cstdint>

namespace zet::scripting {

// Replaces os.remove, os.rename, os.tmpname, os.execute, os.setlocale, os.getenv,
// io.open, io.lines, io.input, io.output, io.tmpfile, load, loadfile,
// dofile and require's search in the state's opened libraries: paths are
// device paths, the loaders take text only, and a wait for a device
// program ends with the script's limits. io.popen, package.loadlib and the
// searchers of C libraries, which would run host programs or host code,
// are refused as on a library built without them; the standard input
// reads as empty, and the files' metatable is hidden.
void installRuntimeShim(lua_State* state);

// The locale id scripts last chose with os.setlocale, or the device's user
// default while none was chosen. Scripts choose for this process only: the
// device's own setting stays as it is.
uint32_t scriptLocaleId();
// Forgets the scripts' choice (for tests).
void resetScriptLocale();

}  // namespace zet::scripting
