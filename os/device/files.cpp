/*
 * Carries out the device's file calls on the host file system. A call that takes a path resolves
 * it to a host path first, and one that takes a handle looks up its OpenFile or FileSearch; both
 * then work through POSIX calls and leave the outcome in the last error. Open files are also
 * entered in one process-wide sharing table, which opening, moving and deleting consult under its
 * lock. Attributes and creation times that the host cannot hold are kept in extended attributes.
 * Calls that add, remove or rename an entry report it through the note functions, so that what is
 * remembered about folders stays true.
 */
#include "os/device/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "os/device/clock.h"
#include "os/device/device_path.h"
#include "os/device/device_root.h"
#include "os/device/device_text.h"
#include "os/device/faults.h"
#include "os/device/open_file.h"
#include "os/device/profile.h"
#include "os/last_error.h"
#include "os/wide_text.h"

namespace zet::os {
namespace {

// Attributes that the host file system has no place for live in extended
// attributes of the host file.
constexpr char kAttributesName[] = "user.device.attributes";
// Holds the 64-bit FileTime value given to setFileTime; while it is present, creationTimeOf
// prefers it to the host's own times.
constexpr char kCreatedName[] = "user.device.created";
// The read-only attribute is not among these because it lives in the mode bits, and the directory
// attribute follows from the file type.
constexpr uint32_t kStoredAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY;
// Each chunk of copyFile is one writeFile call and so counts as one write for the injected faults:
// a file of 100 KiB takes two.
constexpr uint32_t kCopyChunk = 64 * 1024;

bool fail(uint32_t error) {
  setLastError(error);
  return false;
}

Handle failHandle(uint32_t error) {
  setLastError(error);
  return INVALID_HANDLE_VALUE;
}

// Must run before any other call that could change errno.
bool failErrno() { return fail(errorFromErrno(errno)); }

bool succeed() {
  setLastError(ERROR_SUCCESS);
  return true;
}

// Sets the last error and gives the call's failure value.
template <class T>
T failWith(uint32_t error, T value) {
  setLastError(error);
  return value;
}

// The owner's write bit alone decides; group and other bits are ignored.
bool isReadOnly(const struct stat& status) { return (status.st_mode & S_IWUSR) == 0; }

// ENODATA means the attribute is not set, ENOTSUP that the file system keeps none. For a removal
// both mean that nothing is left to remove.
bool isMissingAttribute(int error) { return error == ENODATA || error == ENOTSUP; }

// Reads a little-endian number kept in an extended attribute (of the open
// descriptor when fd >= 0, else of the path); false when there is none.
template <class T>
bool readStored(int fd, const std::string& path, const char* name, T& value) {
  uint8_t bytes[sizeof(T)];
  ssize_t length = fd >= 0 ? fgetxattr(fd, name, bytes, sizeof bytes) : getxattr(path.c_str(), name, bytes, sizeof bytes);
  // A value of another length counts as absent; a longer one makes the host call fail, because the
  // buffer is exactly the size of the number.
  if (length != static_cast<ssize_t>(sizeof bytes)) return false;
  value = 0;
  // The lowest byte comes first, whatever the host's byte order: the bytes 34 12 00 00 give
  // 0x1234.
  for (std::size_t i = 0; i < sizeof bytes; ++i) value |= static_cast<T>(bytes[i]) << (8 * i);
  return true;
}

// Stores a number in an extended attribute; a zero removes it.
template <class T>
bool writeStored(int fd, const std::string& path, const char* name, T value) {
  // Absence and zero mean the same to the readers, so a zero takes up no attribute on the host.
  // Removing one that was never there succeeds.
  if (value == 0) {
    int rc = fd >= 0 ? fremovexattr(fd, name) : removexattr(path.c_str(), name);
    return rc == 0 || isMissingAttribute(errno);
  }
  uint8_t bytes[sizeof(T)];
  for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  int rc = fd >= 0 ? fsetxattr(fd, name, bytes, sizeof bytes, 0) : setxattr(path.c_str(), name, bytes, sizeof bytes, 0);
  return rc == 0;
}

uint32_t storedAttributes(int fd, const std::string& path) {
  uint32_t value = 0;
  // The mask drops any other bits found in the attribute, so a stored value cannot make a file
  // look like a folder or a link.
  return readStored(fd, path, kAttributesName, value) ? value & kStoredAttributes : 0;
}

// `status` is of what a link points to; the link itself is told by `link`.
uint32_t attributesOf(const struct stat& status, uint32_t stored, bool storageCard, bool link = false) {
  // Combines the stored bits with those derived from the host: a read-only folder with nothing
  // stored gives 0x10 | 0x1 = 0x11. FILE_ATTRIBUTE_NORMAL is returned only when no other bit is
  // set.
  uint32_t attributes = stored & kStoredAttributes;
  if (S_ISDIR(status.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (isReadOnly(status)) attributes |= FILE_ATTRIBUTE_READONLY;
  if (storageCard) attributes |= FILE_ATTRIBUTE_TEMPORARY;
  if (link) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

FileTime timeOf(const struct timespec& time) { return FileTime::of(fileTimeOfUnix(time.tv_sec, time.tv_nsec)); }

// The creation time set through setFileTime, else the host's birth time,
// else the last change of the content.
FileTime creationTimeOf(int fd, const std::string& path, const struct stat& status) {
  uint64_t stored = 0;
  if (readStored(fd, path, kCreatedName, stored)) return FileTime::of(stored);
  struct statx extended;
  // With an empty path and AT_EMPTY_PATH, statx answers for the descriptor itself, so it works for
  // callers that hold a handle and pass no path.
  int rc = fd >= 0 ? statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &extended)
                   : statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &extended);
  // A file system that records no birth time leaves this bit clear although the call succeeds.
  if (rc == 0 && (extended.stx_mask & STATX_BTIME)) {
    return FileTime::of(fileTimeOfUnix(extended.stx_btime.tv_sec, extended.stx_btime.tv_nsec));
  }
  return timeOf(status.st_mtim);
}

struct timespec unixTimeOf(const FileTime& time) {
  // Signed arithmetic lets times before 1970 come out negative.
  int64_t steps = static_cast<int64_t>(time.value()) - static_cast<int64_t>(kUnixEpochInFileTimeSeconds) * 10000000;
  int64_t seconds = steps / 10000000;
  int64_t rest = steps % 10000000;
  // Division rounds towards zero, but tv_nsec must not be negative, so a second is borrowed. One
  // step before the Unix epoch gives seconds 0 and rest -1, which become -1 and 9999999, that is
  // 999999900 nanoseconds.
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  return timespec{static_cast<time_t>(seconds), static_cast<long>(rest * 100)};
}

// The open handles of this process by file, for the device's sharing rules.
// A file just created by a handle is entered once anyone asks about sharing:
// nothing else can have opened it before.
struct SharingTable {
  // Guards both containers. It is not recursive, and ~OpenFile takes it, so the last reference to
  // an OpenFile must not be dropped while it is held.
  std::mutex mutex;
  // Keyed by device and inode, so that all paths to one file meet in one range. The pointers own
  // nothing; ~OpenFile removes its own before the object is gone.
  std::multimap<std::pair<dev_t, ino_t>, OpenFile*> files;
  // Handles whose device and inode numbers have not been fetched yet; handlesOf moves them into
  // the map.
  std::vector<OpenFile*> unidentified;

  // Callers hold the lock.
  void enter(OpenFile* file) {
    if (file->identified()) {
      files.emplace(std::make_pair(file->device(), file->inode()), file);
    } else {
      unidentified.push_back(file);
    }
  }
  // The handles of the file; callers hold the lock.
  std::pair<decltype(files)::iterator, decltype(files)::iterator> handlesOf(dev_t device, ino_t inode) {
    // Waiting handles are identified before the lookup; otherwise a file this process has just
    // created would seem to have no open handle.
    for (OpenFile* file : unidentified) {
      // A handle whose file cannot be identified keeps nothing from being shared.
      if (file->identify()) files.emplace(std::make_pair(file->device(), file->inode()), file);
    }
    unidentified.clear();
    return files.equal_range({device, inode});
  }
};

// Never destroyed: a static object's destructor may still open a file at exit.
SharingTable& sharing() {
  static SharingTable* const table = new SharingTable;
  return *table;
}

// Handles without read or write access (attributes only) take no part in sharing.
bool conflicts(const OpenFile& open, uint32_t access, uint32_t share) {
  constexpr uint32_t kDataAccess = GENERIC_READ | GENERIC_WRITE;
  if (!(open.access() & kDataAccess) || !(access & kDataAccess)) return false;
  // Access and sharing are checked in both directions: what the new handle wants against what the
  // open one shares, then the reverse. If the open handle reads and shares only reading, a request
  // to write is refused by the second test, whatever it shares itself.
  if ((access & GENERIC_READ) && !(open.share() & FILE_SHARE_READ)) return true;
  if ((access & GENERIC_WRITE) && !(open.share() & FILE_SHARE_WRITE)) return true;
  if ((open.access() & GENERIC_READ) && !(share & FILE_SHARE_READ)) return true;
  if ((open.access() & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return true;
  return false;
}

// Callers hold the sharing lock.
bool sharingAllowsLocked(dev_t device, ino_t inode, uint32_t access, uint32_t share) {
  auto range = sharing().handlesOf(device, inode);
  for (auto it = range.first; it != range.second; ++it) {
    if (conflicts(*it->second, access, share)) return false;
  }
  return true;
}

// Moving or deleting needs FILE_SHARE_DELETE from every listed handle of the file. Unlike in
// conflicts, a handle opened for attributes only counts here too.
bool deletionAllowed(const struct stat& status) {
  std::lock_guard<std::mutex> lock(sharing().mutex);
  auto range = sharing().handlesOf(status.st_dev, status.st_ino);
  for (auto it = range.first; it != range.second; ++it) {
    if (!(it->second->share() & FILE_SHARE_DELETE)) return false;
  }
  return true;
}

// Repeats short reads until `count` bytes are in or the file ends. The end of the file is no
// failure: the result is true with `done` below `count`. After an error `done` still tells how
// much arrived.
bool fullRead(int fd, uint8_t* buffer, uint32_t count, uint32_t& done) {
  done = 0;
  while (done < count) {
    ssize_t n = ::read(fd, buffer + done, count - done);
    // A signal before any byte was moved is no error; the same read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  return true;
}

// Repeats short writes until all is written; on failure `done` holds the bytes that did reach the
// file, which writeFile passes on to its caller.
bool fullWrite(int fd, const uint8_t* buffer, uint32_t count, uint32_t& done) {
  done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, buffer + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    done += static_cast<uint32_t>(n);
  }
  return true;
}

// Needs a path that exists, since it reads the resolved status.
bool isStorageCardFolder(const ResolvedPath& path) {
  return path.inRoot && S_ISDIR(path.status.st_mode) && isStorageCardName(wideFromUtf8(path.givenName));
}

// One folder search: the matching names, taken at the start of the search.
class FileSearch : public HandleObject {
 public:
  // A search handle is ended by findClose, not by the general closing call.
  bool closesWithCloseHandle() const override { return false; }

  // Host folder being listed; nextFound joins the names to it.
  std::string folder;
  // Host folder that links found in the search must stay inside.
  std::string base;
  // True when the search lists the device root itself, the only place where nextFound reports
  // storage cards.
  bool inRoot = false;
  // Only names are kept, in sorted order. Entries made later do not appear, and nextFound skips
  // those deleted since.
  std::vector<std::string> names;
  std::size_t next = 0;
};

// '*' any run of units, '?' one unit, compared ignoring case.
bool matchesMask(std::u16string_view name, std::u16string_view mask) {
  // The last '*' and the name position it was tried at are remembered. On a mismatch the star
  // takes one more unit and matching resumes behind it, so no recursion is needed. For "aab" and
  // "*ab", the star first takes nothing, 'b' fails against the second 'a', the star takes the
  // first 'a', and "ab" matches.
  std::size_t n = 0, m = 0, starName = std::u16string_view::npos, starMask = std::u16string_view::npos;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == u'?' || lowerUnit(mask[m]) == lowerUnit(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == u'*') {
      starMask = m++;
      starName = n;
    } else if (starMask != std::u16string_view::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == u'*') ++m;
  // The name is used up here; what is left of the mask may only be stars, which match nothing as
  // well.
  return m == mask.size();
}

// Fills the record of the next entry that still exists and stays inside the
// device; false when there is none left.
bool nextFound(FileSearch& search, FindData* data) {
  // The position moves on before the entry is examined, so skipped entries are not tried again.
  while (search.next < search.names.size()) {
    const std::string& name = search.names[search.next++];
    std::string path = search.folder + "/" + name;
    struct stat status;
    // lstat sees the link itself; a plain stat would hide that the entry is one.
    if (lstat(path.c_str(), &status) != 0) continue;
    const bool link = S_ISLNK(status.st_mode);
    if (link) {
      char real[PATH_MAX];
      // A link that cannot be resolved or whose real target lies outside the base is left out of
      // the listing, as if it did not exist.
      if (!realpath(path.c_str(), real) || !isInsideFolder(real, search.base)) continue;
      // From here on the status is that of the link's target, so size, times and type describe the
      // target.
      if (stat(path.c_str(), &status) != 0) continue;
    }
    // Without a record the entry still counts as delivered, and the next call goes on behind it.
    if (!data) return true;
    *data = FindData();
    std::u16string wide = wideFromUtf8(name);
    bool card = search.inRoot && S_ISDIR(status.st_mode) && isStorageCardName(wide);
    // A link shows what it points to, and says that it is a link.
    data->attributes = attributesOf(status, storedAttributes(-1, path), card, link);
    data->creationTime = creationTimeOf(-1, path, status);
    data->lastAccessTime = timeOf(status.st_atim);
    data->lastWriteTime = timeOf(status.st_mtim);
    if (!S_ISDIR(status.st_mode)) {
      data->sizeHigh = static_cast<uint32_t>(static_cast<uint64_t>(status.st_size) >> 32);
      data->sizeLow = static_cast<uint32_t>(status.st_size);
    }
    // One unit stays free for the terminator, which the cleared record already holds. A name
    // longer than 259 units is cut.
    std::size_t length = std::min<std::size_t>(wide.size(), MAX_PATH - 1);
    std::copy(wide.begin(), wide.begin() + static_cast<std::ptrdiff_t>(length), data->fileName);
    return true;
  }
  return false;
}

// The device starts any ".exe" file; here a program needs its run bits,
// so a new file of that name gets them (the installer unpacks programs).
bool isProgramName(const char16_t* path) {
  // Looks only at the last four units, ignoring case, so "\a\SETUP.EXE" is a program and
  // "\a\setup.ex" is not.
  std::u16string name(path);
  if (name.size() < 4) return false;
  std::u16string extension = name.substr(name.size() - 4);
  for (char16_t& unit : extension) unit = lowerUnit(unit);
  return extension == u".exe";
}

}  // namespace

// Fetches the device and inode numbers once and keeps them. SharingTable calls it with its lock
// held; after a failed fstat the handle stays unidentified and may be asked again.
bool OpenFile::identify() {
  if (known_) return true;
  struct stat status;
  if (fstat(fd_, &status) != 0) return false;
  device_ = status.st_dev;
  inode_ = status.st_ino;
  known_ = true;
  return true;
}

OpenFile::~OpenFile() {
  // Takes the handle out of the sharing table, closes the descriptor, and then deletes the file if
  // that was asked for and no other listed handle is open on it. The deletion comes after the lock
  // is released.
  bool last = true;
  {
    std::lock_guard<std::mutex> lock(sharing().mutex);
    // The handle may still wait here, if nobody has asked about sharing since it created its file.
    auto& waiting = sharing().unidentified;
    waiting.erase(std::remove(waiting.begin(), waiting.end(), this), waiting.end());
    auto range = sharing().files.equal_range({device_, inode_});
    for (auto it = range.first; known_ && it != range.second;) {
      if (it->second == this) {
        it = sharing().files.erase(it);
      } else {
        last = false;
        ++it;
      }
    }
  }
  ::close(fd_);
  struct stat status;
  // The path may name another file by now, after a move or a new creation. Only an entry with the
  // same inode and device numbers is removed.
  if (last && known_ && !deleteOnClose_.empty() && lstat(deleteOnClose_.c_str(), &status) == 0 &&
      status.st_ino == inode_ && status.st_dev == device_) {
    if (unlink(deleteOnClose_.c_str()) == 0) noteFolderEntry(deleteOnClose_, false);
  }
}

// The shared pointer keeps the descriptor open for the length of a call, even if another thread
// closes the handle meanwhile. A handle of another kind, such as a search, gives null and
// ERROR_INVALID_HANDLE.
std::shared_ptr<OpenFile> openFileOf(Handle handle) {
  auto file = findHandleOf<OpenFile>(handle);
  if (!file) setLastError(ERROR_INVALID_HANDLE);
  return file;
}

namespace {

Handle createResolved(const char16_t* path, const ResolvedPath& target, uint32_t access, uint32_t shareMode,
                      uint32_t creation, uint32_t flagsAndAttributes) {
  bool writes = (access & GENERIC_WRITE) != 0;
  bool exists = target.exists;
  // Only regular files can be opened, so a folder gives ERROR_ACCESS_DENIED whatever the
  // disposition. Later code relies on an OpenFile never being a folder.
  if (target.isRoot || (exists && !S_ISREG(target.status.st_mode))) return failHandle(ERROR_ACCESS_DENIED);
  if (!exists && (creation == OPEN_EXISTING || creation == TRUNCATE_EXISTING)) return failHandle(ERROR_FILE_NOT_FOUND);
  if (exists && creation == CREATE_NEW) return failHandle(ERROR_FILE_EXISTS);
  bool truncate = exists && (creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING);
  // CREATE_ALWAYS gives an existing file the new attributes; OPEN_ALWAYS and TRUNCATE_EXISTING
  // leave those it has.
  bool replaceAttributes = !exists || creation == CREATE_ALWAYS;

  std::shared_ptr<OpenFile> file;
  {
    // The lock is held from the sharing check until the new handle is entered. Otherwise two
    // threads could both pass the check and open the file in ways that exclude each other.
    std::lock_guard<std::mutex> lock(sharing().mutex);
    if (exists) {
      if (!sharingAllowsLocked(target.status.st_dev, target.status.st_ino, access, shareMode)) {
        return failHandle(ERROR_SHARING_VIOLATION);
      }
      // Checked here because a process running as root may open a file for writing whatever its
      // mode bits say.
      if (isReadOnly(target.status) && (writes || truncate)) return failHandle(ERROR_ACCESS_DENIED);
    }
    int flags = O_CLOEXEC | (writes ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY);
    // O_EXCL makes the creation fail if an entry of that name has appeared since the path was
    // resolved, instead of opening it unchecked.
    if (!exists) flags |= O_CREAT | O_EXCL;
    if (truncate && writes) flags |= O_TRUNC;
    if (truncate && !writes && ::truncate(target.host.c_str(), 0) != 0) return failWith(errorFromErrno(errno), INVALID_HANDLE_VALUE);
    // The mode applies to later opens only: a file created with 0444 can still be written through
    // this descriptor. The process's umask takes bits away as usual.
    mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    if (isProgramName(path)) mode |= 0111;
    int fd = openBelowRoot(target, flags, mode);
    if (fd < 0) {
      int error = errno;
      // A missing file was answered above, so for a creation ENOENT means that a folder on the way
      // is missing, which the device tells apart.
      return failHandle(error == ENOENT ? ERROR_PATH_NOT_FOUND : errorFromErrno(error));
    }
    // A file this call created is identified only when asked about (a file
    // deleted on close is at once, for its check at the close).
    const bool deleteOnClose = (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
    struct stat status {};
    // For a plain new file fstat is skipped and `status` stays zero; the last constructor argument
    // is then false, so the zeros are not taken for an identity.
    bool ready = (!exists && !deleteOnClose) || fstat(fd, &status) == 0;
    // A file this call created has nothing stored yet: only attributes to
    // keep are written to it.
    const uint32_t stored = flagsAndAttributes & kStoredAttributes;
    if (ready && replaceAttributes && (exists || stored != 0)) {
      // A replaced file also loses its stored creation time and falls back to the host's birth
      // time.
      ready = writeStored(fd, target.host, kAttributesName, stored) &&
              (!exists || writeStored<uint64_t>(fd, target.host, kCreatedName, 0));
      // The mode given to open has no effect on an existing file, so its write bits are cleared
      // separately. A new file already got 0444.
      if (ready && exists && (flagsAndAttributes & FILE_ATTRIBUTE_READONLY)) {
        ready = fchmod(fd, status.st_mode & ~0222) == 0;
      }
    }
    if (!ready) {
      // Saved first, since close and unlink may change errno. Only a file this call created is
      // removed again.
      int error = errno;
      ::close(fd);
      if (!exists) unlink(target.host.c_str());
      return failHandle(errorFromErrno(error));
    }
    if (!exists) noteFolderEntry(target.host, true);
    file = std::make_shared<OpenFile>(fd, access, shareMode, status.st_dev, status.st_ino, exists || deleteOnClose);
    if (deleteOnClose) file->deleteOnClose(target.host);
    sharing().enter(file.get());
  }
  // Done after the lock is released: if no handle can be given, `file` is destroyed on return, and
  // its destructor takes the same lock.
  Handle handle = addHandle(file);
  if (handle == INVALID_HANDLE_VALUE) return handle;
  // The call succeeds and yet reports ERROR_ALREADY_EXISTS, so callers must judge success by the
  // handle and not by the last error.
  bool opened = exists && (creation == OPEN_ALWAYS || creation == CREATE_ALWAYS);
  setLastError(opened ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

}  // namespace

Handle createFile(const char16_t* path, uint32_t access, uint32_t shareMode, uint32_t creation,
                  uint32_t flagsAndAttributes) {
  if (creation < CREATE_NEW || creation > TRUNCATE_EXISTING) return failHandle(ERROR_INVALID_PARAMETER);
  bool writes = (access & GENERIC_WRITE) != 0;
  if (creation == TRUNCATE_EXISTING && !writes) return failHandle(ERROR_INVALID_PARAMETER);
  // A missing file is made with O_EXCL, which refuses its exact name by
  // itself: a listing held of its folder answers first, and the path is
  // looked up again only when the creation meets an entry after all (one
  // the listing missed, made by another process within a tick of the
  // folder's times) or a link put on the way since it was resolved.
  ResolveOptions options;
  options.exclusive = creation != OPEN_EXISTING && creation != TRUNCATE_EXISTING;
  ResolvedPath target;
  if (!resolveDevicePath(path, target, options)) return INVALID_HANDLE_VALUE;
  Handle handle = createResolved(path, target, access, shareMode, creation, flagsAndAttributes);
  const uint32_t error = getLastError();
  // The first result stands unless a link could not be resolved or an entry thought missing turned
  // out to exist. The second and last try then sees that entry: CREATE_NEW fails with
  // ERROR_FILE_EXISTS, while OPEN_ALWAYS opens it.
  if (handle != INVALID_HANDLE_VALUE || (error != ERROR_CANT_RESOLVE_FILENAME &&
                                         (target.exists || !options.exclusive || error != ERROR_FILE_EXISTS))) {
    return handle;
  }
  if (!resolveDevicePath(path, target)) return INVALID_HANDLE_VALUE;
  return createResolved(path, target, access, shareMode, creation, flagsAndAttributes);
}

bool readFile(Handle handle, void* buffer, uint32_t count, uint32_t* read) {
  if (read) *read = 0;
  auto file = openFileOf(handle);
  if (!file) return false;
  if (!(file->access() & GENERIC_READ)) return fail(ERROR_ACCESS_DENIED);
  if (!buffer && count) return fail(ERROR_INVALID_PARAMETER);
  uint32_t done = 0;
  bool ok = fullRead(file->fd(), static_cast<uint8_t*>(buffer), count, done);
  // Set on failure too, so the caller learns of a partial read. At the end of the file the call
  // succeeds with 0 bytes read.
  if (read) *read = done;
  return ok ? succeed() : failErrno();
}

bool writeFile(Handle handle, const void* buffer, uint32_t count, uint32_t* written) {
  if (written) *written = 0;
  auto file = openFileOf(handle);
  if (!file) return false;
  if (!(file->access() & GENERIC_WRITE)) return fail(ERROR_ACCESS_DENIED);
  if (!buffer && count) return fail(ERROR_INVALID_PARAMETER);
  // An empty write returns before the fault counter, so it does not use up an injected failure and
  // succeeds even on a full disk.
  if (count == 0) return succeed();
  if (uint32_t fault = takeWriteFault()) return fail(fault);
  uint32_t done = 0;
  bool ok = fullWrite(file->fd(), static_cast<const uint8_t*>(buffer), count, done);
  if (written) *written = done;
  return ok ? succeed() : failErrno();
}

uint32_t setFilePointer(Handle handle, int32_t distanceLow, int32_t* distanceHigh, uint32_t method) {
  auto file = openFileOf(handle);
  if (!file) return INVALID_SET_FILE_POINTER;
  // With a high half the two form one signed 64-bit distance, and the low half counts as unsigned:
  // high -1 and low -10 give -10, but high 0 and low -10 give 4294967286. Without it the low half
  // is signed by itself.
  int64_t distance = distanceHigh ? static_cast<int64_t>((uint64_t(uint32_t(*distanceHigh)) << 32) | uint32_t(distanceLow))
                                  : int64_t{distanceLow};
  int64_t origin = 0;
  struct stat status;
  if (method == FILE_CURRENT) {
    origin = lseek(file->fd(), 0, SEEK_CUR);
  } else if (method == FILE_END) {
    origin = fstat(file->fd(), &status) == 0 ? status.st_size : -1;
  } else if (method != FILE_BEGIN) {
    return failWith(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
  }
  if (origin < 0) return failWith(errorFromErrno(errno), INVALID_SET_FILE_POINTER);
  int64_t position = 0;
  // Positions beyond 64 bits or before the start are refused, and the file pointer stays where it
  // was. A position past the end is accepted.
  if (__builtin_add_overflow(origin, distance, &position) || position < 0) {
    return failWith(ERROR_NEGATIVE_SEEK, INVALID_SET_FILE_POINTER);
  }
  if (lseek(file->fd(), position, SEEK_SET) < 0) return failWith(errorFromErrno(errno), INVALID_SET_FILE_POINTER);
  if (distanceHigh) *distanceHigh = static_cast<int32_t>(static_cast<uint64_t>(position) >> 32);
  // The low half of a valid position can equal INVALID_SET_FILE_POINTER, for example at
  // 4294967295. Only the cleared last error tells it from a failure.
  setLastError(ERROR_SUCCESS);
  return static_cast<uint32_t>(position);
}

bool setEndOfFile(Handle handle) {
  auto file = openFileOf(handle);
  if (!file) return false;
  if (!(file->access() & GENERIC_WRITE)) return fail(ERROR_ACCESS_DENIED);
  off_t position = lseek(file->fd(), 0, SEEK_CUR);
  // Cuts the file at the current position, or extends it with zero bytes when the position lies
  // past the end.
  if (position < 0 || ftruncate(file->fd(), position) != 0) return failErrno();
  return succeed();
}

bool flushFileBuffers(Handle handle) {
  auto file = openFileOf(handle);
  if (!file) return false;
  if (!(file->access() & GENERIC_WRITE)) return fail(ERROR_ACCESS_DENIED);
  if (fsync(file->fd()) != 0) return failErrno();
  return succeed();
}

uint32_t getFileSize(Handle handle, uint32_t* sizeHigh) {
  auto file = openFileOf(handle);
  if (!file) return INVALID_FILE_SIZE;
  struct stat status;
  if (fstat(file->fd(), &status) != 0) return failWith(errorFromErrno(errno), INVALID_FILE_SIZE);
  uint64_t size = static_cast<uint64_t>(status.st_size);
  if (sizeHigh) *sizeHigh = static_cast<uint32_t>(size >> 32);
  // As with setFilePointer, a size whose low half is 0xFFFFFFFF is told from a failure by this
  // cleared error.
  setLastError(ERROR_SUCCESS);
  return static_cast<uint32_t>(size);
}

bool getFileInformationByHandle(Handle handle, FileInformation* information) {
  auto file = openFileOf(handle);
  if (!file) return false;
  if (!information) return fail(ERROR_INVALID_PARAMETER);
  struct stat status;
  if (fstat(file->fd(), &status) != 0) return failErrno();
  *information = FileInformation();
  // No storage card test is needed: such a card is a folder, and folders get no OpenFile.
  information->attributes = attributesOf(status, storedAttributes(file->fd(), std::string()), false);
  information->creationTime = creationTimeOf(file->fd(), std::string(), status);
  information->lastAccessTime = timeOf(status.st_atim);
  information->lastWriteTime = timeOf(status.st_mtim);
  information->volumeSerialNumber = static_cast<uint32_t>(status.st_dev);
  information->sizeHigh = static_cast<uint32_t>(static_cast<uint64_t>(status.st_size) >> 32);
  information->sizeLow = static_cast<uint32_t>(status.st_size);
  information->numberOfLinks = static_cast<uint32_t>(status.st_nlink);
  // The inode number serves as the file index; together with the volume number it tells whether
  // two handles are of one file.
  information->indexHigh = static_cast<uint32_t>(static_cast<uint64_t>(status.st_ino) >> 32);
  information->indexLow = static_cast<uint32_t>(status.st_ino);
  return succeed();
}

bool getFileTime(Handle handle, FileTime* creation, FileTime* lastAccess, FileTime* lastWrite) {
  auto file = openFileOf(handle);
  if (!file) return false;
  struct stat status;
  if (fstat(file->fd(), &status) != 0) return failErrno();
  if (creation) *creation = creationTimeOf(file->fd(), std::string(), status);
  if (lastAccess) *lastAccess = timeOf(status.st_atim);
  if (lastWrite) *lastWrite = timeOf(status.st_mtim);
  return succeed();
}

bool setFileTime(Handle handle, const FileTime* creation, const FileTime* lastAccess, const FileTime* lastWrite) {
  auto file = openFileOf(handle);
  if (!file) return false;
  if (!(file->access() & (GENERIC_WRITE | FILE_WRITE_ATTRIBUTES))) return fail(ERROR_ACCESS_DENIED);
  struct timespec times[2];
  // UTIME_OMIT leaves that time as it is, so a null argument changes nothing.
  times[0] = lastAccess ? unixTimeOf(*lastAccess) : timespec{0, UTIME_OMIT};
  times[1] = lastWrite ? unixTimeOf(*lastWrite) : timespec{0, UTIME_OMIT};
  if (futimens(file->fd(), times) != 0) return failErrno();
  // The host offers no way to set a birth time, so the value is stored beside the file. A zero
  // time removes the stored one, and the host's birth time shows again.
  if (creation && !writeStored<uint64_t>(file->fd(), std::string(), kCreatedName, creation->value())) return failErrno();
  return succeed();
}

uint32_t getFileAttributes(const char16_t* path) {
  ResolvedPath target;
  if (!resolveDevicePath(path, target, {false, false})) return INVALID_FILE_ATTRIBUTES;
  if (!target.exists) return failWith(ERROR_FILE_NOT_FOUND, INVALID_FILE_ATTRIBUTES);
  // A link answers for what it points to, which must lie inside the device.
  const bool link = S_ISLNK(target.status.st_mode);
  // The first lookup stops at the link; this one follows it and replaces `target`, which is why
  // `link` was noted before.
  if (link && !resolveDevicePath(path, target, {true, false})) return INVALID_FILE_ATTRIBUTES;
  uint32_t attributes =
      attributesOf(target.status, storedAttributes(-1, target.host), isStorageCardFolder(target), link);
  // A successful result may follow an older failure, so the error is cleared explicitly.
  setLastError(ERROR_SUCCESS);
  return attributes;
}

bool setFileAttributes(const char16_t* path, uint32_t attributes) {
  ResolvedPath target;
  if (!resolveDevicePath(path, target)) return false;
  if (!target.exists) return fail(ERROR_FILE_NOT_FOUND);
  if (target.isRoot) return fail(ERROR_ACCESS_DENIED);
  mode_t mode = target.status.st_mode & 07777;
  // Setting read-only clears all write bits, clearing it gives back the owner's alone: 0666
  // becomes 0444 and then 0644.
  mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~0222) : (mode | S_IWUSR);
  if (chmod(target.host.c_str(), mode) != 0) return failErrno();
  if (!writeStored(-1, target.host, kAttributesName, attributes & kStoredAttributes)) return failErrno();
  return succeed();
}

Handle findFirstFile(const char16_t* pattern, FindData* data) {
  std::u16string folderPath, mask;
  splitSearchPattern(pattern, folderPath, mask);
  // A pattern without a folder part searches the device root.
  if (folderPath.empty()) folderPath = u"\\";
  ResolvedPath folder;
  if (!resolveDevicePath(folderPath.c_str(), folder, {true, false})) return INVALID_HANDLE_VALUE;
  if (!folder.exists || !S_ISDIR(folder.status.st_mode)) return failHandle(ERROR_PATH_NOT_FOUND);
  if (!isValidName(mask, true)) return failHandle(ERROR_INVALID_NAME);
  // On the device "*.*" means every name; taken literally here it would miss names without a dot.
  if (mask == u"*.*") mask = u"*";

  auto search = std::make_shared<FileSearch>();
  search->folder = folder.host;
  search->base = folder.base;
  search->inRoot = folder.host == deviceRootFolder();
  std::string stateFolder = deviceRootFolder() + "/.device";
  DIR* dir = opendir(folder.host.c_str());
  if (!dir) return failWith(errorFromErrno(errno), INVALID_HANDLE_VALUE);
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    // The simulator's own folder is left out, so a listing of the root does not show it.
    if (name == "." || name == ".." || folder.host + "/" + name == stateFolder) continue;
    if (!mask.empty() && matchesMask(wideFromUtf8(name), mask)) search->names.push_back(name);
  }
  closedir(dir);
  // readdir gives no fixed order. Names are sorted ignoring case, and names that compare equal
  // that way are ordered by their bytes, so the result does not depend on the host.
  std::sort(search->names.begin(), search->names.end(), [](const std::string& a, const std::string& b) {
    std::u16string wa = wideFromUtf8(a), wb = wideFromUtf8(b);
    int order = textCompareNoCase(wa.c_str(), wb.c_str());
    return order != 0 ? order < 0 : a < b;
  });
  // The first entry is fetched before a handle exists, so a search without a match leaves none to
  // close.
  if (!nextFound(*search, data)) return failHandle(ERROR_FILE_NOT_FOUND);
  Handle handle = addHandle(search);
  if (handle != INVALID_HANDLE_VALUE) setLastError(ERROR_SUCCESS);
  return handle;
}

bool findNextFile(Handle handle, FindData* data) {
  auto search = findHandleOf<FileSearch>(handle);
  if (!search) return fail(ERROR_INVALID_HANDLE);
  // The handle stays open at the end of the list; the caller still has to call findClose.
  if (!nextFound(*search, data)) return fail(ERROR_NO_MORE_FILES);
  return succeed();
}

bool findClose(Handle handle) {
  if (!removeHandleOf<FileSearch>(handle)) return fail(ERROR_INVALID_HANDLE);
  return succeed();
}

bool copyFile(const char16_t* source, const char16_t* target, bool failIfExists) {
  ResolvedPath from, to;
  if (!resolveDevicePath(source, from) || !resolveDevicePath(target, to)) return false;
  if (!from.exists) return fail(ERROR_FILE_NOT_FOUND);
  if (!S_ISREG(from.status.st_mode)) return fail(ERROR_ACCESS_DENIED);
  if (to.exists) {
    if (failIfExists) return fail(ERROR_FILE_EXISTS);
    // Different paths can lead to one file, through a link or another spelling, so the inode and
    // device numbers decide.
    if (to.status.st_dev == from.status.st_dev && to.status.st_ino == from.status.st_ino) {
      return fail(ERROR_SHARING_VIOLATION);
    }
  }
  // A writer that shares reading does not keep others from copying the file.
  UniqueHandle in(createFile(source, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0));
  if (!in.valid()) return false;
  // Nothing is shared while copying, so no other handle can read or write the half-made target
  // through these calls.
  UniqueHandle out(createFile(target, GENERIC_WRITE, 0, failIfExists ? CREATE_NEW : CREATE_ALWAYS, 0));
  if (!out.valid()) return false;
  auto input = openFileOf(in.get());
  auto output = openFileOf(out.get());
  std::vector<uint8_t> buffer(kCopyChunk);
  bool ok = true;
  uint32_t error = ERROR_SUCCESS;
  while (ok) {
    uint32_t read = 0, written = 0;
    ok = readFile(in.get(), buffer.data(), kCopyChunk, &read);
    // An empty read marks the end; an empty source therefore gives an empty target without any
    // write.
    if (!ok || read == 0) break;
    ok = writeFile(out.get(), buffer.data(), read, &written);
  }
  struct stat status;
  if (ok) {
    // Taken from the status read before the copy, since reading may have moved the access time.
    // They are set after the last write, which would change the modification time again.
    struct timespec times[2] = {from.status.st_atim, from.status.st_mtim};
    ok = fstat(input->fd(), &status) == 0 && futimens(output->fd(), times) == 0 &&
         writeStored(output->fd(), std::string(), kAttributesName, storedAttributes(input->fd(), std::string())) &&
         fchmod(output->fd(), status.st_mode & 07777) == 0;
    if (!ok) error = errorFromErrno(errno);
  } else {
    error = getLastError();
  }
  // All references must go before the descriptors close: `input` and `output` share the files with
  // the two handles.
  input.reset();
  output.reset();
  in.reset();
  out.reset();
  if (!ok) {
    // A failed copy leaves no partial target behind, even where it was replacing an older file.
    // The error was saved above because these calls may set another.
    ResolvedPath partial;
    if (resolveDevicePath(target, partial, {false, false}) && partial.exists && unlink(partial.host.c_str()) == 0) {
      noteFolderEntry(partial.host, false);
    }
    return fail(error);
  }
  return succeed();
}

bool moveFile(const char16_t* source, const char16_t* target) {
  ResolvedPath from, to;
  // The rename below refuses an entry of the target's exact name by itself.
  ResolveOptions targetOptions{false, true};
  targetOptions.listingOnly = true;
  // A file renamed within its folder (a completed temporary file) needs no second look at the folder.
  targetOptions.sameFolderAs = &from;
  // The source must be resolved first: the target's options point to `from` and use its result.
  if (!resolveDevicePath(source, from, {false, true}) || !resolveDevicePath(target, to, targetOptions)) return false;
  if (!from.exists) return fail(ERROR_FILE_NOT_FOUND);
  if (from.isRoot || to.isRoot) return fail(ERROR_ACCESS_DENIED);
  std::string destination = to.host;
  if (to.exists) {
    // Lookup ignores case, so renaming "a.txt" to "A.TXT" finds the source itself as the target.
    // That is allowed; any other existing entry is not replaced.
    bool sameEntry = to.status.st_dev == from.status.st_dev && to.status.st_ino == from.status.st_ino &&
                     to.parent == from.parent;
    if (!sameEntry) return fail(ERROR_ALREADY_EXISTS);
    destination = to.parent + "/" + to.givenName;  // a new spelling of the same name
    if (destination == from.host) return succeed();
  }
  // Checked for everything but folders: each open handle of the file must share deletion.
  if (!S_ISDIR(from.status.st_mode) && !deletionAllowed(from.status)) return fail(ERROR_SHARING_VIOLATION);
  // RENAME_NOREPLACE makes the check and the rename one step, so an entry made since the lookup is
  // not overwritten but answered with EEXIST.
  if (renameat2(AT_FDCWD, from.host.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) {
    noteRenamedEntry(from.host, destination);
    return succeed();
  }
  if (errno == EEXIST) return fail(ERROR_ALREADY_EXISTS);
  // A rename cannot cross host file systems, so a regular file is copied and its source deleted.
  // If the deletion fails, the call fails and both files remain. A folder just reports the error.
  if (errno == EXDEV && S_ISREG(from.status.st_mode)) {
    return copyFile(source, target, true) && deleteFile(source);
  }
  return failErrno();
}

bool deleteFile(const char16_t* path) {
  ResolvedPath target;
  // A link at the end of the path is not followed: the link itself is deleted, and its target
  // stays.
  if (!resolveDevicePath(path, target, {false, true})) return false;
  if (!target.exists) return fail(ERROR_FILE_NOT_FOUND);
  if (target.isRoot || S_ISDIR(target.status.st_mode)) return fail(ERROR_ACCESS_DENIED);
  if (S_ISREG(target.status.st_mode)) {
    // On the host, unlink asks for rights on the folder and not on the file, so it would delete a
    // read-only file without complaint.
    if (isReadOnly(target.status)) return fail(ERROR_ACCESS_DENIED);
    if (!deletionAllowed(target.status)) return fail(ERROR_SHARING_VIOLATION);
  }
  if (unlink(target.host.c_str()) != 0) return failErrno();
  noteFolderEntry(target.host, false);
  return succeed();
}

bool createDirectory(const char16_t* path) {
  ResolvedPath target;
  if (!resolveDevicePath(path, target)) return false;
  if (target.exists) return fail(ERROR_ALREADY_EXISTS);
  if (mkdir(target.host.c_str(), 0777) != 0) {
    // The folder may have been made by someone else since the lookup; this gives the same answer
    // as the test above.
    return errno == EEXIST ? fail(ERROR_ALREADY_EXISTS) : failErrno();
  }
  noteFolderEntry(target.host, true);
  noteNewFolder(target.host);
  return succeed();
}

bool removeDirectory(const char16_t* path) {
  ResolvedPath target;
  if (!resolveDevicePath(path, target, {false, true})) return false;
  if (!target.exists) return fail(ERROR_FILE_NOT_FOUND);
  if (target.isRoot) return fail(ERROR_ACCESS_DENIED);
  // A link to a folder is not followed and so ends here too.
  if (!S_ISDIR(target.status.st_mode)) return fail(ERROR_DIRECTORY);
  // The host refuses a folder that still has entries; nothing is deleted recursively.
  if (rmdir(target.host.c_str()) != 0) return failErrno();
  noteFolderEntry(target.host, false);
  return succeed();
}

bool getDiskFreeSpaceEx(const char16_t* folder, uint64_t* freeBytesForCaller, uint64_t* totalBytes,
                        uint64_t* totalFreeBytes) {
  ResolvedPath target;
  if (!resolveDevicePath(folder, target, {true, false})) return false;
  if (!target.exists) return fail(ERROR_PATH_NOT_FOUND);
  if (!S_ISDIR(target.status.st_mode)) return fail(ERROR_DIRECTORY);
  uint64_t available, total, free;
  auto profile = deviceProfile();
  // Figures set in the profile take the place of the host's, and free space is then the same for
  // the caller and in total.
  if (profile->hasDiskFigures) {
    available = free = profile->freeBytes;
    total = profile->totalBytes;
  } else {
    struct statvfs figures;
    if (statvfs(target.host.c_str(), &figures) != 0) return failErrno();
    // Block counts are in units of f_frsize: 1000 blocks of 4096 bytes are 4096000 bytes. f_bavail
    // leaves out the blocks reserved for privileged processes, f_bfree includes them.
    available = uint64_t{figures.f_bavail} * figures.f_frsize;
    free = uint64_t{figures.f_bfree} * figures.f_frsize;
    total = uint64_t{figures.f_blocks} * figures.f_frsize;
  }
  if (isDiskFull()) available = free = 0;
  if (freeBytesForCaller) *freeBytesForCaller = available;
  if (totalBytes) *totalBytes = total;
  if (totalFreeBytes) *totalFreeBytes = free;
  return succeed();
}

uint32_t getTempPath(uint32_t capacity, char16_t* buffer) {
  static const char16_t kTempFolder[] = u"\\Temp\\";
  // Counts the units of "\Temp\" without the terminator, which is 6.
  constexpr uint32_t length = sizeof kTempFolder / sizeof kTempFolder[0] - 1;
  if (getFileAttributes(u"\\Temp") == INVALID_FILE_ATTRIBUTES && !createDirectory(u"\\Temp")) return 0;
  // Too small a buffer gets the size needed with the terminator, 7, and is left untouched; success
  // returns 6. A caller tells them apart by comparing the result with its capacity.
  if (!buffer || capacity <= length) {
    setLastError(ERROR_SUCCESS);
    return length + 1;
  }
  std::copy(kTempFolder, kTempFolder + length + 1, buffer);
  setLastError(ERROR_SUCCESS);
  return length;
}

}  // namespace zet::os
