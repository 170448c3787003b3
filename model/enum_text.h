// Enumerations written as texts: a table of texts indexed by value.
#pragma once

#include <cstdint>

#include "os/cstring.h"

namespace zet::model {

// The value whose text equals the text ignoring case among the first
// `count` entries; the fallback when none does.
int32_t parseEnumTextNoCase(const CString& text, const char16_t* const* texts, int32_t count, int32_t fallback);

// The text of a value below `count`, else the fallback value's text.
CString enumText(int32_t value, const char16_t* const* texts, int32_t count, int32_t fallback);

}  // namespace zet::model
