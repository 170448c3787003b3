// What the device lookup remembers of host folders, so that a path costs
// no look at the disk for each of its names: the folders resolved before
// (by their device path as spelt) and the listings of folders (for names
// missing in their exact spelling, which the device finds ignoring case).
//
// Both follow every change, another process's included. A folder they
// hold is watched (inotify): the changes reported are taken in before each
// lookup (`refresh`), names added and removed are entered in the listing
// as reported, and a folder moved or deleted is forgotten with everything
// below it. Where no watch can be had, a listing holds while the folder's
// inode, change and modification times are those seen when it was read,
// and a folder while its host path still leads to the same inode.
//
// This process's own changes are entered at once (`note`), so that filling
// a folder never reads it again; the watch's report of them later changes
// nothing. The memory taken is bounded: a few hundred folders and listings,
// and the listing of a folder being filled up to a few megabytes.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace zet::os {

class LookupCache {
 public:
  static LookupCache& instance();

  // Takes in the changes reported since the last call.
  void refresh();

  // The names of `folder` matching `wanted` ignoring case, as spelt on
  // disk; the listing is read when none is held. `known`, when given, is
  // the folder's lstat just made. False when the folder cannot be read.
  bool matches(const std::string& folder, std::u16string_view wanted, std::vector<std::string>& names,
               const struct stat* known);
  // The same from a listing held and current only; false, reading
  // nothing, when there is none. An unwatched listing is current by the
  // folder's lstat `status`, and none is when it is not given.
  bool matchesHeld(const std::string& folder, std::u16string_view wanted, std::vector<std::string>& names,
                   const struct stat* status);

  // One change (or two, of a rename inside the folder) made by this process.
  struct Change {
    std::string_view name;
    bool present;
  };
  void note(const std::string& folder, std::initializer_list<Change> changes);
  // A folder just made by this process is known to be empty: its first
  // files need no listing read. A name another process puts there in the
  // moment between the two calls is missed only by the lookup ignoring case.
  void noteEmpty(const std::string& folder);

  // The host folder of a device path resolved before under the root of
  // `generation`. `status` receives the folder's lstat when one was made
  // to check it (`statusKnown`); a watched folder needs none.
  bool findFolder(uint64_t generation, const std::u16string& devicePath, std::string& host, struct stat& status,
                  bool& statusKnown);
  // `status` is the folder's lstat, made when it was reached.
  void addFolder(uint64_t generation, const std::u16string& devicePath, const std::string& host,
                 const struct stat& status);

  // Forgets everything (the root changed).
  void clear();

 private:
  LookupCache() = default;
};

}  // namespace zet::os
