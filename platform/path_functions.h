// Path and text functions of the file operations. Both '/' and '\' count as
// separators; nothing here touches the file system.
#pragma once

#include <cstdint>
#include <vector>

#include "os/cstring.h"

namespace zet::platform {

// Joins two parts with exactly one separator between them (a separator the
// parts already carry is kept, "/" is added when neither has one); an empty
// part gives the other.
CString combinePath(const CString& first, const CString& second);

// The first index at or after `start` where `searched` matches ignoring
// case; -1 when there is none.
int findNoCase(const CString& text, const CString& searched, int start);
// The extension may be given with or without its '.'; compared ignoring case.
bool hasExtension(const CString& name, const CString& extension);
// Lead bytes from 192 start sequences of 2, 3 or 4 bytes; other bytes are
// taken as code units unchanged. False for a sequence cut off by the end.
bool decodeUtf8(const uint8_t* begin, const uint8_t* end, CString& out);
CString toForwardSlashes(const CString& path);
// The number of leading ".." steps; the rest after them goes to `rest` when
// there is at least one.
int countParentSteps(const CString& path, CString& rest);
// The path taken from the base folder (one folder up per ".." step); a path
// with a drive letter, or an empty base, gives the path.
CString resolveRelativePath(const CString& base, const CString& path);
// The target relative to the base folder; the target itself when not even
// their first components match.
CString makeRelativePath(const CString& base, const CString& target);
// The path, then the path cut before its last separator, and so on while
// that separator is not the first character: "/a/b/c", "/a/b", "/a".
void pathPrefixes(const CString& path, std::vector<CString>& prefixes);
// Appends the non-empty tokens between any of the separator characters.
void splitText(const CString& text, const CString& separators, std::vector<CString>& tokens);

}  // namespace zet::platform
