/*
 * Checks file mapping from device path to file handle to mapping to view, comparing what the view
 * holds with the host file behind it. Each test builds its own TempDevice, so the files are
 * created through host paths and opened through device paths. The tests cover a view that outlives
 * its file and handles, writes that reach the file, and the error code left by each refusal.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "os/device/files.h"
#include "os/device/mapping.h"
#include "os/last_error.h"
#include "tests/support/temp_device.h"

namespace zet::os {
namespace {

using test::readHostFile;
using test::TempDevice;
using test::writeHostFile;

TEST(DeviceMapping, ReadOnlyViewSurvivesTheFileBeingCutShort) {
  TempDevice device;
  // 3 * 4096 + 17 is 12305 bytes, so the content does not end on a 4096-byte boundary.
  std::string content(3 * 4096 + 17, 'q');
  content[0] = 'A';
  writeHostFile(device.host("data.bin"), content);
  UniqueHandle file(createFileForMapping(u"\\DATA.BIN", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0));
  ASSERT_TRUE(file.valid());
  UniqueHandle mapping(createFileMapping(file.get(), PAGE_READONLY, 0, 0));
  ASSERT_TRUE(mapping.valid());
  const char* view = static_cast<const char*>(mapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(nullptr, view);
  EXPECT_EQ(nullptr, mapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, 0));
  EXPECT_EQ(ERROR_ACCESS_DENIED, getLastError());

  // Another writer empties the file; reading the view must not fault.
  ASSERT_EQ(0, truncate(device.host("data.bin").c_str(), 0));
  // Both handles go before the view is read, so the view alone has to keep the bytes available
  // until it is unmapped.
  mapping.reset();
  file.reset();
  EXPECT_EQ(content, std::string(view, content.size()));
  EXPECT_TRUE(unmapViewOfFile(view));
  EXPECT_FALSE(unmapViewOfFile(view));
}

TEST(DeviceMapping, ReadWriteViewChangesTheFile) {
  TempDevice device;
  writeHostFile(device.host("rw"), "abc");
  UniqueHandle file(createFileForMapping(u"\\rw", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING, 0));
  // The size of 6 exceeds the 3-byte file, so the mapping must grow it; otherwise bytes 3 to 5,
  // written below, would have no place in the file.
  UniqueHandle mapping(createFileMapping(file.get(), PAGE_READWRITE, 0, 6));
  ASSERT_TRUE(mapping.valid());
  char* view = static_cast<char*>(mapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, 6));
  ASSERT_NE(nullptr, view);
  std::memcpy(view + 3, "def", 3);
  EXPECT_TRUE(unmapViewOfFile(view));
  EXPECT_EQ("abcdef", readHostFile(device.host("rw")));
}

TEST(DeviceMapping, Refusals) {
  TempDevice device;
  writeHostFile(device.host("empty"), "");
  writeHostFile(device.host("small"), "12");
  UniqueHandle empty(createFileForMapping(u"\\empty", GENERIC_READ, 0, OPEN_EXISTING, 0));
  EXPECT_EQ(INVALID_HANDLE_VALUE, createFileMapping(empty.get(), PAGE_READONLY, 0, 0));
  EXPECT_EQ(ERROR_FILE_INVALID, getLastError());
  UniqueHandle small(createFileForMapping(u"\\small", GENERIC_READ, 0, OPEN_EXISTING, 0));
  EXPECT_EQ(INVALID_HANDLE_VALUE, createFileMapping(small.get(), PAGE_READWRITE, 0, 0));
  EXPECT_EQ(ERROR_ACCESS_DENIED, getLastError());
  UniqueHandle mapping(createFileMapping(small.get(), PAGE_READONLY, 0, 0));
  // Offset 1 is unaligned, and 1 + 2 ends at byte 3 of a 2-byte file.
  EXPECT_EQ(nullptr, mapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 1, 2));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, getLastError());
  EXPECT_EQ(INVALID_HANDLE_VALUE, createFileForMapping(u"\\missing", GENERIC_READ, 0, OPEN_EXISTING, 0));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, getLastError());
}

}  // namespace
}  // namespace zet::os
