// Resolution of device paths to host paths, shared by the device calls.
#pragma once

#include <sys/stat.h>

#include <string>

namespace zet::os {

struct ResolvedPath;

struct ResolveOptions {
  // Follow a symbolic link in the last component (deleting or moving an
  // entry acts on the link itself).
  bool followFinal = true;
  // The call reads or changes content: access faults injected for tests
  // apply (metadata queries are not refused).
  bool content = true;
  // Folders missing on the way are no failure: the rest of the path is taken
  // as given (for callers that create the folders).
  bool missingFolders = false;
  // The last component is looked up in its folder's listing only, without
  // a look at its exact name first: for a caller whose own call then
  // refuses to replace an entry of that exact name (a rename that replaces
  // nothing), which costs one look less.
  bool listingOnly = false;
  // The caller creates the last component exclusively (O_EXCL), which
  // refuses an entry of its exact name by itself: a current listing of its
  // folder, when one is held, answers without a look at the exact name.
  bool exclusive = false;
  // A path resolved just before whose folder is the same as this path's
  // (as spelt) lends its folder, so that the folder is not looked at again.
  const ResolvedPath* sameFolderAs = nullptr;
};

struct ResolvedPath {
  std::string host;          // full host path of the entry
  std::string base;          // host folder the path starts from (root or executable's folder)
  std::string parent;        // host folder that holds it
  std::string givenName;     // last component as the caller spelt it (UTF-8)
  std::u16string devicePath; // normalised device path: "\" and the components
  bool exists = false;
  bool isRoot = false;       // the root (or the executable's folder) itself
  bool inRoot = false;       // lies directly in the device root
  struct stat status {};     // of the entry when it exists
  bool linkFree = false;           // no link was met on the way, nor is the entry one
  bool parentKnown = false;        // `parent` was reached without a link
  struct stat parentStatus {};     // of `parent`, when `parentStatusKnown`
  bool parentStatusKnown = false;
};

// Resolves a device path; false with the last error set when it is refused
// (5), malformed (123, 206) or a folder on the way is missing (3). A missing
// last component is no failure: `exists` is false.
bool resolveDevicePath(const char16_t* path, ResolvedPath& out, ResolveOptions options = {});

// Opens the resolved path with open(2)'s flags and mode. Below the device
// root, a path resolved without links is opened only along the same
// folders: a link put on the way since fails the call (ERROR_CANT_RESOLVE_FILENAME)
// rather than leading it out of its folder.
int openBelowRoot(const ResolvedPath& path, int flags, mode_t mode);

// Tells the lookup that the entry at host path `hostPath` was just created
// (`present`) or removed by this process, so that its folder need not be
// listed again.
void noteFolderEntry(const std::string& hostPath, bool present);
// Tells the lookup that the entry at `from` was just renamed to `to`.
void noteRenamedEntry(const std::string& from, const std::string& to);
// A folder this process has just made, still empty.
void noteNewFolder(const std::string& hostPath);

// Splits a search pattern into the device folder and the name mask after
// its last separator.
void splitSearchPattern(const char16_t* pattern, std::u16string& folder, std::u16string& mask);

// True when host path `path` is `folder` or lies below it.
bool isInsideFolder(const std::string& path, const std::string& folder);

// True when two states of a file show no change (same file, size and time).
bool sameFileState(const struct stat& a, const struct stat& b);

// True for the names the device refuses in a path component.
bool isValidName(std::u16string_view name, bool allowWildcards);

}  // namespace zet::os
