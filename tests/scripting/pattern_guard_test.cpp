// Pattern searches in scripts: the same results, errors and messages as the
// library's own functions (compared with a plain Lua state running the same
// script), on texts long enough that every search is walked first.
#include "scripting/pattern_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/text_traits.h"
#include "scripting/lua_script_host.h"
#include "tests/scripting/script_test_support.h"

namespace zet::scripting {
namespace {

// Every search of each pattern in each subject, with each kind of
// replacement, and each malformed pattern, written out as text.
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
local out = {}
local function add(...)
  local values = table.pack(...)
  for i = 1, values.n do values[i] = ('%q'):format(tostring(values[i])) end
  out[#out + 1] = table.concat(values, ',', 1, values.n)
end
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
return table.concat(out, '\n')
)";

// Both sides of the comparison run this same text. Errors raised by the searches inside iterate()
// carry the chunk's name and line, so a different wrapper on one side would change the messages.
// The raw string keeps '\0' as a backslash and a digit, so c_str() passes the whole script to Lua.
const std::string kScript = std::string("function f() ") + kSearches + " end";

// Runs the script in a fresh state with only the standard libraries, giving the reference text. If
// loading or calling fails, the error message is returned instead and the caller's size check
// shows it.
std::string libraryResults() {
  lua_State* state = luaL_newstate();
  luaL_openlibs(state);
  std::string results;
  // The first lua_pcall runs the chunk, which only defines f; the second does the searches. A load
  // or call that fails ends the chain with its message on top of the stack, where the else branch
  // reads it.
  if (luaL_loadstring(state, kScript.c_str()) == LUA_OK && lua_pcall(state, 0, 0, 0) == LUA_OK &&
      lua_getglobal(state, "f") == LUA_TFUNCTION && lua_pcall(state, 0, 1, 0) == LUA_OK) {
    std::size_t length = 0;
    const char* text = lua_tolstring(state, -1, &length);
    // The text belongs to the Lua state, so it is copied before lua_close frees it.
    results.assign(text, length);
  } else {
    results = lua_tostring(state, -1);
  }
  lua_close(state);
  return results;
}

TEST(PatternGuard, SearchesGiveTheLibrarysResults) {
  LuaScriptHost host;
  ASSERT_TRUE(host.loadScript(core::fromUtf8(kScript))) << host.message();
  CString results;
  ASSERT_TRUE(host.callFunction(u"f", 0, nullptr, 1, &results)) << host.message();
  const std::string expected = libraryResults();
  // A short text means the reference run failed or ended early, and two equal errors must not pass
  // as equal results.
  ASSERT_GT(expected.size(), 100000u) << expected;
  // The %q format writes zero bytes as escapes, so the C string is not cut short.
  const std::string actual = core::toUtf8(results.c_str());
  // The first line that differs, rather than megabytes of both.
  std::size_t line = 0, at = 0;
  // With "ab\ncd" against "ab\ncx" the walk stops at 4 and line is 3, the start of "cd". Since
  // line never passes at, both substr calls below stay in range even when one text is a prefix of
  // the other.
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) {
    if (expected[at] == '\n') line = at + 1;
    ++at;
  }
  EXPECT_EQ(expected.size(), actual.size());
  // The count is of line breaks before the difference, so the first line is 0.
  EXPECT_EQ(expected.substr(line, 300), actual.substr(line, 300)) << "at line " << std::count(expected.begin(),
                                                                                          expected.begin() + line, '\n');
}

}  // namespace
}  // namespace zet::scripting
