#include "scripting/lua_values.h"

#include <cmath>

#include "core/log.h"
#include "os/code_page.h"

namespace zet::scripting {

std::string scriptText(const CString& text) {
  std::string result;
  if (text.IsEmpty()) return result;
  // The platform's conversion, not the strict codec: a stray surrogate in a
  // script must not turn the whole script into nothing.
  int needed = os::wideCharToMultiByte(os::CP_UTF8, 0, text.c_str(), text.GetLength(), nullptr, 0);
  if (needed <= 0) return result;
  result.resize(static_cast<std::size_t>(needed));
  int written = os::wideCharToMultiByte(os::CP_UTF8, 0, text.c_str(), text.GetLength(), &result[0], needed);
  result.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return result;
}

CString textFromScript(const char* bytes, std::size_t length) {
  CString result;
  if (!bytes || length == 0 || length > static_cast<std::size_t>(INT32_MAX)) return result;
  int size = static_cast<int>(length);
  int needed = os::multiByteToWideChar(os::CP_UTF8, 0, bytes, size, nullptr, 0);
  if (needed <= 0) return result;
  char16_t* buffer = result.GetBufferSetLength(needed);
  int written = os::multiByteToWideChar(os::CP_UTF8, 0, bytes, size, buffer, needed);
  result.ReleaseBuffer(written > 0 ? written : 0);
  return result;
}

void pushText(lua_State* state, const CString& text) {
  std::string bytes = scriptText(text);
  lua_pushlstring(state, bytes.data(), bytes.size());
}

int pushRawGlobal(lua_State* state, const char* name) {
  lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_pushstring(state, name);
  int type = lua_rawget(state, -2);
  lua_remove(state, -2);
  return type;
}

CString textArgument(lua_State* state, int index) {
  int type = lua_type(state, index);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return CString();
  std::size_t length = 0;
  const char* bytes = lua_tolstring(state, index, &length);
  return textFromScript(bytes, length);
}

std::size_t textArgumentBytes(lua_State* state, int index) {
  const int type = lua_type(state, index);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return 0;
  std::size_t length = 0;
  lua_tolstring(state, index, &length);
  return length;
}

CString textArgumentCut(lua_State* state, int index, std::size_t most, const char* function) {
  const std::size_t length = textArgumentBytes(state, index);
  if (length <= most) return textArgument(state, index);
  const auto* bytes = reinterpret_cast<const unsigned char*>(lua_tostring(state, index));
  std::size_t cut = most;
  while (cut > 0 && (bytes[cut] & 0xC0) == 0x80) --cut;
  core::logNarrow("Script text cut: %s keeps %zu of its %zu bytes", function, cut, length);
  return textFromScript(reinterpret_cast<const char*>(bytes), cut);
}

uint32_t uint32Argument(lua_State* state, int index) {
  if (lua_type(state, index) != LUA_TNUMBER) return 0;
  if (lua_isinteger(state, index)) return static_cast<uint32_t>(lua_tointeger(state, index));
  double value = std::trunc(lua_tonumber(state, index));
  // Beyond the 64-bit range (or NaN) there are no low bits to keep.
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return 0;
  return static_cast<uint32_t>(static_cast<int64_t>(value));
}

void wrapField(lua_State* state, const char* name, lua_CFunction function) {
  lua_getfield(state, -1, name);
  lua_pushcclosure(state, function, 1);
  lua_setfield(state, -2, name);
}

// The library's functions raise their errors with the place of their
// caller, which is ours, a C function without one. Lua's errors are C++
// exceptions in the library's C++ build, with the error on top of the
// stack: the caller's place goes in front of it on the way through.
void callInPlace(lua_State* state, int arguments, const bool* raisedElsewhere) {
  lua_Debug caller;
  const bool called = lua_getstack(state, 1, &caller) != 0;
  try {
    lua_call(state, arguments, LUA_MULTRET);
  } catch (...) {
    if (called && !(raisedElsewhere && *raisedElsewhere) && lua_type(state, -1) == LUA_TSTRING &&
        lua_getinfo(state, "Sl", &caller) && caller.currentline > 0) {
      lua_pushfstring(state, "%s:%d: ", caller.short_src, caller.currentline);
      lua_insert(state, -2);
      lua_concat(state, 2);
    }
    throw;
  }
}

int callWrapped(lua_State* state, const bool* raisedElsewhere) {
  lua_pushvalue(state, lua_upvalueindex(1));
  lua_insert(state, 1);
  callInPlace(state, lua_gettop(state) - 1, raisedElsewhere);
  return lua_gettop(state);
}

}  // namespace zet::scripting
