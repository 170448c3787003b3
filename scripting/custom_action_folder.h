// The folder the running custom action's files were unpacked into. It is
// process-wide: the runner sets it before an action runs, and the script
// functions that look for the action's files read it. It keeps its value
// after the action (the folder itself is removed).
#pragma once

#include "os/cstring.h"

namespace zet::scripting {

void setCustomActionExecFolder(const CString& folder);
// Empty until an action with files has run.
CString getCustomActionExecFolder();

}  // namespace zet::scripting
