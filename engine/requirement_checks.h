// The requirement check scripts: each requirement of the run names a Lua
// script shipped in the resource package whose "check" function says
// whether the device meets it, and why not.
#pragma once

#include "os/cstring.h"

namespace zet::engine {

class Installer;

// Runs the check of one requirement with its parameter. False, with the
// script's second result as the message, when the first result is not 1;
// false with an empty message when the requirement has no script or the
// script cannot be loaded or called.
bool runCheckScript(Installer& installer, const CString& name, const CString& parameter, CString& message);

}  // namespace zet::engine
