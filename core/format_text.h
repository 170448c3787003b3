// Filling the numbered placeholders "{1}", "{2}"... of user texts, and the
// case-insensitive comparison used for names and words.
#pragma once

#include "os/cstring.h"

namespace zet::core {

// More arguments than this give an empty text.
constexpr unsigned kMaxFormatArguments = 100;

// Fills the placeholders of the template with `count` const char16_t*
// arguments (a null argument fills nothing). A placeholder that is empty,
// out of range or not a number, or a count above 100, gives an empty text.
void formatText(CString& out, const char16_t* text, unsigned count, ...);

// formatText with two arguments, e.g. "{1}/{2}" to join path parts.
void formatText2(CString& out, const char16_t* text, const char16_t* first, const char16_t* second);

// Compares two texts after lowering each 16-bit unit; only the sign (and 0)
// has meaning.
int compareNoCase(const char16_t* first, const char16_t* second);

}  // namespace zet::core
