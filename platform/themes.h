// The background themes of the user interface, and the resource suffixes of
// their colour schemes and of the screen classes.
#pragma once

#include <cstdint>
#include <vector>

#include "os/cstring.h"

namespace zet::platform {

constexpr int32_t kThemeNone = -1;
constexpr int32_t kThemeDark = 0;
constexpr int32_t kThemeHarlen = 7;

// The theme of a name, ignoring case; 0 (Dark) for any other name.
int32_t parseTheme(const CString& name);
// The theme of exactly that name, ignoring case; false for a name outside
// the table.
bool findThemeByName(const CString& name, int32_t& theme);
// Whether the id is one of the table's.
bool isKnownTheme(int32_t theme);
// "Dark" for an id outside the table.
CString themeName(int32_t theme);
// "_cs1".."_cs4", or empty for a theme without a colour scheme.
CString colourSchemeSuffix(int32_t theme);
// "", "_ic", "_ppc", "_ppc_wide"; the list is cleared first.
void screenClassSuffixes(std::vector<CString>& suffixes);

}  // namespace zet::platform
