/*
 * Works on files and folder trees named by device paths. Folder walks run on the host path that
 * hostOf gives, and below turns each entry found back into a device path, because single items are
 * copied and deleted through the device's calls. Both folder deletions pass refusesDeviceFolder
 * first and then leave the work to removeTree. Copying builds up from copyPathItem, which handles
 * one item, through two folder walks that collect failures, to copyFolderWithRetry, which tries
 * those items again.
 */
#include "core/fs/file_operations.h"

#include <boost/filesystem.hpp>

#include "core/app_paths.h"
#include "core/fs/device_folders.h"
#include "core/fs/mapped_file.h"
#include "core/fs/platform_file.h"
#include "core/log.h"
#include "core/path_text.h"
#include "core/text_traits.h"
#include "core/text_utils.h"
#include "os/device/clock.h"
#include "os/device/device_root.h"
#include "os/device/files.h"
#include "os/device/system.h"
#include "os/last_error.h"

namespace zet::core {
namespace {

namespace fs = boost::filesystem;
using boost::system::error_code;

constexpr uint32_t kRetryPauseMs = 10;

// The host path of a device path; empty when the device refuses the path.
fs::path hostOf(const CString& path) { return fs::path(os::hostPathOf(toBackslashes(path))); }

// The device path below `folder` of a host path below `hostFolder`.
CString below(const CString& folder, const fs::path& hostFolder, const fs::path& entry) {
  // With folder "\Data\", hostFolder "/r/Data" and entry "/r/Data/a/b.txt", the relative part is
  // "a/b.txt" and the result "\Data\a\b.txt". A folder that is just "\" gets no second separator.
  CString relative = fromUtf8(entry.lexically_relative(hostFolder).string());
  CString result = removeTrailingSeparator(toBackslashes(folder));
  if (result != u"\\") result += u'\\';
  return result + toBackslashes(relative);
}

// Compares the whole path, so only the ".device" entry directly under the device root matches; a
// folder of that name elsewhere is treated like the rest.
bool isStateFolder(const fs::path& entry) { return entry == fs::path(os::deviceRootFolder()) / ".device"; }

// Expects the status of the entry itself, not of what a link points to: a link then is no
// directory_file and goes to deleteFile, so its target's contents stay untouched. An entry that is
// already gone counts as removed.
bool removeTree(const CString& path, const fs::path& host, fs::file_status status) {
  if (status.type() == fs::file_not_found) return true;
  if (status.type() == fs::status_error) return false;
  bool ok = true;
  if (status.type() == fs::directory_file) {
    error_code error;
    for (fs::directory_iterator it(host, error), end; !error && it != end; it.increment(error)) {
      // The recursive call stands before "&& ok" so that one failure does not stop the remaining
      // entries from being removed. The same order below still tries the folder itself.
      ok = removeTree(below(path, host, it->path()), it->path(), it->symlink_status()) && ok;
    }
    ok = ok && !error;
    return os::removeDirectory(toBackslashes(path)) && ok;
  }
  return os::deleteFile(toBackslashes(path)) && ok;
}

// Whoever names the folder (the user, a registry value), the device's own
// folders are never emptied.
bool refusesDeviceFolder(const CString& path) {
  if (!isDeviceFolder(path)) return false;
  logWide(u"Refusing to delete what %s holds: it is a folder of the device", path);
  // Set after the log call, so that logging cannot replace the code the caller reads.
  os::setLastError(os::ERROR_ACCESS_DENIED);
  return true;
}

fs::file_status symlinkStatusOf(const fs::path& host) {
  error_code error;
  // A refused path becomes status_error, which removeTree reports as a failure; file_not_found
  // would make it look like a successful delete.
  return host.empty() ? fs::file_status(fs::status_error) : fs::symlink_status(host, error);
}

}  // namespace

uint32_t getFreePhysicalMemory() {
  os::MemoryStatus status;
  os::globalMemoryStatus(&status);
  return status.availablePhysical;
}

bool checkFreeMemory(uint32_t neededBytes) {
  // This is a reading of the moment and reserves nothing, so a later allocation can still fail.
  // Exactly the needed amount is enough.
  uint32_t available = getFreePhysicalMemory();
  if (available >= neededBytes) return true;
  logNarrow("free mem: %u, needed: %u", available, neededBytes);
  return false;
}

bool pathExists(const CString& path) {
  os::FindData data;
  // The find call takes a pattern, so a path with a wildcard asks whether anything matches it.
  os::UniqueHandle search(os::findFirstFile(toBackslashes(path), &data));
  return search.valid();
}

bool folderExists(const CString& path) {
  if (path.IsEmpty()) return false;
  uint32_t attributes = os::getFileAttributes(toBackslashes(path));
  return attributes != os::INVALID_FILE_ATTRIBUTES && (attributes & os::FILE_ATTRIBUTE_DIRECTORY);
}

bool isDirectory(const CString& path) {
  fs::path host = hostOf(path);
  error_code error;
  // Asks the host and follows links, so a link to a folder counts as a folder here, whereas
  // removeTree sees it as a link.
  return !host.empty() && fs::is_directory(fs::status(host, error)) && !error;
}

bool ensureFolder(const CString& path) {
  if (path.IsEmpty() || isDirectory(path)) return true;
  fs::path host = hostOf(path);
  if (host.empty()) return false;
  error_code error;
  fs::create_directories(host, error);
  // The outcome is judged by looking again, not by the error: a folder that someone else created
  // in the meantime is a success, and a file standing at that path is a failure.
  return isDirectory(path);
}

bool isFolderEmpty(const CString& path) {
  if (path.IsEmpty()) return true;
  os::FindData data;
  // The separator is removed first so that "\Temp\" is searched as "\Temp\*" and not with a
  // doubled separator.
  os::UniqueHandle search(os::findFirstFile(removeTrailingSeparator(toBackslashes(path)) + u"\\*", &data));
  return !search.valid();
}

CString getTempFolder() {
  char16_t buffer[os::MAX_PATH + 1];
  uint32_t length = os::getTempPath(os::MAX_PATH + 1, buffer);
  // A length above MAX_PATH means the text did not fit and the buffer cannot be used.
  // isDeviceFolder relies on the empty result to skip the comparison.
  if (length == 0 || length > os::MAX_PATH) return CString();
  CString folder(buffer, static_cast<int>(length));
  // A lone "\" keeps its separator, which is the whole path of the root.
  return folder.GetLength() > 1 ? removeTrailingSeparator(folder) : folder;
}

bool getFileTimes(const CString& path, os::FileTime* creation, os::FileTime* lastAccess, os::FileTime* lastWrite) {
  PlatformFile file;
  FileInfo info;
  // The times come through FileInfo, which holds whole Unix seconds, so fractions of a second are
  // lost before they are scaled back to file times.
  if (!file.openWithFlags(path, kModeRead) || !getFileInfoByHandle(file.handle(), &info)) return false;
  if (creation) unixTimeToFileTime(info.creationTime, creation);
  if (lastAccess) unixTimeToFileTime(info.lastAccessTime, lastAccess);
  if (lastWrite) unixTimeToFileTime(info.modificationTime, lastWrite);
  return true;
}

bool deleteRegularFile(const CString& path, bool force) {
  fs::path host = hostOf(path);
  error_code error;
  if (host.empty() || !fs::is_regular_file(fs::status(host, error))) return false;
  if (force) {
    fs::perms permissions = fs::status(host, error).permissions();
    // Only the owner's write bit is added and the other bits stay as they are. A failure here is
    // not reported by itself; the result of deleteFile decides.
    if (!(permissions & fs::owner_write)) fs::permissions(host, fs::add_perms | fs::owner_write, error);
  }
  return os::deleteFile(toBackslashes(path));
}

// A path that names a file or a link is accepted too, and removeTree then deletes just that entry.
bool deleteFolder(const CString& path) {
  if (path.IsEmpty() || refusesDeviceFolder(path)) return false;
  fs::path host = hostOf(path);
  return removeTree(path, host, symlinkStatusOf(host));
}

bool deleteFolderContents(const CString& path) {
  if (path.IsEmpty() || refusesDeviceFolder(path)) return false;
  fs::path host = hostOf(path);
  if (host.empty()) return false;
  // A missing path, a file or a link to a folder ends here with success and nothing deleted, so
  // true does not prove that a folder exists.
  if (symlinkStatusOf(host).type() != fs::directory_file) return true;
  bool ok = true;
  error_code error;
  for (fs::directory_iterator it(host, error), end; !error && it != end; it.increment(error)) {
    if (isStateFolder(it->path())) continue;
    ok = removeTree(below(path, host, it->path()), it->path(), it->symlink_status()) && ok;
  }
  return ok && !error;
}

// For a folder only the target folder is made, with missing parents; its contents are left to the
// walks below. A missing source fails, as exists is then false.
bool copyPathItem(const CString& source, const CString& target, int copyMode, bool clearReadOnly) {
  CString from = toBackslashes(source), to = toBackslashes(target);
  uint32_t attributes = os::getFileAttributes(from);
  bool exists = attributes != os::INVALID_FILE_ATTRIBUTES;
  bool folder = exists && (attributes & os::FILE_ATTRIBUTE_DIRECTORY);
  bool ok;
  if (folder) {
    fs::path host = hostOf(to);
    error_code error;
    if (!host.empty()) fs::create_directories(host, error);
    ok = !host.empty() && !error && folderExists(to);
  } else {
    // A device knows no links: a link inside the root is copied as what it
    // points to, so that a copy can never point out of the root.
    ok = exists && os::copyFile(from, to, copyMode != kCopyOverwrite);
  }
  // Runs only after a successful copy, and a target whose attributes cannot be set makes the whole
  // item count as failed.
  if (ok && clearReadOnly) ok = os::setFileAttributes(to, os::FILE_ATTRIBUTE_NORMAL);
  return ok;
}

// True means the folder could be opened, not that everything was copied: the caller must look at
// failed as well. Items are appended to that list, which is not cleared here.
bool copyFolderItems(const CString& source, const CString& target, int copyMode, bool clearReadOnly,
                     FailedItems& failed) {
  fs::path host = hostOf(source);
  error_code error;
  fs::directory_iterator it(host, error), end;
  if (host.empty() || error) return false;
  for (; !error && it != end; it.increment(error)) {
    // This status follows links, so a link to a folder is skipped just like a folder.
    if (fs::is_directory(it->status()) || isStateFolder(it->path())) continue;
    if (!copyPathItem(below(source, host, it->path()), below(target, host, it->path()), copyMode, clearReadOnly)) {
      failed.push_back(it->path());
    }
  }
  return true;
}

bool copyFolderItemsRecursive(const CString& source, const CString& target, int copyMode, bool clearReadOnly,
                              FailedItems& failed) {
  fs::path host = hostOf(source);
  error_code error;
  fs::recursive_directory_iterator it(host, error), end;
  if (host.empty() || error) return false;
  // A folder comes before its own entries in this walk, so its target already exists when the
  // files inside it are copied.
  for (; !error && it != end; it.increment(error)) {
    if (isStateFolder(it->path())) {
      // Skipping the entry alone would not be enough, because the next increment would still step
      // into the folder.
      it.disable_recursion_pending();
      continue;
    }
    if (!copyPathItem(below(source, host, it->path()), below(target, host, it->path()), copyMode, clearReadOnly)) {
      failed.push_back(it->path());
    }
  }
  return true;
}

bool copyFolderWithRetry(const CString& source, const CString& target, bool recursive, bool clearReadOnly) {
  fs::path sourceHost = hostOf(source), targetHost = hostOf(target);
  error_code error;
  fs::file_status status = sourceHost.empty() ? fs::file_status(fs::status_error) : fs::status(sourceHost, error);
  if (status.type() == fs::status_error || status.type() == fs::file_not_found || targetHost.empty()) return false;
  if (!fs::exists(fs::status(targetHost, error))) {
    // Only the parents are created here; copyPathItem then makes the target itself, as a folder or
    // a file depending on the source.
    fs::create_directories(targetHost.parent_path(), error);
    if (error || !copyPathItem(source, target, 0, false)) return false;
  }
  if (!fs::is_directory(status)) return true;
  FailedItems failed;
  bool ok = recursive ? copyFolderItemsRecursive(source, target, kCopyOverwrite, clearReadOnly, failed)
                      : copyFolderItems(source, target, kCopyOverwrite, clearReadOnly, failed);
  // When items have failed, ok is still true, because a walk that returns false has not started
  // and has listed nothing. From here on the retries alone decide the result.
  if (failed.empty()) return ok;
  os::sleep(kRetryPauseMs);
  // The list holds source host paths in walk order, so a failed folder is made again before the
  // files in it. Both device paths are worked out from sourceHost: "x/b.txt" below it becomes
  // "\A\x\b.txt" and "\B\x\b.txt" for a copy from "\A" to "\B".
  for (const auto& item : failed) {
    ok = copyPathItem(below(source, sourceHost, item), below(target, sourceHost, item), kCopyOverwrite,
                      clearReadOnly) && ok;
  }
  return ok;
}

bool copySingleFile(const CString& source, const CString& target, bool overwrite) {
  if (source == target) return true;
  // A path that starts with a separator is taken as it is; "sub/a.bin" becomes the application
  // folder followed by "\sub\a.bin".
  auto absolute = [](const CString& path) {
    CString text = toBackslashes(path);
    if (!text.IsEmpty() && isPathSeparator(text[0])) return text;
    return toBackslashes(getApplicationFolder()) + u"\\" + text;
  };
  CString from = absolute(source), to = absolute(target);
  fs::path fromHost = hostOf(from), toHost = hostOf(to);
  if (fromHost.empty() || toHost.empty()) return false;
  // Only once both name different files may the old target go: two spellings
  // of one file must not cost the source.
  error_code error;
  if (fs::equivalent(fromHost, toHost, error) && !error) return true;
  // Forced, so that a read-only old target can be replaced. The result is not checked, since the
  // copy below shows whether the way was clear.
  if (overwrite && pathExists(to)) deleteRegularFile(to, true);
  fs::path parent = toHost.parent_path();
  if (!parent.empty() && !fs::is_directory(fs::status(parent, error))) fs::create_directories(parent, error);
  bool copied = os::copyFile(from, to, !overwrite);
  fs::file_status status = fs::status(toHost, error);
  // Success needs both the device's answer and a target that the host can see afterwards.
  return copied && status.type() != fs::status_error && status.type() != fs::file_not_found;
}

bool copyFileIfNeeded(const CString& source, const CString& target, bool overwrite) {
  if (!overwrite && pathExists(target)) return true;
  return copySingleFile(source, target, overwrite);
}

bool mapFileReadOnly(MappedFile& file, const CString& path, bool create, bool write, uint32_t sizeLow,
                     uint32_t sizeHigh) {
  file.close();
  // Read-only is just the default: with write set, the view is writable and the sizes apply.
  if (!file.open(path, create, write, sizeLow, sizeHigh)) file.close();
  return file.isValid();
}

}  // namespace zet::core
