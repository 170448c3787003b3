/*
 * Exercises reserving, committing, querying and releasing pages through the virtualAlloc family.
 * The tests build a known page layout, then read it back through query and compare states and run
 * lengths. Refused calls are checked for their result, some for the last error, and some for
 * having left the reservation as it was.
 */
#include "os/virtual_memory.h"

#include <gtest/gtest.h>

#include <cstring>

#include "os/last_error.h"

namespace {

using namespace zet::os;

// A full answer is as long as the structure; a shorter one fails the calling test.
MemoryBasicInformation query(const void* address) {
  MemoryBasicInformation info;
  EXPECT_EQ(virtualQuery(address, &info, sizeof info), sizeof info);
  return info;
}

TEST(VirtualMemory, QueryReportsRunsOfCommittedAndReservedPages) {
  const std::size_t page = pageSize();
  auto* base = static_cast<char*>(virtualAlloc(nullptr, 8 * page, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(base, nullptr);
  // Pages 2 and 3, asked for from the middle of page 2 to the start of page 3.
  ASSERT_EQ(virtualAlloc(base + 2 * page + 5, page, MEM_COMMIT, PAGE_READWRITE), base + 2 * page);
  ASSERT_EQ(virtualAlloc(base + 3 * page, page, MEM_COMMIT, PAGE_READWRITE), base + 3 * page);
  // Writes to both pages in full, which would fault if either were still only reserved.
  std::memset(base + 2 * page, 1, 2 * page);

  // An offset is rounded down to its page, and the run is counted from there to the next change of
  // state. So page + 7 reports one page, since page 2 is committed, and 4 * page reports the four
  // pages 4 to 7.
  const struct {
    std::size_t offset;
    uint32_t state;
    std::size_t pages;
  } cases[] = {{0, MEM_RESERVE, 2}, {page + 7, MEM_RESERVE, 1}, {2 * page, MEM_COMMIT, 2},
               {3 * page + 1, MEM_COMMIT, 1}, {4 * page, MEM_RESERVE, 4}};
  for (const auto& c : cases) {
    const MemoryBasicInformation info = query(base + c.offset);
    EXPECT_EQ(info.allocationBase, base) << c.offset;
    EXPECT_EQ(info.baseAddress, base + c.offset / page * page) << c.offset;
    EXPECT_EQ(info.state, c.state) << c.offset;
    EXPECT_EQ(info.regionSize, c.pages * page) << c.offset;
  }

  EXPECT_FALSE(virtualFree(base + page, 0, MEM_RELEASE));  // not the base
  EXPECT_EQ(getLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(virtualFree(base, page, MEM_RELEASE));  // a size with MEM_RELEASE
  // Succeeds only because the two refused calls above left the reservation whole.
  ASSERT_TRUE(virtualFree(base, 0, MEM_RELEASE));
  EXPECT_EQ(query(base).state, MEM_FREE);
  EXPECT_EQ(query(base).allocationBase, nullptr);
  EXPECT_FALSE(virtualFree(base, 0, MEM_RELEASE));
}

TEST(VirtualMemory, ReserveAndCommitAtOnce) {
  auto* base = static_cast<char*>(virtualAlloc(nullptr, 3 * pageSize() - 1, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(base, nullptr);
  // The size asked for was one byte short of three pages; writing all three shows that it was
  // rounded up.
  std::memset(base, 0x5A, 3 * pageSize());
  const MemoryBasicInformation info = query(base + pageSize());
  EXPECT_EQ(info.state, MEM_COMMIT);
  EXPECT_EQ(info.allocationBase, base);
  EXPECT_EQ(info.regionSize, 2 * pageSize());
  EXPECT_TRUE(virtualFree(base, 0, MEM_RELEASE));
}

TEST(VirtualMemory, RefusedRequests) {
  char outside = 0;
  EXPECT_EQ(virtualAlloc(&outside, 1, MEM_COMMIT, PAGE_READWRITE), nullptr);  // not reserved by us
  EXPECT_EQ(getLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(virtualAlloc(nullptr, 0, MEM_RESERVE, PAGE_NOACCESS), nullptr);
  // Rounding this size up to whole pages would overflow.
  EXPECT_EQ(virtualAlloc(nullptr, SIZE_MAX, MEM_RESERVE, PAGE_NOACCESS), nullptr);
  EXPECT_EQ(virtualAlloc(nullptr, SIZE_MAX / 2, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE), nullptr);
  EXPECT_EQ(getLastError(), ERROR_NOT_ENOUGH_MEMORY);

  void* base = virtualAlloc(nullptr, pageSize(), MEM_RESERVE, PAGE_NOACCESS);
  ASSERT_NE(base, nullptr);
  // A commit running past the reservation's end.
  EXPECT_EQ(virtualAlloc(base, 2 * pageSize(), MEM_COMMIT, PAGE_READWRITE), nullptr);
  // The refused commit must not have committed the first page on its own.
  EXPECT_EQ(query(base).state, MEM_RESERVE);
  MemoryBasicInformation info;
  // A buffer one byte too small gets nothing.
  EXPECT_EQ(virtualQuery(base, &info, sizeof info - 1), 0u);
  EXPECT_TRUE(virtualFree(base, 0, MEM_RELEASE));
}

}  // namespace
