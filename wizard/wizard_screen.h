// Where the wizard is shown: the X11 presenter when DISPLAY is set, or,
// for tests, the headless screen driven by a script of input steps.
#pragma once

#include <cstdint>
#include <string>

#include "os/ui/classlib/dialog.h"

namespace zet::wizard {

// The environment variable that holds the headless script: uishot's steps
// ("tap X Y", "hold X Y MS", "key RETURN", "chars \"x\"", "wait MS",
// "close" for the screen's window closed by the person, "rotate" for the
// device turned)
// separated by ';', and
// "shot PATH", which writes the screen as PNG to PATH and the window tree
// beside it (PATH with ".txt"). Three steps stop the installation at a
// known point: "hold PERCENT" arms a hold at that share of the copy (also
// while held: it applies after the release), "held" waits until the
// engine's worker stops there (or the run ends), and "release" lets it go
// on; steps after a release wait for the run's end or a box it shows.
// "ended" waits until an installation has run to its end, so every box
// of the run must have been answered before it. "held" and "ended" pass at
// once when the wizard is not on the installation page. "closed" waits for
// the wizard to end by itself. "ready" waits until the page shown takes
// Next (its checks have passed, no script of its move runs) and no box is
// over it; "box" waits until a box is over the wizard, other than the one
// an earlier "box" waited for (which may still be closing after the key
// that answered it); "script" waits
// until the wizard waits for a script of a page (past its first second).
constexpr char kWizardScriptVariable[] = "ZET_WIZARD_SCRIPT";

// Runs the dialog modally on the screen of the run. False, with the reason
// in `error`, when there is no screen to show it on.
bool runOnScreen(os::CDialog& dialog, intptr_t& result, std::string& error);

// Plays the script while the dialog runs modally on the headless screen;
// when the steps are used up and the dialog is still open, it ends with
// `leftOpenResult`. False on a bad script or a shot that was not written.
bool runScripted(os::CDialog& dialog, const std::string& script, intptr_t leftOpenResult, intptr_t& result,
                 std::string& error);

}  // namespace zet::wizard
