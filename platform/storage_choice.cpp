/*
 * Grades storages by free space and writability and keeps the best one. chooseStorageForSize
 * passes candidates in order to checkFreeSpace and compares its answers as numbers, so the rising
 * order of the kSpace constants is part of the logic. enumerateStorageVolumes runs the same search
 * but returns the answer.
 */
#include "platform/storage_choice.h"

#include <vector>

#include "platform/device_detection.h"
#include "platform/storages.h"

namespace zet::platform {
namespace {

// Room kept free beyond what is unpacked.
constexpr uint64_t kSpareBytes = 16384;

}  // namespace

int checkFreeSpace(PlatformServices& services, const CString& storage, uint64_t size) {
  uint64_t total = 0, available = 0;
  if (!services.getDiskFreeSpace(storage, total, available)) return kSpaceUnknown;
  // The first test keeps the unsigned subtraction from wrapping. For a size of 100000, 116383 free
  // bytes are too few and 116384 pass.
  if (available < size || available - size < kSpareBytes) return kSpaceTooSmall;
  // Probing creates a file, so it waits until the space suffices.
  if (!isFolderWritable(services, storage)) return kSpaceNotWritable;
  if (static_cast<long double>(available) < 2.5L * size) return kSpaceTight;
  return kSpaceEnough;
}

bool chooseStorageForSize(PlatformServices& services, uint64_t size, CString& storage, int& code) {
  code = kSpaceUnknown;
  storage.Empty();
  bool judged = false;
  // The first candidate always takes the outputs; a later one only when it
  // is at least as good.
  auto judge = [&](const CString& candidate) {
    int answer = checkFreeSpace(services, candidate, size);
    // On a tie the later candidate wins: a card graded kSpaceTight replaces a root graded the
    // same.
    if (!judged || answer >= code) {
      storage = candidate;
      code = answer;
      judged = true;
    }
    return code == kSpaceEnough;
  };

  int32_t type = 0;
  services.getDeviceType(type, false);
  if (type == kDeviceRq13 && judge(u"SystemFS")) return true;
  if (type == kDeviceBq70 && judge(u"/HardDisk")) return true;
  if (judge(u"/")) return true;
  std::vector<CString> storages;
  services.enumerateStorages(storages);
  for (bool secondary : {false, true}) {
    for (const CString& candidate : storages) {
      if (services.isSecondaryStorage(candidate) == secondary && judge(candidate)) return true;
    }
  }
  return false;
}

int enumerateStorageVolumes(PlatformServices& services, uint64_t need, CString& folder) {
  int code = kSpaceUnknown;
  chooseStorageForSize(services, need, folder, code);
  return code;
}

}  // namespace zet::platform
