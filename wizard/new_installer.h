// Saving the newer installer the update bulletin offers: a storage with room
// for it is chosen, and the run is switched to downloading it there and
// starting it (run mode 8). When the best storage is short of room the
// wizard lets the user pick a folder; without a window only a storage
// chosen on its own serves.
#pragma once

#include "engine/installer.h"

namespace zet::wizard {

// False, with the reason told through the run's prompts, when the bulletin
// offers no newer installer or no storage can hold it.
bool saveNewInstaller(engine::Installer& installer);

}  // namespace zet::wizard
