// The script class `Hal`: one platform-services layer with its host-library
// methods. Each method converts its Lua arguments, calls one operation of
// the layer and pushes the layer's answer; none raises a Lua error. The
// order of the method table fixes the method numbers; methods are appended
// in the library's order.
#pragma once

#include "platform/platform_services.h"
#include "scripting/script_class.h"

namespace zet::scripting {

const ScriptClass<platform::PlatformServices>& halClass();

// Closes the files and registry keys the script's Hal methods opened and
// the script left open; after the state is closed.
void closeScriptHandles(ScriptObjects& objects);

}  // namespace zet::scripting
