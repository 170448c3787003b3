// The library's functions that scripts get in a guarded form (pattern
// searches, table shifts, repetition) give the same results, errors and
// messages as the library's own, compared with a plain Lua state running
// the same script: on texts long enough that every search is walked first,
// and on ranges long enough to move in slices.
#include "scripting/loop_guard.h"
#include "scripting/pattern_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/text_traits.h"
#include "scripting/lua_script_host.h"
#include "tests/scripting/script_test_support.h"

namespace zet::scripting {
namespace {

// The lines each function adds to the results, each value quoted.
constexpr char kAdd[] = R"(
local out = {}
local function add(...)
  local values = table.pack(...)
  for i = 1, values.n do values[i] = ('%q'):format(tostring(values[i])) end
  out[#out + 1] = table.concat(values, ',', 1, values.n)
end
)";

// Every search of each pattern in each subject (each longer than 2,000
// bytes), with each kind of replacement, and each malformed pattern.
constexpr char kSearches[] = R"(
local subjects = {
  ('key = 12; (nested (parens)) [brackets] x=1;y=22 45.6 %d ^$\n'):rep(40),
  ('aaab'):rep(600) .. 'aaa',
  ('\0a\0b '):rep(500),
  '',
}
local patterns = {
  '%a+', '(%a+)%s*=%s*(%d+)', '()', '', '^k', '^^', 'y*', 'e-y', '(k)(e)(y)', '%b()', '%f[%w]%w+',
  '(a)%1', '[%a%d_]+', '[^%s]+', '.-\n', 'a?b', 'x*$', '%d+%.?%d*', '(()a)', '[]]', '[a-]', '%z', '\0',
  '%.', '$', 'a$', '(a*(.)%w(%s*))', '%s+', '[^]]', '%^%$', '^(a+)', 'a+b?a', '%f[%z]', '(%b[])',
}
local malformed = {
  '%', '(', ')', '[a', '%b', '%f', '%fa', '(%1)', '%0', '(a)%2', '[%',
  ('('):rep(33) .. 'a' .. (')'):rep(33),
}
local function iterate(s, p)
  local ok, why = pcall(function()
    local n = 0
    for a, b in s:gmatch(p) do
      n = n + 1
      if n <= 40 then add(a, b) end
      if n > 3000 then break end
    end
    add('matches', n)
  end)
  if not ok then add(why) end
end
for _, s in ipairs(subjects) do
  for _, p in ipairs(patterns) do
    add(pcall(string.find, s, p))
    add(pcall(string.find, s, p, -40))
    add(pcall(string.find, s, p, 9, true))
    add(pcall(string.match, s, p, 20))
    add(pcall(string.match, s, p, #s + 2))
    iterate(s, p)
    add(pcall(string.gsub, s, p, '<%0>', 30))
    add(pcall(string.gsub, s, p, function(x) return #x > 2 and x:upper() end))
    add(pcall(string.gsub, s, p, {a = 'A', key = false}))
    add(pcall(string.gsub, s, p, '%1'))
  end
  for _, p in ipairs(malformed) do
    add(pcall(string.find, s, p))
    add(pcall(string.match, s, p))
    add(pcall(string.gsub, s, p, 'x'))
    iterate(s, p)
  end
end
add(pcall(string.find))
add(pcall(string.gsub, 'a', 'a', nil, 'x'))
add(pcall(string.gsub, 'a', 'a', true))
add(pcall(string.gmatch, {}))
add(('x'):rep(2000):find(('x'):rep(1000), 2, true), ('x'):rep(2000):find(('x'):rep(1000) .. 'y', 1, true))
add(('ab'):rep(3000):find('ba', -3, true), ('ab'):rep(3000):find('', 7000, true))
)";

// The results of the body run as f in a plain Lua state.
std::string libraryResults(const std::string& script) {
  lua_State* state = luaL_newstate();
  luaL_openlibs(state);
  std::string results;
  if (luaL_loadstring(state, script.c_str()) == LUA_OK && lua_pcall(state, 0, 0, 0) == LUA_OK &&
      lua_getglobal(state, "f") == LUA_TFUNCTION && lua_pcall(state, 0, 1, 0) == LUA_OK) {
    std::size_t length = 0;
    const char* text = lua_tolstring(state, -1, &length);
    results.assign(text, length);
  } else {
    results = lua_tostring(state, -1);
  }
  lua_close(state);
  return results;
}

// The body gives the same results in a script as in the plain state; on a
// difference, the first line that differs rather than megabytes of both.
void expectLibrarysResults(const char* body, std::size_t leastSize) {
  const std::string script = std::string("function f() ") + kAdd + body + " return table.concat(out, '\\n') end";
  LuaScriptHost host;
  ASSERT_TRUE(host.loadScript(core::fromUtf8(script))) << host.message();
  CString results;
  ASSERT_TRUE(host.callFunction(u"f", 0, nullptr, 1, &results)) << core::toUtf8(host.message().c_str());
  const std::string expected = libraryResults(script);
  ASSERT_GT(expected.size(), leastSize) << expected;
  const std::string actual = core::toUtf8(results.c_str());
  std::size_t line = 0, at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) {
    if (expected[at] == '\n') line = at + 1;
    ++at;
  }
  EXPECT_EQ(expected.size(), actual.size());
  EXPECT_EQ(expected.substr(line, 300), actual.substr(line, 300))
      << "at line " << std::count(expected.begin(), expected.begin() + line, '\n');
}

TEST(GuardedLibrary, SearchesGiveTheLibrarysResults) { expectLibrarysResults(kSearches, 100000); }

// Shifts, joins and sorts of short and long ranges, on plain tables and
// shifts on one whose metamethods note each read and write, in their
// order; the errors of bad arguments; the empty text repeated.
constexpr char kShifts[] = R"(
local function numbers(n) local t = {} for i = 1, n do t[i] = i end return t end
local function move(...) local ok, moved = pcall(table.move, ...) add(ok, type(moved) == 'table' or moved) end
local function sum(t)
  local s = 0
  for i = 1, #t do s = (s * 31 + (tonumber(t[i]) or 7)) % 1000000007 end
  return #t, s
end
for _, n in ipairs({0, 1, 5, 70000}) do
  local t = numbers(n) add(pcall(table.insert, t, 'x')) add(sum(t))
  t = numbers(n) add(pcall(table.insert, t, 1, 'y')) add(sum(t))
  t = numbers(n) add(pcall(table.insert, t, n + 2, 'z')) add(sum(t))
  t = numbers(n) add(pcall(table.remove, t)) add(sum(t))
  t = numbers(n) add(pcall(table.remove, t, 1)) add(sum(t))
  t = numbers(n) add(pcall(table.remove, t, n + 1)) add(sum(t))
  t = numbers(n) add(pcall(table.remove, t, n + 2)) add(sum(t))
  t = numbers(n) move(t, 1, n, 3) add(sum(t))
  t = numbers(n) move(t, 3, n, 1) add(sum(t))
  t = numbers(n) local u = {} move(t, 1, n, 1, u) add(sum(u))
end
add(pcall(table.insert, nil, 1)) add(pcall(table.insert, {}, 1, 2, 3)) add(pcall(table.insert, {}, 5, 1))
add(pcall(table.insert, {}, 'a', 1)) add(pcall(table.remove, {}, 5)) add(pcall(table.remove, 'x'))
move({}, 1, 2) move({}, -1, math.maxinteger, 1) move({}, 1, 100000, math.maxinteger) move(nil, 1, 2, 3)
move({}, 1, 100000, 3, 5)
local log = {}
local proxy = setmetatable({}, {
  __len = function() log[#log + 1] = 'len' return 4 end,
  __index = function(_, k) log[#log + 1] = 'get' .. k return k * 10 end,
  __newindex = function(_, k, v) log[#log + 1] = 'set' .. k .. '=' .. tostring(v) end})
table.insert(proxy, 2, 'v') table.insert(proxy, 'w') add(table.remove(proxy, 1), table.remove(proxy))
table.move(proxy, 1, 3, 2) table.move(proxy, 2, 4, 1) add(table.concat(log, ','))
for _, n in ipairs({0, 1, 5, 70000, 140001}) do
  local t = numbers(n)
  add(#table.concat(t), #table.concat(t, ', '), table.concat(t, '', n + 1))
  add(pcall(table.concat, t, '-', 65530, 65540))
end
local holed = numbers(140000) holed[70000] = {} add(pcall(table.concat, holed, ','))
add(pcall(table.concat, {}, ',', 1, 3)) add(pcall(table.concat, 'x'))
local function shuffled(n)
  local t, x = numbers(n), 7
  for i = n, 2, -1 do x = (x * 1103515245 + 12345) % 2147483648 local j = x % i + 1 t[i], t[j] = t[j], t[i] end
  return t
end
for _, n in ipairs({0, 1, 5, 70000, 100000}) do
  local t = shuffled(n) table.sort(t) add(sum(t))
  t = shuffled(n) table.sort(t, function(a, b) return a > b end) add(sum(t))
end
add(pcall(table.sort, shuffled(70000), 3))
local mixed = shuffled(70000) mixed[5] = 'x' add((pcall(table.sort, mixed)))
add(pcall(table.sort, shuffled(70000), function() error('no order') end))
add(string.rep('', 5), string.rep('', 3000, ''), string.rep('ab', 3, ','))
add(pcall(string.rep)) add(pcall(string.rep, 'x', 'y')) add(pcall(string.rep, 'x', 2, {}))
)";

// A long text loads as the library loads it, in pieces: the same chunk, the
// same name in its messages.
constexpr char kLongTexts[] = R"(
local chunk = ('x = 1 '):rep(20000) .. 'return x + 1'
add(load(chunk)(), load(chunk, 'named')(), load(chunk, nil, 't', {})())
add(load(chunk .. ' +'))
add(load('--' .. chunk .. '\n return ...', '=lines')('a', 'b'))
add(pcall(load(('return 1 '):rep(20000))))
)";

TEST(GuardedLibrary, LongTextsLoadAsTheLibraryLoadsThem) { expectLibrarysResults(kLongTexts, 100); }

TEST(GuardedLibrary, ShiftsAndRepetitionsGiveTheLibrarysResults) {
  expectLibrarysResults(kShifts, 1000);
  // The library's own would repeat nothing 2^50 times.
  LuaScriptHost host;
  EXPECT_EQ(std::vector<CString>{u"0"}, runScript(host, u"function f() return #string.rep('', 1 << 50) end", u"f", 1));
}

}  // namespace
}  // namespace zet::scripting
