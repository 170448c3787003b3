// The pattern searches scripts get against the library's own: the input
// chooses the function (find, plain find, match, gmatch, gsub) and a start,
// then gives a pattern and, after a 0xFF byte, a subject, repeated to more
// than 2,000 bytes so that every search is walked by the meter first. What
// a script gets (within a short time limit) must be what the library gives:
// the same results, captures, positions and errors.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <lua.hpp>

#include "fuzz/fuzz_device.h"
#include "scripting/lua_script_host.h"
#include "scripting/lua_values.h"

namespace {

using namespace zet;

// Runs one search on the globals `subject` and `pattern` and leaves what it
// gave, written out, in the global `result`.
constexpr char kSearch[] = R"(
function search(operation, start)
  operation, start = tonumber(operation), tonumber(start)
  local out = {}
  local function add(ok, ...)
    local values = table.pack(ok, ...)
    for i = 1, values.n do out[#out + 1] = type(values[i]) .. ':' .. tostring(values[i]) end
  end
  if operation == 0 then add(pcall(string.find, subject, pattern, start))
  elseif operation == 1 then add(pcall(string.find, subject, pattern, start, true))
  elseif operation == 2 then add(pcall(string.match, subject, pattern, start))
  elseif operation == 3 then
    add(pcall(function()
      local n = 0
      for a, b in subject:gmatch(pattern) do
        n = n + 1
        if n <= 20 then out[#out + 1] = tostring(a) .. '|' .. tostring(b) end
      end
      return n
    end))
  else add(pcall(string.gsub, subject, pattern, '<%0>', start)) end
  result = table.concat(out, '\n')
end
)";

constexpr uint32_t kTimeLimitMs = 50;

class SearchHost : public scripting::LuaScriptHost {
 public:
  using LuaScriptHost::luaState;
};

void setInputs(lua_State* state, const std::string& subject, const std::string& pattern) {
  lua_pushlstring(state, subject.data(), subject.size());
  lua_setglobal(state, "subject");
  lua_pushlstring(state, pattern.data(), pattern.size());
  lua_setglobal(state, "pattern");
}

std::string resultOf(lua_State* state) {
  lua_getglobal(state, "result");
  std::size_t length = 0;
  const char* text = lua_tolstring(state, -1, &length);
  std::string result = text ? std::string(text, length) : std::string("(none)");
  lua_pop(state, 1);
  return result;
}

// The library's own functions, in a plain state made once.
std::string libraryResult(const std::string& subject, const std::string& pattern, int operation, int start) {
  static lua_State* state = [] {
    lua_State* plain = luaL_newstate();
    luaL_openlibs(plain);
    if (luaL_dostring(plain, kSearch) != LUA_OK) std::abort();
    return plain;
  }();
  setInputs(state, subject, pattern);
  lua_getglobal(state, "search");
  lua_pushinteger(state, operation);
  lua_pushinteger(state, start);
  if (lua_pcall(state, 2, 0, 0) != LUA_OK) std::abort();
  return resultOf(state);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool limited = [] {
    fuzz::silenceLog();
    scripting::ScriptLimits limits;
    limits.timeMs = kTimeLimitMs;
    scripting::setScriptLimits(limits);
    return true;
  }();
  (void)limited;
  if (size < 2) return 0;
  const int operation = data[0] % 5;
  const int start = static_cast<int8_t>(data[1]);
  const std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::size_t cut = rest.find('\xff');
  const std::string pattern = rest.substr(0, cut);
  std::string subject = cut == std::string::npos ? std::string("aaab") : rest.substr(cut + 1);
  if (subject.empty()) subject = "x";
  while (subject.size() <= 2100) subject += subject;

  // One host for the run, loaded again after a search it stopped.
  static SearchHost host;
  if (!host.isLoaded() || host.wasStopped()) {
    if (!host.loadScript(scripting::textFromScript(kSearch, sizeof kSearch - 1))) std::abort();
  }
  setInputs(host.luaState(), subject, pattern);
  const CString arguments[] = {CString::Formatted(u"%d", operation), CString::Formatted(u"%d", start)};
  if (!host.callFunction(u"search", 2, arguments, 0, nullptr)) {
    // Only its limit stops a search.
    if (host.stopReason() != scripting::ScriptStop::kTimeLimit) std::abort();
    return 0;
  }
  const std::string guarded = resultOf(host.luaState());
  const std::string library = libraryResult(subject, pattern, operation, start);
  if (guarded != library) {
    std::fprintf(stderr, "the script got:\n%s\nthe library gives:\n%s\n", guarded.c_str(), library.c_str());
    std::abort();
  }
  return 0;
}
