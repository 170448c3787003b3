// The Lua script host on real Lua: scripts from text and from UTF-8 and
// UTF-16 files made with iconv, calls with text arguments and results,
// and the status codes of each failure.
#include "scripting/lua_script_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/text_traits.h"
#include "platform/ce_platform_services.h"
#include "scripting/lua_values.h"
#include "tests/scripting/script_test_support.h"
#include "tests/support/temp_device.h"

namespace zet::scripting {
namespace {

using test::runCommand;
using test::shellQuote;
using test::TempDevice;

// A host whose stack depth a test can see.
class InspectableHost : public LuaScriptHost {
 public:
  int stackDepth() const { return lua_gettop(luaState()); }
};

TEST(LuaScriptHost, CallsFunctionsWithTextArgumentsAndResultsInUtf8) {
  LuaScriptHost host;
  ASSERT_TRUE(host.loadScript(u"function join(a, b) return a .. '|' .. b, #a, #b end"));
  // "ä" is two bytes in UTF-8 and the clef four (a surrogate pair in UTF-16).
  const CString arguments[] = {u"\u00e4\u00f6", u"\U0001D11E"};
  CString results[3];
  ASSERT_TRUE(host.callFunction(u"join", 2, arguments, 3, results)) << host.message();
  EXPECT_EQ(CString(u"\u00e4\u00f6|\U0001D11E"), results[0]);
  EXPECT_EQ(CString(u"4"), results[1]);
  EXPECT_EQ(CString(u"4"), results[2]);
  EXPECT_EQ(kScriptOk, host.status());
  EXPECT_TRUE(host.message().IsEmpty());
}

TEST(LuaScriptHost, ByteOrderMarkIsDroppedOnlyAtTheStart) {
  LuaScriptHost host;
  EXPECT_EQ(std::vector<CString>{u"x"}, runScript(host, u"\xFEFF function f() return 'x' end", u"f", 1));
  // Inside a string the mark reaches Lua as its three UTF-8 bytes.
  EXPECT_EQ(std::vector<CString>{u"\xFEFF|3"},
            runScript(host, u"function f() local m = '\xFEFF' return m .. '|' .. #m end", u"f", 1));
  // Between statements it is no Lua token.
  EXPECT_FALSE(host.loadScript(u"local a = 1 \xFEFF local b = 2"));
  EXPECT_EQ(kScriptLuaError, host.status());
}

TEST(LuaScriptHost, TextsThatDoNotConvertKeepTheirConvertiblePart) {
  LuaScriptHost host;
  // A byte that is no UTF-8 and a lone surrogate become U+FFFD, not an empty text.
  EXPECT_EQ(std::vector<CString>{u"a\xFFFD" u"b"}, runScript(host, u"function f() return 'a\\255b' end", u"f", 1));
  EXPECT_EQ(std::vector<CString>{u"\xFFFD|3"},
            runScript(host, CString(u"function f() local s = '") + CString(u"\xD800", 1) + u"' return s .. '|' .. #s end",
                      u"f", 1));
}

TEST(LuaScriptHost, LoadsScriptFilesOfEachEncoding) {
  TempDevice device;
  runCommand("mkdir -p " + shellQuote(device.host("Scripts")));
  const std::string source = "function f() return 'Grüße' end\n";
  struct Case {
    const char* name;
    std::string command;  // writes the file from the UTF-8 source on standard input
  };
  const Case cases[] = {
      {"utf16le-bom", "{ printf '\\377\\376'; iconv -f UTF-8 -t UTF-16LE; }"},
      {"utf16le", "iconv -f UTF-8 -t UTF-16LE"},
      {"utf16be-bom", "{ printf '\\376\\377'; iconv -f UTF-8 -t UTF-16BE; }"},
      {"utf16", "iconv -f UTF-8 -t UTF-16"},
      {"utf8", "iconv -f UTF-8 -t UTF-8"},
      {"utf8-bom", "{ printf '\\357\\273\\277'; cat; }"},
  };
  platform::CePlatformServices services;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = std::string(c.name) + ".lua";
    int status = -1;
    runCommand("printf %s " + shellQuote(source) + " | " + c.command + " > " +
                   shellQuote(device.host("Scripts/" + file)),
               &status);
    ASSERT_EQ(0, status);
    LuaScriptHost host;
    ASSERT_TRUE(host.loadScriptFile(services, u"\\Scripts\\" + CString::Formatted(u"%S", file.c_str())))
        << host.message();
    CString result;
    ASSERT_TRUE(host.callFunction(u"f", 0, nullptr, 1, &result));
    EXPECT_EQ(CString(u"Gr\u00fc\u00dfe"), result);
  }
}

TEST(LuaScriptHost, MissingAndTinyFiles) {
  TempDevice device;
  platform::CePlatformServices services;
  LuaScriptHost host;
  EXPECT_FALSE(host.loadScriptFile(services, u"\\Scripts\\none.lua"));
  EXPECT_EQ(kScriptFileNotFound, host.status());
  EXPECT_EQ(CString(u"File \\Scripts\\none.lua not found."), host.message());

  // One byte: no script worth the name, but nothing fails.
  test::writeHostFile(device.host("one.lua"), " ");
  EXPECT_TRUE(host.loadScriptFile(services, u"\\one.lua")) << host.message();
  EXPECT_EQ(kScriptOk, host.status());
}

TEST(LuaScriptHost, FailuresGiveTheirStatusAndMessage) {
  struct Case {
    const char* name;
    const char16_t* script;
    bool loads;
    const char16_t* entry;  // the function called after a load (null: "Main")
    int32_t status;
    const char16_t* message;  // contained in the message
  };
  const Case cases[] = {
      {"syntax", u"function f( return 1 end", false, nullptr, kScriptLuaError,
       u"[string \"function f( return 1 end\"]:1:"},
      {"main chunk", u"error('Fehler im Skript: \u00fc')", false, nullptr, kScriptLuaError,
       u"Fehler im Skript: \u00fc"},
      {"runtime", u"function f() local t = nil; return t.x end", true, u"f", kScriptLuaError, u"attempt to index"},
      {"raised text", u"function f() error('stop \u00e9') end", true, u"f", kScriptLuaError, u":1: stop \u00e9"},
      {"raised table", u"function f() error({}) end", true, u"f", kScriptLuaError, u"(error object is a table value)"},
      {"entry nil", u"x = 1", true, u"check", kScriptEntryMissing, u"check entry point missing."},
      {"entry table", u"Main = {}", true, nullptr, kScriptEntryMissing, u"Main entry point missing."},
      // The globals' metamethods run protected too.
      {"strict globals", u"setmetatable(_G, {__index = function(_, k) error('undefined ' .. k) end})", true, u"exec",
       kScriptLuaError, u"undefined exec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InspectableHost host;
    ASSERT_EQ(c.loads, host.loadScript(c.script)) << testing::PrintToString(host.message());
    if (c.loads) {
      CString result = u"unchanged";
      EXPECT_FALSE(host.callFunction(c.entry, 0, nullptr, 1, &result));
      EXPECT_EQ(CString(u"unchanged"), result);
    }
    EXPECT_EQ(c.status, host.status());
    EXPECT_NE(-1, host.message().Find(c.message)) << testing::PrintToString(host.message());
    // The stack is as it was before the failure.
    EXPECT_EQ(0, host.stackDepth());
  }
}

TEST(LuaScriptHost, ScriptThatFailedToLoadCannotBeCalledAndMayBeReplaced) {
  LuaScriptHost host;
  EXPECT_TRUE(host.loadScript(u"function f() return 'first' end"));
  EXPECT_FALSE(host.loadScript(u"function f() return 'second' end error('late')"));
  EXPECT_FALSE(host.callFunction(u"f", 0, nullptr, 0, nullptr));
  EXPECT_EQ(kScriptNotLoaded, host.status());
  EXPECT_EQ(CString(u"No script defined"), host.message());

  EXPECT_TRUE(host.loadScript(u"function f() return 'third' end"));
  CString result;
  EXPECT_TRUE(host.callFunction(u"f", 0, nullptr, 1, &result));
  EXPECT_EQ(CString(u"third"), result);
}

TEST(LuaScriptHost, ResultCounts) {
  InspectableHost host;
  ASSERT_TRUE(host.loadScript(u"function three() return 1, 2.5, 'c' end function one() return nil end "
                              u"function none() end"));
  CString results[4] = {u"a", u"b", u"c", u"d"};
  ASSERT_TRUE(host.callFunction(u"three", 0, nullptr, 2, results));
  EXPECT_EQ((std::vector<CString>{u"1", u"2.5", u"c", u"d"}), std::vector<CString>(results, results + 4));
  // A nil result empties its text; results not returned stay as they were.
  ASSERT_TRUE(host.callFunction(u"one", 0, nullptr, 3, results));
  EXPECT_EQ((std::vector<CString>{u"", u"2.5", u"c"}), std::vector<CString>(results, results + 3));
  ASSERT_TRUE(host.callFunction(u"none", 0, nullptr, 1, results));
  EXPECT_EQ(CString(u""), results[0]);
  // Without a result array all results are dropped.
  EXPECT_TRUE(host.callFunction(u"three", 0, nullptr, 5, nullptr));
  // A null argument array is no arguments, whatever the count.
  ASSERT_TRUE(host.loadScript(u"function count(...) return select('#', ...) end"));
  ASSERT_TRUE(host.callFunction(u"count", 3, nullptr, 1, results));
  EXPECT_EQ(CString(u"0"), results[0]);
  EXPECT_EQ(0, host.stackDepth());
}

bool says(const CString& message, const char16_t* part) { return message.Find(part) >= 0; }

// However a script hides its loop (behind pcall, in an error handler, in
// coroutines, in its main chunk, in one long search, shift or parse of the
// library), it is stopped at its time limit; its host then runs nothing
// more of it until a new script is loaded.
TEST(LuaScriptHost, EndlessScriptsStopAtTheTimeLimit) {
  ScopedLimits limits(limitsOf(300));
  const char16_t* const kLoops[] = {
      u"function f() while true do end end",
      u"function f() while true do pcall(function() while true do end end) end end",
      u"function f() while true do xpcall(function() while true do end end, function() while true do end end) end end",
      u"function f() while true do coroutine.resume(coroutine.create(function() while true do end end)) end end",
      u"function f() pcall(string.find, ('a'):rep(4000), ('.-'):rep(12) .. 'b') end",
      u"function f() return ('a'):rep(3000):match(('a*'):rep(8) .. 'b') end",
      u"function f() for x in ('a'):rep(3000):gmatch(('a-'):rep(8) .. 'b') do end end",
      u"function f() return ('a'):rep(3000):gsub(('a*'):rep(7) .. 'b', tostring) end",
      u"function f() return ('a'):rep(1 << 26):find(('a'):rep(1 << 20) .. 'b', 1, true) end",
      // Fifty-one entries make a length of 2^50.
      u"function f() local t = {} for k = 50, 0, -1 do t[1 << k] = k end table.insert(t, 1, 'x') end",
      u"function f() local t = {} for k = 50, 0, -1 do t[1 << k] = k end table.remove(t, 1) end",
      u"function f() table.move({}, 1, 1 << 50, 2) end",
      // A parse takes no instruction.
      u"function f() load(('x = 1 '):rep(1 << 23)) end",
  };
  for (const char16_t* loop : kLoops) {
    SCOPED_TRACE(core::toUtf8(loop));
    LuaScriptHost host;
    ASSERT_TRUE(host.loadScript(CString(loop) + u" function g() return 'g' end")) << host.message();
    EXPECT_FALSE(host.callFunction(u"f", 0, nullptr, 0, nullptr));
    EXPECT_EQ(kScriptLuaError, host.status());
    EXPECT_EQ(ScriptStop::kTimeLimit, host.stopReason());
    EXPECT_TRUE(says(host.message(), u"the script ran longer than 300 ms")) << core::toUtf8(host.message().c_str());
    CString result;
    EXPECT_FALSE(host.callFunction(u"g", 0, nullptr, 1, &result));
    EXPECT_TRUE(host.wasStopped());
    ASSERT_TRUE(host.loadScript(u"function g() return 'again' end"));
    EXPECT_FALSE(host.wasStopped());
    EXPECT_TRUE(host.callFunction(u"g", 0, nullptr, 1, &result));
    EXPECT_EQ(CString(u"again"), result);
  }
  std::u16string parse;
  for (int i = 0; i < (1 << 23); ++i) parse += u"x=1 ";
  for (const CString& script : {CString(u"while true do end"), CString(parse)}) {
    LuaScriptHost host;
    EXPECT_FALSE(host.loadScript(script));
    EXPECT_EQ(ScriptStop::kTimeLimit, host.stopReason());
  }
}

// Lua runs finalizers with its hooks off, so a script may not write them:
// setmetatable refuses them, and the files' metatable (which this version
// of the library makes its own __index) is out of reach. Of the debug
// library, which reaches past every wrapper, scripts keep what tells where
// they are.
TEST(LuaScriptHost, ScriptsCannotSlipPastTheWatch) {
  ScopedLimits limits(limitsOf(300));
  LuaScriptHost host;
  EXPECT_EQ(std::vector<CString>{u"false|'__gc' metamethods not supported|true|false|nil|nil|"
                                 u"getinfo,traceback|true|nil|7|true"},
            runScript(host,
                      u"function f()\n"
                      u"  local set, why = pcall(setmetatable, {}, {__gc = function() while true do end end})\n"
                      u"  local plain = pcall(setmetatable, {}, {__index = {}})\n"
                      u"  local names = {}\n"
                      u"  for name in pairs(debug) do names[#names + 1] = name end\n"
                      u"  table.sort(names)\n"
                      u"  local info = debug.getinfo(1)\n"
                      u"  return table.concat({tostring(set), why, tostring(plain),\n"
                      u"      tostring(getmetatable(io.stdout)), tostring(io.stdout.__index),\n"
                      u"      tostring(io.stdout.__gc), table.concat(names, ','),\n"
                      u"      tostring(package.loaded.debug == debug), tostring(info.func),\n"
                      u"      tostring(info.currentline),\n"
                      u"      tostring(io.stdout.write ~= nil)}, '|')\n"
                      u"end",
                      u"f", 1));
  // Nor is a precompiled chunk, which Lua runs unchecked, loaded as a script.
  EXPECT_FALSE(host.loadScript(u"\x1bLua\x53"));
  EXPECT_TRUE(says(host.message(), u"attempt to load a binary chunk")) << core::toUtf8(host.message().c_str());
}

TEST(LuaScriptHost, ScriptsGetNoMoreMemoryThanTheCap) {
  ScopedLimits limits(limitsOf(ScriptLimits().timeMs, 16u << 20));
  LuaScriptHost host;
  ASSERT_TRUE(host.loadScript(
      u"function grow() local t = {} for i = 1, 1e9 do t[i] = string.rep('x', 1000) .. i end end\n"
      u"function caught() local ok = pcall(string.rep, 'x', 64 * 1024 * 1024) return tostring(ok) .. '|' .. "
      u"#string.rep('y', 1024 * 1024) end"));
  // A memory error the script catches is its own business.
  CString result;
  ASSERT_TRUE(host.callFunction(u"caught", 0, nullptr, 1, &result)) << host.message();
  EXPECT_EQ(CString(u"false|1048576"), result);
  EXPECT_FALSE(host.callFunction(u"grow", 0, nullptr, 0, nullptr));
  EXPECT_EQ(ScriptStop::kMemory, host.stopReason());
  EXPECT_EQ(CString(u"not enough memory: a script may use at most 16 MB"), host.message());
}

// A script that fills its memory to the last byte it can take leaves the
// host none for the entry's name, its results or its error: each of them
// fails the call as the script's memory error, or succeeds, but never ends
// the process.
TEST(LuaScriptHost, AFullMemoryFailsTheCallNotTheProcess) {
  ScopedLimits limits(limitsOf(ScriptLimits().timeMs, 16u << 20));
  // Distinct texts, each a block of its own, in slots made beforehand.
  const CString fill =
      u"hold = {} local size, n = 1 << 20, 0 for i = 1, 200000 do hold[i] = false end "
      u"local function add() hold[n + 1] = size > 40 and string.rep('x', size) or tostring(n) n = n + 1 end "
      u"local function fill() while size > 0 do if not pcall(add) then size = size // 2 end end end ";
  const CString calls[] = {
      u"function f() fill() return 1.5, 2.5 end",
      u"function f() fill() error(1.23e-300) end",
      u"function f() return 1.5, 2.5 end fill()",
  };
  for (const CString& call : calls) {
    SCOPED_TRACE(scriptText(call));
    LuaScriptHost host;
    if (!host.loadScript(fill + call)) {
      EXPECT_EQ(ScriptStop::kMemory, host.stopReason()) << scriptText(host.message());
      continue;
    }
    CString results[2];
    if (host.callFunction(u"f", 0, nullptr, 2, results)) {
      EXPECT_EQ(CString(u"1.5"), results[0]);
      EXPECT_EQ(CString(u"2.5"), results[1]);
    } else if (host.stopReason() == ScriptStop::kNone) {
      EXPECT_EQ(CString(u"1.23e-300"), host.message());
    } else {
      EXPECT_EQ(ScriptStop::kMemory, host.stopReason());
    }
  }
  // An argument that no longer fits.
  LuaScriptHost host;
  ASSERT_TRUE(host.loadScript(fill + u"function f(text) return #text end fill()")) << scriptText(host.message());
  const CString argument(std::u16string(1 << 20, u'a'));
  CString result;
  EXPECT_FALSE(host.callFunction(u"f", 1, &argument, 1, &result));
  EXPECT_EQ(ScriptStop::kMemory, host.stopReason());
}

// A host whose run a test cancels.
class CancellableHost : public LuaScriptHost {
 public:
  std::atomic<uint32_t> cancels{0};

 protected:
  uint32_t cancelCount() const override { return cancels.load(); }
};

// Only a cancel while the script runs stops it: one before it started does not.
TEST(LuaScriptHost, ACancelStopsTheScriptRunningThen) {
  ScopedLimits limits(limitsOf(20000));
  CancellableHost host;
  host.cancels = 1;
  ASSERT_TRUE(host.loadScript(u"function f() while true do end end function g() return 'g' end"));
  CString result;
  ASSERT_TRUE(host.callFunction(u"g", 0, nullptr, 1, &result));
  std::thread canceller([&host] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ++host.cancels;
  });
  EXPECT_FALSE(host.callFunction(u"f", 0, nullptr, 0, nullptr));
  canceller.join();
  EXPECT_EQ(ScriptStop::kCancelled, host.stopReason());
  EXPECT_TRUE(says(host.message(), u"the script was stopped because its run was cancelled"));
}

// The time a message box waits for the user does not count.
TEST(LuaScriptHost, WaitingForTheUserDoesNotCount) {
  ScopedLimits limits(limitsOf(300));
  test::TempDevice device;
  struct SlowUser : TestInstaller {
    int32_t showScriptMessageBox(const CString&, uint32_t, int32_t) override {
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
      return 1;
    }
  } installer;
  InstallerScript script(installer);
  const std::vector<CString> results = runScript(
      script, u"function f() local box = TI_MessageBox('Go on?') local x = 0 for i = 1, 100000 do x = x + i end "
              u"return box .. '|' .. x end",
      u"f", 1);
  EXPECT_EQ(std::vector<CString>{u"1|5000050000"}, results);
}

}  // namespace
}  // namespace zet::scripting
