#include "scripting/hal_methods.h"

#include "scripting/lua_values.h"

namespace zet::scripting {
namespace {

using platform::PlatformServices;

int pushOk(lua_State* state, bool ok) {
  lua_pushboolean(state, ok);
  return 1;
}

// source, target, failIfExists -> ok
int copyFile(PlatformServices& hal, lua_State* state) {
  return pushOk(state, hal.copyFile(textArgument(state, 1), textArgument(state, 2), lua_toboolean(state, 3)));
}

// source, target -> ok
int moveFile(PlatformServices& hal, lua_State* state) {
  return pushOk(state, hal.moveFile(textArgument(state, 1), textArgument(state, 2)));
}

// source, target, flags -> ok
int moveFileEx(PlatformServices& hal, lua_State* state) {
  return pushOk(state, hal.moveFileEx(textArgument(state, 1), textArgument(state, 2), uint32Argument(state, 3)));
}

// path -> ok
int deleteFile(PlatformServices& hal, lua_State* state) { return pushOk(state, hal.deleteFile(textArgument(state, 1))); }

}  // namespace

const ScriptClass<PlatformServices>& halClass() {
  static const ScriptClass<PlatformServices> kHal("Hal", {},
                                                  {
                                                      {"copyFile", copyFile},
                                                      {"moveFile", moveFile},
                                                      {"moveFileEx", moveFileEx},
                                                      {"deleteFile", deleteFile},
                                                  });
  return kHal;
}

}  // namespace zet::scripting
