#include "scripting/lua_script_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/text_traits.h"
#include "os/device/device_root.h"
#include "platform/file_operations.h"
#include "scripting/loop_guard.h"
#include "scripting/lua_runtime_shim.h"
#include "scripting/lua_values.h"
#include "scripting/pattern_guard.h"

namespace zet::scripting {
namespace {

// Instructions between two looks of the hook: often enough to stop a loop
// at once, rare enough to cost nothing measurable.
constexpr int kWatchInterval = 10000;

std::mutex limitsLock;
ScriptLimits& currentLimits() {
  static ScriptLimits limits = [] {
    ScriptLimits defaults;
    if (const char* value = std::getenv(kScriptTimeLimitVariable)) {
      char* end = nullptr;
      const unsigned long ms = std::strtoul(value, &end, 10);
      if (end != value && *end == '\0' && ms > 0 && ms <= UINT32_MAX) defaults.timeMs = static_cast<uint32_t>(ms);
    }
    return defaults;
  }();
  return limits;
}

// "10 minutes", "90 seconds", "1500 ms": the limit as a reader takes it in.
CString durationText(uint32_t ms) {
  if (ms % 60000 == 0) return CString::Formatted(u"%u minutes", ms / 60000);
  if (ms % 1000 == 0) return CString::Formatted(u"%u seconds", ms / 1000);
  return CString::Formatted(u"%u ms", ms);
}

// Reached only by a Lua error outside a protected call, which the host never
// makes on purpose; after it returns the library ends the process.
int logPanic(lua_State* state) {
  const char* text = lua_tostring(state, -1);
  core::logNarrow("Lua panic: %s", text ? text : "(no message)");
  return 0;
}

// A number as tostring writes it ("3", "1.5", "1e+300", "2.0"), made
// without Lua.
CString numberText(lua_State* state, int index) {
  char text[64];
  if (lua_isinteger(state, index)) {
    std::snprintf(text, sizeof text, LUA_INTEGER_FMT, static_cast<LUAI_UACINT>(lua_tointeger(state, index)));
  } else {
    std::snprintf(text, sizeof text, LUA_NUMBER_FMT, static_cast<LUAI_UACNUMBER>(lua_tonumber(state, index)));
    if (std::strspn(text, "-0123456789") == std::strlen(text)) std::strcat(text, ".0");
  }
  return textFromScript(text, std::strlen(text));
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

ScriptLimits scriptLimits() {
  std::lock_guard<std::mutex> hold(limitsLock);
  return currentLimits();
}

void setScriptLimits(const ScriptLimits& limits) {
  std::lock_guard<std::mutex> hold(limitsLock);
  currentLimits() = limits;
}

// One load or call of the script: it has the whole time limit, and only
// cancels after its start stop it. A call made while another runs (a page
// event during a script's message box) keeps the outer one's clock. What
// the script asks of the device while it runs does not reach the host
// folder the installer runs from.
class LuaScriptHost::Run {
 public:
  explicit Run(LuaScriptHost& host) : host_(host) {
    if (host_.runDepth_++ > 0) return;
    host_.deadline_ = Clock::now() + std::chrono::milliseconds(host_.limits_.timeMs);
    host_.cancelMark_ = host_.cancelCount();
  }
  ~Run() {
    if (--host_.runDepth_ == 0) host_.deadline_ = Clock::time_point::max();
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

 private:
  LuaScriptHost& host_;
  os::ModuleFolderHidden hidden_;
};

LuaScriptHost::LuaScriptHost() : limits_(scriptLimits()) { createState(); }

LuaScriptHost::~LuaScriptHost() { closeState(); }

void LuaScriptHost::closeState() {
  if (state_) lua_close(state_);
  state_ = nullptr;
  loaded_ = false;
}

bool LuaScriptHost::createState() {
  state_ = lua_newstate(allocate, this);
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
  guardPatternSearches(state_);
  guardLongLoops(state_);
  guardTheWatch(state_);
  lua_sethook(state_, watch, LUA_MASKCOUNT, kWatchInterval);
  return true;
}

// Lua runs message handlers of errors raised by a hook, and finalizers,
// with its hooks off: a script could hide an endless loop there. So the
// handler of a stopped script is passed over, finalizers written in Lua
// are refused, and os.exit ends the script rather than the installer.
void LuaScriptHost::guardTheWatch(lua_State* state) {
  lua_pushglobaltable(state);
  wrapField(state, "xpcall", guardedXpcall);
  wrapField(state, "setmetatable", refuseFinalizer);
  lua_pop(state, 1);
  if (lua_getglobal(state, "os") == LUA_TTABLE) {
    lua_pushcfunction(state, exitScript);
    lua_setfield(state, -2, "exit");
  }
  lua_pop(state, 1);
  keepSafeDebugFunctions(state);
}

namespace {

// debug.getinfo without "f", which hands out the function of a level: one
// of the library's own, run by a wrapper, may be among them. A level of
// this thread counts from the caller, past this function.
int describeFunction(lua_State* state) {
  const bool otherThread = lua_type(state, 1) == LUA_TTHREAD && lua_tothread(state, 1) != state;
  const int at = lua_type(state, 1) == LUA_TTHREAD ? 3 : 2;
  if (!otherThread && lua_isinteger(state, at - 1)) {
    const lua_Integer level = lua_tointeger(state, at - 1);
    if (level >= 0 && level < LUA_MAXINTEGER) {
      lua_pushinteger(state, level + 1);
      lua_replace(state, at - 1);
    }
  }
  const char* options = luaL_optstring(state, at, "flnStu");
  std::string kept;
  for (const char* option = options; *option; ++option) {
    if (std::strchr("SlnutL", *option)) kept += *option;
  }
  if (lua_gettop(state) < at) lua_settop(state, at);
  lua_pushstring(state, kept.c_str());
  lua_replace(state, at);
  return callWrapped(state);
}

}  // namespace

// The rest of the debug library reaches past every wrapper (upvalues, any
// value's metatable, the registry, locals of running functions) and sets
// hooks and metatables: scripts keep only what tells where they are.
void LuaScriptHost::keepSafeDebugFunctions(lua_State* state) {
  lua_createtable(state, 0, 2);
  if (lua_getglobal(state, "debug") == LUA_TTABLE) {
    lua_getfield(state, -1, "traceback");
    lua_setfield(state, -3, "traceback");
    lua_getfield(state, -1, "getinfo");
    lua_pushcclosure(state, describeFunction, 1);
    lua_setfield(state, -3, "getinfo");
  }
  lua_pop(state, 1);
  lua_pushvalue(state, -1);
  lua_setglobal(state, "debug");
  luaL_getsubtable(state, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_insert(state, -2);
  lua_setfield(state, -2, "debug");
  lua_pop(state, 1);
}

// The library's own xpcall (upvalue 1) with the handler behind a guard.
int LuaScriptHost::guardedXpcall(lua_State* state) {
  luaL_checktype(state, 2, LUA_TFUNCTION);
  lua_pushvalue(state, 2);
  lua_pushcclosure(state, guardedHandler, 1);
  lua_replace(state, 2);
  lua_pushvalue(state, lua_upvalueindex(1));
  lua_insert(state, 1);
  // A coroutine may yield inside the call, as inside the library's own.
  lua_callk(state, lua_gettop(state) - 1, LUA_MULTRET, 0, [](lua_State* script, int, lua_KContext) {
    return lua_gettop(script);
  });
  return lua_gettop(state);
}

int LuaScriptHost::guardedHandler(lua_State* state) {
  LuaScriptHost* host = hostOf(state);
  if (host && host->stop_ != ScriptStop::kNone) return 1;  // the error as it is
  lua_pushvalue(state, lua_upvalueindex(1));
  lua_insert(state, 1);
  lua_call(state, lua_gettop(state) - 1, LUA_MULTRET);
  return lua_gettop(state);
}

// setmetatable (upvalue 1) of a metatable without "__gc".
int LuaScriptHost::refuseFinalizer(lua_State* state) {
  if (lua_type(state, 2) == LUA_TTABLE) {
    lua_pushliteral(state, "__gc");
    if (lua_rawget(state, 2) != LUA_TNIL) return luaL_error(state, "'__gc' metamethods not supported");
  }
  lua_settop(state, 2);
  return callWrapped(state);
}

// os.exit: the script ends, and its action fails; the installer goes on.
int LuaScriptHost::exitScript(lua_State* state) {
  LuaScriptHost* host = hostOf(state);
  if (!host) return luaL_error(state, "'exit' not supported");
  if (host->stop_ == ScriptStop::kNone) {
    if (lua_isboolean(state, 1)) {
      host->exitArgument_ = lua_toboolean(state, 1) ? u"true" : u"false";
    } else {
      const std::string code = lua_isnoneornil(state, 1) ? std::string() : std::to_string(luaL_checkinteger(state, 1));
      host->exitArgument_ = textFromScript(code.data(), code.size());
    }
    host->stop_ = ScriptStop::kExit;
  }
  return raiseStop(state, *host, 1);
}

bool LuaScriptHost::mustStop(lua_State* state) {
  LuaScriptHost* host = hostOf(state);
  if (!host || host->runDepth_ == 0) return false;
  return host->stop_ != ScriptStop::kNone || host->dueStop() != ScriptStop::kNone;
}

int LuaScriptHost::stopNow(lua_State* state) {
  LuaScriptHost* host = hostOf(state);
  if (!host) return luaL_error(state, "the script was stopped");
  if (host->stop_ == ScriptStop::kNone) host->stop_ = host->dueStop();
  // Asked before its time is over: the work at hand would overrun it.
  if (host->stop_ == ScriptStop::kNone) host->stop_ = ScriptStop::kTimeLimit;
  return raiseStop(state, *host, 1);
}

bool LuaScriptHost::hasTimeLeft(lua_State* state, std::chrono::steady_clock::duration time) {
  LuaScriptHost* host = hostOf(state);
  if (!host || host->runDepth_ == 0 || host->deadline_ == Clock::time_point::max()) return true;
  return Clock::now() + time < host->deadline_;
}

bool LuaScriptHost::keep(lua_State* state, std::size_t bytes) {
  LuaScriptHost* host = hostOf(state);
  if (!host) return true;
  if (bytes > host->limits_.memoryBytes - host->memoryUsed_ - host->kept_) return false;
  host->kept_ += bytes;
  return true;
}

void LuaScriptHost::release(lua_State* state, std::size_t bytes) {
  if (LuaScriptHost* host = hostOf(state)) host->kept_ -= std::min(bytes, host->kept_);
}

int LuaScriptHost::stopForMemory(lua_State* state) {
  LuaScriptHost* host = hostOf(state);
  if (!host) return luaL_error(state, "not enough memory");
  if (host->stop_ == ScriptStop::kNone) host->stop_ = ScriptStop::kMemory;
  return raiseStop(state, *host, 1);
}

int LuaScriptHost::raiseStop(lua_State* state, LuaScriptHost& host, int level) {
  lua_sethook(state, watch, LUA_MASKCOUNT, 1);
  luaL_where(state, level);
  pushText(state, host.stopText());
  lua_concat(state, 2);
  return lua_error(state);
}

namespace {

// Parsing takes no instruction, so the hook does not see a long one: the
// text goes to the parser a piece at a time, with a look at the script's
// limits between two.
constexpr std::size_t kParsePiece = 1 << 16;

struct ParsePieces {
  const char* text;
  std::size_t left;
  bool started;
};

const char* nextPiece(lua_State* state, void* data, std::size_t* size) {
  auto* pieces = static_cast<ParsePieces*>(data);
  if (pieces->started && pieces->left > 0 && LuaScriptHost::mustStop(state)) LuaScriptHost::stopNow(state);
  pieces->started = true;
  *size = std::min(pieces->left, kParsePiece);
  const char* piece = pieces->text;
  pieces->text += *size;
  pieces->left -= *size;
  return *size > 0 ? piece : nullptr;
}

}  // namespace

int LuaScriptHost::loadInPieces(lua_State* state, const char* text, std::size_t length, const char* name) {
  ParsePieces pieces{text, length, false};
  return lua_load(state, nextPiece, &pieces, name, "t");
}

LuaScriptHost* LuaScriptHost::hostOf(lua_State* state) {
  void* host = nullptr;
  return lua_getallocf(state, &host) == allocate ? static_cast<LuaScriptHost*>(host) : nullptr;
}

// Lua hands the block's type instead of its size when the block is new.
void* LuaScriptHost::allocate(void* host, void* block, std::size_t oldSize, std::size_t newSize) {
  auto* self = static_cast<LuaScriptHost*>(host);
  const std::size_t held = block ? oldSize : 0;
  if (newSize == 0) {
    std::free(block);
    self->memoryUsed_ -= held;
    return nullptr;
  }
  // Shrinking must not fail; growing past the cap does, and Lua then
  // collects its garbage and tries once more before it raises the error.
  if (newSize > held && newSize - held > self->limits_.memoryBytes - self->memoryUsed_ - self->kept_) return nullptr;
  void* moved = std::realloc(block, newSize);
  if (moved) self->memoryUsed_ = self->memoryUsed_ - held + newSize;
  return moved;
}

ScriptStop LuaScriptHost::dueStop() const {
  if (cancelCount() != cancelMark_) return ScriptStop::kCancelled;
  if (Clock::now() >= deadline_) return ScriptStop::kTimeLimit;
  return ScriptStop::kNone;
}

// Once a script must stop, the hook raises an error before each of its
// instructions: a pcall inside the script may catch one, but the next
// instruction outside it raises the next.
void LuaScriptHost::watch(lua_State* state, lua_Debug*) {
  LuaScriptHost* host = hostOf(state);
  if (!host || host->runDepth_ == 0) return;
  if (host->stop_ == ScriptStop::kNone) host->stop_ = host->dueStop();
  if (host->stop_ == ScriptStop::kNone) return;
  raiseStop(state, *host, 0);
}

CString LuaScriptHost::stopText() const {
  switch (stop_) {
    case ScriptStop::kTimeLimit:
      return u"the script ran longer than " + durationText(limits_.timeMs);
    case ScriptStop::kCancelled:
      return u"the script was stopped because its run was cancelled";
    case ScriptStop::kMemory:
      return CString::Formatted(u"not enough memory: a script may use at most %u MB",
                                static_cast<uint32_t>(limits_.memoryBytes >> 20));
    case ScriptStop::kExit:
      return u"the script called os.exit(" + exitArgument_ + u"), which ends the script only";
    case ScriptStop::kNone:
      break;
  }
  return CString();
}

void LuaScriptHost::failWithLuaError(int callResult) {
  status_ = kScriptLuaError;
  // A memory error that reached the top is the cap: the script gets no
  // second go at it. A stop met as a memory error (its message could not
  // be made) still says why the script was stopped.
  if (callResult == LUA_ERRMEM) {
    if (stop_ == ScriptStop::kNone) stop_ = ScriptStop::kMemory;
    message_ = stopText();
    return;
  }
  // Read without a conversion inside Lua, which would need memory the
  // script may have taken to the last byte, outside any protected call.
  if (lua_type(state_, -1) == LUA_TSTRING) {
    std::size_t length = 0;
    const char* text = lua_tolstring(state_, -1, &length);
    message_ = textFromScript(text, length);
  } else if (lua_type(state_, -1) == LUA_TNUMBER) {
    message_ = numberText(state_, -1);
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
  // A new script starts with a clean slate.
  stop_ = ScriptStop::kNone;
  lua_sethook(state_, watch, LUA_MASKCOUNT, kWatchInterval);
  CString script = (!text.IsEmpty() && text[0] == u'\xFEFF') ? text.Mid(1) : text;

  int top = lua_gettop(state_);
  Run run(*this);
  // Registration runs protected: a Lua error in it (memory) must not reach
  // the panic function.
  RegisterCall call{this, &script};
  lua_pushcfunction(state_, protectedRegister);
  lua_pushlightuserdata(state_, &call);
  int result = lua_pcall(state_, 1, 0, 0);
  if (result == LUA_OK) {
    std::string bytes = scriptText(script);
    // Text only: Lua does not check precompiled chunks.
    result = loadInPieces(state_, bytes.c_str(), std::strlen(bytes.c_str()), bytes.c_str());
    if (result == LUA_OK) result = lua_pcall(state_, 0, LUA_MULTRET, 0);
  }
  if (result == LUA_OK)
    loaded_ = true;
  else
    failWithLuaError(result);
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

namespace {

// One call of a script's entry, made inside a protected call: looking the
// entry up (the globals may carry metamethods), pushing its arguments and
// reading its results all take the script's memory, and a script that
// filled its cap to the last byte must meet a memory error there, not the
// panic of an unprotected one.
struct EntryCall {
  const std::string* entry;
  const CString* arguments;
  int count;
  CString* results;
  int wanted;
  bool missing;
};

int callEntry(lua_State* state) {
  auto* call = static_cast<EntryCall*>(lua_touserdata(state, 1));
  lua_settop(state, 0);
  luaL_checkstack(state, call->count + 1, nullptr);
  if (lua_getglobal(state, call->entry->c_str()) != LUA_TFUNCTION) {
    call->missing = true;
    return 0;
  }
  for (int i = 0; i < call->count; ++i) pushText(state, call->arguments[i]);
  // All results are taken, so that results the function did not return
  // can be told from nil ones.
  lua_call(state, call->count, LUA_MULTRET);
  const int returned = lua_gettop(state);
  for (int i = 0; i < returned && i < call->wanted; ++i) {
    std::size_t length = 0;
    const char* text = lua_tolstring(state, i + 1, &length);
    call->results[i] = text ? textFromScript(text, length) : CString();
  }
  return 0;
}

}  // namespace

bool LuaScriptHost::callFunction(const char16_t* name, int32_t argumentCount, const CString* arguments,
                                 int32_t resultCount, CString* results) {
  if (!state_ || !loaded_) {
    status_ = kScriptNotLoaded;
    message_ = u"No script defined";
    return false;
  }
  // The message still says why the script was stopped.
  if (wasStopped()) {
    status_ = kScriptLuaError;
    return false;
  }
  status_ = kScriptOk;
  message_.Empty();
  Run run(*this);
  const int top = lua_gettop(state_);
  const CString entry = name ? CString(name) : CString(u"Main");
  const std::string entryName = scriptText(entry);
  const int count = (arguments && argumentCount > 0) ? argumentCount : 0;
  if (count > LUAI_MAXSTACK) {
    status_ = kScriptLuaError;
    message_ = u"stack overflow";
    return false;
  }
  EntryCall call{&entryName, arguments, count, results, (results && resultCount > 0) ? resultCount : 0, false};
  lua_pushcfunction(state_, callEntry);
  lua_pushlightuserdata(state_, &call);
  const int result = lua_pcall(state_, 1, 0, 0);
  if (result != LUA_OK) {
    failWithLuaError(result);
  } else if (call.missing) {
    status_ = kScriptEntryMissing;
    message_ = entry + u" entry point missing.";
  }
  lua_settop(state_, top);
  return status_ == kScriptOk;
}

ScriptClockPause::ScriptClockPause(lua_State* state)
    : host_(LuaScriptHost::hostOf(state)), start_(LuaScriptHost::Clock::now()) {}

ScriptClockPause::~ScriptClockPause() {
  if (!host_ || host_->deadline_ == LuaScriptHost::Clock::time_point::max()) return;
  host_->deadline_ += LuaScriptHost::Clock::now() - start_;
}

}  // namespace zet::scripting
