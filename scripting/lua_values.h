// Values crossing between the installer and its scripts. Texts go to Lua as
// UTF-8 and come back from it as UTF-8, both ways without loss of the
// well-formed part: a unit or byte that cannot be converted becomes U+FFFD
// rather than emptying the whole text. Numbers cross as 32-bit values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <lua.hpp>

#include "os/cstring.h"

namespace zet::scripting {

// The UTF-8 form of a text handed to Lua.
std::string scriptText(const CString& text);
// A text Lua gave back (bytes, not NUL-terminated).
CString textFromScript(const char* bytes, std::size_t length);

void pushText(lua_State* state, const CString& text);
// Pushes the global of that name without metamethods (which a script may
// have put on the globals table, and which could raise errors); returns its
// type.
int pushRawGlobal(lua_State* state, const char* name);
// The string or number at the index as text; the empty text for other values.
CString textArgument(lua_State* state, int index);
// The number at the index cut to its low 32 bits (a fraction is dropped);
// 0 for a value that is not a number.
uint32_t uint32Argument(lua_State* state, int index);

}  // namespace zet::scripting
