// The wizard's small dialogs with sample texts: demos "wizard-about",
// "wizard-locked-files", "wizard-file-exists", "wizard-release-notes" and
// "wizard-details". The pages themselves are seen by running the installer
// on the headless screen with a script (ZET_WIZARD_SCRIPT, "shot PATH").
#include "tools/uishot/demo_window.h"
#include "wizard/common_dialogs.h"

namespace {

using zet::os::DemoRegistrar;
using zet::os::HWND;

HWND about() { return zet::wizard::openPreviewDialog("about"); }
HWND lockedFiles() { return zet::wizard::openPreviewDialog("locked-files"); }
HWND fileExists() { return zet::wizard::openPreviewDialog("file-exists"); }
HWND releaseNotes() { return zet::wizard::openPreviewDialog("release-notes"); }
HWND details() { return zet::wizard::openPreviewDialog("details"); }

const DemoRegistrar aboutRegistrar("wizard-about", &about);
const DemoRegistrar lockedRegistrar("wizard-locked-files", &lockedFiles);
const DemoRegistrar existsRegistrar("wizard-file-exists", &fileExists);
const DemoRegistrar notesRegistrar("wizard-release-notes", &releaseNotes);
const DemoRegistrar detailsRegistrar("wizard-details", &details);

}  // namespace
