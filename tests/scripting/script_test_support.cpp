/*
 * Loads a script into a host and hands back its results or one failure text, and gives a test
 * script Lua's debug library.
 */
#include "tests/scripting/script_test_support.h"

namespace zet::scripting {

void ScriptWithDebugLibrary::registerFunctions(const CString& text) {
  InstallerScript::registerFunctions(text);
  // luaopen_debug leaves its table on the stack; lua_setglobal pops it.
  luaopen_debug(luaState());
  lua_setglobal(luaState(), "debug");
}

std::vector<CString> runScript(LuaScriptHost& host, const CString& script, const char16_t* name,
                               int32_t resultCount) {
  std::vector<CString> results(static_cast<std::size_t>(resultCount));
  if (host.loadScript(script) && host.callFunction(name, 0, nullptr, resultCount, results.data())) return results;
  return {CString::Formatted(u"%d: %s", host.status(), host.message())};
}

}  // namespace zet::scripting
