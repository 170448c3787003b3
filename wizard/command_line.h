// The installer's command line: the device hands a program one text, which
// is split into blank-separated tokens (a token may be quoted) and read as
// keywords with their values.
#pragma once

#include "engine/installer_options.h"
#include "os/cstring.h"

namespace zet::wizard {

// The token at `position` (blanks U+0020 skipped first; a quoted token runs
// to the next quote, without the quotes); the position moves behind it.
// False at the end of the text, and at a quote that is never closed.
bool nextToken(const CString& source, int& position, CString& token);

// Fills `options` from its defaults with the keywords from `position` on;
// the value of "use_full_installer" goes to fullInstallerPath. False when a
// value is missing or not allowed; what was read before stays applied.
bool parseOptions(const CString& source, int& position, engine::InstallerOptions& options,
                  CString& fullInstallerPath);

// The command line the device would hand over for these program arguments
// (UTF-8): joined with single blanks, an empty argument or one holding a
// blank put in quotes. False for an argument holding a quote, which no
// command line of the device can carry; the text is built anyway.
bool joinArguments(int count, const char* const* arguments, CString& commandLine);

}  // namespace zet::wizard
