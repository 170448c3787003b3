// The handlers of the wizard's pages by page kind: the installer object
// makes the handler of every page it shows through this factory, which
// start-up hands it.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/installer.h"
#include "engine/wizard_page.h"

namespace zet::wizard {

// The handler of the page kind; null for a kind without one.
std::unique_ptr<engine::WizardPage> createPageHandler(engine::Installer& installer, int32_t kind);

}  // namespace zet::wizard
