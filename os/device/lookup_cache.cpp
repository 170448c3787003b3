#include "os/device/lookup_cache.h"

#include <dirent.h>
#include <limits.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <mutex>
#include <unordered_map>

#include "os/device/name_index.h"

namespace zet::os {
namespace {

// What tells an unwatched folder's listing is still current.
struct FolderStamp {
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec changed {};
  struct timespec modified {};

  static FolderStamp of(const struct stat& st) { return FolderStamp{st.st_dev, st.st_ino, st.st_ctim, st.st_mtim}; }
  bool operator==(const FolderStamp& other) const {
    return inode == other.inode && device == other.device && sameTime(changed, other.changed) &&
           sameTime(modified, other.modified);
  }
  static bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  }
};

struct Listing {
  NameIndex names;
  int watch = -1;      // the folder's watch, or -1: the stamp tells whether it is current
  FolderStamp stamp;   // of an unwatched folder
};

struct Folder {
  std::string host;
  dev_t device = 0;
  ino_t inode = 0;
  int watch = -1;  // or -1: its lstat tells whether it is still there
};

// A folder watched for the listing or the folder entry (or both) held of it.
struct Watch {
  std::string host;
  int users = 0;
};

constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                IN_ONLYDIR | IN_DONT_FOLLOW;

// Installing walks the tree folder by folder, so a few hundred recent
// folders and listings serve nearly every lookup; the bounds keep the peak
// memory of a large installation the same as that of a small one. The
// listing of the folder being filled may grow past kMaxListingBytes on its
// own (it is then the only one kept), so that a large flat folder is not
// read again for each of its new files.
constexpr std::size_t kMaxListings = 256;
constexpr std::size_t kMaxFolders = 256;
constexpr std::size_t kMaxListingBytes = 512 * 1024;
constexpr std::size_t kMaxFolderListingBytes = 8 * 1024 * 1024;

bool isBelow(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path[folder.size()] == '/' && path.compare(0, folder.size(), folder) == 0;
}

class State {
 public:
  State() {
    // A child of fork shares the watches' descriptor: its reads would take
    // the parent's reports. It starts afresh instead.
    pthread_atfork([] { state().mutex_.lock(); }, [] { state().mutex_.unlock(); },
                   [] {
                     state().forked_ = true;
                     state().mutex_.unlock();
                   });
  }

  // Never destroyed: a static object's destructor may still resolve a path at exit.
  static State& state() {
    static State* const instance = new State;
    return *instance;
  }

  // The state, locked and fit for use in this process.
  class Locked {
   public:
    explicit Locked(State& state) : state_(state), lock_(state.mutex_) {
      if (state_.forked_) {
        state_.forked_ = false;
        if (state_.fd_ >= 0) ::close(state_.fd_);
        state_.fd_ = -1;
        state_.forget();
      }
    }
    State* operator->() { return &state_; }

   private:
    State& state_;
    std::lock_guard<std::mutex> lock_;
  };

  void forget() {
    listings_.clear();
    listingBytes_ = 0;
    folders_.clear();
    watches_.clear();
    watchByHost_.clear();
  }

  // Forgets everything, the watches included.
  void clear() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    unavailable_ = false;
    forget();
  }

  void refresh() {
    if (fd_ < 0) return;
    alignas(struct inotify_event) char buffer[16 * 1024];
    // A read that leaves room for another report took every one there was:
    // what comes after it is a change made after this lookup began.
    constexpr ssize_t kFull = sizeof buffer - (sizeof(struct inotify_event) + NAME_MAX + 1);
    for (ssize_t length = kFull + 1; length > kFull;) {
      length = ::read(fd_, buffer, sizeof buffer);
      if (length < 0 && errno == EINTR) length = kFull + 1;
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        if (!take(*event)) return;
      }
    }
  }

  // The listing of `folder`, current, or null.
  Listing* currentListing(const std::string& folder, const struct stat* status) {
    auto it = listings_.find(folder);
    if (it == listings_.end()) return nullptr;
    if (it->second.watch >= 0) return &it->second;
    if (status != nullptr && it->second.stamp == FolderStamp::of(*status)) return &it->second;
    return nullptr;
  }

  bool matches(const std::string& folder, std::u16string_view wanted, std::vector<std::string>& names,
               const struct stat* known) {
    auto it = listings_.find(folder);
    if (it != listings_.end() && it->second.watch >= 0) {
      it->second.names.collect(wanted, names);
      return true;
    }
    struct stat st;
    if (known) {
      st = *known;
    } else if (lstat(folder.c_str(), &st) != 0) {
      return false;
    }
    if (it != listings_.end()) {
      if (it->second.stamp == FolderStamp::of(st)) {
        it->second.names.collect(wanted, names);
        return true;
      }
      dropListing(it);
    }
    Listing listing;
    listing.watch = acquireWatch(folder);
    if (!read(folder, listing.names)) {
      releaseWatch(listing.watch);
      return false;
    }
    listing.names.collect(wanted, names);
    if (listing.watch < 0) {
      // Reading may race with a change: an unwatched listing is kept only
      // when the folder stayed as it was.
      struct stat after;
      if (lstat(folder.c_str(), &after) != 0 || !(FolderStamp::of(st) == FolderStamp::of(after))) return true;
      listing.stamp = FolderStamp::of(st);
    }
    keep(folder, std::move(listing));
    return true;
  }

  void note(const std::string& folder, std::initializer_list<LookupCache::Change> changes) {
    auto it = listings_.find(folder);
    if (it == listings_.end()) return;
    struct stat st;
    if (it->second.watch < 0) {
      const FolderStamp& known = it->second.stamp;
      if (lstat(folder.c_str(), &st) != 0 || st.st_ino != known.inode || st.st_dev != known.device) {
        dropListing(it);
        return;
      }
    }
    for (const LookupCache::Change& change : changes) apply(it, change.name, change.present);
    if (it->second.watch < 0) it->second.stamp = FolderStamp::of(st);
    bound(it);
  }

  void noteEmpty(const std::string& folder) {
    auto it = listings_.find(folder);
    if (it != listings_.end()) dropListing(it);
    Listing listing;
    listing.watch = acquireWatch(folder);
    if (listing.watch < 0) {
      struct stat st;
      if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
      listing.stamp = FolderStamp::of(st);
    }
    keep(folder, std::move(listing));
  }

  bool findFolder(uint64_t generation, const std::u16string& devicePath, std::string& host, struct stat& status,
                  bool& statusKnown) {
    statusKnown = false;
    if (generation != generation_) return false;
    auto it = folders_.find(devicePath);
    if (it == folders_.end()) return false;
    if (it->second.watch < 0) {
      struct stat st;
      if (lstat(it->second.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_ino != it->second.inode ||
          st.st_dev != it->second.device) {
        folders_.erase(it);
        return false;
      }
      status = st;
      statusKnown = true;
    }
    host = it->second.host;
    return true;
  }

  void addFolder(uint64_t generation, const std::u16string& devicePath, const std::string& host,
                 const struct stat& status) {
    if (generation != generation_) {
      for (auto& entry : folders_) releaseWatch(entry.second.watch);
      folders_.clear();
      generation_ = generation;
    }
    auto it = folders_.find(devicePath);
    if (it != folders_.end()) {
      releaseWatch(it->second.watch);
      folders_.erase(it);
    }
    if (folders_.size() >= kMaxFolders) {
      for (auto& entry : folders_) releaseWatch(entry.second.watch);
      folders_.clear();
    }
    Folder folder{host, status.st_dev, status.st_ino, acquireWatch(host)};
    if (folder.watch >= 0) {
      // The watch must be of the folder that was reached, not of one put in
      // its place since.
      struct stat now;
      if (lstat(host.c_str(), &now) != 0 || now.st_ino != status.st_ino || now.st_dev != status.st_dev) {
        releaseWatch(folder.watch);
        return;
      }
    }
    folders_.emplace(devicePath, std::move(folder));
  }

 private:
  static bool read(const std::string& folder, NameIndex& names) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    while (struct dirent* entry = readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(dir);
    return true;
  }

  using ListingIt = std::unordered_map<std::string, Listing>::iterator;

  void apply(ListingIt it, std::string_view name, bool present) {
    listingBytes_ -= it->second.names.bytes();
    if (present) {
      it->second.names.insert(name);
    } else {
      it->second.names.erase(name);
    }
    listingBytes_ += it->second.names.bytes();
  }

  void keep(const std::string& folder, Listing listing) {
    const std::size_t bytes = listing.names.bytes();
    if (listingBytes_ + bytes > kMaxListingBytes || listings_.size() >= kMaxListings) {
      for (auto it = listings_.begin(); it != listings_.end();) it = dropListing(it);
    }
    listingBytes_ += bytes;
    auto it = listings_.emplace(folder, std::move(listing)).first;
    bound(it);
  }

  // Past the bound of all listings only the one in use stays, and it goes
  // too once it alone passes the bound of a listing. Forgetting listings is
  // always safe: they are read again when needed.
  void bound(ListingIt inUse) {
    if (listingBytes_ <= kMaxListingBytes) return;
    for (auto it = listings_.begin(); it != listings_.end();) it = it == inUse ? std::next(it) : dropListing(it);
    if (listingBytes_ > kMaxFolderListingBytes) dropListing(inUse);
  }

  ListingIt dropListing(ListingIt it) {
    listingBytes_ -= it->second.names.bytes();
    releaseWatch(it->second.watch);
    return listings_.erase(it);
  }

  // Forgets the folder and everything below it: it was moved or deleted.
  void dropTree(const std::string& folder) {
    for (auto it = listings_.begin(); it != listings_.end();) {
      it = it->first == folder || isBelow(it->first, folder) ? dropListing(it) : std::next(it);
    }
    for (auto it = folders_.begin(); it != folders_.end();) {
      if (it->second.host == folder || isBelow(it->second.host, folder)) {
        releaseWatch(it->second.watch);
        it = folders_.erase(it);
      } else {
        ++it;
      }
    }
  }

  int acquireWatch(const std::string& host) {
    if (fd_ < 0 && !unavailable_) {
      fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      unavailable_ = fd_ < 0;
    }
    if (fd_ < 0) return -1;
    auto known = watchByHost_.find(host);
    if (known != watchByHost_.end()) {
      ++watches_[known->second].users;
      return known->second;
    }
    const int wd = inotify_add_watch(fd_, host.c_str(), kWatchMask);
    if (wd < 0) return -1;
    // One folder under two host paths: the second is checked by its stamp.
    if (watches_.count(wd) != 0) return -1;
    watches_[wd] = Watch{host, 1};
    watchByHost_[host] = wd;
    return wd;
  }

  void releaseWatch(int wd) {
    if (wd < 0) return;
    auto it = watches_.find(wd);
    if (it == watches_.end() || --it->second.users > 0) return;
    inotify_rm_watch(fd_, wd);
    watchByHost_.erase(it->second.host);
    watches_.erase(it);
  }

  // Takes one reported change; false when the reports were lost and
  // everything was forgotten.
  bool take(const struct inotify_event& event) {
    if (event.mask & IN_Q_OVERFLOW) {
      clear();
      return false;
    }
    auto watch = watches_.find(event.wd);
    if (watch == watches_.end()) return true;
    if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
      dropTree(std::string(watch->second.host));
      return true;
    }
    if (event.len == 0) return true;
    const std::string_view name(event.name);
    const bool added = (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0;
    if (!added && (event.mask & IN_ISDIR)) {
      dropTree(watch->second.host + "/" + std::string(name));
      watch = watches_.find(event.wd);
      if (watch == watches_.end()) return true;
    }
    auto listing = listings_.find(watch->second.host);
    if (listing == listings_.end() || listing->second.watch != event.wd) return true;
    apply(listing, name, added);
    bound(listing);
    return true;
  }

  std::mutex mutex_;
  bool forked_ = false;
  int fd_ = -1;
  bool unavailable_ = false;
  std::unordered_map<int, Watch> watches_;
  std::unordered_map<std::string, int> watchByHost_;
  std::unordered_map<std::string, Listing> listings_;
  std::size_t listingBytes_ = 0;
  uint64_t generation_ = 0;
  std::unordered_map<std::u16string, Folder> folders_;
};

State::Locked locked() { return State::Locked(State::state()); }

}  // namespace

LookupCache& LookupCache::instance() {
  static LookupCache cache;
  return cache;
}

void LookupCache::refresh() { locked()->refresh(); }

bool LookupCache::matches(const std::string& folder, std::u16string_view wanted, std::vector<std::string>& names,
                          const struct stat* known) {
  return locked()->matches(folder, wanted, names, known);
}

bool LookupCache::matchesHeld(const std::string& folder, std::u16string_view wanted, std::vector<std::string>& names,
                              const struct stat* status) {
  auto state = locked();
  Listing* listing = state->currentListing(folder, status);
  if (listing == nullptr) return false;
  listing->names.collect(wanted, names);
  return true;
}

void LookupCache::note(const std::string& folder, std::initializer_list<Change> changes) {
  locked()->note(folder, changes);
}

void LookupCache::noteEmpty(const std::string& folder) { locked()->noteEmpty(folder); }

bool LookupCache::findFolder(uint64_t generation, const std::u16string& devicePath, std::string& host,
                             struct stat& status, bool& statusKnown) {
  return locked()->findFolder(generation, devicePath, host, status, statusKnown);
}

void LookupCache::addFolder(uint64_t generation, const std::u16string& devicePath, const std::string& host,
                            const struct stat& status) {
  locked()->addFolder(generation, devicePath, host, status);
}

void LookupCache::clear() { locked()->clear(); }

}  // namespace zet::os
