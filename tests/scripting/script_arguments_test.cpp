// Every installer function and every Hal method given too few arguments and
// arguments of the wrong type: each answers its failure value (or nothing),
// raises no Lua error and leaves the Lua stack as it found it. Run under
// AddressSanitizer in the sanitizer build, where a read past the arguments
// or a leaked handle shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripting/hal_methods.h"
#include "tests/scripting/script_test_support.h"
#include "tests/support/temp_device.h"

namespace zet::scripting {
namespace {

// The results of calling `call` (a Lua expression of one call) as
// "count:first,second,...".
const char16_t kShowResults[] = uR"(
  function show(...)
    local parts = {}
    for i = 1, select('#', ...) do parts[#parts + 1] = tostring((select(i, ...))) end
    return select('#', ...) .. ':' .. table.concat(parts, ',')
  end)";

// Calls the global function with the arguments the Lua expression list
// gives, through the C API: the values it answered (as show() would), after
// checking that it raised nothing and left only its results on the stack.
std::string callThroughApi(lua_State* state, const std::string& name, const std::string& arguments) {
  const int base = lua_gettop(state);
  const std::string chunk = "return " + name + "(" + arguments + ")";
  if (luaL_loadstring(state, chunk.c_str()) != LUA_OK || lua_pcall(state, 0, LUA_MULTRET, 0) != LUA_OK) {
    std::string error = lua_tostring(state, -1) ? lua_tostring(state, -1) : "?";
    lua_settop(state, base);
    return "error: " + error;
  }
  const int count = lua_gettop(state) - base;
  lua_getglobal(state, "show");
  lua_insert(state, base + 1);
  if (lua_pcall(state, count, 1, 0) != LUA_OK) return "error in show";
  std::string shown = lua_tostring(state, -1);
  lua_pop(state, 1);
  EXPECT_EQ(base, lua_gettop(state)) << name;
  return shown;
}

TEST(ScriptArguments, InstallerFunctionsRefuseWrongCountsAndTypes) {
  test::TempDevice device;
  struct Case {
    const char* name;
    const char* wrongCount;
    const char* wrongType;
    const char* failure;
  };
  const Case cases[] = {
      {"TI_SolveInHalFolder", "", "{}", "1:"},
      {"TI_SolveOutHalFolder", "'a', 'b'", "true", "1:"},
      {"TI_CheckFileVersion", "true, 'a'", "1, 'a', '1'", "2:0,false"},
      {"TI_QueryProductState", "", "{}", "1:false"},
      {"TI_IsOSNewerThan", "true", "'x', 'Windows XP'", "2:0,false"},
      {"TI_IsOSEqualTo", "true, 'Windows XP', 1", "true, {}", "2:0,false"},
      {"TI_IsOSServer", "", "'x'", "1:false"},
      {"TI_GetOSServicePack", "", "0", "1:0"},
      {"TI_MessageBox", "", "{}", "1:-1"},
      {"TI_FormatLanguage", "", "{}", "1:"},
      {"TI_ServiceCreate", "", "{}", "1:-1"},
      {"TI_ServiceDelete", "", "{}", "1:-1"},
      {"TI_ServiceStart", "", "{}", "1:-1"},
      {"TI_ServiceStop", "", "{}", "1:-1"},
      {"TI_ServiceQueryStatus", "", "{}", "1:-1"},
      {"TI_ShellExecuteEx", "'open'", "'open', {}", "1:-1"},
      {"TI_CopyFileFromOutToInHal", "'a'", "'a', true", "1:-1"},
      {"TI_CopyFileFromInToOutHal", "'a', 'b', 'c'", "{}, 'b'", "1:-1"},
      {"TI_GetVariableValue", "", "{}", "1:"},
      {"TI_SetVariableValue", "'a'", "'a', {}", "1:-1"},
      {"TI_SetRedistLastError", "true", "'x', 5", "0:"},
      {"TI_IsFeatureSelected", "", "true", "1:false"},
      {"TI_SelectFeature", "'Feature/a'", "'Feature/a', 1", "0:"},
      {"TI_OverrideLaunchProgram", "'a'", "'a', {}", "0:"},
      {"TI_EnableInstallOnFeatSel", "", "1", "0:"},
      {"TI_InstallMsi", "", "'a', 1", "2:-1,false"},
      {"TI_RegAsm", "'a', 32", "'a', 32.5, 2", "1:false"},
      {"TI_UnregAsm", "'a'", "'a', 32, 2, {}", "1:false"},
      {"TI_CompareVersions", "'1'", "'1', {}", "2:-1,false"},
      {"TI_InstalledProductLoad", "", "{}", "1:-1"},
      {"TI_InstalledProductIsFeatureInstalled", "1", "'x', 'a'", "1:false"},
      {"TI_InstalledProductInstallerSupport", "1", "1, {}", "1:false"},
      {"TI_InstalledProductSendActions", "1, 'remove'", "1, 'remove', {}", "0:"},
      {"TI_HideFeature", "", "{}", "0:"},
      {"TI_LogMessage", "", "{}", "0:"},
      {"TI_GetSubFeaturesCount", "", "{}", "1:0"},
      {"TI_GetSubFeatureFullName", "'Feature'", "'Feature', 0.5", "2:false,"},
      {"TI_SetFeatureProperty", "'a', 'b'", "'a', 'b', {}", "0:"},
  };
  TestInstaller installer;
  InspectableScript script(installer);
  ASSERT_TRUE(script.loadScript(kShowResults));
  lua_State* state = script.luaState();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.failure, callThroughApi(state, c.name, c.wrongCount));
    EXPECT_EQ(c.failure, callThroughApi(state, c.name, c.wrongType));
  }
  // The functions without arguments answer whatever they are given.
  EXPECT_EQ("1:0", callThroughApi(state, "TI_GetRedistLastError", "{}"));
  EXPECT_EQ("1:false", callThroughApi(state, "TI_HasMadeChanges", "{}"));

  // Without the installer, right arguments fail the same way.
  ASSERT_TRUE(script.loadScript(CString(kShowResults) + u" InstallerController = HalOut"));
  EXPECT_EQ("1:-1", callThroughApi(state, "TI_SetVariableValue", "'a', 'b'"));
  EXPECT_EQ("1:", callThroughApi(state, "TI_GetVariableValue", "'a'"));
  EXPECT_EQ("2:0,false", callThroughApi(state, "TI_IsOSNewerThan", "true, 'Windows XP'"));
  EXPECT_EQ("1:-1", callThroughApi(state, "TI_InstalledProductLoad", "'\\\\Program Files\\\\App'"));
  EXPECT_FALSE(installer.document.find(u"a"));
}

// The Hal methods convert what they are given: nothing and values of every
// wrong type reach the layer as empty texts, 0 and false, and no handle
// that the layer did not hand out is used.
TEST(ScriptArguments, HalMethodsTakeAnyArguments) {
  test::TempDevice device;
  TestInstaller installer;
  InspectableScript script(installer);
  ASSERT_TRUE(script.loadScript(kShowResults));
  lua_State* state = script.luaState();
  const ScriptClass<platform::PlatformServices>& hal = halClass();
  const char* const argumentLists[] = {"", "{}, {}, {}, {}, {}", "true, 1.5, print, io.stdout, -1", "nil, nil"};
  for (std::size_t i = 0; i < hal.methodCount(); ++i) {
    const std::string name = hal.methodName(i);
    SCOPED_TRACE(name);
    for (const char* arguments : argumentLists) {
      const std::string shown = callThroughApi(state, "HalOut." + name, arguments);
      EXPECT_EQ(std::string::npos, shown.find("error")) << shown;
    }
  }
  EXPECT_EQ("0:", callThroughApi(state, "HalOut.getSpecialFolderPath", ""));
  EXPECT_EQ("0:", callThroughApi(state, "HalOut.openFile", "'\\\\a.txt'"));
  EXPECT_EQ("3:,,false", callThroughApi(state, "HalOut.regEnumKeys", "io.stdout, 0"));
}

}  // namespace
}  // namespace zet::scripting
