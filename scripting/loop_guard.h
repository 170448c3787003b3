// The library's loops that run as long as a script asks, in one call where
// the instruction hook never looks: table.insert, table.remove, table.move
// and table.concat go over whatever range a table's length or the
// arguments give (a table of fifty entries can have a length of 2^50, and
// a text with C metamethods passes for a table of any length), table.sort
// sorts it, and string.rep repeats the empty text any number of times.
// Their work goes in slices with a look at the script's limits between
// them, a long sort looks as it goes, and the empty repetition is the
// empty text at once.
#pragma once

#include <lua.hpp>

namespace zet::scripting {

// Replaces the six functions in the state's opened table and string libraries.
void guardLongLoops(lua_State* state);

}  // namespace zet::scripting
