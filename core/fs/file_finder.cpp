/*
 * Lists folder entries one per call by keeping a stack of folders to visit and one open device
 * search. The constructor only queues the start folder; next() opens a search, steps through it,
 * and moves on to the next queued folder when it runs out. Subfolders are queued as they are met,
 * so the last one found is searched first.
 */
#include "core/fs/file_finder.h"

#include "core/text_traits.h"
#include "os/device/files.h"

namespace zet::core {

bool findDataIsFolder(const os::FindData& data) { return (data.attributes & os::FILE_ATTRIBUTE_DIRECTORY) != 0; }

bool findDataIsLink(const os::FindData& data) { return (data.attributes & os::FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

uint64_t findDataFileSize(const os::FindData& data) { return (uint64_t{data.sizeHigh} << 32) | data.sizeLow; }

CString findDataFileName(const os::FindData& data) {
  int length = 0;
  while (length < static_cast<int>(os::MAX_PATH) && data.fileName[length]) ++length;
  return CString(data.fileName, length);
}

FileFinder::FileFinder(const CString& folder, bool recursive, uint32_t reportFlags, const CString& mask)
    : recursive_(recursive), reportFlags_(reportFlags), mask_(mask) {
  folders_.push_back(toUtf8(folder));
}

FileFinder::~FileFinder() { closeSearch(); }

void FileFinder::closeSearch() {
  if (search_ != os::INVALID_HANDLE_VALUE) os::findClose(search_);
  search_ = os::INVALID_HANDLE_VALUE;
}

CString FileFinder::next() {
  // A search that fails to open and one that has run out both end with an invalid search_, so the
  // same branch below moves on to the next folder.
  while (active_ || !folders_.empty()) {
    if (!active_) {
      currentFolder_ = fromUtf8(folders_.back());
      folders_.pop_back();
      CString pattern = currentFolder_ + (mask_.IsEmpty() ? CString(u"/*") : u"/" + mask_);
      search_ = os::findFirstFile(pattern, &data_);
      active_ = true;
    } else if (!os::findNextFile(search_, &data_)) {
      closeSearch();
    }
    if (search_ == os::INVALID_HANDLE_VALUE) {
      // The mask belongs to the first folder; folders found later are searched whole.
      active_ = false;
      mask_.Empty();
      continue;
    }
    CString name = findDataFileName(data_);
    if (name == u".") continue;
    if (name == u".." && !(reportFlags_ & kReportParent)) continue;
    if (findDataIsFolder(data_)) {
      // The parent entry and links are kept off the stack, since following them could lead the
      // walk round in circles. Queuing does not depend on kReportFolders, so files in subfolders
      // are found even when folders are not reported.
      if (recursive_ && name != u".." && !findDataIsLink(data_)) {
        folders_.push_back(toUtf8(currentFolder_ + u"/" + name));
      }
      if (reportFlags_ & kReportFolders) return currentName_ = name;
    } else if (reportFlags_ & kReportFiles) {
      return currentName_ = name;
    }
  }
  currentName_.Empty();
  return currentName_;
}

void FileFinder::getFindData(os::FindData* data) const {
  if (active_ && data) *data = data_;
}

}  // namespace zet::core
