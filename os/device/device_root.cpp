#include "os/device/device_root.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "os/device/device_path.h"
#include "os/device/device_text.h"
#include "os/device/device_types.h"
#include "os/device/faults.h"
#include "os/device/lookup_cache.h"
#include "os/last_error.h"
#include "os/thread_scratch.h"

namespace zet::os {
namespace {

constexpr char kStateFolderName[] = ".device";
constexpr char16_t kStateFolderWide[] = u".device";
constexpr char kDefaultRootName[] = "device";

struct RootInfo {
  std::string root;    // canonical host path of the device root
  std::string module;  // canonical host folder of the executable
  std::string stateFolder;  // the device's hidden state folder below the root
  uint64_t generation = 0;
  int rootFd = -1;     // the root, opened as a path
  RootInfo() = default;
  RootInfo(const RootInfo&) = delete;
  RootInfo& operator=(const RootInfo&) = delete;
  ~RootInfo() {
    if (rootFd >= 0) close(rootFd);
  }
};

std::string realPathOf(const std::string& path) {
  char buffer[PATH_MAX];
  if (!realpath(path.c_str(), buffer)) return std::string();
  return buffer;
}

std::string parentOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Removes ".", ".." and doubled separators from an absolute host path.
std::string lexicallyNormal(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string result;
  for (const auto& part : parts) result += "/" + part;
  return result.empty() ? "/" : result;
}

std::string absoluteHostPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return lexicallyNormal(path);
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return lexicallyNormal("/" + path);
  return lexicallyNormal(std::string(cwd) + "/" + path);
}

void makeFolders(const std::string& path) {
  if (path.empty() || path == "/") return;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return;
  makeFolders(parentOf(path));
  mkdir(path.c_str(), 0777);
}

std::string canonicalFolder(const std::string& path) {
  std::string absolute = absoluteHostPath(path);
  makeFolders(absolute);
  std::string real = realPathOf(absolute);
  return real.empty() ? absolute : real;
}

struct RootState {
  std::mutex mutex;
  std::shared_ptr<const RootInfo> info;
  uint64_t generation = 0;
};

// Never destroyed: a static object's destructor may still resolve a path at exit.
RootState& rootState() {
  static RootState* const state = new RootState;
  return *state;
}

std::string executableFolder() {
  std::string exe = realPathOf("/proc/self/exe");
  return exe.empty() ? absoluteHostPath(".") : parentOf(exe);
}

std::shared_ptr<const RootInfo> makeRootInfo(const std::string& folder, uint64_t generation) {
  auto info = std::make_shared<RootInfo>();
  info->module = executableFolder();
  info->root = canonicalFolder(folder);
  info->stateFolder = info->root + "/" + kStateFolderName;
  info->generation = generation;
  info->rootFd = open(info->root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return info;
}

std::shared_ptr<const RootInfo> currentRoot() {
  RootState& state = rootState();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.info) {
    const char* env = std::getenv("DEVICE_ROOT");
    std::string folder = env && *env ? std::string(env) : executableFolder() + "/" + kDefaultRootName;
    state.info = makeRootInfo(folder, ++state.generation);
  }
  return state.info;
}

bool isWildcard(char16_t unit) { return unit == u'*' || unit == u'?'; }

// Buffers of one thread's lookups, kept so that a lookup allocates next to
// nothing of its own once they have grown.
struct LookupScratch {
  std::string hostText;
  std::vector<std::u16string_view> parts;
  std::vector<std::string_view> hostParts;
  std::string asHostPath;
  std::u16string prefixes;
  std::vector<std::size_t> prefixEnds;
  std::u16string key;
  std::string current;
  std::string path;
  std::vector<std::string> candidates;
};

// The host name of the entry of `folder` that matches `wanted` (`exact` in
// UTF-8) ignoring case, with its lstat; the exact spelling wins, then the
// first in byte order. Empty when there is none. `folderStatus`, when
// given, is the folder's lstat just made. With `listingOnly`, the exact
// spelling is not looked at before the listing; with `heldListing`, not
// when a current listing of the folder is held.
std::string findEntry(LookupScratch& scratch, const std::string& folder, std::u16string_view wanted,
                      std::string_view exact, struct stat& status, const struct stat* folderStatus, bool listingOnly,
                      bool heldListing) {
  std::string& path = scratch.path;
  path.assign(folder).append(1, '/');
  const std::size_t nameAt = path.size();
  std::vector<std::string>& candidates = scratch.candidates;
  candidates.clear();
  LookupCache& cache = LookupCache::instance();
  const bool answered = heldListing && cache.matchesHeld(folder, wanted, candidates, folderStatus);
  if (!answered) {
    if (!listingOnly && lstat(path.append(exact).c_str(), &status) == 0) return std::string(exact);
    path.resize(nameAt);
    if (!cache.matches(folder, wanted, candidates, folderStatus)) return std::string();
  }
  const std::string* best = nullptr;
  for (const auto& name : candidates) {
    if (name == exact) {
      best = &name;
      break;
    }
    if (best == nullptr || name < *best) best = &name;
  }
  if (best == nullptr || lstat(path.append(*best).c_str(), &status) != 0) return std::string();
  return *best;
}

bool fail(uint32_t error) {
  setLastError(error);
  return false;
}

}  // namespace

bool isInsideFolder(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

bool sameFileState(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool isValidName(std::u16string_view name, bool allowWildcards) {
  for (char16_t unit : name) {
    if (unit < 0x20) return false;
    if (isWildcard(unit)) {
      if (!allowWildcards) return false;
      continue;
    }
    if (unit == u'<' || unit == u'>' || unit == u':' || unit == u'"' || unit == u'|') return false;
  }
  return true;
}

void splitSearchPattern(const char16_t* pattern, std::u16string& folder, std::u16string& mask) {
  std::u16string text = pattern ? std::u16string(pattern) : std::u16string();
  auto separator = text.find_last_of(u"\\/");
  if (separator == std::u16string::npos) {
    folder.clear();
    mask = text;
    return;
  }
  folder = text.substr(0, separator + 1);
  mask = text.substr(separator + 1);
}

namespace {

// True when two normalised device paths name entries of the same folder, spelt alike.
bool sameFolder(std::u16string_view a, std::u16string_view b) {
  const std::size_t folderEnd = a.rfind(u'\\');
  return folderEnd != std::u16string_view::npos && b.size() > folderEnd && b[folderEnd] == u'\\' &&
         b.find(u'\\', folderEnd + 1) == std::u16string_view::npos && a.compare(0, folderEnd, b.substr(0, folderEnd)) == 0;
}

// The position of the first separator from `start`, else the end: a plain
// loop, as find_first_of looks for each unit in the set of separators.
template <typename Char>
std::size_t separatorFrom(std::basic_string_view<Char> text, std::size_t start) {
  while (start < text.size() && text[start] != Char('\\') && text[start] != Char('/')) ++start;
  return std::min(start, text.size());
}

// Splits a device path into its names, "." and ".." taken away, each with
// its host (UTF-8) spelling, a view into `hostText`; an error for a ".."
// above the top or a name the device refuses, else 0.
uint32_t splitDevicePath(std::u16string_view text, const std::string& hostText, std::vector<std::u16string_view>& parts,
                         std::vector<std::string_view>& hostParts) {
  // The separators are the same bytes in both forms, so the names come in
  // the same order from both.
  std::size_t start = 0;
  std::size_t hostStart = 0;
  while (start <= text.size()) {
    const std::size_t end = separatorFrom(text, start);
    const std::size_t hostEnd = separatorFrom(std::string_view(hostText), hostStart);
    const std::u16string_view part = text.substr(start, end - start);
    const std::string_view hostPart = std::string_view(hostText).substr(hostStart, hostEnd - hostStart);
    start = end + 1;
    hostStart = hostEnd + 1;
    if (part.empty() || part == std::u16string_view(u".")) continue;
    if (part == std::u16string_view(u"..")) {
      if (parts.empty()) return ERROR_ACCESS_DENIED;
      parts.pop_back();
      hostParts.pop_back();
      continue;
    }
    if (!isValidName(part, false)) return ERROR_INVALID_NAME;
    parts.push_back(part);
    hostParts.push_back(hostPart);
  }
  return ERROR_SUCCESS;
}

// Open ModuleFolderHidden scopes of this thread.
thread_local int moduleHiddenDepth = 0;

}  // namespace

ModuleFolderHidden::ModuleFolderHidden() { ++moduleHiddenDepth; }
ModuleFolderHidden::~ModuleFolderHidden() { --moduleHiddenDepth; }
ModuleFolderShown::ModuleFolderShown() : hidden_(moduleHiddenDepth) { moduleHiddenDepth = 0; }
ModuleFolderShown::~ModuleFolderShown() { moduleHiddenDepth = hidden_; }

bool resolveDevicePath(const char16_t* path, ResolvedPath& out, ResolveOptions options) {
  out = ResolvedPath();
  if (!path || !*path) return fail(ERROR_PATH_NOT_FOUND);
  std::u16string_view text(path);
  if (text.size() >= MAX_PATH) return fail(ERROR_FILENAME_EXCED_RANGE);
  auto info = currentRoot();

  ThreadScratch<LookupScratch> threadScratch;
  LookupScratch& scratch = *threadScratch;
  std::string& hostText = scratch.hostText;
  hostText.clear();
  appendUtf8(text, hostText);
  std::vector<std::u16string_view>& parts = scratch.parts;
  std::vector<std::string_view>& hostParts = scratch.hostParts;
  parts.clear();
  hostParts.clear();
  const uint32_t refused = splitDevicePath(text, hostText, parts, hostParts);
  // A host path handed where a device path belongs would silently name a
  // folder deep below the root; refuse it instead. The names of a path that
  // splits are its host path in normal form.
  std::string& asHostPath = scratch.asHostPath;
  asHostPath.clear();
  if (refused == ERROR_SUCCESS) {
    for (const auto& part : hostParts) asHostPath.append(1, '/').append(part);
    if (asHostPath.empty()) asHostPath = "/";
  } else {
    asHostPath = hostText;
    std::replace(asHostPath.begin(), asHostPath.end(), '\\', '/');
    asHostPath = lexicallyNormal("/" + asHostPath);
  }
  if (info->root != "/" && isInsideFolder(asHostPath, info->root)) return fail(ERROR_ACCESS_DENIED);
  if (refused != ERROR_SUCCESS) return fail(refused);

  std::size_t first = 0;
  if (!parts.empty() && sameNameNoCase(parts[0], kModuleMount)) {
    if (moduleHiddenDepth > 0) return fail(ERROR_ACCESS_DENIED);
    first = 1;
  } else if (!parts.empty() && sameNameNoCase(parts[0], kStateFolderWide)) {
    return fail(ERROR_ACCESS_DENIED);
  }
  const std::string& base = first == 1 ? info->module : info->root;
  out.devicePath.reserve(text.size() + 1);
  for (const auto& part : parts) out.devicePath.append(1, u'\\').append(part);
  if (out.devicePath.empty()) out.devicePath = u"\\";
  if (options.content && isAccessDenied(out.devicePath)) return fail(ERROR_ACCESS_DENIED);

  std::string& current = scratch.current;
  current = base;
  out.base = base;
  out.isRoot = first == parts.size();
  // Only the root itself takes its state from the base; a path below it
  // gets the state of its own last component.
  if (out.isRoot) {
    out.host = base;
    out.parent = parentOf(base);
    out.exists = stat(base.c_str(), &out.status) == 0;
  }

  // The folder cache's key of the folders on the way: the components up to
  // each, as spelt; `prefixEnds[k]` ends that of parts[first + k].
  std::u16string& prefixes = scratch.prefixes;
  prefixes.clear();
  if (first == 1) prefixes.append(1, u'\\').append(kModuleMount);
  std::vector<std::size_t>& prefixEnds = scratch.prefixEnds;
  prefixEnds.clear();
  for (std::size_t i = first; i + 1 < parts.size(); ++i) {
    prefixes.append(1, u'\\').append(parts[i]);
    prefixEnds.push_back(prefixes.size());
  }
  std::u16string& key = scratch.key;
  const auto prefix = [&prefixes, &prefixEnds, &key](std::size_t k) -> const std::u16string& {
    key.assign(prefixes, 0, prefixEnds[k]);
    return key;
  };

  // The deepest folder on the way that was resolved before. The changes
  // reported since the last lookup are taken in first; a path of the same
  // folder as the one just resolved needs no second look.
  LookupCache& cache = LookupCache::instance();
  std::size_t next = first;
  // Whether `current` was reached without a link, and its lstat while one
  // was just made, so that a name missing there need not stat the folder again.
  bool currentReached = false;
  struct stat currentStatus;
  bool haveCurrentStatus = false;
  const ResolvedPath* sibling = options.sameFolderAs;
  if (sibling && sibling->parentKnown && !out.isRoot && sameFolder(sibling->devicePath, out.devicePath)) {
    current = sibling->parent;
    currentReached = true;
    currentStatus = sibling->parentStatus;
    haveCurrentStatus = sibling->parentStatusKnown;
    next = parts.size() - 1;
  } else {
    cache.refresh();
  }
  for (std::size_t k = prefixEnds.size(); next == first && k-- > 0;) {
    if (cache.findFolder(info->generation, prefix(k), current, currentStatus, haveCurrentStatus)) {
      next = first + k + 1;
      currentReached = true;
    }
  }

  // Links met on the way make the final check of the real path necessary.
  bool sawLink = false;
  for (std::size_t i = next; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    struct stat st;
    if (last) {
      out.parentKnown = currentReached || i == first;
      out.parentStatusKnown = haveCurrentStatus;
      if (haveCurrentStatus) out.parentStatus = currentStatus;
    }
    std::string found = findEntry(scratch, current, parts[i], hostParts[i], st,
                                  haveCurrentStatus ? &currentStatus : nullptr,
                                  last && options.listingOnly, last && options.exclusive);
    if (found.empty()) {
      if (!last && !options.missingFolders) return fail(ERROR_PATH_NOT_FOUND);
      for (std::size_t j = i; j + 1 < parts.size(); ++j) current.append(1, '/').append(hostParts[j]);
      out.givenName = std::string(hostParts.back());
      out.host = current + "/" + out.givenName;
      out.parent = current;
      out.exists = false;
      break;
    }
    std::string candidate = current + "/" + found;
    if (S_ISLNK(st.st_mode) && (!last || options.followFinal)) {
      sawLink = true;
      std::string target = realPathOf(candidate);
      if (target.empty() || !isInsideFolder(target, base)) return fail(ERROR_ACCESS_DENIED);
      if (stat(candidate.c_str(), &st) != 0) return fail(ERROR_PATH_NOT_FOUND);
    }
    if (!last) {
      if (!S_ISDIR(st.st_mode)) return fail(ERROR_PATH_NOT_FOUND);
      current = candidate;
      // Through a link, st is of the link's target: its own lstat is not at hand.
      currentStatus = st;
      haveCurrentStatus = !sawLink;
      currentReached = !sawLink;
      if (!sawLink) cache.addFolder(info->generation, prefix(i - first), current, st);
      continue;
    }
    out.givenName = std::string(hostParts[i]);
    out.host = std::move(candidate);
    out.parent = current;
    out.exists = true;
    out.status = st;
  }
  out.inRoot = !out.isRoot && out.parent == info->root;
  out.linkFree = !sawLink && !(out.exists && S_ISLNK(out.status.st_mode));

  const std::string& stateFolder = info->stateFolder;
  if (isInsideFolder(out.host, stateFolder)) return fail(ERROR_ACCESS_DENIED);
  // Without a link on the way the host path is already the real one.
  if (out.exists && (sawLink || S_ISLNK(out.status.st_mode))) {
    std::string real = realPathOf(out.host);
    if (!real.empty() && isInsideFolder(real, stateFolder)) return fail(ERROR_ACCESS_DENIED);
  }
  setLastError(ERROR_SUCCESS);
  return true;
}

int openBelowRoot(const ResolvedPath& path, int flags, mode_t mode) {
  auto info = currentRoot();
  std::size_t start = path.host.size();
  if (path.linkFree && path.base == info->root && info->rootFd >= 0 && isInsideFolder(path.host, info->root)) {
    start = info->root.size();
    while (start < path.host.size() && path.host[start] == '/') ++start;
  }
  if (start >= path.host.size()) return ::open(path.host.c_str(), flags, mode);
  // The kernel refuses a link anywhere on the way, so a folder another
  // process has just put a link in place of cannot lead the file elsewhere.
  static std::atomic<bool> unsupported{false};
  if (!unsupported) {
    struct open_how how {};
    how.flags = static_cast<uint64_t>(flags);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
    const long fd = syscall(SYS_openat2, info->rootFd, path.host.c_str() + start, &how, sizeof how);
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
    unsupported = true;
  }
  return ::open(path.host.c_str(), flags, mode);
}

std::string deviceRootFolder() { return currentRoot()->root; }

namespace {

// The folder and the name of a host path; false for a path without a folder.
bool splitHostPath(const std::string& hostPath, std::string& folder, std::string& name) {
  auto slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return false;
  folder = slash == 0 ? "/" : hostPath.substr(0, slash);
  name = hostPath.substr(slash + 1);
  return true;
}

}  // namespace

void noteFolderEntry(const std::string& hostPath, bool present) {
  std::string folder, name;
  if (splitHostPath(hostPath, folder, name)) LookupCache::instance().note(folder, {{name, present}});
}

void noteRenamedEntry(const std::string& from, const std::string& to) {
  std::string fromFolder, fromName, toFolder, toName;
  if (!splitHostPath(from, fromFolder, fromName) || !splitHostPath(to, toFolder, toName)) return;
  if (fromFolder == toFolder) {
    // Within one folder: one look at it serves both changes.
    LookupCache::instance().note(fromFolder, {{fromName, false}, {toName, true}});
    return;
  }
  LookupCache::instance().note(fromFolder, {{fromName, false}});
  LookupCache::instance().note(toFolder, {{toName, true}});
}

void noteNewFolder(const std::string& hostPath) { LookupCache::instance().noteEmpty(hostPath); }

void setDeviceRoot(const std::string& hostFolder) {
  LookupCache::instance().clear();
  RootState& state = rootState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.info = makeRootInfo(hostFolder, ++state.generation);
}

uint64_t deviceRootGeneration() { return currentRoot()->generation; }

std::string moduleHostFolder() { return currentRoot()->module; }

std::string deviceStateFolder() {
  std::string folder = currentRoot()->root + "/" + kStateFolderName;
  mkdir(folder.c_str(), 0777);
  return folder;
}

std::string hostPathOf(const char16_t* devicePath) {
  ResolvedPath resolved;
  ResolveOptions options;
  options.missingFolders = true;
  if (!resolveDevicePath(devicePath, resolved, options)) return std::string();
  return resolved.host;
}

CString devicePathOfHost(const std::string& hostPath) {
  auto info = currentRoot();
  std::string path = absoluteHostPath(hostPath);
  std::string rest;
  std::u16string prefix;
  if (isInsideFolder(path, info->root)) {
    rest = path.substr(info->root == "/" ? 0 : info->root.size());
  } else if (isInsideFolder(path, info->module)) {
    rest = path.substr(info->module == "/" ? 0 : info->module.size());
    prefix = std::u16string(u"\\") + kModuleMount;
  } else {
    return CString();
  }
  std::u16string device = prefix + wideFromUtf8(rest);
  std::replace(device.begin(), device.end(), u'/', u'\\');
  if (device.empty()) device = u"\\";
  return CString(device);
}

}  // namespace zet::os
