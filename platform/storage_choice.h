// Choosing, at start-up, the storage with room for what the installer is
// about to unpack.
#pragma once

#include <cstdint>

#include "os/cstring.h"
#include "platform/platform_services.h"

namespace zet::platform {

// Answers of checkFreeSpace, worst first.
constexpr int kSpaceUnknown = 0;       // the free space cannot be read
constexpr int kSpaceTooSmall = 1;      // less than the size plus 16 384 bytes
constexpr int kSpaceNotWritable = 2;   // the storage cannot be written
constexpr int kSpaceTight = 3;         // less than 2.5 times the size
constexpr int kSpaceEnough = 4;

// How well the storage holds `size` bytes.
int checkFreeSpace(PlatformServices& services, const CString& storage, uint64_t size);

// Tries the device's own first storage (by device type), the root, then the
// primary and then the secondary storages, and stops at the first with
// enough room (true). Otherwise false with the best candidate and its answer.
bool chooseStorageForSize(PlatformServices& services, uint64_t size, CString& storage, int& code);

// The best storage for `need` bytes into `folder`, and its checkFreeSpace
// answer (kSpaceUnknown when the device has no storage at all).
int enumerateStorageVolumes(PlatformServices& services, uint64_t need, CString& folder);

}  // namespace zet::platform
