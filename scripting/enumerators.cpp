/*
 * Publishes groups of named numbers to Lua as one global table and reads them back by name. The
 * constant arrays serve two directions: registerEnumerators copies them into the table, and the
 * name functions search them directly, so a script's changes to the table affect
 * getEnumeratorValue but not the names returned for numbers. Since the groups share one flat
 * table, a name may occur in only one of them; a later group would overwrite it.
 */
#include "scripting/enumerators.h"

#include <cmath>

#include "os/device/registry.h"
#include "scripting/lua_values.h"

namespace zet::scripting {
namespace {

struct Constant {
  const char* name;
  int32_t value;
};

constexpr Constant kFileAccess[] = {{"READ_ONLY", 0}, {"WRITE", 1}};

constexpr Constant kRegistryViews[] = {{"DEFAULT", 0}, {"FORCE_32", 1}, {"FORCE_64", 2}};

constexpr Constant kDeviceStates[] = {{"DEVICE_CONNECTED", 0}, {"DEVICE_NOT_FOUND", 1}, {"ACCESS_DENIED", 2}};

// The codes of the device detection, in the order the table is filled.
constexpr Constant kDeviceTypes[] = {
    {"NONE", 0},       {"INVALID_DEVICE", 1}, {"VALID_DEVICE", 2}, {"RQ_11", 3},
    {"RQ_17", 4},      {"RQ_13", 5},          {"RQ_12", 6},        {"RQ_14", 7},
    {"RQ_15", 8},      {"LQV1", 9},           {"BRENQ", 10},       {"BRENQ_RTK", 11},
    {"RQ_16", 12},     {"WDK_30", 13},        {"FELDAR_QX", 14},   {"TS_MERON", 15},
    {"TS_KQ40I", 16},  {"TS_TSTOLVEX", 17},   {"GENERIC_WIN_MOBILE6", 18},
    {"NNRU_QWB", 19},  {"NNRU_QWC", 24},      {"BQ70", 20},        {"V22", 26},
    {"WIN32", 21},     {"WIN64", 22},         {"RQ18", 23},        {"EMULATED", 25},
};

// The platform's CSIDL numbers.
constexpr Constant kSpecialFolders[] = {
    {"CSIDL_APPDATA", 26},          {"CSIDL_BITBUCKET", 10},  {"CSIDL_CONTROLS", 3},
    {"CSIDL_DESKTOP", 0},           {"CSIDL_DESKTOPDIRECTORY", 16}, {"CSIDL_DRIVES", 17},
    {"CSIDL_FAVORITES", 6},         {"CSIDL_FONTS", 20},      {"CSIDL_MYMUSIC", 13},
    {"CSIDL_MYPICTURES", 39},       {"CSIDL_MYVIDEO", 14},    {"CSIDL_NETHOOD", 19},
    {"CSIDL_NETWORK", 18},          {"CSIDL_PERSONAL", 5},    {"CSIDL_PRINTERS", 4},
    {"CSIDL_PROGRAM_FILES", 38},    {"CSIDL_PROGRAMS", 2},    {"CSIDL_RECENT", 8},
    {"CSIDL_SENDTO", 9},            {"CSIDL_STARTMENU", 11},  {"CSIDL_STARTUP", 7},
    {"CSIDL_TEMPLATES", 21},        {"CSIDL_WINDOWS", 36},
};

// The table's own numbers for the roots, not the platform's root handles.
constexpr Constant kRegistryRoots[] = {
    {"HKEY_CLASSES_ROOT", 1}, {"HKEY_CURRENT_USER", 2}, {"HKEY_LOCAL_MACHINE", 3}, {"HKEY_USERS", 4}};
// Parallel to kRegistryRoots: the constant with value n has its key at index n - 1, so value 3
// gives os::HKEY_LOCAL_MACHINE. Both lists must change together, along with the range test in
// getRegistryRootArgument.
constexpr platform::RegistryKey kRootKeys[] = {os::HKEY_CLASSES_ROOT, os::HKEY_CURRENT_USER, os::HKEY_LOCAL_MACHINE,
                                               os::HKEY_USERS};

// The platform's value type numbers.
constexpr Constant kRegistryTypes[] = {
    {"REG_NONE", 0},  {"REG_SZ", 1},   {"REG_EXPAND_SZ", 2}, {"REG_BINARY", 3},
    {"REG_DWORD", 4}, {"REG_LINK", 6}, {"REG_MULTI_SZ", 7},  {"REG_QWORD", 11},
};

// Expects the table on top of the stack. The pushed integer moves it to -2, and lua_setfield pops
// the integer again, so the stack ends as it began.
template <std::size_t N>
void setConstants(lua_State* state, const Constant (&constants)[N]) {
  for (const Constant& constant : constants) {
    lua_pushinteger(state, constant.value);
    lua_setfield(state, -2, constant.name);
  }
}

// The 64-bit parameter holds both the signed device codes and the unsigned registry types without
// changing their value.
template <std::size_t N>
const char* nameOf(const Constant (&constants)[N], int64_t value) {
  for (const Constant& constant : constants)
    if (constant.value == value) return constant.name;
  return "";
}

}  // namespace

void registerEnumerators(lua_State* state) {
  lua_newtable(state);
  setConstants(state, kFileAccess);
  setConstants(state, kRegistryViews);
  setConstants(state, kDeviceStates);
  setConstants(state, kDeviceTypes);
  setConstants(state, kSpecialFolders);
  setConstants(state, kRegistryRoots);
  setConstants(state, kRegistryTypes);
  lua_setglobal(state, "Enumerators");
}

bool getEnumeratorValue(lua_State* state, const char* name, int32_t& value) {
  // Raw lookups: a metamethod a script put on the globals or on the table
  // must not raise errors in the middle of a method.
  bool found = false;
  if (pushRawGlobal(state, "Enumerators") == LUA_TTABLE) {
    lua_pushstring(state, name);
    if (lua_rawget(state, -2) == LUA_TNUMBER) {
      // Fractions are cut towards zero, so 2.7 counts as 2. NaN fails both comparisons below and
      // is refused, as is a number outside 32 bits, which keeps the cast defined.
      lua_Number number = std::trunc(lua_tonumber(state, -1));
      if (number >= INT32_MIN && number <= INT32_MAX) {
        value = static_cast<int32_t>(number);
        found = true;
      }
    }
    lua_pop(state, 1);
  }
  // Removes what pushRawGlobal left, table or not, so the stack is balanced on success and failure
  // alike.
  lua_pop(state, 1);
  return found;
}

bool getRegistryRootArgument(lua_State* state, const char* name, platform::RegistryKey& root) {
  int32_t value = 0;
  // A script may have changed the number, so its range is tested before it indexes kRootKeys.
  if (!getEnumeratorValue(state, name, value) || value < 1 || value > 4) return false;
  root = kRootKeys[value - 1];
  return true;
}

const char* deviceTypeName(int32_t type) { return nameOf(kDeviceTypes, type); }

const char* deviceStateName(int32_t state) { return nameOf(kDeviceStates, state); }

const char* registryTypeName(uint32_t type) { return nameOf(kRegistryTypes, type); }

}  // namespace zet::scripting
