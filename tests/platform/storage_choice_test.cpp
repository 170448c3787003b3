// The storage chosen at start-up for devices with and without a card that
// has room; free space per storage comes from the test, the rest from the
// simulated device.
#include "platform/storage_choice.h"

#include <gtest/gtest.h>

#include <map>

#include "os/device/faults.h"
#include "platform/device_detection.h"
#include "tests/platform/platform_test_support.h"
#include "tests/support/temp_device.h"

namespace zet::platform {
namespace {

using test::TempDevice;

// Device services whose storages report the free bytes the test gives.
class SpaceServices : public FixedTypeServices {
 public:
  using FixedTypeServices::FixedTypeServices;
  bool getDiskFreeSpace(const CString& path, uint64_t& totalBytes, uint64_t& freeBytes) override {
    auto found = free.find(path);
    if (found == free.end()) return false;
    totalBytes = freeBytes = found->second;
    return true;
  }
  std::map<CString, uint64_t> free;
};

constexpr uint64_t kSize = 100000;

TEST(StorageChoice, FreeSpaceAnswers) {
  TempDevice device;
  SpaceServices services(kDeviceWm6);
  struct {
    uint64_t free;
    int answer;
  } rows[] = {{kSize + 16383, kSpaceTooSmall}, {kSize + 16384, kSpaceTight}, {249999, kSpaceTight},
              {250000, kSpaceEnough}};
  for (const auto& row : rows) {
    services.free[u"/"] = row.free;
    EXPECT_EQ(row.answer, checkFreeSpace(services, u"/", kSize)) << row.free;
  }
  EXPECT_EQ(kSpaceUnknown, checkFreeSpace(services, u"/nowhere", kSize));
  os::denyAccess(u"\\");
  EXPECT_EQ(kSpaceNotWritable, checkFreeSpace(services, u"/", kSize));
}

TEST(StorageChoice, OwnStorageFirstThenRootThenCards) {
  TempDevice device;
  ASSERT_TRUE(makeFolders(u"/HardDisk"));
  ASSERT_TRUE(makeFolders(u"/Storage Card"));
  CString storage;
  int code = -1;

  SpaceServices bq70(kDeviceBq70);
  bq70.free = {{u"/HardDisk", 10 * kSize}, {u"/", 10 * kSize}, {u"Storage Card", 10 * kSize}};
  EXPECT_TRUE(chooseStorageForSize(bq70, kSize, storage, code));
  EXPECT_EQ(CString(u"/HardDisk"), storage);
  EXPECT_EQ(kSpaceEnough, code);

  // The hard disk lacks room, the root is tight: the card with room wins.
  bq70.free = {{u"/HardDisk", kSize}, {u"/", 2 * kSize}, {u"Storage Card", 10 * kSize}};
  EXPECT_TRUE(chooseStorageForSize(bq70, kSize, storage, code));
  EXPECT_EQ(CString(u"Storage Card"), storage);
  EXPECT_EQ(kSpaceEnough, code);

  // A card without room: the best of the rest, and false.
  bq70.free = {{u"/HardDisk", kSize}, {u"/", 2 * kSize}, {u"Storage Card", kSize}};
  EXPECT_FALSE(chooseStorageForSize(bq70, kSize, storage, code));
  EXPECT_EQ(CString(u"/"), storage);
  EXPECT_EQ(kSpaceTight, code);
}

TEST(StorageChoice, DeviceWithoutCard) {
  TempDevice device;
  device.writeProfile("[Storage]\nCards=\n");
  SpaceServices wm6(kDeviceWm6);
  CString storage = u"old";
  int code = -1;
  wm6.free = {{u"/", 2 * kSize}};
  EXPECT_FALSE(chooseStorageForSize(wm6, kSize, storage, code));
  EXPECT_EQ(CString(u"/"), storage);
  EXPECT_EQ(kSpaceTight, code);
  wm6.free.clear();
  EXPECT_FALSE(chooseStorageForSize(wm6, kSize, storage, code));
  EXPECT_EQ(CString(u"/"), storage);
  EXPECT_EQ(kSpaceUnknown, code);
}

}  // namespace
}  // namespace zet::platform
