#include "core/heap.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/heap_internal.h"

namespace {

using zet::core::Heap;
using zet::core::HeapAllocator;
using zet::core::allocateHeapBlock;
using zet::core::HeapBlock;
using zet::core::HeapU16String;
using zet::core::HeapVector;

constexpr std::size_t kMB = 1024 * 1024;

bool aligned(const void* block) { return reinterpret_cast<uintptr_t>(block) % zet::core::kHeapAlignment == 0; }

// A block with the bytes it should hold.
struct ShadowBlock {
  unsigned char* block = nullptr;
  std::vector<unsigned char> bytes;
};

void fill(ShadowBlock& shadow, std::size_t size, std::mt19937& random) {
  shadow.bytes.resize(size);
  const unsigned seed = random();
  for (std::size_t i = 0; i < size; ++i) shadow.bytes[i] = static_cast<unsigned char>(seed + i * (seed | 1));
  if (size) std::memcpy(shadow.block, shadow.bytes.data(), size);
}

bool intact(const ShadowBlock& shadow) {
  return shadow.bytes.empty() || std::memcmp(shadow.block, shadow.bytes.data(), shadow.bytes.size()) == 0;
}

// Fails when two live blocks share a byte.
void expectDisjoint(std::vector<ShadowBlock*> blocks) {
  std::sort(blocks.begin(), blocks.end(), [](auto* a, auto* b) { return a->block < b->block; });
  for (std::size_t i = 1; i < blocks.size(); ++i) {
    ASSERT_LE(blocks[i - 1]->block + blocks[i - 1]->bytes.size(), blocks[i]->block) << "blocks overlap";
  }
}

// Random sizes: mostly small, some medium, now and then several megabytes.
std::size_t randomSize(std::mt19937& random, std::size_t largest) {
  const unsigned kind = random() % 100;
  if (kind < 70) return random() % 240;
  if (kind < 99) return 240 + random() % 20000;
  return random() % largest;
}

// Allocates, reallocates and frees at random through the given calls and
// checks every block against its shadow copy.
template <class Malloc, class Realloc, class Free>
void runWorkload(unsigned seed, int operations, std::size_t largest, Malloc malloc, Realloc realloc, Free free,
                 const std::function<void()>& checkHeap = nullptr) {
  std::mt19937 random(seed);
  std::vector<ShadowBlock> live;
  for (int op = 0; op < operations; ++op) {
    const unsigned action = random() % 10;
    if (action < 4 || live.empty()) {
      ShadowBlock shadow;
      const std::size_t size = randomSize(random, largest);
      shadow.block = static_cast<unsigned char*>(malloc(size));
      ASSERT_NE(shadow.block, nullptr);
      ASSERT_TRUE(aligned(shadow.block));
      fill(shadow, size, random);
      live.push_back(std::move(shadow));
    } else if (action < 7) {
      ShadowBlock& shadow = live[random() % live.size()];
      ASSERT_TRUE(intact(shadow));
      const std::size_t size = randomSize(random, largest);
      auto* moved = static_cast<unsigned char*>(realloc(shadow.block, size));
      ASSERT_NE(moved, nullptr);
      ASSERT_TRUE(aligned(moved));
      shadow.block = moved;
      shadow.bytes.resize(std::min(shadow.bytes.size(), size));
      ASSERT_TRUE(intact(shadow)) << "contents lost by a reallocation";
      fill(shadow, size, random);
    } else {
      const std::size_t index = random() % live.size();
      ASSERT_TRUE(intact(live[index]));
      free(live[index].block);
      live[index] = std::move(live.back());
      live.pop_back();
    }
    if (op % 2000 == 0 && checkHeap) checkHeap();
  }
  std::vector<ShadowBlock*> all;
  for (auto& shadow : live) {
    ASSERT_TRUE(intact(shadow));
    all.push_back(&shadow);
  }
  expectDisjoint(all);
  for (auto& shadow : live) free(shadow.block);
}

TEST(Heap, RandomWorkloadOnOneHeapKeepsItConsistent) {
  Heap heap;
  runWorkload(
      7, 30000, 6 * kMB, [&](std::size_t n) { return heap.allocate(n); },
      [&](void* p, std::size_t n) { return heap.reallocate(p, n); }, [&](void* p) { heap.release(p); },
      [&] { ASSERT_EQ(heap.checkConsistency(), ""); });
  EXPECT_EQ(heap.checkConsistency(), "");
  EXPECT_LE(heap.footprint(), heap.maxFootprint());
}

TEST(Heap, ThreadsShareTheProcessHeap) {
  std::vector<std::thread> threads;
  for (unsigned seed = 1; seed <= 4; ++seed) {
    threads.emplace_back([seed] { runWorkload(seed, 20000, 3 * kMB, zet_malloc, zet_realloc, zet_free); });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(zet::core::processHeap().checkConsistency(), "");
}

// The heap grows by whole 4 MB steps, however small the request.
TEST(Heap, SegmentsAreWholeGranules) {
  const struct {
    std::size_t request;
    std::size_t footprint;
  } cases[] = {{0, 4 * kMB}, {1, 4 * kMB}, {4 * kMB - 256, 4 * kMB}, {4 * kMB, 8 * kMB}, {5 * kMB, 8 * kMB},
               {12 * kMB, 16 * kMB}};
  for (const auto& c : cases) {
    Heap heap;
    void* block = heap.allocate(c.request);
    ASSERT_NE(block, nullptr) << c.request;
    EXPECT_TRUE(aligned(block));
    EXPECT_EQ(heap.footprint(), c.footprint) << c.request;
    EXPECT_EQ(heap.segmentCount(), 1u);
    std::memset(block, 0xAB, c.request);  // every byte is committed
  }
}

TEST(Heap, SmallBlocksFillTheFirstSegmentBeforeASecond) {
  Heap heap;
  ASSERT_NE(heap.allocate(1), nullptr);
  ASSERT_EQ(heap.footprint(), 4 * kMB);
  // 32-byte chunks: the segment holds all but its foot, and the top chunk
  // never gives out its last bytes.
  std::size_t blocks = 1;
  while (heap.footprint() == 4 * kMB && blocks < 200000) {
    ASSERT_NE(heap.allocate(1), nullptr);
    ++blocks;
  }
  EXPECT_EQ(heap.footprint(), 8 * kMB);
  EXPECT_EQ(blocks, (4 * kMB - 64) / 32);
  EXPECT_EQ(heap.checkConsistency(), "");
}

TEST(Heap, RequestsNearTheCeilingFail) {
  Heap heap;
  auto* kept = static_cast<char*>(heap.allocate(100));
  std::memset(kept, 'k', 100);
  for (std::size_t request : {SIZE_MAX, SIZE_MAX - 127, SIZE_MAX - 200, SIZE_MAX / 2}) {
    EXPECT_EQ(heap.allocate(request), nullptr) << request;
    EXPECT_EQ(heap.reallocate(kept, request), nullptr) << request;
  }
  EXPECT_EQ(std::string(kept, 100), std::string(100, 'k'));
  EXPECT_EQ(heap.footprint(), 4 * kMB);
  EXPECT_EQ(heap.checkConsistency(), "");
}

TEST(Heap, ReallocStaysInPlaceWhenItCan) {
  Heap heap;
  // Shrinking, whatever the sizes.
  for (auto sizes : {std::pair<std::size_t, std::size_t>{1000, 10}, {100000, 50000}, {300, 299}, {5 * kMB, 64}}) {
    auto* block = static_cast<char*>(heap.allocate(sizes.first));
    std::memset(block, 's', sizes.first);
    EXPECT_EQ(heap.reallocate(block, sizes.second), block);
    EXPECT_EQ(std::string(block, sizes.second), std::string(sizes.second, 's'));
  }
  // Growing into the top chunk, and into a freed neighbour.
  auto* last = static_cast<char*>(heap.allocate(100));
  EXPECT_EQ(heap.reallocate(last, 100000), last);
  void* first = heap.allocate(100);
  void* freed = heap.allocate(100);
  void* after = heap.allocate(100);
  heap.release(freed);
  EXPECT_EQ(heap.reallocate(first, 200), first);
  // Growing past an allocated neighbour moves the block.
  EXPECT_NE(heap.reallocate(first, 400), first);
  heap.release(after);
  EXPECT_EQ(heap.checkConsistency(), "");
}

// A page we map ourselves, so that no heap segment can be placed there.
class MappedPage {
 public:
  explicit MappedPage(void* at = nullptr) {
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | (at ? MAP_FIXED_NOREPLACE : 0);
    address_ = mmap(at, pageSize(), PROT_NONE, flags, -1, 0);
    if (address_ == MAP_FAILED || (at && address_ != at)) {
      if (address_ != MAP_FAILED) munmap(address_, pageSize());
      address_ = nullptr;  // something else holds it: that keeps the heap out as well
    }
  }
  ~MappedPage() {
    if (address_) munmap(address_, pageSize());
  }
  void* address() const { return address_; }
  static std::size_t pageSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

 private:
  void* address_;
};

TEST(Heap, DoubleAndForeignFreesAreIgnored) {
  Heap heap;
  auto* kept = static_cast<char*>(heap.allocate(500));
  std::memset(kept, 'k', 500);
  void* first = heap.allocate(64);
  void* second = heap.allocate(64);
  heap.release(first);
  heap.release(first);
  heap.release(second);  // joins first and the top chunk: its header now lies inside the top
  heap.release(second);
  EXPECT_EQ(heap.reallocate(second, 10), nullptr);

  int onStack = 0;
  void* fromCHeap = std::malloc(64);
  MappedPage unreadable;  // a foreign pointer must not even be read
  ASSERT_NE(unreadable.address(), nullptr);
  for (void* foreign : {static_cast<void*>(&onStack), fromCHeap, unreadable.address(), static_cast<void*>(kept + 1),
                        static_cast<void*>(kept + 16)}) {
    heap.release(foreign);
  }
  std::free(fromCHeap);
  EXPECT_EQ(heap.checkConsistency(), "");
  EXPECT_EQ(std::string(kept, 500), std::string(500, 'k'));

  // Still usable: the two freed blocks come back once, not twice.
  void* again = heap.allocate(64);
  void* another = heap.allocate(64);
  EXPECT_NE(again, another);
  EXPECT_EQ(heap.checkConsistency(), "");
}

// Two segments apart from each other: the older one nearly filled by one
// block (what is left of it is too small for the requests below), the newer
// one holding a 5 MB block and the top chunk.
class HeapWithTwoSegments : public ::testing::Test {
 protected:
  void SetUp() override {
    older_ = heap_.allocate(8 * kMB - 256);
    ASSERT_NE(older_, nullptr);
    ASSERT_EQ(heap_.footprint(), 8 * kMB);
    // Occupy the pages on both sides, so that the next segment cannot join it.
    char* base = static_cast<char*>(older_) - 16;
    below_ = std::make_unique<MappedPage>(base - MappedPage::pageSize());
    above_ = std::make_unique<MappedPage>(base + 8 * kMB);
    newer_ = heap_.allocate(5 * kMB);
    ASSERT_NE(newer_, nullptr);
    ASSERT_EQ(heap_.footprint(), 16 * kMB);
    ASSERT_EQ(heap_.segmentCount(), 2u);
  }

  Heap heap_;
  void* older_ = nullptr;
  void* newer_ = nullptr;
  std::unique_ptr<MappedPage> below_, above_;
};

TEST_F(HeapWithTwoSegments, TrimGivesBackTheFreeOlderSegment) {
  heap_.release(older_);
  EXPECT_EQ(heap_.footprint(), 16 * kMB);  // nothing made the top chunk larger yet
  heap_.release(newer_);                   // the top chunk passes 2 MB
  EXPECT_EQ(heap_.footprint(), 8 * kMB);
  EXPECT_EQ(heap_.segmentCount(), 1u);
  EXPECT_EQ(heap_.maxFootprint(), 16 * kMB);
  EXPECT_EQ(heap_.checkConsistency(), "");
}

TEST_F(HeapWithTwoSegments, EveryFewThousandLargeFreesLookForFreeSegments) {
  void* block = heap_.allocate(1000);
  heap_.allocate(1000);   // keeps the first away from the top chunk
  heap_.release(older_);  // the first of 4095 frees of large chunks
  for (int frees = 2; frees < 4095; ++frees) {
    heap_.release(block);
    ASSERT_EQ(heap_.allocate(1000), block);
  }
  EXPECT_EQ(heap_.footprint(), 16 * kMB);
  heap_.release(block);
  EXPECT_EQ(heap_.footprint(), 8 * kMB);
  EXPECT_EQ(heap_.checkConsistency(), "");
}

TEST(Heap, ContainersAllocateFromTheHeap) {
  std::vector<int, HeapAllocator<int>> numbers;
  for (int i = 0; i < 100000; ++i) numbers.push_back(i);
  EXPECT_EQ(numbers[99999], 99999);
  using HeapString = std::basic_string<char, std::char_traits<char>, HeapAllocator<char>>;
  std::map<int, HeapString, std::less<int>, HeapAllocator<std::pair<const int, HeapString>>> texts;
  for (int i = 0; i < 1000; ++i) texts[i] = HeapString(100, static_cast<char>('a' + i % 26));
  EXPECT_EQ(texts[27], HeapString(100, 'b'));

  HeapVector<HeapU16String> words(3, HeapU16String(u"word"));
  EXPECT_EQ(words[2], HeapU16String(u"word"));

  EXPECT_THROW(zet_allocate(SIZE_MAX), std::bad_alloc);
  EXPECT_THROW(HeapAllocator<int>().allocate(SIZE_MAX / 2), std::bad_array_new_length);
  EXPECT_EQ(zet::core::processHeap().checkConsistency(), "");
}

// The image loader's blocks come from the heap (which grows them in place,
// as it does only for its own blocks) and go back to it with their owner.
TEST(Heap, HeapBlocksAreTheHeapsOwn) {
  HeapBlock block = allocateHeapBlock(4096);
  ASSERT_TRUE(block);
  void* grown = zet_realloc(block.get(), 8192);
  ASSERT_NE(grown, nullptr);
  block.release();
  block.reset(grown);
  int onTheStack = 0;
  EXPECT_EQ(zet_realloc(&onTheStack, 16), nullptr);
  EXPECT_FALSE(allocateHeapBlock(SIZE_MAX));
  block.reset();
  EXPECT_EQ(zet::core::processHeap().checkConsistency(), "");
}

}  // namespace
