// One Lua state running one script: load it from text or from a file, call
// its global functions with text arguments and text results. Every script
// of the installer (custom actions, custom pages, check, redistributable and
// feature scripts) goes through a short-lived host: construct, load, call,
// destroy, all on one thread. Failures are reported by the boolean results
// with a status code and a message; nothing is thrown to the caller.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include <lua.hpp>

#include "os/cstring.h"
#include "os/device/device_root.h"
#include "platform/platform_services.h"

namespace zet::scripting {

// Status codes of the last operation.
constexpr int32_t kScriptOk = 0;
constexpr int32_t kScriptOutOfMemory = 1;
constexpr int32_t kScriptNotLoaded = 2;
constexpr int32_t kScriptFileNotFound = 3;
constexpr int32_t kScriptLuaError = 4;
constexpr int32_t kScriptEntryMissing = 5;

// What every script may use: a device has 64 to 128 MB, and no real action
// runs for minutes on end. A script past the memory cap fails with Lua's
// memory error; one past its time, or whose run is cancelled, is stopped
// by an instruction hook, and the library functions that could run long
// outside the hook's reach (a wait for a device program, a pattern search,
// a table shift) look for themselves. Each load and each call has the whole time.
struct ScriptLimits {
  std::size_t memoryBytes = std::size_t(256) << 20;
  uint32_t timeMs = 10 * 60 * 1000;
};
// The environment variable that sets the time limit in milliseconds (for tests).
constexpr char kScriptTimeLimitVariable[] = "ZET_SCRIPT_TIME_LIMIT_MS";

// The limits hosts made from now on use: the defaults, with the time from
// the environment when it names one.
ScriptLimits scriptLimits();
void setScriptLimits(const ScriptLimits& limits);

// Why a script was stopped: its limits, the user, or os.exit, which ends the
// script (never the installer) as a failure.
enum class ScriptStop { kNone, kTimeLimit, kCancelled, kMemory, kExit };

class LuaScriptHost {
 public:
  LuaScriptHost();
  virtual ~LuaScriptHost();
  LuaScriptHost(const LuaScriptHost&) = delete;
  LuaScriptHost& operator=(const LuaScriptHost&) = delete;

  // Runs the script's main chunk; a leading U+FEFF is dropped. The result is
  // whether a script is loaded now.
  bool loadScript(const CString& text);
  // Reads the whole file through the services and loads its text: UTF-16
  // (little-endian, or big-endian with its mark) as the installer writes
  // scripts, or UTF-8 with or without its mark.
  bool loadScriptFile(platform::PlatformServices& services, const CString& fileName);
  // Calls the global function `name` ("Main" when null) with the arguments
  // and copies at most `resultCount` of its results (nil gives the empty
  // text; results it did not return leave their texts as they were). Null
  // arrays count as no arguments and no results. The Lua stack is as before
  // whatever the outcome.
  bool callFunction(const char16_t* name, int32_t argumentCount, const CString* arguments, int32_t resultCount,
                    CString* results);

  int32_t status() const { return status_; }
  const CString& message() const { return message_; }
  bool isLoaded() const { return loaded_; }
  // A script stopped by its limits or a cancel (status 4, the reason in the
  // message) runs nothing more until a new script is loaded.
  ScriptStop stopReason() const { return stop_; }
  bool wasStopped() const { return stop_ != ScriptStop::kNone; }

  // A hook for a subclass that keeps a result from the top of the stack.
  virtual void readResult(int32_t count);

  // For the library's functions that wait or work long where the hook does
  // not reach: whether the script running in the state must stop now (its
  // time is over or its run was cancelled), and stopping it as the hook
  // does, by a Lua error now and before every instruction after it. A state
  // of no host never stops.
  static bool mustStop(lua_State* state);
  static int stopNow(lua_State* state);
  // Whether the running script has that much of its time left; a long
  // search that would overrun it is stopped before it starts.
  static bool hasTimeLeft(lua_State* state, std::chrono::steady_clock::duration time);
  // What the installer keeps for the running script (the values of the
  // variables it sets) counts against its memory cap as Lua's own memory
  // does: false, and nothing taken, when that much is not left. Kept bytes
  // given back (a value replaced) are released. A state of no host keeps
  // without a count.
  static bool keep(lua_State* state, std::size_t bytes);
  static void release(lua_State* state, std::size_t bytes);
  // Stops the script as one past its memory cap.
  static int stopForMemory(lua_State* state);
  // luaL_loadbufferx of text only (Lua does not check precompiled chunks),
  // whose parse ends with the script's limits.
  static int loadInPieces(lua_State* state, const char* text, std::size_t length, const char* name);

 protected:
  // Runs before every compilation, so that the globals it defines exist when
  // the main chunk runs; the base defines nothing.
  virtual void registerFunctions(const CString& text);

  // How often the script's run was cancelled so far: a change while the
  // script runs stops it. The base is never cancelled.
  virtual uint32_t cancelCount() const { return 0; }

  lua_State* luaState() const { return state_; }
  // Closes the state now, running the finalizers of its objects; a subclass
  // whose objects point into its own members closes it in its destructor.
  void closeState();

 private:
  using Clock = std::chrono::steady_clock;
  class Run;
  friend class ScriptClockPause;

  bool createState();
  // Status 4 with the error value on top of the stack as the message; the
  // result of the protected call tells a memory error.
  void failWithLuaError(int callResult);
  ScriptStop dueStop() const;
  CString stopText() const;
  static int protectedRegister(lua_State* state);
  static void guardTheWatch(lua_State* state);
  static void keepSafeDebugFunctions(lua_State* state);
  static int guardedXpcall(lua_State* state);
  static int guardedHandler(lua_State* state);
  static int refuseFinalizer(lua_State* state);
  static int exitScript(lua_State* state);
  // The stop as a Lua error, at the position of the function `level` up.
  static int raiseStop(lua_State* state, LuaScriptHost& host, int level);
  // The state's allocator, which keeps the memory cap.
  static void* allocate(void* host, void* block, std::size_t oldSize, std::size_t newSize);
  // The instruction hook, which stops a script.
  static void watch(lua_State* state, lua_Debug* debug);
  static LuaScriptHost* hostOf(lua_State* state);

  lua_State* state_ = nullptr;
  bool loaded_ = false;
  int32_t status_ = kScriptOk;
  CString message_;
  ScriptLimits limits_;
  std::size_t memoryUsed_ = 0;
  // Kept by the installer for the script (see keep).
  std::size_t kept_ = 0;
  // The current load or call: when it must end, and the cancels before it.
  Clock::time_point deadline_ = Clock::time_point::max();
  uint32_t cancelMark_ = 0;
  int runDepth_ = 0;
  ScriptStop stop_ = ScriptStop::kNone;
  // What the script gave os.exit, for the message.
  CString exitArgument_;
};

// Time a script spends waiting for the user (a message box) is not counted
// against its limit.
class ScriptClockPause {
 public:
  explicit ScriptClockPause(lua_State* state);
  ~ScriptClockPause();
  ScriptClockPause(const ScriptClockPause&) = delete;
  ScriptClockPause& operator=(const ScriptClockPause&) = delete;

 private:
  LuaScriptHost* host_;
  LuaScriptHost::Clock::time_point start_;
  // The installer's own windows may read its folder meanwhile.
  os::ModuleFolderShown shown_;
};

}  // namespace zet::scripting
