#include "scripting/loop_guard.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "scripting/lua_script_host.h"
#include "scripting/lua_values.h"

namespace zet::scripting {
namespace {

// Elements a slice moves: a few milliseconds of work.
constexpr lua_Integer kSlice = 1 << 16;

// What a table argument must offer, as the library checks it.
constexpr int kRead = 1;
constexpr int kWrite = 2;
constexpr int kLength = 4;

// The library's check: a table, or a value whose metatable has the
// metamethods for what the function does with it.
void checkTable(lua_State* state, int argument, int what) {
  if (lua_type(state, argument) == LUA_TTABLE) return;
  int pushed = 1;
  const auto has = [&](const char* name) {
    lua_pushstring(state, name);
    ++pushed;
    return lua_rawget(state, -pushed) != LUA_TNIL;
  };
  if (lua_getmetatable(state, argument) && (!(what & kRead) || has("__index")) &&
      (!(what & kWrite) || has("__newindex")) && (!(what & kLength) || has("__len"))) {
    lua_pop(state, pushed);
    return;
  }
  luaL_checktype(state, argument, LUA_TTABLE);
}

// The library's table.move (upvalue 1) over `count` elements from `from`
// of the table at index 1 to `to` of the table at `target`, a slice at a
// time in the order the library takes them, with a look at the script's
// limits after each. The arguments are checked: what fails in a slice is a
// metamethod's error.
void moveInSlices(lua_State* state, lua_Integer from, lua_Integer count, lua_Integer to, int target, bool forward) {
  const int top = lua_gettop(state);
  for (lua_Integer done = 0; done < count;) {
    const lua_Integer size = std::min(kSlice, count - done);
    const lua_Integer offset = forward ? done : count - done - size;
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_pushvalue(state, 1);
    lua_pushinteger(state, from + offset);
    lua_pushinteger(state, from + offset + size - 1);
    lua_pushinteger(state, to + offset);
    lua_pushvalue(state, target);
    lua_call(state, 5, 0);
    lua_settop(state, top);
    done += size;
    if (LuaScriptHost::mustStop(state)) LuaScriptHost::stopNow(state);
  }
}

// table.move(a1, f, e, t [, a2]), its arguments checked here as the library
// checks them, so that a message names this function.
int guardedMove(lua_State* state) {
  const lua_Integer from = luaL_checkinteger(state, 2);
  const lua_Integer end = luaL_checkinteger(state, 3);
  const lua_Integer to = luaL_checkinteger(state, 4);
  const int target = lua_isnoneornil(state, 5) ? 1 : 5;
  checkTable(state, 1, kRead);
  checkTable(state, target, kWrite);
  if (end >= from) {
    luaL_argcheck(state, from > 0 || end < LUA_MAXINTEGER + from, 3, "too many elements to move");
    const lua_Integer count = end - from + 1;
    luaL_argcheck(state, to <= LUA_MAXINTEGER - count + 1, 4, "destination wrap around");
    if (count > kSlice) {
      lua_settop(state, 5);
      const bool forward = to > end || to <= from || (target != 1 && !lua_compare(state, 1, target, LUA_OPEQ));
      moveInSlices(state, from, count, to, target, forward);
      lua_pushvalue(state, target);
      return 1;
    }
  }
  return callWrapped(state);
}

// table.insert(t, [pos,] v): the elements from pos up move one place up.
int guardedInsert(lua_State* state) {
  checkTable(state, 1, kRead | kWrite | kLength);
  // As the library counts, wrapping past the largest integer.
  const auto first = static_cast<lua_Integer>(static_cast<lua_Unsigned>(luaL_len(state, 1)) + 1);
  lua_Integer position = first;
  switch (lua_gettop(state)) {
    case 2:
      break;
    case 3:
      position = luaL_checkinteger(state, 2);
      luaL_argcheck(state, 1 <= position && position <= first, 2, "position out of bounds");
      break;
    default:
      return luaL_error(state, "wrong number of arguments to 'insert'");
  }
  moveInSlices(state, position, first - position, position + 1, 1, false);
  lua_seti(state, 1, position);
  return 0;
}

// table.remove(t [, pos]): the elements after pos move one place down.
int guardedRemove(lua_State* state) {
  checkTable(state, 1, kRead | kWrite | kLength);
  const lua_Integer size = luaL_len(state, 1);
  lua_Integer position = luaL_optinteger(state, 2, size);
  if (position != size) {
    luaL_argcheck(state, 1 <= position && position - 1 <= size, 1, "position out of bounds");
  }
  lua_settop(state, 1);
  lua_geti(state, 1, position);
  if (position < size) {
    moveInSlices(state, position + 1, size - position, position, 1, true);
    position = size;
  }
  lua_pushnil(state);
  lua_seti(state, 1, position);
  return 1;
}

// table.concat(t [, sep [, i [, j]]]): a long range is joined a slice at a
// time by the library's own function (upvalue 1), each slice's elements
// read by it in the order it reads them.
int guardedConcat(lua_State* state) {
  checkTable(state, 1, kRead | kLength);
  const lua_Integer length = luaL_len(state, 1);
  std::size_t separatorLength = 0;
  const char* separator = luaL_optlstring(state, 2, "", &separatorLength);
  const lua_Integer first = luaL_optinteger(state, 3, 1);
  const lua_Integer last = luaL_optinteger(state, 4, length);
  const auto span = [last](lua_Integer from) {
    return static_cast<lua_Unsigned>(last) - static_cast<lua_Unsigned>(from);
  };
  if (first > last || span(first) < static_cast<lua_Unsigned>(kSlice)) return callWrapped(state);
  lua_settop(state, 4);
  luaL_Buffer joined;
  luaL_buffinit(state, &joined);
  for (lua_Integer from = first;;) {
    const lua_Integer to = span(from) < static_cast<lua_Unsigned>(kSlice) ? last : from + kSlice - 1;
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_pushvalue(state, 1);
    lua_pushvalue(state, 2);
    lua_pushinteger(state, from);
    lua_pushinteger(state, to);
    callInPlace(state, 4);
    luaL_addvalue(&joined);
    if (to == last) break;
    luaL_addlstring(&joined, separator, separatorLength);
    from = to + 1;
    if (LuaScriptHost::mustStop(state)) LuaScriptHost::stopNow(state);
  }
  luaL_pushresult(&joined);
  return 1;
}

// The elements of a long array sorted in place by a heap sort that looks at
// the script's limits as it goes; the library's quicksort does the arrays
// that cannot take long, so that their order of equal elements stays its own.
class HeapSort {
 public:
  HeapSort(lua_State* state, bool byFunction) : state_(state), byFunction_(byFunction) {}

  void sort(lua_Integer count) {
    for (lua_Integer start = count / 2; start >= 1; --start) siftDown(start, count);
    for (lua_Integer end = count; end > 1; --end) {
      swap(1, end);
      siftDown(1, end - 1);
    }
  }

 private:
  // Whether element a comes before element b.
  bool before(lua_Integer a, lua_Integer b) {
    look();
    if (byFunction_) lua_pushvalue(state_, 2);
    lua_geti(state_, 1, a);
    lua_geti(state_, 1, b);
    bool result = false;
    if (byFunction_) {
      lua_call(state_, 2, 1);
      result = lua_toboolean(state_, -1) != 0;
      lua_pop(state_, 1);
    } else {
      result = lua_compare(state_, -2, -1, LUA_OPLT) != 0;
      lua_pop(state_, 2);
    }
    return result;
  }

  void swap(lua_Integer a, lua_Integer b) {
    look();
    lua_geti(state_, 1, a);
    lua_geti(state_, 1, b);
    lua_seti(state_, 1, a);
    lua_seti(state_, 1, b);
  }

  void siftDown(lua_Integer root, lua_Integer end) {
    for (lua_Integer child = 2 * root; child <= end; child = 2 * root) {
      if (child < end && before(child, child + 1)) ++child;
      if (!before(root, child)) return;
      swap(root, child);
      root = child;
    }
  }

  void look() {
    if (++steps_ % 1024 == 0 && LuaScriptHost::mustStop(state_)) LuaScriptHost::stopNow(state_);
  }

  lua_State* state_;
  bool byFunction_;
  uint64_t steps_ = 0;
};

// table.sort(t [, comp])
int guardedSort(lua_State* state) {
  checkTable(state, 1, kRead | kWrite | kLength);
  const lua_Integer count = luaL_len(state, 1);
  if (count <= kSlice) return callWrapped(state);
  luaL_argcheck(state, count < INT_MAX, 1, "array too big");
  if (!lua_isnoneornil(state, 2)) luaL_checktype(state, 2, LUA_TFUNCTION);
  lua_settop(state, 2);
  HeapSort(state, !lua_isnil(state, 2)).sort(count);
  return 0;
}

// string.rep(s, n [, sep]): the empty text repeated is the empty text,
// however often.
int guardedRep(lua_State* state) {
  std::size_t length = 0;
  std::size_t separatorLength = 0;
  luaL_checklstring(state, 1, &length);
  luaL_checkinteger(state, 2);
  luaL_optlstring(state, 3, "", &separatorLength);
  if (length + separatorLength > 0) return callWrapped(state);
  lua_pushliteral(state, "");
  return 1;
}

}  // namespace

void guardLongLoops(lua_State* state) {
  if (lua_getglobal(state, "table") == LUA_TTABLE) {
    // insert and remove move with the library's table.move.
    lua_getfield(state, -1, "move");
    lua_pushvalue(state, -1);
    lua_pushcclosure(state, guardedInsert, 1);
    lua_setfield(state, -3, "insert");
    lua_pushvalue(state, -1);
    lua_pushcclosure(state, guardedRemove, 1);
    lua_setfield(state, -3, "remove");
    lua_pushcclosure(state, guardedMove, 1);
    lua_setfield(state, -2, "move");
    wrapField(state, "concat", guardedConcat);
    wrapField(state, "sort", guardedSort);
  }
  lua_pop(state, 1);
  if (lua_getglobal(state, "string") == LUA_TTABLE) wrapField(state, "rep", guardedRep);
  lua_pop(state, 1);
}

}  // namespace zet::scripting
