// The constants scripts name registry roots, folders, value types, access
// modes, registry views, device states and device types by: one flat global
// table `Enumerators` of name -> integer. The host-library methods look the
// names up in it at every call, so a script that changes the table changes
// what they accept.
#pragma once

#include <cstdint>

#include <lua.hpp>

#include "platform/platform_services.h"

namespace zet::scripting {

// Creates the table and sets it as the global `Enumerators`.
void registerEnumerators(lua_State* state);
// The number `Enumerators[name]` holds now; false when the global is not a
// table or the field is not a number.
bool getEnumeratorValue(lua_State* state, const char* name, int32_t& value);
// The registry root a root constant names (values 1 to 4 of the table);
// false for any other name or value.
bool getRegistryRootArgument(lua_State* state, const char* name, platform::RegistryKey& root);

// Constant names of numbers; the empty text for numbers not listed.
const char* deviceTypeName(int32_t type);
const char* deviceStateName(int32_t state);
const char* registryTypeName(uint32_t type);

}  // namespace zet::scripting
