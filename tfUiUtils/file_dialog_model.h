// What the file dialog shows and does, apart from its windows: the filter
// list, the listing of a device folder (folders first, job files and their
// lock companions merged), the order of the entries, the device's formats
// of sizes and dates, and the folder operations (new folder, rename,
// delete). Paths are device paths; names a user types never leave the
// folder they are typed in.
#pragma once

#include <cstdint>
#include <vector>

#include "os/cstring.h"
#include "os/device/device_types.h"

namespace zet::ui {

// One listed entry: the device's find record, the shell's type name and the
// icon's index in the dialog's image list.
struct FileDialogEntry {
  os::FindData find;
  char16_t typeName[80] = {};
  int32_t iconIndex = -1;

  bool isFolder() const { return (find.attributes & os::FILE_ATTRIBUTE_DIRECTORY) != 0; }
  uint64_t size() const { return (uint64_t{find.sizeHigh} << 32) | find.sizeLow; }
  CString name() const { return CString(find.fileName); }
};

// The filter list: descriptions and patterns in two parallel lists.
struct FileFilters {
  std::vector<CString> descriptions;
  std::vector<CString> patterns;
  // The list had no "All Files" entry of its own.
  bool lackedAllFiles = false;
};

// Splits "Desc|pattern|Desc|pattern|" (each part trimmed). A description
// without a pattern after it ("Text (*.txt)|") takes the pattern inside its
// parentheses. "All Files" with "*.*" is appended when choosing a folder or
// when the list has none; when choosing a folder it becomes `index`.
FileFilters parseFileFilters(const CString& text, bool choosingFolder, int* index);

// "Name (pattern)", or the bare description when the pattern is empty.
CString filterComboText(const CString& description, const CString& pattern);

// Whether the name matches one of the ';'-separated wildcards (case ignored).
bool matchesFilter(const CString& name, const CString& pattern);

struct ListingOptions {
  CString pattern = u"*.*";
  bool choosingFolder = false;
  bool hideLockedDuplicates = false;
  std::vector<CString> excludedNames;
};

// The sub-folders, then (unless choosing a folder) the files that match the
// pattern. A folder that cannot be read lists nothing.
std::vector<FileDialogEntry> listFolder(const CString& folder, const ListingOptions& options);

// The shell's type name of the entry's listed name: the one the entry keeps,
// read again when that may be cut short or is a lock companion's (a job
// file's entry holds its companion's find record).
CString listedTypeName(const CString& folder, const FileDialogEntry& entry);

// Folders before files; within them by column 0 name, 1 size, 2 type name,
// 3 last-write time (each then by name), ascending or not.
bool entryComesBefore(const FileDialogEntry& a, const FileDialogEntry& b, int column, bool ascending);
void sortEntries(std::vector<FileDialogEntry>& entries, int column, bool ascending);

// "1024 Bytes" up to 1024 bytes, else whole kilobytes "1 KB"; folders "".
CString formatEntrySize(const FileDialogEntry& entry);
// "MM/DD/YY h:mm AM" of the device's local time.
CString formatEntryTime(const os::FileTime& time);

// A name the user typed for an entry of the current folder: not empty, and
// without a separator or a ".." that would leave it.
bool isAcceptableEntryName(const CString& name);

// Device path of a name inside a folder ("\" between them; a folder of ""
// or "\" is the root).
CString joinDevicePath(const CString& folder, const CString& name);
// The folder without its last component; the root stays the root.
CString parentDevicePath(const CString& folder);
// Made absolute with "\" separators and no trailing separator (the root is "\").
CString normaliseDevicePath(const CString& folder);

// Creates `baseName` in the folder, or "baseName (2)" ... "(998)" while the
// name exists. The created name, or empty when none could be made.
CString createNewFolder(const CString& folder, const CString& baseName);

}  // namespace zet::ui
