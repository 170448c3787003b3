// UTF-8 and UTF-16 forms of device paths and names: host file names are
// UTF-8, device names UTF-16. Neither conversion changes the last error.
#pragma once

#include <string>
#include <string_view>

namespace zet::os {

std::string utf8FromWide(std::u16string_view text);
// The same, appended to `out`.
void appendUtf8(std::u16string_view text, std::string& out);
std::u16string wideFromUtf8(std::string_view text);

// The name in lower case, for keys that match ignoring case.
std::u16string lowerName(std::u16string_view name);

// Case-insensitive equality of two device names, unit by unit as the device
// compares them.
bool sameNameNoCase(std::u16string_view first, std::u16string_view second);

}  // namespace zet::os
