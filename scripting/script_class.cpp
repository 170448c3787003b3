#include "scripting/script_class.h"

#include <cmath>
#include <cstring>

namespace zet::scripting {
namespace {

static_assert(LUA_EXTRASPACE >= sizeof(ScriptObjects*), "the state's extra space holds the objects");

// The holder pointer in the block of the userdata at the index; null when
// the value is not a userdata of one pointer.
ScriptObject* holderInBlock(lua_State* state, int index) {
  if (lua_type(state, index) != LUA_TUSERDATA || lua_rawlen(state, index) != sizeof(ScriptObject*)) return nullptr;
  ScriptObject* holder = nullptr;
  std::memcpy(&holder, lua_touserdata(state, index), sizeof holder);
  return holder;
}

// The member number the object's metatable gives the key at keyIndex;
// false for keys that are not members (and for values a script slipped
// into the metatable that are no member number).
bool memberNumber(lua_State* state, int objectIndex, int keyIndex, lua_Integer& number) {
  if (!lua_getmetatable(state, objectIndex)) return false;
  lua_pushvalue(state, keyIndex);
  lua_rawget(state, -2);
  bool found = false;
  if (lua_type(state, -1) == LUA_TNUMBER) {
    // Stored as floating-point numbers, read back truncated.
    lua_Number value = std::trunc(lua_tonumber(state, -1));
    if (value >= 0 && value < static_cast<lua_Number>(2 * kMethodBase)) {
      number = static_cast<lua_Integer>(value);
      found = true;
    }
  }
  lua_pop(state, 2);
  return found;
}

int callBoundMethod(lua_State* state) {
  ScriptObject* object = scriptObjectAt(state, lua_upvalueindex(2));
  int isNumber = 0;
  lua_Integer index = lua_tointegerx(state, lua_upvalueindex(1), &isNumber);
  // A finalised object does nothing.
  if (!object || !isNumber || index < 0 || static_cast<std::size_t>(index) >= object->scriptClass->methodCount())
    return 0;
  return object->scriptClass->callMethod(static_cast<std::size_t>(index), object->target, state);
}

int indexObject(lua_State* state) {
  lua_Integer number = 0;
  // Only members: the metamethods in the same table are not the scripts'.
  if (!memberNumber(state, 1, 2, number)) return 0;
  if (number >= kMethodBase) {
    // The closure keeps the object itself, so the object lives as long as
    // its bound methods do.
    lua_pushinteger(state, number - kMethodBase);
    lua_pushvalue(state, 1);
    lua_pushcclosure(state, callBoundMethod, 2);
    return 1;
  }
  ScriptObject* object = scriptObjectAt(state, 1);
  if (!object || static_cast<std::size_t>(number) >= object->scriptClass->propertyCount()) return 0;
  return object->scriptClass->getProperty(static_cast<std::size_t>(number), object->target, state);
}

int assignObject(lua_State* state) {
  lua_Integer number = 0;
  if (!memberNumber(state, 1, 2, number)) return 0;
  ScriptObject* object = scriptObjectAt(state, 1);
  if (!object) return luaL_error(state, "Internal error, no object given!");
  const ScriptClassBase& scriptClass = *object->scriptClass;
  if (number >= kMethodBase) {
    auto method = static_cast<std::size_t>(number - kMethodBase);
    if (method >= scriptClass.methodCount()) return 0;
    return luaL_error(state, "Trying to set the method [%s] of class [%s]", scriptClass.methodName(method),
                      scriptClass.name());
  }
  auto property = static_cast<std::size_t>(number);
  if (property >= scriptClass.propertyCount()) return 0;
  if (!scriptClass.hasSetter(property))
    return luaL_error(state, "Trying to set the read-only property [%s] of class [%s]",
                      scriptClass.propertyName(property), scriptClass.name());
  return scriptClass.setProperty(property, object->target, state);
}

int finaliseObject(lua_State* state) {
  ScriptObject* object = scriptObjectAt(state, 1);
  if (!object) return 0;
  ScriptObjects::of(state)->destroy(object);
  // Emptied, in case the object is reached again (a resurrecting finaliser).
  ScriptObject* none = nullptr;
  std::memcpy(lua_touserdata(state, 1), &none, sizeof none);
  return 0;
}

int objectToText(lua_State* state) {
  ScriptObject* object = scriptObjectAt(state, 1);
  if (!object)
    lua_pushstring(state, "Empty object");
  else
    lua_pushfstring(state, "%s (%p)", object->scriptClass->name(), static_cast<void*>(object));
  return 1;
}

int compareObjects(lua_State* state) {
  ScriptObject* first = scriptObjectAt(state, 1);
  lua_pushboolean(state, first && first == scriptObjectAt(state, 2));
  return 1;
}

// The global constructor of a class: wraps a native object given as a light
// userdata, when the host allowed that object for the class.
int constructObject(lua_State* state) {
  ScriptObjects* objects = ScriptObjects::of(state);
  void* scriptClass = lua_touserdata(state, lua_upvalueindex(1));
  if (!objects || !objects->hasClass(scriptClass) || lua_type(state, 1) != LUA_TLIGHTUSERDATA) return 0;
  const auto& known = *static_cast<const ScriptClassBase*>(scriptClass);
  void* target = lua_touserdata(state, 1);
  if (!objects->isAllowed(known, target)) return 0;
  pushScriptObject(state, known, target);
  return 1;
}

}  // namespace

ScriptObjects::ScriptObjects(lua_State* state) {
  if (state) *static_cast<ScriptObjects**>(lua_getextraspace(state)) = this;
}

ScriptObjects* ScriptObjects::of(lua_State* state) { return *static_cast<ScriptObjects**>(lua_getextraspace(state)); }

bool ScriptObjects::hasClass(const void* scriptClass) const { return classes_.count(scriptClass) != 0; }

bool ScriptObjects::isAllowed(const ScriptClassBase& scriptClass, void* target) const {
  return allowed_.count({&scriptClass, target}) != 0;
}

ScriptObject* ScriptObjects::create(const ScriptClassBase& scriptClass, void* target) {
  auto holder = std::make_unique<ScriptObject>(ScriptObject{&scriptClass, target});
  ScriptObject* result = holder.get();
  live_.emplace(result, std::move(holder));
  return result;
}

ScriptObject* ScriptObjects::find(const void* holder) const {
  auto found = live_.find(holder);
  return found == live_.end() ? nullptr : found->second.get();
}

void registerScriptClass(lua_State* state, const ScriptClassBase& scriptClass) {
  ScriptObjects::of(state)->addClass(scriptClass);
  lua_pushlightuserdata(state, const_cast<ScriptClassBase*>(&scriptClass));
  lua_pushcclosure(state, constructObject, 1);
  lua_setglobal(state, scriptClass.name());

  luaL_newmetatable(state, scriptClass.name());
  const luaL_Reg metamethods[] = {{"__gc", finaliseObject},   {"__tostring", objectToText},
                                  {"__eq", compareObjects},   {"__index", indexObject},
                                  {"__newindex", assignObject}, {nullptr, nullptr}};
  luaL_setfuncs(state, metamethods, 0);
  // getmetatable answers false: a script gets no handle on __gc.
  lua_pushboolean(state, 0);
  lua_setfield(state, -2, "__metatable");
  for (std::size_t i = 0; i < scriptClass.propertyCount(); ++i) {
    lua_pushnumber(state, static_cast<lua_Number>(i));
    lua_setfield(state, -2, scriptClass.propertyName(i));
  }
  for (std::size_t i = 0; i < scriptClass.methodCount(); ++i) {
    lua_pushnumber(state, static_cast<lua_Number>(kMethodBase + static_cast<lua_Integer>(i)));
    lua_setfield(state, -2, scriptClass.methodName(i));
  }
  lua_pop(state, 1);
}

void pushScriptObject(lua_State* state, const ScriptClassBase& scriptClass, void* target) {
  // The userdata first: when Lua cannot allocate it, no holder is made.
  void* block = lua_newuserdata(state, sizeof(ScriptObject*));
  ScriptObject* none = nullptr;
  std::memcpy(block, &none, sizeof none);
  luaL_setmetatable(state, scriptClass.name());
  ScriptObject* holder = ScriptObjects::of(state)->create(scriptClass, target);
  std::memcpy(block, &holder, sizeof holder);
}

ScriptObject* scriptObjectAt(lua_State* state, int index) {
  ScriptObjects* objects = ScriptObjects::of(state);
  ScriptObject* holder = holderInBlock(state, index);
  return objects && holder ? objects->find(holder) : nullptr;
}

void* scriptTargetAt(lua_State* state, int index, const ScriptClassBase& scriptClass) {
  ScriptObject* object = scriptObjectAt(state, index);
  return object && object->scriptClass == &scriptClass ? object->target : nullptr;
}

}  // namespace zet::scripting
