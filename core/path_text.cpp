/*
 * Splits, normalises, compares and shortens paths as plain text. The splitting functions all rest
 * on findLastPathSeparator and findExtensionStart, so a change to either moves every name, folder
 * and extension result together. The comparisons first try the text as written and build normal
 * forms through normalDevicePath only when a path has empty, "." or ".." parts or is the bare
 * root. compactPathToWidth stands apart and measures its text through the window it is given.
 */
#include "core/path_text.h"

#include <string>
#include <utility>

#include "core/format_text.h"
#include "core/text_utils.h"
#include "os/wide_text.h"

namespace zet::core {
namespace {

const char16_t* const kDoubleExtensions[] = {u".tjf.zip", u".shp.zip", u".icm.dgn"};

}  // namespace

int findLastPathSeparator(const CString& path) {
  for (int i = path.GetLength() - 1; i >= 0; --i)
    if (isPathSeparator(path[i])) return i;
  return -1;
}

int fileNameStart(const CString& path) { return findLastPathSeparator(path) + 1; }

CString getFileName(const CString& path) { return path.Mid(fileNameStart(path)); }

CString getFolderPart(const CString& path) { return path.Left(fileNameStart(path)); }

// A file directly in the root, such as "\a.txt", gives an empty text, not "\".
CString getParentFolder(const CString& path) {
  int separator = findLastPathSeparator(path);
  return separator < 0 ? CString() : path.Left(separator);
}

CString toBackslashes(const CString& path) {
  CString result(path);
  result.Replace(u'/', u'\\');
  return result;
}

CString addTrailingBackslash(const CString& path) {
  CString result = toBackslashes(path);
  // The converted copy serves only for the test; the result keeps the path's own separators, so
  // "a/b/" comes back unchanged and "a/b" becomes "a/b\".
  if (result.IsEmpty() || result[result.GetLength() - 1] == u'\\') return path;
  return path + u'\\';
}

CString removeTrailingSeparator(const CString& path) {
  CString result = addTrailingBackslash(path);
  // After the call above a non-empty path ends in a separator, so cutting one unit is right
  // whether or not the path had one. The length test keeps the root "\" and the empty path.
  if (result.GetLength() >= 2) result.Truncate(result.GetLength() - 1);
  return result;
}

CString appendCharacter(const CString& path, char16_t unit) { return path + unit; }

int findExtensionStart(const CString& path) {
  int length = path.GetLength();
  for (const char16_t* extension : kDoubleExtensions) {
    int extensionLength = static_cast<int>(CString(extension).GetLength());
    // The path must be longer than the double extension: "data.SHP.zip" gives 12 - 8 = 4, while
    // ".shp.zip" alone falls through to its last dot and has the extension "zip".
    if (length > extensionLength && compareNoCase(path.c_str() + length - extensionLength, extension) == 0)
      return length - extensionLength;
  }
  int dot = path.ReverseFind(u'.');
  // The dot must lie behind the first unit of the file name: ".profile" has no extension, and
  // neither has "a.b\c", whose dot belongs to a folder.
  if (dot >= 0 && dot > fileNameStart(path)) return dot;
  return length;
}

CString getExtension(const CString& path) {
  // Without an extension the start is the path's length and the count is -1; a path ending in a
  // bare dot gives 0. Both yield an empty text.
  int count = path.GetLength() - findExtensionStart(path) - 1;
  return count > 0 ? path.Right(count) : CString();
}

CString getNameWithoutExtension(const CString& path) {
  int start = fileNameStart(path);
  int extension = findExtensionStart(path);
  return extension < start ? path.Mid(start) : path.Mid(start, extension - start);
}

CString removeExtension(const CString& path) { return path.Left(findExtensionStart(path)); }

CString normalDevicePath(std::u16string_view path) {
  if (path.empty()) return CString();
  std::u16string normal;
  normal.reserve(path.size() + 1);
  // A path ending in a separator yields one last empty part at start == size, which is skipped.
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = start;
    while (end < path.size() && !isPathSeparator(path[end])) ++end;
    const std::u16string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == std::u16string_view(u".")) continue;
    if (part == std::u16string_view(u"..")) {
      if (normal.empty()) return CString();
      // Every part was added with a "\" before it, so rfind always finds one. "a/./b/../c" grows
      // to "\a\b", falls back to "\a" and ends as "\a\c".
      normal.erase(normal.rfind(u'\\'));
      continue;
    }
    normal.append(1, u'\\').append(part);
  }
  return normal.empty() ? CString(u"\\") : CString(std::move(normal));
}

namespace {

// The file copier asks for every file whether it lies in a folder: these
// stay inline.
inline bool isSeparator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

inline bool sameUnitNoCase(char16_t a, char16_t b) { return a == b || os::lowerUnit(a) == os::lowerUnit(b); }

// The path without its leading and trailing separators.
std::u16string_view innerPart(std::u16string_view path) {
  while (!path.empty() && isSeparator(path.front())) path.remove_prefix(1);
  while (!path.empty() && isSeparator(path.back())) path.remove_suffix(1);
  return path;
}

// Whether the inner part of a path is in normal form but for the kind of
// its separators: no empty, "." or ".." part. Most paths are, and are then
// compared as they are written.
bool isPlain(std::u16string_view inner) {
  std::size_t partStart = 0;
  for (std::size_t i = 0; i <= inner.size(); ++i) {
    if (i < inner.size() && !isSeparator(inner[i])) continue;
    const std::size_t length = i - partStart;
    // With a length of 1 or 2, a dot at both ends means "." or ".."; a name such as ".a" passes.
    // An empty inner path, as the root has, counts as not plain and takes the route through the
    // normal form.
    if (length == 0 || (length <= 2 && inner[partStart] == u'.' && inner[i - 1] == u'.')) return false;
    partStart = i + 1;
  }
  return true;
}

// Whether the inner path is the inner folder or lies below it, case ignored
// and separators alike.
bool startsWithFolder(std::u16string_view path, std::u16string_view folder) {
  if (folder.empty()) return true;
  // The unit behind the folder's text must be a separator, or "\ab" would count as lying in "\a".
  if (path.size() < folder.size() || (path.size() > folder.size() && !isSeparator(path[folder.size()]))) {
    return false;
  }
  // From the end, where paths below one folder differ first.
  for (std::size_t i = folder.size(); i-- > 0;) {
    const bool bothSeparators = isSeparator(path[i]) && isSeparator(folder[i]);
    if (!bothSeparators && !sameUnitNoCase(path[i], folder[i])) return false;
  }
  return true;
}

}  // namespace

bool isSamePath(const CString& first, const CString& second) {
  if (first.IsEmpty() || second.IsEmpty()) return first.IsEmpty() && second.IsEmpty();
  // Two paths that each lie in the other are the same. One whose ".." climbs above the root lies
  // in nothing, so it is not even the same as itself.
  return isInFolder(first.view(), second.view()) && isInFolder(second.view(), first.view());
}

bool isInFolder(std::u16string_view path, std::u16string_view folder) {
  if (path.empty() || folder.empty()) return false;
  const std::u16string_view innerPath = innerPart(path);
  const std::u16string_view innerFolder = innerPart(folder);
  if (isPlain(innerPath) && isPlain(innerFolder)) return startsWithFolder(innerPath, innerFolder);
  const CString normalPath = normalDevicePath(path);
  const CString normalFolder = normalDevicePath(folder);
  if (normalPath.IsEmpty() || normalFolder.IsEmpty()) return false;
  return startsWithFolder(innerPart(normalPath.view()), innerPart(normalFolder.view()));
}

CString pathBelowFolder(std::u16string_view path, std::u16string_view folder) {
  const std::u16string_view innerPath = innerPart(path);
  const std::u16string_view innerFolder = innerPart(folder);
  if (!innerFolder.empty() && isPlain(innerPath) && isPlain(innerFolder) &&
      startsWithFolder(innerPath, innerFolder)) {
    // Units were matched one to one, so the folder's length is also the length of its part in the
    // path. "/a/b/c" below "\a" gives "/b/c", with the path's own separators.
    return CString(innerPath.substr(innerFolder.size()));
  }
  const CString normalPath = normalDevicePath(path);
  const CString normalFolder = normalDevicePath(folder);
  if (normalPath.IsEmpty() || normalFolder.IsEmpty() || !isInFolder(normalPath.view(), normalFolder.view())) {
    return CString();
  }
  // The root is the one normal folder that ends in a separator; cutting its length would take the
  // leading "\" from the result.
  if (normalFolder == u"\\") return normalPath == u"\\" ? CString() : normalPath;
  return normalPath.Mid(normalFolder.GetLength());
}

CString compactPathToWidth(const TextMeasuringWindow* window, const CString& path, bool keepLastComponent) {
  CString text = toBackslashes(path);
  // A text that already holds "..." is returned before anything is cut, even the file name.
  if (text.Find(u"...") >= 0) return text;
  if (!keepLastComponent) {
    int separator = text.ReverseFind(u'\\');
    if (separator >= 0) text.Truncate(separator);
  }
  bool trailingSeparator = text.GetLength() > 3 && text[text.GetLength() - 1] == u'\\';
  // Left in place, a trailing separator would count as the end of one more folder, and the loop
  // could remove the last component.
  if (trailingSeparator) text.Truncate(text.GetLength() - 1);

  int available = window ? window->clientWidth() - static_cast<int>(window->clientWidth() * 0.1) : 0;
  if (window && !text.IsEmpty() && available >= 1) {
    int position = 0;
    int afterEllipsis = -1;  // index of the separator that follows "..."
    while (window->textWidth(text) > available) {
      if (afterEllipsis < 0) {
        int first = text.Find(u'\\', position);
        int second = first < 0 ? -1 : text.Find(u'\\', first + 1);
        if (second < 0 || second == first + 1) break;
        // Replacing a name of one or two units with "..." would not shorten the text, so the
        // search moves on to the next folder.
        if (second - first - 1 < 3) {
          position = second;
          continue;
        }
        // "\docs\projects\plan.txt" becomes "\...\projects\plan.txt" with afterEllipsis at 0 + 4;
        // later rounds delete from there up to the next separator, giving "\...\plan.txt".
        text = text.Left(first + 1) + u"..." + text.Mid(second);
        afterEllipsis = first + 4;
      } else {
        // The last component is never removed.
        int next = text.Find(u'\\', afterEllipsis + 1);
        if (next < 0) break;
        text.Delete(afterEllipsis, next - afterEllipsis);
      }
    }
  }
  // The trailing separator goes back on whatever path was taken, so that
  // the result does not depend on whether a window was given.
  if (trailingSeparator) text += u'\\';
  return text;
}

}  // namespace zet::core
