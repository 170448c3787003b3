// Text helpers of the file layer: narrow text of the default code page to
// wide text, and the case folding of the natural sort order.
#pragma once

#include "os/cstring.h"

namespace zet::core {

// Narrow text of code page 0 as wide text; empty when it cannot be converted.
CString toWideString(const char* narrow);

// A UTF-16 unit folded to lower case through a two-level table (a page
// chosen by unit >> 5, then 32 entries); units without a mapping stay.
char16_t mapCharCase(char16_t unit);

}  // namespace zet::core
