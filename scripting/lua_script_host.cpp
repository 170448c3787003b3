#include "scripting/lua_script_host.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/text_traits.h"
#include "platform/file_operations.h"
#include "scripting/lua_runtime_shim.h"
#include "scripting/lua_values.h"

namespace zet::scripting {
namespace {

// Reached only by a Lua error outside a protected call, which the host never
// makes on purpose; after it returns the library ends the process.
int logPanic(lua_State* state) {
  const char* text = lua_tostring(state, -1);
  core::logNarrow("Lua panic: %s", text ? text : "(no message)");
  return 0;
}

// The global of the given name, looked up inside a protected call because
// the globals table of a script may carry metamethods that raise errors.
int getGlobalOfName(lua_State* state) {
  lua_getglobal(state, lua_tostring(state, 1));
  return 1;
}

bool isNulFreeUtf8(const std::vector<uint8_t>& bytes) {
  const char* text = reinterpret_cast<const char*>(bytes.data());
  std::size_t length = bytes.size();
  if (length == 0 || std::memchr(text, 0, length)) return false;
  return length <= INT32_MAX && core::utf8ToUtf16(text, static_cast<int>(length), nullptr, 0) >= 0;
}

// UTF-16 units of the bytes in the given order; an odd last byte is ignored.
CString utf16Text(const std::vector<uint8_t>& bytes, bool bigEndian) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    uint8_t first = bytes[2 * i], second = bytes[2 * i + 1];
    units[i] = bigEndian ? static_cast<char16_t>(first << 8 | second) : static_cast<char16_t>(second << 8 | first);
  }
  return CString(std::move(units));
}

// The installer stores scripts as UTF-16 little-endian; scripts written by
// hand usually come as UTF-8, which (without a mark) is told apart by having
// no NUL byte, where ASCII in UTF-16 always has one.
CString scriptTextOfFile(const std::vector<uint8_t>& bytes) {
  uint32_t markLength = 0;
  switch (core::detectBom(bytes.data(), bytes.size(), &markLength)) {
    case core::kBomUtf8:
      return textFromScript(reinterpret_cast<const char*>(bytes.data()) + markLength, bytes.size() - markLength);
    case core::kBomUtf16BE:
      return utf16Text(bytes, true);
    case core::kBomUtf16LE:
      return utf16Text(bytes, false);
    default:
      break;
  }
  if (isNulFreeUtf8(bytes)) return textFromScript(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return utf16Text(bytes, false);
}

}  // namespace

LuaScriptHost::LuaScriptHost() { createState(); }

LuaScriptHost::~LuaScriptHost() { closeState(); }

void LuaScriptHost::closeState() {
  if (state_) lua_close(state_);
  state_ = nullptr;
  loaded_ = false;
}

bool LuaScriptHost::createState() {
  state_ = luaL_newstate();
  if (!state_) {
    status_ = kScriptOutOfMemory;
    message_ = u"Out of memory";
    return false;
  }
  // The class binding finds its objects through the extra space, which a
  // new state leaves uninitialised.
  std::memset(lua_getextraspace(state_), 0, LUA_EXTRASPACE);
  lua_atpanic(state_, logPanic);
  luaL_openlibs(state_);
  installRuntimeShim(state_);
  return true;
}

void LuaScriptHost::failWithLuaError() {
  status_ = kScriptLuaError;
  std::size_t length = 0;
  const char* text = lua_tolstring(state_, -1, &length);
  if (text) {
    message_ = textFromScript(text, length);
  } else {
    // error() with a table or nil: say what was raised rather than nothing.
    message_ = CString::Formatted(u"(error object is a %S value)", luaL_typename(state_, -1));
  }
}

void LuaScriptHost::registerFunctions(const CString&) {}

void LuaScriptHost::readResult(int32_t) {}

namespace {
struct RegisterCall {
  LuaScriptHost* host;
  const CString* text;
};
}  // namespace

int LuaScriptHost::protectedRegister(lua_State* state) {
  auto* call = static_cast<RegisterCall*>(lua_touserdata(state, 1));
  lua_pop(state, 1);
  call->host->registerFunctions(*call->text);
  return 0;
}

bool LuaScriptHost::loadScript(const CString& text) {
  loaded_ = false;
  // Without a state the status of its creation stands.
  if (!state_) return false;
  status_ = kScriptOk;
  message_.Empty();
  CString script = (!text.IsEmpty() && text[0] == u'\xFEFF') ? text.Mid(1) : text;

  int top = lua_gettop(state_);
  // Registration runs protected: a Lua error in it (memory) must not reach
  // the panic function.
  RegisterCall call{this, &script};
  lua_pushcfunction(state_, protectedRegister);
  lua_pushlightuserdata(state_, &call);
  if (lua_pcall(state_, 1, 0, 0) != LUA_OK) {
    failWithLuaError();
    lua_settop(state_, top);
    return false;
  }
  std::string bytes = scriptText(script);
  if (luaL_loadstring(state_, bytes.c_str()) == LUA_OK && lua_pcall(state_, 0, LUA_MULTRET, 0) == LUA_OK)
    loaded_ = true;
  else
    failWithLuaError();
  lua_settop(state_, top);
  return loaded_;
}

bool LuaScriptHost::loadScriptFile(platform::PlatformServices& services, const CString& fileName) {
  std::vector<uint8_t> bytes;
  if (!platform::readFileToBuffer(services, bytes, fileName) || bytes.empty()) {
    loaded_ = false;
    status_ = kScriptFileNotFound;
    message_ = u"File " + fileName + u" not found.";
    return false;
  }
  return loadScript(scriptTextOfFile(bytes));
}

bool LuaScriptHost::callFunction(const char16_t* name, int32_t argumentCount, const CString* arguments,
                                 int32_t resultCount, CString* results) {
  if (!state_ || !loaded_) {
    status_ = kScriptNotLoaded;
    message_ = u"No script defined";
    return false;
  }
  status_ = kScriptOk;
  message_.Empty();
  int top = lua_gettop(state_);
  CString entry = name ? CString(name) : CString(u"Main");
  int count = (arguments && argumentCount > 0) ? argumentCount : 0;
  int wanted = (results && resultCount > 0) ? resultCount : 0;

  // The function, its name while it is looked up, and the arguments.
  if (count > LUAI_MAXSTACK || !lua_checkstack(state_, count + 2)) {
    status_ = kScriptLuaError;
    message_ = u"stack overflow";
    return false;
  }
  lua_pushcfunction(state_, getGlobalOfName);
  pushText(state_, entry);
  if (lua_pcall(state_, 1, 1, 0) != LUA_OK) {
    failWithLuaError();
    lua_settop(state_, top);
    return false;
  }
  if (lua_type(state_, -1) != LUA_TFUNCTION) {
    status_ = kScriptEntryMissing;
    message_ = entry + u" entry point missing.";
    lua_settop(state_, top);
    return false;
  }
  for (int i = 0; i < count; ++i) pushText(state_, arguments[i]);
  // All results are taken, so that results the function did not return can
  // be told from nil ones.
  if (lua_pcall(state_, count, LUA_MULTRET, 0) != LUA_OK) {
    failWithLuaError();
    lua_settop(state_, top);
    return false;
  }
  int returned = lua_gettop(state_) - top;
  for (int i = 0; i < returned && i < wanted; ++i) {
    std::size_t length = 0;
    const char* text = lua_tolstring(state_, top + 1 + i, &length);
    results[i] = text ? textFromScript(text, length) : CString();
  }
  lua_settop(state_, top);
  return true;
}

}  // namespace zet::scripting
