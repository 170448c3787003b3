// The `TI_` functions: the globals through which a script asks the run's
// installer about features, installer variables, installed products,
// operating-system versions and redistributable errors, talks to the user
// and the log, and runs package and assembly installers on the target.
//
// Every function checks its argument count and types before anything
// happens and answers bad arguments, or a script that replaced
// InstallerController, with its failure value; none raises a Lua error.
#pragma once

#include <lua.hpp>

#include "os/cstring.h"

namespace zet::scripting {

// Sets the forty-two functions as globals, in their fixed order.
void registerInstallerFunctions(lua_State* state);

}  // namespace zet::scripting
