/*
 * Walks the root's entries and returns the search still open at the first match.
 */
#include "os/device/storage_card.h"

#include "os/device/files.h"
#include "os/last_error.h"

namespace zet::os {

Handle findFirstFlashCard(FindData* data) {
  constexpr uint32_t kMounted = FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_DIRECTORY;
  Handle search = findFirstFile(u"\\*", data);
  if (search == INVALID_HANDLE_VALUE) {
    setLastError(ERROR_NO_MORE_FILES);
    return search;
  }
  do {
    if ((data->attributes & kMounted) == kMounted) return search;
  } while (findNextFile(search, data));
  findClose(search);
  // Set after findClose, so that nothing the close does to the last error remains.
  setLastError(ERROR_NO_MORE_FILES);
  return INVALID_HANDLE_VALUE;
}

}  // namespace zet::os
