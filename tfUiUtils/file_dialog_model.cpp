/*
 * Turns a device folder and a filter text into the entries, order and texts a file dialog shows,
 * and makes new folders. parseFileFilters yields the patterns, listFolder takes one of them and
 * collects entries through findEach and makeEntry, sortEntries orders them, and the format
 * functions turn sizes and times into text. A job file and its .Locked companion become one entry,
 * which may hold the companion's find record under the job's name. Paths go through
 * normaliseDevicePath before they are joined or cut. The functions keep no state between calls, so
 * the caller holds the lists.
 */
#include "tfUiUtils/file_dialog_model.h"

#include <algorithm>

#include "core/locale_table.h"
#include "core/path_text.h"
#include "core/translation_table.h"
#include "os/device/clock.h"
#include "os/device/files.h"
#include "os/last_error.h"
#include "tfUiUtils/file_icon_cache.h"

namespace zet::ui {

namespace {

constexpr const char16_t* kLockedSuffix = u".Locked";
// Counts the dot as well and must change together with kLockedSuffix, since listFolder cuts this
// many characters off a companion's name.
constexpr int kLockedSuffixLength = 7;
constexpr const char16_t* kJobExtension = u"tjf";
// The characters of a type name an entry keeps.
constexpr int kTypeNameKept = 79;
constexpr int kLastNewFolderNumber = 998;

// Only the whole text counts: "*.*;*.txt" is not recognised here, but matchesFilter asks again for
// each of its wildcards.
bool isAllFilesPattern(const CString& pattern) { return pattern == u"*.*" || pattern == u"*"; }

// The pattern inside the description's last parentheses, "" without one.
CString patternInParentheses(const CString& description) {
  // The last opening parenthesis is taken, so "Scans (raw) (*.txt)" gives "*.txt" and not "raw".
  const int open = description.ReverseFind(u'(');
  if (open < 0) return CString();
  const int close = description.Find(u')', open);
  if (close < 0) return CString();
  return description.Mid(open + 1, close - open - 1).Trim();
}

// A part that follows a description is its pattern unless it reads as a
// description itself.
bool looksLikePattern(const CString& part) { return part.Find(u'(') < 0 && part.Find(u' ') < 0; }

std::vector<CString> splitWildcards(const CString& pattern) {
  std::vector<CString> wildcards;
  int position = 0;
  for (;;) {
    CString one = pattern.Tokenize(u";", position);
    // Tokenize sets the position negative once no token is left, so it is tested before the text
    // is used; the last real token still comes with a valid position.
    if (position < 0) break;
    one.Trim();
    if (!one.IsEmpty()) wildcards.push_back(one);
  }
  return wildcards;
}

// '*' and '?' against a name, case ignored.
bool wildcardMatches(const char16_t* wildcard, const char16_t* name) {
  // The place after the latest '*' and the name position it was tried from are remembered. On a
  // mismatch that star swallows one more character and matching resumes there. With "*.tjf" and
  // "a.b.tjf" the first dot matches, 't' fails against 'b', and the star grows until it covers
  // "a.b".
  const char16_t* starWild = nullptr;
  const char16_t* starName = nullptr;
  // Only A to Z are folded; other letters, accented ones included, must match exactly.
  auto lower = [](char16_t c) -> char16_t { return c >= u'A' && c <= u'Z' ? c + 32 : c; };
  while (*name) {
    if (*wildcard == u'*') {
      starWild = ++wildcard;
      starName = name;
    } else if (*wildcard == u'?' || lower(*wildcard) == lower(*name)) {
      ++wildcard;
      ++name;
    } else if (starWild) {
      wildcard = starWild;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*wildcard == u'*') ++wildcard;
  // The name is used up here, so what is left of the wildcard may only be stars, which match
  // nothing.
  return *wildcard == 0;
}

bool sameName(const CString& a, const CString& b) { return a.CompareNoCase(b) == 0; }

bool contains(const std::vector<FileDialogEntry>& entries, const CString& name) {
  return std::any_of(entries.begin(), entries.end(), [&](const FileDialogEntry& e) { return sameName(e.name(), name); });
}

bool isExcluded(const ListingOptions& options, const CString& name) {
  return std::any_of(options.excludedNames.begin(), options.excludedNames.end(),
                     [&](const CString& excluded) { return sameName(excluded, name); });
}

template <class Visit>
void findEach(const CString& folder, const CString& wildcard, Visit visit) {
  os::FindData data;
  const CString search = joinDevicePath(folder, wildcard);
  os::Handle handle = os::findFirstFile(search, &data);
  // A folder that cannot be searched ends here without a visit, so callers see it as an empty one.
  if (handle == os::INVALID_HANDLE_VALUE) return;
  do {
    const CString name(data.fileName);
    if (name != u"." && name != u"..") visit(data);
  } while (os::findNextFile(handle, &data));
  os::findClose(handle);
}

FileDialogEntry makeEntry(const CString& folder, const os::FindData& data) {
  FileDialogEntry entry;
  entry.find = data;
  const CString type = fileTypeName(joinDevicePath(folder, data.fileName), data.attributes);
  // At most 79 of the 80 characters are filled; the zeroed last one stays as the terminator that
  // readers of typeName rely on.
  const int length = std::min(type.GetLength(), kTypeNameKept);
  std::copy(type.c_str(), type.c_str() + length, entry.typeName);
  return entry;
}

int compareNames(const FileDialogEntry& a, const FileDialogEntry& b) {
  const CString first = a.name();
  const CString second = b.name();
  return core::compareLogical(first.GetLength(), first.c_str(), second.GetLength(), second.c_str());
}

}  // namespace

FileFilters parseFileFilters(const CString& text, bool choosingFolder, int* index) {
  FileFilters filters;
  std::vector<CString> parts;
  int start = 0;
  // The bound includes the text's length, so a text ending in '|' yields one empty last part,
  // which is dropped below. An empty text ends up with no parts at all.
  while (start <= text.GetLength()) {
    int bar = text.Find(u'|', start);
    if (bar < 0) bar = text.GetLength();
    CString part = text.Mid(start, bar - start);
    parts.push_back(part.Trim());
    start = bar + 1;
  }
  // The text ends with '|': the part after it is no entry.
  if (!parts.empty() && parts.back().IsEmpty()) parts.pop_back();
  for (size_t i = 0; i < parts.size(); ++i) {
    const CString& description = parts[i];
    if (description.IsEmpty()) continue;
    CString pattern;
    // The increment consumes the pattern so that the loop does not take it for a description. In
    // "Text (*.txt)|All jobs|*.tjf|" the blank marks "All jobs" as a description, so the first
    // entry falls back to its parentheses, "*.txt", and the second takes "*.tjf".
    if (i + 1 < parts.size() && looksLikePattern(parts[i + 1])) pattern = parts[++i];
    if (pattern.IsEmpty()) pattern = patternInParentheses(description);
    filters.descriptions.push_back(description);
    filters.patterns.push_back(pattern);
  }
  const CString allFiles = core::translate("All Files");
  const bool hasAllFiles = std::any_of(filters.patterns.begin(), filters.patterns.end(), isAllFilesPattern) ||
                           std::any_of(filters.descriptions.begin(), filters.descriptions.end(),
                                       [&](const CString& d) { return d.Left(allFiles.GetLength()) == allFiles; });
  filters.lackedAllFiles = !hasAllFiles;
  // When choosing a folder the entry is added even if the list has one already, because the index
  // is set to this last position.
  if (choosingFolder || !hasAllFiles) {
    filters.descriptions.push_back(allFiles);
    filters.patterns.push_back(u"*.*");
    if (choosingFolder && index) *index = static_cast<int>(filters.patterns.size()) - 1;
  }
  // At least one entry exists by now, as an empty list has just been given "All Files", so 0 is a
  // valid index.
  if (index && (*index < 0 || *index >= static_cast<int>(filters.patterns.size()))) *index = 0;
  return filters;
}

CString filterComboText(const CString& description, const CString& pattern) {
  // A pattern read from the description's own parentheses is shown once.
  if (pattern.IsEmpty() || description.Find(u"(" + pattern + u")") >= 0) return description;
  return description + u" (" + pattern + u")";
}

bool matchesFilter(const CString& name, const CString& pattern) {
  // The all-files test comes first because wildcardMatches takes the dot of "*.*" literally and
  // would refuse a name without one, such as "README".
  for (const CString& wildcard : splitWildcards(pattern))
    if (isAllFilesPattern(wildcard) || wildcardMatches(wildcard.c_str(), name.c_str())) return true;
  return false;
}

std::vector<FileDialogEntry> listFolder(const CString& folder, const ListingOptions& options) {
  std::vector<FileDialogEntry> entries;
  // Folders are listed whatever options.pattern says; only the excluded names are held back. They
  // come first, so the duplicate check for files below sees them too.
  findEach(folder, u"*.*", [&](const os::FindData& data) {
    if (!(data.attributes & os::FILE_ATTRIBUTE_DIRECTORY)) return;
    if (isExcluded(options, data.fileName)) return;
    entries.push_back(makeEntry(folder, data));
  });
  if (options.choosingFolder) return entries;

  // An empty pattern would split into no wildcards and list no files, so it stands for all of
  // them.
  const CString pattern = options.pattern.IsEmpty() ? CString(u"*.*") : options.pattern;
  const bool filtered = !isAllFilesPattern(pattern);
  for (const CString& wildcard : splitWildcards(pattern)) {
    const CString wildExtension = core::getExtension(wildcard);
    std::vector<CString> searches{wildcard};
    // "*.tjf" does not match "Part.tjf.Locked", so the companions need a search of their own.
    if (wildExtension.CompareNoCase(kJobExtension) == 0) searches.push_back(wildcard + kLockedSuffix);
    for (const CString& search : searches) {
      findEach(folder, search, [&](const os::FindData& data) {
        if (data.attributes & os::FILE_ATTRIBUTE_DIRECTORY) return;
        CString name(data.fileName);
        const bool lockCompanion =
            name.GetLength() > kLockedSuffixLength && name.Right(kLockedSuffixLength).CompareNoCase(kLockedSuffix) == 0;
        // From here on the companion goes by its job's name: "Part.tjf.Locked" is checked,
        // filtered and listed as "Part.tjf".
        if (lockCompanion) name = name.Left(name.GetLength() - kLockedSuffixLength);
        if (wildExtension != u"*" && core::getExtension(name).CompareNoCase(wildExtension) != 0) return;
        // The plain job file gives way when its companion exists, so the entry gets the
        // companion's size and time whichever of the two is found first. Without this option the
        // first one found stays, and the check for duplicates drops the other.
        if (!lockCompanion && options.hideLockedDuplicates &&
            core::getExtension(name).CompareNoCase(kJobExtension) == 0 &&
            os::getFileAttributes(joinDevicePath(folder, name + kLockedSuffix)) != os::INVALID_FILE_ATTRIBUTES)
          return;
        // Overlapping wildcards such as "*.t*;*.txt" find a file more than once; the name,
        // compared without case, lets it in once.
        if (contains(entries, name) || isExcluded(options, name)) return;
        if (filtered && !matchesFilter(name, pattern)) return;
        // The type name is read under the file's real name, so a companion's entry keeps that of
        // the ".Locked" file. listedTypeName makes up for it by reading the type of job files
        // again.
        FileDialogEntry entry = makeEntry(folder, data);
        if (lockCompanion) {
          // The whole buffer is cleared first, as the shorter name is copied without a terminator
          // and the old suffix would otherwise remain behind it.
          std::fill(std::begin(entry.find.fileName), std::end(entry.find.fileName), u'\0');
          std::copy(name.c_str(), name.c_str() + name.GetLength(), entry.find.fileName);
        }
        entries.push_back(entry);
      });
    }
  }
  return entries;
}

bool entryComesBefore(const FileDialogEntry& a, const FileDialogEntry& b, int column, bool ascending) {
  // Decided before the direction is looked at, so folders stay on top in descending order too.
  if (a.isFolder() != b.isFolder()) return a.isFolder();
  int order = 0;
  switch (column) {
    case 1:
      order = a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
      break;
    case 2:
      order = CString(a.typeName).CompareNoCase(b.typeName);
      break;
    case 3: {
      const uint64_t first = a.find.lastWriteTime.value(), second = b.find.lastWriteTime.value();
      order = first < second ? -1 : first > second ? 1 : 0;
      break;
    }
    default:
      break;
  }
  // Equal sizes, types or times fall back to the name, and the direction applies to that as well.
  // Two entries equal in everything give false both ways, as the sort's comparison must.
  if (order == 0) order = compareNames(a, b);
  return ascending ? order < 0 : order > 0;
}

void sortEntries(std::vector<FileDialogEntry>& entries, int column, bool ascending) {
  std::stable_sort(entries.begin(), entries.end(), [column, ascending](const FileDialogEntry& a,
                                                                       const FileDialogEntry& b) {
    return entryComesBefore(a, b, column, ascending);
  });
}

CString formatEntrySize(const FileDialogEntry& entry) {
  if (entry.isFolder()) return CString();
  const uint64_t size = entry.size();
  if (size < 1025) return CString::Formatted(u"%I64u ", size) + core::translate("Bytes");
  // The division rounds down: 1025 and 2047 bytes both show as "1 KB".
  return CString::Formatted(u"%I64u ", size / 1024) + core::translate("KB");
}

CString formatEntryTime(const os::FileTime& time) {
  // The simulated device keeps its clock in UTC: local time is UTC.
  os::SystemTime local;
  if (!os::fileTimeToSystemTime(&time, &local)) return CString();
  // Hours 0 and 12 both show as 12 and 13 shows as 1, so five past midnight reads "12:05 AM".
  const int hour12 = local.hour % 12 == 0 ? 12 : local.hour % 12;
  const CString half = core::translate(local.hour >= 12 ? "PM" : "AM");
  return CString::Formatted(u"%02d/%02d/%02d %d:%02d %ls", int(local.month), int(local.day), int(local.year % 100),
                            hour12, int(local.minute), half.c_str());
}

bool isAcceptableEntryName(const CString& name) {
  CString trimmed = name;
  trimmed.Trim();
  if (trimmed.IsEmpty() || trimmed == u"." || trimmed == u"..") return false;
  // The separators and ".." are looked for in the untrimmed name, which is what the caller goes on
  // to use. A ".." is refused anywhere, so "a..b" fails as well.
  if (name.FindOneOf(u"/\\") >= 0) return false;
  return name.Find(u"..") < 0;
}

CString normaliseDevicePath(const CString& folder) {
  CString path = folder;
  path.Replace(u'/', u'\\');
  path.Trim();
  // The leading separator is added before the trailing ones are cut, so "" becomes "\" and the
  // loop below leaves that one character. "Card/Jobs/" becomes "\Card\Jobs".
  if (path.IsEmpty() || path[0] != u'\\') path.Insert(0, u'\\');
  while (path.GetLength() > 1 && path[path.GetLength() - 1] == u'\\') path.Truncate(path.GetLength() - 1);
  return path;
}

CString listedTypeName(const CString& folder, const FileDialogEntry& entry) {
  const CString name = entry.name();
  const CString kept(entry.typeName);
  // A kept name of the full 79 characters may have been cut, so it counts as unreliable even when
  // it happens to fit exactly.
  if (kept.GetLength() < kTypeNameKept && core::getExtension(name).CompareNoCase(kJobExtension) != 0) return kept;
  return fileTypeName(joinDevicePath(folder, name), entry.find.attributes);
}

CString joinDevicePath(const CString& folder, const CString& name) {
  const CString base = normaliseDevicePath(folder);
  // The root already ends in its separator, and a second one would give "\\name". The name is
  // appended unchecked, since wildcards come this way too; a typed name has to pass
  // isAcceptableEntryName beforehand.
  return base == u"\\" ? base + name : base + u"\\" + name;
}

CString parentDevicePath(const CString& folder) {
  const CString path = normaliseDevicePath(folder);
  const int last = path.ReverseFind(u'\\');
  // In "\Card\Jobs" the last separator is at 5, which leaves "\Card"; in "\Card" it is at 0, and
  // cutting there would give an empty path instead of the root.
  return last <= 0 ? CString(u"\\") : path.Left(last);
}

CString createNewFolder(const CString& folder, const CString& baseName) {
  if (!isAcceptableEntryName(baseName)) return CString();
  if (os::createDirectory(joinDevicePath(folder, baseName))) return baseName;
  // The last error belongs to the createDirectory call just before, in the first round and after
  // each failed one, so nothing that changes it may come between. A failure other than an existing
  // name ends the search at once.
  for (long number = 2; number <= kLastNewFolderNumber && os::getLastError() == os::ERROR_ALREADY_EXISTS; ++number) {
    const CString name = CString::Formatted(u"%ls (%ld)", baseName.c_str(), number);
    if (os::createDirectory(joinDevicePath(folder, name))) return name;
  }
  return CString();
}

}  // namespace zet::ui
