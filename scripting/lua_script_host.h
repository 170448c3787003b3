// One Lua state running one script: load it from text or from a file, call
// its global functions with text arguments and text results. Every script
// of the installer (custom actions, custom pages, check, redistributable and
// feature scripts) goes through a short-lived host: construct, load, call,
// destroy, all on one thread. Failures are reported by the boolean results
// with a status code and a message; nothing is thrown to the caller.
#pragma once

#include <cstdint>

#include <lua.hpp>

#include "os/cstring.h"
#include "platform/platform_services.h"

namespace zet::scripting {

// Status codes of the last operation.
constexpr int32_t kScriptOk = 0;
constexpr int32_t kScriptOutOfMemory = 1;
constexpr int32_t kScriptNotLoaded = 2;
constexpr int32_t kScriptFileNotFound = 3;
constexpr int32_t kScriptLuaError = 4;
constexpr int32_t kScriptEntryMissing = 5;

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

  // A hook for a subclass that keeps a result from the top of the stack.
  virtual void readResult(int32_t count);

 protected:
  // Runs before every compilation, so that the globals it defines exist when
  // the main chunk runs; the base defines nothing.
  virtual void registerFunctions(const CString& text);

  lua_State* luaState() const { return state_; }
  // Closes the state now, running the finalizers of its objects; a subclass
  // whose objects point into its own members closes it in its destructor.
  void closeState();

 private:
  bool createState();
  // Status 4 with the error value on top of the stack as the message.
  void failWithLuaError();
  static int protectedRegister(lua_State* state);

  lua_State* state_ = nullptr;
  bool loaded_ = false;
  int32_t status_ = kScriptOk;
  CString message_;
};

}  // namespace zet::scripting
