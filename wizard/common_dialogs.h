// The wizard's small dialogs that ask about files during an installation:
// a file that already exists, and files that running applications hold.
#pragma once

#include <vector>

#include "engine/installer_messages.h"
#include "os/cstring.h"

namespace zet::wizard {

// Buttons of the file-exists dialog.
constexpr int kFileExistsOverwriteButton = 1125;
constexpr int kFileExistsSkipButton = 1126;
constexpr int kFileExistsRenameButton = 1127;

// Buttons of the locked-files dialog.
constexpr int kLockedFilesExitButton = 1113;
constexpr int kLockedFilesIgnoreButton = 1114;
constexpr int kLockedFilesRetryButton = 1115;

// The button that ended the dialog (another value when it was closed);
// `applyToAll` receives the state of its "Apply to all" box.
int showFileExistsDialog(const CString& fileName, bool& applyToAll);
// The applications are listed by name and process id.
int showLockedFilesDialog(const std::vector<engine::LockingApplication>& applications);

}  // namespace zet::wizard
