// The Enumerators table as scripts see it, and the lookups the host-library
// methods make in it, on a real Lua state.
#include "scripting/enumerators.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "os/device/registry.h"

namespace zet::scripting {
namespace {

// Owns one Lua state with the standard libraries open, closes it on destruction, and converts to
// lua_State* so that it can be passed straight to the API.
class LuaState {
 public:
  LuaState() : state_(luaL_newstate()) { luaL_openlibs(state_); }
  ~LuaState() { lua_close(state_); }
  operator lua_State*() const { return state_; }  // NOLINT
  // A failed assertion leaves only this method, so the calling test goes on after it. Chunks run
  // here should return nothing, since luaL_dostring would leave their results on the stack.
  void run(const char* code) { ASSERT_EQ(LUA_OK, luaL_dostring(state_, code)) << lua_tostring(state_, -1); }

 private:
  lua_State* state_;
};

TEST(Enumerators, TableHoldsEveryConstant) {
  // Comparing whole maps catches extra names as well as missing ones. The key is the name because
  // numbers repeat between groups: V22 and CSIDL_APPDATA are both 26.
  const std::map<std::string, lua_Integer> expected = {
      {"READ_ONLY", 0}, {"WRITE", 1},
      {"DEFAULT", 0}, {"FORCE_32", 1}, {"FORCE_64", 2},
      {"DEVICE_CONNECTED", 0}, {"DEVICE_NOT_FOUND", 1}, {"ACCESS_DENIED", 2},
      {"NONE", 0}, {"INVALID_DEVICE", 1}, {"VALID_DEVICE", 2}, {"RQ_11", 3}, {"RQ_17", 4}, {"RQ_13", 5},
      {"RQ_12", 6}, {"RQ_14", 7}, {"RQ_15", 8}, {"LQV1", 9}, {"BRENQ", 10}, {"BRENQ_RTK", 11}, {"RQ_16", 12},
      {"WDK_30", 13}, {"FELDAR_QX", 14}, {"TS_MERON", 15}, {"TS_KQ40I", 16}, {"TS_TSTOLVEX", 17},
      {"GENERIC_WIN_MOBILE6", 18}, {"NNRU_QWB", 19}, {"NNRU_QWC", 24}, {"BQ70", 20}, {"V22", 26}, {"WIN32", 21},
      {"WIN64", 22}, {"RQ18", 23}, {"EMULATED", 25},
      {"CSIDL_APPDATA", 26}, {"CSIDL_BITBUCKET", 10}, {"CSIDL_CONTROLS", 3}, {"CSIDL_DESKTOP", 0},
      {"CSIDL_DESKTOPDIRECTORY", 16}, {"CSIDL_DRIVES", 17}, {"CSIDL_FAVORITES", 6}, {"CSIDL_FONTS", 20},
      {"CSIDL_MYMUSIC", 13}, {"CSIDL_MYPICTURES", 39}, {"CSIDL_MYVIDEO", 14}, {"CSIDL_NETHOOD", 19},
      {"CSIDL_NETWORK", 18}, {"CSIDL_PERSONAL", 5}, {"CSIDL_PRINTERS", 4}, {"CSIDL_PROGRAM_FILES", 38},
      {"CSIDL_PROGRAMS", 2}, {"CSIDL_RECENT", 8}, {"CSIDL_SENDTO", 9}, {"CSIDL_STARTMENU", 11},
      {"CSIDL_STARTUP", 7}, {"CSIDL_TEMPLATES", 21}, {"CSIDL_WINDOWS", 36},
      {"HKEY_CLASSES_ROOT", 1}, {"HKEY_CURRENT_USER", 2}, {"HKEY_LOCAL_MACHINE", 3}, {"HKEY_USERS", 4},
      {"REG_NONE", 0}, {"REG_SZ", 1}, {"REG_EXPAND_SZ", 2}, {"REG_BINARY", 3}, {"REG_DWORD", 4}, {"REG_LINK", 6},
      {"REG_MULTI_SZ", 7}, {"REG_QWORD", 11},
  };
  LuaState state;
  registerEnumerators(state);
  std::map<std::string, lua_Integer> actual;
  ASSERT_EQ(LUA_TTABLE, lua_getglobal(state, "Enumerators"));
  // lua_next needs the previous key on top, so each round pops the value alone. Reading the key
  // with lua_tostring is harmless for string keys; a number key would be converted in place and
  // upset the traversal.
  for (lua_pushnil(state); lua_next(state, -2); lua_pop(state, 1)) {
    // A float such as 1.0 would fail here, even though Lua treats it as equal to 1.
    ASSERT_TRUE(lua_isinteger(state, -1));
    actual[lua_tostring(state, -2)] = lua_tointeger(state, -1);
  }
  EXPECT_EQ(expected, actual);
}

TEST(Enumerators, LookupsFollowTheTableAsItIsNow) {
  LuaState state;
  registerEnumerators(state);
  int32_t value = -1;
  EXPECT_TRUE(getEnumeratorValue(state, "CSIDL_MYPICTURES", value));
  EXPECT_EQ(39, value);
  EXPECT_FALSE(getEnumeratorValue(state, "CSIDL_UNKNOWN", value));

  struct Case {
    const char* name;
    bool found;
    platform::RegistryKey root;
  };
  // Only the number decides: 1 to 4 select a root. CSIDL_APPDATA is 26 and READ_ONLY is 0, so both
  // are refused, and HKEY_CURRENT_CONFIG is not in the table.
  const Case roots[] = {
      {"HKEY_CLASSES_ROOT", true, os::HKEY_CLASSES_ROOT},   {"HKEY_CURRENT_USER", true, os::HKEY_CURRENT_USER},
      {"HKEY_LOCAL_MACHINE", true, os::HKEY_LOCAL_MACHINE}, {"HKEY_USERS", true, os::HKEY_USERS},
      {"REG_SZ", true, os::HKEY_CLASSES_ROOT},  // a value of 1, whatever its group
      {"CSIDL_APPDATA", false, 0},              {"HKEY_CURRENT_CONFIG", false, 0},
      {"READ_ONLY", false, 0},
  };
  for (const Case& c : roots) {
    SCOPED_TRACE(c.name);
    // Reset for each case, so that a root left by the previous one cannot satisfy the check.
    platform::RegistryKey root = 0;
    EXPECT_EQ(c.found, getRegistryRootArgument(state, c.name, root));
    if (c.found) {
      EXPECT_EQ(c.root, root);
    }
  }

  // A script that changes the table changes what is accepted.
  state.run("Enumerators.HKEY_USERS = 7 Enumerators.MY_ROOT = 3.0 Enumerators.TEXT = '2'");
  platform::RegistryKey root = 0;
  // HKEY_USERS is now 7, outside the range of roots. MY_ROOT is the float 3.0, which has an exact
  // integer value and is accepted as 3. TEXT holds a string, which is refused although Lua could
  // convert '2' to a number.
  EXPECT_FALSE(getRegistryRootArgument(state, "HKEY_USERS", root));
  EXPECT_TRUE(getRegistryRootArgument(state, "MY_ROOT", root));
  EXPECT_EQ(os::HKEY_LOCAL_MACHINE, root);
  EXPECT_FALSE(getEnumeratorValue(state, "TEXT", value));
  // A missing name would now run a metamethod that raises an error. The lookup has to answer false
  // without letting that error out, as an error outside a protected call makes Lua abort the
  // program.
  state.run("setmetatable(Enumerators, {__index = function() error('no') end})");
  EXPECT_FALSE(getEnumeratorValue(state, "MISSING", value));
  state.run("Enumerators = 5");
  EXPECT_FALSE(getEnumeratorValue(state, "REG_SZ", value));
  // Every lookup above, found or not, has to leave the stack as it found it.
  EXPECT_EQ(0, lua_gettop(state));
}

// Numbers without a name give an empty text, not a null pointer, which EXPECT_STREQ would tell
// apart. That holds past the end, as for 27, and in a gap: 5 lies between REG_DWORD and REG_LINK.
TEST(Enumerators, NamesOfNumbers) {
  EXPECT_STREQ("NONE", deviceTypeName(0));
  EXPECT_STREQ("NNRU_QWC", deviceTypeName(24));
  EXPECT_STREQ("V22", deviceTypeName(26));
  EXPECT_STREQ("", deviceTypeName(27));
  EXPECT_STREQ("ACCESS_DENIED", deviceStateName(2));
  EXPECT_STREQ("", deviceStateName(3));
  EXPECT_STREQ("REG_QWORD", registryTypeName(11));
  EXPECT_STREQ("", registryTypeName(5));
}

}  // namespace
}  // namespace zet::scripting
