// Testing, creating, copying and deleting files and folder trees on the
// device. Paths are device paths with either separator; the folder work is
// done with Boost.Filesystem on the host paths they map to, and single files
// go through the device's own calls so that its rules (read-only files,
// sharing) hold. Every operation reports success as a boolean.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "os/cstring.h"
#include "os/device/device_types.h"

namespace zet::core {

class MappedFile;

// The copy mode that overwrites existing target files; any other value lets
// an existing target file fail the copy of that item.
constexpr int kCopyOverwrite = 1;

// The host paths of the items whose copy failed, in the order of the walk.
using FailedItems = std::vector<boost::filesystem::path>;

// Available physical memory in bytes.
uint32_t getFreePhysicalMemory();
// True when that much physical memory is available; otherwise logs
// "free mem: %u, needed: %u".
bool checkFreeMemory(uint32_t neededBytes);

// A file or folder found by a one-entry search.
bool pathExists(const CString& path);
// Not empty, and its attributes mark a folder.
bool folderExists(const CString& path);
// The path's status is a folder, read without error.
bool isDirectory(const CString& path);
// True for an empty path or an existing folder; else creates the folder with
// its missing parents and tells whether it is a folder afterwards.
bool ensureFolder(const CString& path);
// True for an empty path, a folder without entries, or one that cannot be read.
bool isFolderEmpty(const CString& path);
// The device's temporary folder without a trailing "\"; empty on error.
CString getTempFolder();
// The file's times as file times in whole seconds; each output may be null.
bool getFileTimes(const CString& path, os::FileTime* creation, os::FileTime* lastAccess, os::FileTime* lastWrite);

// Removes a regular file; with force a read-only file is made writable first.
// False for anything that is not a regular file.
bool deleteRegularFile(const CString& path, bool force);
// Removes the folder tree (symbolic links are removed, never followed);
// true for a path that does not exist, false for an empty path.
bool deleteFolder(const CString& path);
// Removes everything inside the folder and keeps the folder.
bool deleteFolderContents(const CString& path);

// Copies one item; with clearReadOnly the target's attributes become normal.
bool copyPathItem(const CString& source, const CString& target, int copyMode, bool clearReadOnly);
// Copies the items directly inside the folder that are not folders; false
// only when the folder cannot be read.
bool copyFolderItems(const CString& source, const CString& target, int copyMode, bool clearReadOnly,
                     FailedItems& failed);
// Copies every item below the folder, depth first.
bool copyFolderItemsRecursive(const CString& source, const CString& target, int copyMode, bool clearReadOnly,
                              FailedItems& failed);
// Copies a folder over, overwriting, and tries the items that failed once
// more after 10 ms.
bool copyFolderWithRetry(const CString& source, const CString& target, bool recursive, bool clearReadOnly);
// Copies one file; relative paths name files below the application folder,
// whose target folder is created when missing.
bool copySingleFile(const CString& source, const CString& target, bool overwrite);
// True at once when the target exists and overwrite is off; else copySingleFile.
bool copyFileIfNeeded(const CString& source, const CString& target, bool overwrite);

// Closes the mapped file, then maps the path into it; gives its valid flag.
bool mapFileReadOnly(MappedFile& file, const CString& path, bool create = false, bool write = false,
                     uint32_t sizeLow = 0, uint32_t sizeHigh = 0);

}  // namespace zet::core
