// Changes to the device itself that frame or follow an installation: the
// security policy that would make the device ask before every unsigned
// file is relaxed for the installation and put back afterwards, and the
// look of the device shell (scroll bars, colours, animation) is set to
// what the field applications are drawn for.
#pragma once

#include "platform/platform_services.h"

namespace zet::engine {

// Switches the policy value from 0 to 1; true only when it did, so that
// only a value this run changed is put back.
bool relaxSecurityPolicy(platform::PlatformServices& services);
void restoreSecurityPolicy(platform::PlatformServices& services);

// Sets the shell's look values of "System\GWE" by the device type and the
// OS version; a value is written only when it changes.
void applyDeviceLookValues(platform::PlatformServices& services);

}  // namespace zet::engine
