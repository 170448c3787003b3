#include "platform/device_folders.h"

#include <algorithm>
#include <utility>

#include "core/path_text.h"

namespace zet::platform {
namespace {

// The special folders the device names (CSIDL numbers).
constexpr int kLastSpecialFolder = 0x3F;

}  // namespace

DeviceFolders::DeviceFolders(PlatformServices& services) {
  std::vector<CString> storages;
  services.enumerateStorages(storages);
  // Cards come by their bare names; on the device they are folders of the root.
  for (const CString& storage : storages) add(storage);
  for (int id = 0; id <= kLastSpecialFolder; ++id) {
    CString special;
    if (services.getSpecialFolder(id, special)) add(special);
  }
  CString temp;
  if (services.getTempPath(temp)) add(temp);
}

void DeviceFolders::add(const CString& folder) {
  CString normal = core::normalDevicePath(folder.view());
  if (!normal.IsEmpty()) folders_.push_back(std::move(normal));
}

CString DeviceFolders::keptIn(const CString& folder) const {
  const CString normal = core::normalDevicePath(folder.view());
  // The device's root, or a drive's ("C:") on a desktop.
  if (normal.GetLength() <= 1) return CString(u"\\");
  if (normal.GetLength() == 3 && normal[2] == u':') return normal;
  const auto kept = std::find_if(folders_.begin(), folders_.end(),
                                 [&normal](const CString& known) { return core::isInFolder(known.view(), normal.view()); });
  return kept == folders_.end() ? CString() : *kept;
}

}  // namespace zet::platform
