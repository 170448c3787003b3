// The device shell's "Open" of a document (its execute call with the verb
// "Open"). The program the simulated registry associates with the
// document's type starts as a device process with the document; every
// request is recorded as one line in the root's ".device/shell.log", so
// that tests and people can see what was opened.
#pragma once

#include <string>

#include "os/ui/core/window_tree.h"

namespace zet::os {

constexpr uint32_t ERROR_NO_ASSOCIATION = 1155;

// Opens `document`: a program (".exe") runs itself; a link ("http:...")
// runs the program of its scheme's class; any other file the program of
// its extension's class (HKEY_CLASSES_ROOT\.ext names the class, whose
// "Shell\Open\Command" is the command line, "%1" the document). False with
// the last error set when nothing could be started (ERROR_NO_ASSOCIATION
// for a type without a program).
bool shellExecuteOpen(HWND owner, const char16_t* document, int show);

// Host path of the record of the shell's opens.
std::string shellLogPath();

}  // namespace zet::os
