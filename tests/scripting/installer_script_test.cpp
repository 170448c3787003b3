// The installer script object on real Lua: its globals and classes, which
// layer each global addresses, and the binding's guards against hostile
// scripts (run under AddressSanitizer in the sanitizer build).
#include "scripting/installer_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scripting/script_test_support.h"
#include "tests/support/temp_device.h"

namespace zet::scripting {
namespace {

using test::TempDevice;

// Runs `function f() ... end` of the body and returns its first three results.
std::vector<CString> runBody(InstallerScript& script, const char16_t* body) {
  // The body stands on one line with the words around it, so its last line must not hold a Lua
  // comment, which would swallow the end, and a return must be its last statement. Values the body
  // does not return come back as empty texts, while an error gives a list of one text.
  return runScript(script, CString(u"function f() ") + body + u" end", u"f", 3);
}

// HalOut, HalOutBase and HalOutAdmin reach the same layer but are separate objects, and equality
// compares the objects, so they differ. HalWrapper likewise makes a new object, and for an
// argument that is no Hal it returns nothing at all, not nil.
TEST(InstallerScript, GlobalsAndClasses) {
  TestInstaller installer;
  // Lua holds 2 and 2.0 to be equal, so the script also asks math.type to make sure that the
  // number arrives as an integer.
  installer.updateMode = 2;
  InspectableScript script(installer);
  // Each line asserts one property of the globals; a failing one names itself.
  std::vector<CString> results = runBody(script, uR"(
    assert(type(Enumerators) == 'table' and Enumerators.REG_SZ == 1, 'Enumerators')
    assert(InstallerController.UpdateMode == 2 and math.type(InstallerController.UpdateMode) == 'integer', 'UpdateMode')
    assert(HalIn.UpdateMode == nil, 'no UpdateMode on Hal')
    assert(tostring(HalIn):match('^Hal %(.+%)$'), 'tostring ' .. tostring(HalIn))
    assert(tostring(InstallerController):match('^Ic %(.+%)$'), 'tostring Ic')
    assert(HalOut == HalOut, 'same object')
    assert(HalOut ~= HalOutBase and HalOut ~= HalOutAdmin, 'two holders of one layer')
    assert(HalWrapper(HalOut) ~= HalOut, 'wrapped')
    assert(tostring(HalWrapper(HalIn)):match('^Hal '), 'wrapped Hal')
    assert(select('#', HalWrapper(5)) == 0 and select('#', HalWrapper(InstallerController)) == 0, 'HalWrapper')
    assert(type(HalOut.copyFile) == 'function', 'method')
    HalOut.unknownMember = 5
    assert(HalOut.unknownMember == nil, 'unknown member stored')
    return 'ok')");
  EXPECT_EQ(std::vector<CString>({u"ok", u"", u""}), results);
  // The installer is found again from the Lua state alone and must be the very same object, not a
  // copy.
  EXPECT_EQ(&installer, InstallerScript::getInstallerController(script.luaState()));
}

TEST(InstallerScript, EachGlobalAddressesItsLayer) {
  TempDevice device;
  // Both modes run the same script, so a difference in the recorded paths can come only from the
  // mode.
  for (bool redistributable : {false, true}) {
    SCOPED_TRACE(redistributable);
    // The installer's layers collect the deleted paths in lists, so each mode needs a new one, or
    // the second pass would see the paths of the first.
    TestInstaller installer;
    InspectableScript script(installer);
    // The mode is set before runBody loads the script, so the globals the script sees already
    // follow it.
    script.setRedistributableMode(redistributable);
    // The and chain stops at the first false, so the three output paths are all recorded only if
    // each deletion before the last succeeds. Four backslashes here are two for Lua and one in the
    // path.
    std::vector<CString> results = runBody(script,
                                           u"return tostring(HalIn.deleteFile('\\\\in')), "
                                           u"tostring(HalInAdmin.deleteFile('\\\\admin')), "
                                           u"tostring(HalOut.deleteFile('\\\\out') and HalOutBase.deleteFile('\\\\base') and "
                                           u"HalOutAdmin.deleteFile('\\\\outAdmin'))");
    ASSERT_EQ(std::vector<CString>({u"true", u"true", u"true"}), results);
    // HalIn is the one global that changes its layer: normally \in lands in the input layer, in
    // redistributable mode in the script host's, where it comes before \admin because the script
    // deletes it first.
    std::vector<CString> input = redistributable ? std::vector<CString>{} : std::vector<CString>{u"\\in"};
    std::vector<CString> scriptHost = redistributable ? std::vector<CString>{u"\\in", u"\\admin"}
                                                      : std::vector<CString>{u"\\admin"};
    EXPECT_EQ(input, installer.input->deleted);
    EXPECT_EQ(scriptHost, installer.scriptHost->deleted);
    // The extra parentheses keep the macro from taking the commas between the braces as separators
    // of its arguments.
    EXPECT_EQ((std::vector<CString>{u"\\out", u"\\base", u"\\outAdmin"}), installer.output->deleted);
  }
}

TEST(InstallerScript, MethodsConvertTheirArgumentsAndEachLoadRegistersAgain) {
  TempDevice device;
  // The host's file name is UTF-8, and the script's name for it must come out as the same bytes,
  // or the first copy finds no file.
  test::writeHostFile(device.host("Gr\xc3\xbc\xc3\x9f" "e.txt"), "data");
  TestInstaller installer;
  InstallerScript script(installer);
  // A first script may spoil the globals; the next load sets them anew.
  ASSERT_TRUE(script.loadScript(u"HalOut = nil Enumerators = nil"));
  // The method is taken from the object and called without it, so it must carry its object along.
  // The second copy fails because its third argument forbids replacing the file the first one
  // made. The fraction in 2.9 must not stop moveFileEx.
  EXPECT_EQ(std::vector<CString>({u"true", u"false", u"true"}),
            runBody(script, u"local copy = HalOut.copyFile "
                            u"return tostring(copy('\\\\Gr\u00fc\u00dfe.txt', '\\\\copy.txt', true)), "
                            u"tostring(copy('\\\\Gr\u00fc\u00dfe.txt', '\\\\copy.txt', true)), "
                            u"tostring(HalOut.moveFileEx('\\\\copy.txt', '\\\\moved.txt', 2.9) and Enumerators ~= nil)"));
  EXPECT_EQ("data", test::readHostFile(device.host("moved.txt")));
}

// Hostile scripts, even with the debug library scripts do not get: each
// must fail cleanly (a Lua error or no effect), never touch freed or
// foreign memory.
TEST(InstallerScript, BindingGuards) {
  TempDevice device;
  // The source exists, so a copy that slipped past a guard would succeed and be noticed by its
  // result. The case of the bound method needs it to get its true.
  test::writeHostFile(device.host("a.txt"), "a");
  struct Case {
    const char* name;
    const char16_t* body;
    std::vector<CString> results;  // the first results, or the end of the message of a Lua error
  };
  // The cases attack what ties a Lua value to its C++ object. The finaliser runs twice on one
  // object and on values of other kinds; afterwards the object reads as "Empty object" and its
  // methods give no results. The forged upvalues replace the object and the member number a bound
  // method carries, and the last case puts wrong member numbers into the metatable: 300 still
  // gives something callable that returns nothing, while 7 and a NaN read as nil.
  const Case cases[] = {
      {"set a method", u"HalOut.copyFile = nil", {u"Trying to set the method [copyFile] of class [Hal]"}},
      {"set a read-only property", u"InstallerController.UpdateMode = 3",
       {u"Trying to set the read-only property [UpdateMode] of class [Ic]"}},
      {"metamethods hidden", u"return tostring(getmetatable(HalOut)), HalOut.__gc, HalOut.__index",
       {u"false", u"", u""}},
      {"finaliser called through the registry",
       u"local gc = debug.getregistry().Hal.__gc gc(HalOut) gc(HalOut) gc(io.stdout) gc(5) "
       u"return tostring(HalOut), select('#', HalOut.copyFile('\\\\a.txt', '\\\\b.txt', false)), HalOut.unknown",
       {u"Empty object", u"0", u""}},
      {"assigning to a finalised object",
       u"local o = HalWrapper(HalOut) debug.getregistry().Hal.__gc(o) o.copyFile = 1",
       {u"Internal error, no object given!"}},
      {"bound method outlives its object",
       u"local f = HalWrapper(HalOut).copyFile collectgarbage() collectgarbage() "
       u"return tostring(f('\\\\a.txt', '\\\\c.txt', false))",
       {u"true", u"", u""}},
      {"constructors refuse what the host did not give",
       u"local up local function g() return up end local p = debug.upvalueid(g, 1) "
       u"return select('#', Hal()) + select('#', Hal(5)) + select('#', Hal(HalOut)) + select('#', Hal(io.stdout)) "
       u"+ select('#', Hal(p)), select('#', Ic(InstallerController)) + select('#', Ic(p))",
       {u"0", u"0", u""}},
      {"forged upvalues",
       u"local up local function g() return up end local f = HalOut.copyFile "
       u"debug.setupvalue(f, 2, io.stdout) local a = select('#', f('\\\\a.txt', '\\\\d.txt')) "
       u"f = HalOut.copyFile debug.setupvalue(f, 1, 1e300) local b = select('#', f('\\\\a.txt', '\\\\d.txt')) "
       u"debug.setupvalue(Hal, 1, debug.upvalueid(g, 1)) return a, b, select('#', Hal(debug.upvalueid(g, 1)))",
       {u"0", u"0", u"0"}},
      {"foreign userdata given the class metatable",
       u"local f = io.tmpfile() debug.setmetatable(f, debug.getregistry().Hal) "
       u"return tostring(f), select('#', f.copyFile('\\\\a.txt', '\\\\e.txt')), tostring(f == HalOut)",
       {u"Empty object", u"0", u"false"}},
      {"member numbers changed in the metatable",
       u"local mt = debug.getregistry().Hal mt.copyFile = 300 mt.deleteFile = 7 mt.moveFile = 0/0 "
       u"return select('#', HalOut.copyFile('\\\\a.txt', '\\\\f.txt')), HalOut.deleteFile, HalOut.moveFile",
       {u"0", u"", u""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Several cases spoil the class metatable or the globals, so each gets its own installer and
    // Lua state and none can affect the next.
    TestInstaller installer;
    ScriptWithDebugLibrary script(installer);
    std::vector<CString> results = runBody(script, c.body);
    // The length of the expected list picks the check: one text stands for an error message, three
    // for a normal return, since runBody fills up to three.
    if (c.results.size() == 1) {
      // A Lua error, prefixed with the script's position.
      ASSERT_EQ(1u, results.size());
      EXPECT_EQ(0, results[0].Find(u"4: [string "));
      // Only the end is compared, because the text before it holds the script's position and not
      // the message itself.
      EXPECT_EQ(c.results[0], results[0].Right(c.results[0].GetLength()));
    } else {
      EXPECT_EQ(c.results, results);
    }
  }
}

TEST(InstallerScript, ConstructorsWrapOnlyTheInstallersObjects) {
  TestInstaller installer;
  InspectableScript script(installer);
  // A refused pointer gives no result, and tostring without an argument is an error. The local
  // turns the missing result into nil, so make returns "nil" then.
  ASSERT_TRUE(script.loadScript(u"function make(p) local o = Hal(p) return tostring(o) end"));
  lua_State* state = script.luaState();
  struct Case {
    void* pointer;
    bool wrapped;
  };
  // A live services object that this installer does not hold: being of a fitting kind must not be
  // enough.
  RecordingServices stranger;
  // The last pointer does belong to the installer, but it is the installer itself and no layer, so
  // Hal must refuse it as well.
  const Case cases[] = {{installer.input.get(), true},
                        {installer.scriptHost.get(), true},
                        {installer.output.get(), true},
                        {&stranger, false},
                        {static_cast<ScriptInstaller*>(&installer), false}};
  for (const Case& c : cases) {
    lua_getglobal(state, "make");
    lua_pushlightuserdata(state, c.pointer);
    ASSERT_EQ(LUA_OK, lua_pcall(state, 1, 1, 0));
    // The text belongs to the Lua string on the stack, so it is copied before the pop, after which
    // Lua may free it.
    std::string made = lua_tostring(state, -1);
    EXPECT_EQ(c.wrapped, made.rfind("Hal (", 0) == 0) << made;
    lua_pop(state, 1);
  }
}

// The replacements are an object of the other class, a number, nil and a plain table. For each the
// lookup must give a null pointer, not read the value as an installer, and leave the Lua stack as
// it was.
TEST(InstallerScript, InstallerControllerReplacedByTheScript) {
  TestInstaller installer;
  for (const char16_t* replacement : {u"InstallerController = HalOut", u"InstallerController = 5",
                                      u"InstallerController = nil", u"local t = {} InstallerController = t"}) {
    InspectableScript script(installer);
    ASSERT_TRUE(script.loadScript(replacement));
    EXPECT_EQ(nullptr, InstallerScript::getInstallerController(script.luaState()));
    EXPECT_EQ(0, lua_gettop(script.luaState()));
  }
}

TEST(InstallerScript, ReadResultKeepsOneIntegerResult) {
  TestInstaller installer;
  InspectableScript script(installer);
  ASSERT_TRUE(script.loadScript(u""));
  lua_State* state = script.luaState();
  EXPECT_EQ(-1, script.result());
  lua_pushinteger(state, 7);
  script.readResult(1);
  EXPECT_EQ(7, script.result());
  EXPECT_EQ(0, lua_gettop(state));
  lua_pushinteger(state, 7);
  // Two results are announced, so the 7 is not taken: the result falls back to -1, the earlier 7
  // does not linger, and the value stays on the stack.
  script.readResult(2);
  EXPECT_EQ(-1, script.result());
  EXPECT_EQ(1, lua_gettop(state));
}

}  // namespace
}  // namespace zet::scripting
