/*
 * Joins, splits, compares and decodes path text without looking at the disk. The relative path
 * functions build on the others: one counts the leading parent steps, cuts that many folders off
 * the base and joins the rest, and the other splits both paths into components and rebuilds the
 * difference. Results go through the same join, so stray separators at the seams do not pile up.
 */
#include "platform/path_functions.h"

#include "core/path_text.h"
#include "core/text_utils.h"
#include "os/wide_text.h"

namespace zet::platform {
namespace {

using core::isPathSeparator;

bool sameNoCase(char16_t a, char16_t b) { return os::lowerUnit(a) == os::lowerUnit(b); }

// The non-empty components between separators.
std::vector<CString> pathComponents(const CString& path) {
  std::vector<CString> parts;
  splitText(path, u"\\/", parts);
  return parts;
}

// The folder above: the path cut before its last separator (trailing
// separators do not count; a leading one stays as the root); empty when
// there is none.
CString cutLastComponent(const CString& path) {
  CString folder = path;
  while (!folder.IsEmpty() && isPathSeparator(folder[folder.GetLength() - 1])) folder.Truncate(folder.GetLength() - 1);
  int separator = core::findLastPathSeparator(folder);
  // A separator at index 0 is kept, so "/a" gives "/"; cutting "/" once more gives an empty text.
  return separator < 0 ? CString() : folder.Left(separator == 0 ? 1 : separator);
}

}  // namespace

CString combinePath(const CString& first, const CString& second) {
  if (first.IsEmpty()) return second;
  if (second.IsEmpty()) return first;
  bool firstEnds = isPathSeparator(first[first.GetLength() - 1]);
  bool secondStarts = isPathSeparator(second[0]);
  // Exactly one side brings a separator, so plain joining is enough. When both do, as in "a/" and
  // "/b", the second one's is dropped further down.
  if (firstEnds != secondStarts) return first + second;
  if (!firstEnds) return first + u"/" + second;
  return first + second.Mid(1);
}

int findNoCase(const CString& text, const CString& searched, int start) {
  if (start < 0) start = 0;
  int length = text.GetLength(), wanted = searched.GetLength();
  // An empty searched text matches at once at the start index, provided that lies within the text
  // or at its end.
  for (int at = start; at + wanted <= length; ++at) {
    int matched = 0;
    while (matched < wanted && sameNoCase(text[at + matched], searched[matched])) ++matched;
    if (matched == wanted) return at;
  }
  return -1;
}

bool hasExtension(const CString& name, const CString& extension) {
  CString bare = !extension.IsEmpty() && extension[0] == u'.' ? extension.Mid(1) : extension;
  int length = name.GetLength(), tail = bare.GetLength();
  // The length check comes first so that the index of the dot cannot be negative.
  if (length <= tail || name[length - tail - 1] != u'.') return false;
  return name.Right(tail).CompareNoCase(bare) == 0;
}

bool decodeUtf8(const uint8_t* begin, const uint8_t* end, CString& out) {
  out.Empty();
  for (const uint8_t* p = begin; p < end;) {
    uint8_t lead = *p;
    int extra = lead >= 240 ? 3 : lead >= 224 ? 2 : lead >= 192 ? 1 : 0;
    if (extra == 0) {
      out.AppendChar(lead);
      ++p;
      continue;
    }
    // The lead byte and its extra bytes must all lie before the end; on failure the output keeps
    // what was decoded so far.
    if (end - p <= extra) return false;
    // The mask leaves the lead's payload bits, 5, 4 or 3 of them. E2 82 AC starts with 2 and grows
    // to 0x20AC.
    uint32_t code = lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) code = (code << 6) | (p[i] & 0x3F);
    p += extra + 1;
    // Leads from 0xF5 reach past the last code point; no pair can stand for that.
    if (code > 0x10FFFF) code = 0xFFFD;
    if (code > 0xFFFF) {
      // Splits the code into a surrogate pair: 0x1F600 leaves 0xF600, which gives D83D and DE00.
      code -= 0x10000;
      out.AppendChar(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.AppendChar(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.AppendChar(static_cast<char16_t>(code));
    }
  }
  return true;
}

CString toForwardSlashes(const CString& path) {
  CString result = path;
  result.Replace(u'\\', u'/');
  return result;
}

int countParentSteps(const CString& path, CString& rest) {
  int steps = 0, at = 0, length = path.GetLength();
  // A step must end at a separator or at the end of the text, so "..a" is an ordinary name.
  // "../../a" gives 2 steps and the rest "a".
  while (at + 2 <= length && path[at] == u'.' && path[at + 1] == u'.' &&
         (at + 2 == length || isPathSeparator(path[at + 2]))) {
    ++steps;
    at = at + 2 == length ? length : at + 3;
  }
  if (steps > 0) rest = path.Mid(at);
  return steps;
}

CString resolveRelativePath(const CString& base, const CString& path) {
  if (base.IsEmpty()) return path;
  if (path.GetLength() >= 2 && path[1] == u':') return path;
  // Filled beforehand because the count leaves it untouched when there are no steps.
  CString rest = path;
  int steps = countParentSteps(path, rest);
  CString folder = base;
  // With more steps than folders the base becomes empty, and the join then returns the rest alone.
  for (int i = 0; i < steps; ++i) folder = cutLastComponent(folder);
  return combinePath(folder, rest);
}

CString makeRelativePath(const CString& base, const CString& target) {
  std::vector<CString> from = pathComponents(base), to = pathComponents(target);
  std::size_t common = 0;
  while (common < from.size() && common < to.size() && from[common].CompareNoCase(to[common]) == 0) ++common;
  // With nothing in common, such as different drives, no relative path can be formed.
  if (common == 0) return target;
  CString result;
  for (std::size_t i = common; i < from.size(); ++i) {
    // A "." in the base is no level of its own and needs no step up. From "/a/b" to "/a/c/d" the
    // result is "../c/d".
    if (from[i] != u".") result = combinePath(result, u"..");
  }
  for (std::size_t i = common; i < to.size(); ++i) result = combinePath(result, to[i]);
  return result;
}

void pathPrefixes(const CString& path, std::vector<CString>& prefixes) {
  prefixes.push_back(path);
  CString current = path;
  for (;;) {
    int separator = core::findLastPathSeparator(current);
    // Also stops at a leading separator, so the root itself is not listed.
    if (separator <= 0) break;
    current = current.Left(separator);
    prefixes.push_back(current);
  }
}

void splitText(const CString& text, const CString& separators, std::vector<CString>& tokens) {
  CString token;
  int position = 0;
  while (core::tokenize(text, token, separators, position, false)) {
    if (!token.IsEmpty()) tokens.push_back(token);
  }
}

}  // namespace zet::platform
