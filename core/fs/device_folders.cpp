#include "core/fs/device_folders.h"

#include "core/fs/file_operations.h"
#include "core/path_text.h"
#include "os/device/profile.h"
#include "os/device/system.h"

namespace zet::core {
namespace {

// The special folders the device names (CSIDL numbers).
constexpr int kLastSpecialFolder = 0x3F;

}  // namespace

bool isDeviceFolder(const CString& folder) {
  const CString normal = normalDevicePath(folder.view());
  if (normal.GetLength() <= 1) return true;
  char16_t special[os::MAX_PATH] = {};
  for (int id = 0; id <= kLastSpecialFolder; ++id) {
    if (os::shGetSpecialFolderPath(id, special, false) && isInFolder(special, normal.view())) return true;
  }
  const CString temp = getTempFolder();
  if (!temp.IsEmpty() && isInFolder(temp.view(), normal.view())) return true;
  // A card is a folder of the root.
  return getParentFolder(normal).IsEmpty() && os::isStorageCardName(getFileName(normal).view());
}

}  // namespace zet::core
