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
// The longest text the installer writes for a script into its log, a
// message box or the registry: a longer one is cut (log, box) or refused
// (registry), with the reason in the log, rather than copied whole.
constexpr std::size_t kMaxScriptTextBytes = std::size_t(1) << 16;
// The length in bytes of the string or number at the index; 0 for other values.
std::size_t textArgumentBytes(lua_State* state, int index);
// textArgument of at most `most` bytes: a longer text is cut where a
// character starts, and the log says that `function` cut it.
CString textArgumentCut(lua_State* state, int index, std::size_t most, const char* function);
// The number at the index cut to its low 32 bits (a fraction is dropped);
// 0 for a value that is not a number.
uint32_t uint32Argument(lua_State* state, int index);

// Replaces the field of the table on top of the stack with `function`,
// which gets the field's old value (the library's own function) as its
// upvalue 1. Scripts get no debug library, so that upvalue stays out of
// their reach.
void wrapField(lua_State* state, const char* name, lua_CFunction function);
// For a function of ours standing in for one of the library's: calls the
// library's function below the arguments on top of the stack, as lua_call
// with all results. An error the library raises names the place in the
// script that called ours, as when the script calls the library itself;
// one raised elsewhere (in a function of the script the library called,
// which `raisedElsewhere` tells) passes as it is.
void callInPlace(lua_State* state, int arguments, const bool* raisedElsewhere = nullptr);
// For a wrapper: calls its upvalue 1 in place with the arguments as they
// are now and returns all its results.
int callWrapped(lua_State* state, const bool* raisedElsewhere = nullptr);

}  // namespace zet::scripting
