#include "packages/record_spool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "os/device/faults.h"
#include "platform/ce_platform_services.h"
#include "tests/support/temp_device.h"

namespace zet::packages {
namespace {

// Files of the device's temporary folder.
std::size_t tempFiles(const test::TempDevice& device) {
  const std::filesystem::path temp = device.host("Temp");
  if (!std::filesystem::is_directory(temp)) return 0;
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(temp), {}));
}

// Records of varied lengths, each its number repeated, up to `total` bytes.
std::vector<std::string> sampleRecords(std::size_t total, std::size_t longest) {
  std::vector<std::string> records;
  std::size_t size = 0;
  for (std::size_t i = 0; size < total; ++i) {
    records.emplace_back(1 + (i * 7919) % longest, static_cast<char>('a' + i % 26));
    size += records.back().size();
  }
  return records;
}

void expectReadBack(RecordSpool& spool, const std::vector<std::string>& records, const std::string& name) {
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(spool.rewind()) << name;
    for (std::size_t i = 0; i < records.size(); ++i) {
      std::string back(records[i].size(), '\0');
      ASSERT_TRUE(spool.read(back.data(), back.size())) << name << " record " << i;
      ASSERT_EQ(records[i], back) << name << " record " << i;
    }
    char extra = 0;
    EXPECT_FALSE(spool.read(&extra, 1)) << name;
  }
}

TEST(RecordSpool, GivesBackEveryRecordInOrderFromMemoryOrFromItsFile) {
  struct Case {
    const char* name;
    std::size_t total;
    std::size_t longest;
    bool inFile;
  };
  // The limit is 1 KB: small lists stay in memory, others go to the file,
  // also with records longer than the buffer.
  const Case cases[] = {
      {"empty", 0, 1, false},
      {"small", 900, 60, false},
      {"many", 200000, 90, true},
      {"longer than the buffer", 50000, 5000, true},
  };
  for (const Case& c : cases) {
    test::TempDevice device;
    platform::CePlatformServices services;
    const auto records = sampleRecords(c.total, c.longest);
    {
      RecordSpool spool(services, 1024);
      for (const auto& record : records) ASSERT_TRUE(spool.append(record.data(), record.size())) << c.name;
      EXPECT_EQ(c.inFile, spool.inFile()) << c.name;
      // The file has no name from the start, so a run killed now leaves none.
      EXPECT_EQ(0u, tempFiles(device)) << c.name;
      expectReadBack(spool, records, c.name);
      // Bytes appended after reading follow the others.
      auto more = records;
      more.push_back(std::string(c.longest + 7, 'z'));
      ASSERT_TRUE(spool.append(more.back().data(), more.back().size())) << c.name;
      expectReadBack(spool, more, c.name);
    }
    EXPECT_EQ(0u, tempFiles(device)) << c.name << ": the file goes with the spool";
  }
}

// The list of what a run wrote must outlive the full storage it undoes:
// where the temporary folder takes no file, or no more bytes, they stay in
// memory, up to a bound past which appending fails.
TEST(RecordSpool, KeepsInMemoryWhatTheTemporaryFolderDoesNotTake) {
  test::TempDevice device;
  platform::CePlatformServices services;
  const auto records = sampleRecords(20000, 80);
  {
    // The temporary folder's place is taken by a file.
    std::filesystem::create_directories(device.root());
    std::FILE* blocker = std::fopen(device.host("Temp").c_str(), "w");
    ASSERT_NE(nullptr, blocker);
    std::fclose(blocker);
    RecordSpool spool(services, 1024);
    for (const auto& record : records) ASSERT_TRUE(spool.append(record.data(), record.size()));
    EXPECT_FALSE(spool.inFile());
    expectReadBack(spool, records, "in memory");
    std::filesystem::remove(device.host("Temp"));
  }
  // The storage fills after the first records, while appending or only
  // when the last ones are written out for reading.
  for (const std::size_t fullAfter : {std::size_t{200}, records.size()}) {
    const std::string name = "full after " + std::to_string(fullAfter) + " records";
    RecordSpool spool(services, 1024);
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (i == fullAfter) os::setDiskFull(true);
      ASSERT_TRUE(spool.append(records[i].data(), records[i].size())) << name;
    }
    os::setDiskFull(true);
    expectReadBack(spool, records, name);
    // Appending after reading goes on in memory.
    auto more = records;
    more.push_back("after reading");
    ASSERT_TRUE(spool.append(more.back().data(), more.back().size())) << name;
    expectReadBack(spool, more, name);
    os::setDiskFull(false);
  }
  // Past the bound appending fails, and what was taken is read back all
  // the same: it is what takes back the files written so far.
  for (const std::size_t fullAfter : {std::size_t{0}, std::size_t{200}}) {
    RecordSpool spool(services, 1024, 4096);
    std::vector<std::string> taken;
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (i == fullAfter) os::setDiskFull(true);
      if (!spool.append(records[i].data(), records[i].size())) break;
      taken.push_back(records[i]);
    }
    EXPECT_LT(taken.size(), records.size());
    EXPECT_FALSE(spool.append(records[0].data(), 1));
    expectReadBack(spool, taken, "past the bound");
    os::setDiskFull(false);
    // Cleared, it serves again.
    spool.clear();
    ASSERT_TRUE(spool.append(records[0].data(), records[0].size()));
    expectReadBack(spool, {records[0]}, "after clear");
  }
  EXPECT_EQ(0u, tempFiles(device));
}

}  // namespace
}  // namespace zet::packages
