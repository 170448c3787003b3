// Folder search with name masks over the device's find calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/cstring.h"
#include "os/device/device_types.h"

namespace zet::core {

bool findDataIsFolder(const os::FindData& data);
// The entry is a link (attribute 0x400), whatever it points to.
bool findDataIsLink(const os::FindData& data);
// High word shifted left by 32, or the low word.
uint64_t findDataFileSize(const os::FindData& data);
CString findDataFileName(const os::FindData& data);

// Report flags of FileFinder.
constexpr uint32_t kReportFiles = 0x1;
constexpr uint32_t kReportFolders = 0x2;
constexpr uint32_t kReportParent = 0x4;

// Walks the entries of a folder (and, when recursive, of the folders found
// in it, searched by their full paths; a link to a folder is reported but
// not searched). "." is never reported, ".." only with kReportParent; the
// mask applies to the first folder only.
class FileFinder {
 public:
  FileFinder(const CString& folder, bool recursive, uint32_t reportFlags, const CString& mask = CString());
  ~FileFinder();
  FileFinder(const FileFinder&) = delete;
  FileFinder& operator=(const FileFinder&) = delete;

  // The next reported entry name (not a path); empty when the search is over.
  CString next();
  // Copies the current entry's record while a search is active.
  void getFindData(os::FindData* data) const;
  // The folder of the current entry.
  const CString& currentFolder() const { return currentFolder_; }

 private:
  void closeSearch();

  bool active_ = false;
  os::FindData data_;
  os::Handle search_ = os::INVALID_HANDLE_VALUE;
  CString currentFolder_;
  bool recursive_;
  uint32_t reportFlags_;
  CString mask_;
  // Folders still to search, in UTF-8 so that every name survives.
  std::vector<std::string> folders_;
  CString currentName_;
};

}  // namespace zet::core
