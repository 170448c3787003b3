// Pattern searches that end within the script's limits. The library's
// string.find, string.match, string.gmatch and string.gsub backtrack: a
// pattern of a few quantifiers over a long text takes its length to their
// power in steps, inside one call of the library, where the instruction
// hook never looks. Each search that could take long is first walked by a
// meter that backtracks as the library does, counting its steps and
// stopping the script when its time is over or its run is cancelled; the
// library's own function then gives the results, so they are the library's.
#pragma once

#include <lua.hpp>

namespace zet::scripting {

// Replaces the four functions in the state's opened string library.
void guardPatternSearches(lua_State* state);

}  // namespace zet::scripting
