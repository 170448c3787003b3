// The crash report: what a fault leaves behind for support. Each report
// goes to the next of ten rotating folders "SupportInfo/Dumps/0".."9" in the
// user-data folder ("dumps.ini" remembers the last one) and holds a copy of
// the application log, the user's last job with its side files and data
// folders, and the device's crash dump.
#pragma once

#include "os/cstring.h"

namespace zet::core {

// Writes the report below the process's user-data folder; true when it was
// written and the log copied. Every failing step is logged "APPCRASH: ...".
bool writeCrashReport();
// The same below another user-data folder.
bool writeCrashReport(const CString& userDataFolder);

// The job the user worked on last, from "tvf_field/lastjobs.ini" in the
// user-data folder; empty when there is none.
CString getLastJobPath();
CString getLastJobPath(const CString& userDataFolder);

// Copies an existing file into the folder under its own name, never over
// an existing one; the label names it in the log lines of a failure.
bool copyCrashFile(const CString& source, const CString& targetFolder, const CString& label);

}  // namespace zet::core
