// What an installation leaves pending until the wizard has closed: moves of
// files that were in use, and the Active Setup keys of the program. Both are
// start-up courses of their own ("finalize_registrations",
// "validate_registrations").
#pragma once

namespace zet::engine {

class Installer;

// Deletes the program's Active Setup keys of the current user; then,
// with administrative rights, applies the pending paths and, when all were
// applied, deletes the keys of the machine; the installed log is written
// again either way. Without the rights the kept installer is started to do
// it. False when a pending move is still waiting or a write failed.
bool finalizeRegistrations(Installer& installer);
// Deletes the program's Active Setup keys of the current user.
bool runActiveSetupUpdate(Installer& installer);

}  // namespace zet::engine
