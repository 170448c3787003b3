#include "core/heap.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <new>
#include <thread>
#include <vector>

#include "core/heap_internal.h"
#include "os/virtual_memory.h"

namespace zet::core {
namespace {

using heap_detail::Chunk;
using heap_detail::Segment;
using heap_detail::TreeChunk;

// Chunk geometry on a 64-bit host: chunks start and end on 16-byte bounds,
// a chunk in use costs one size word, and the smallest chunk holds the two
// size words and the two list links of a free chunk.
constexpr std::size_t kWord = sizeof(std::size_t);
constexpr std::size_t kAlignMask = kHeapAlignment - 1;
constexpr std::size_t kChunkOverhead = kWord;
constexpr std::size_t kMinChunkSize = sizeof(Chunk);
constexpr std::size_t kMemOffset = 2 * kWord;  // from a chunk to its caller's bytes
constexpr std::size_t kMinRequest = kMinChunkSize - kChunkOverhead - 1;
// Requests from here up fail at once, so that padding them never overflows.
constexpr std::size_t kMaxRequest = (0 - kMinChunkSize) << 2;

constexpr std::size_t kPinuse = 1;  // the previous chunk is in use
constexpr std::size_t kCinuse = 2;  // this chunk is in use
constexpr std::size_t kInuseBits = kPinuse | kCinuse;
constexpr std::size_t kFlagBits = 7;
constexpr std::size_t kFencepostHead = kInuseBits | kWord;

constexpr unsigned kSmallBinShift = 3;
constexpr unsigned kTreeBinShift = 8;
constexpr std::size_t kMinLargeSize = std::size_t{1} << kTreeBinShift;
constexpr std::size_t kMaxSmallSize = kMinLargeSize - 1;
constexpr std::size_t kMaxSmallRequest = kMaxSmallSize - kAlignMask - kChunkOverhead;

constexpr std::size_t padRequest(std::size_t request) {
  return (request + kChunkOverhead + kAlignMask) & ~kAlignMask;
}
constexpr std::size_t requestToSize(std::size_t request) {
  return request < kMinRequest ? kMinChunkSize : padRequest(request);
}

// The end of every segment is kept free of chunks: when a newer segment
// takes over, the older one's record chunk and fenceposts go there.
constexpr std::size_t kRecordChunkSize = padRequest(sizeof(Segment));
constexpr std::size_t kTopFootSize = kRecordChunkSize + kMinChunkSize;
constexpr std::size_t kSysAllocPadding = kTopFootSize + kHeapAlignment;

constexpr std::size_t kSegmentGranularity = 0x400000;
constexpr std::size_t kTrimThreshold = 0x200000;
constexpr std::size_t kMaxReleaseCheckRate = 4095;

constexpr unsigned kSpinsPerSleep = 64;
constexpr std::chrono::milliseconds kSpinSleep{10};

static_assert(kMinChunkSize == 32 && kMinChunkSize % kHeapAlignment == 0, "chunk geometry");
static_assert(kTopFootSize % kHeapAlignment == 0, "segment foot alignment");
static_assert(sizeof(TreeChunk) <= kMinLargeSize, "tree chunks are large chunks");
static_assert(kMaxSmallRequest == 232, "small requests");

// --- locks and parameters ------------------------------------------------

// Tells the processor that this is a wait loop, which spares the other
// hardware thread of the core.
inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// An exchange takes the lock; a waiter spins on it and now and then sleeps,
// so that a holder that lost its processor gets to run.
void spinAcquireLock(std::atomic<int>& lock) {
  unsigned spins = 0;
  while (lock.exchange(1, std::memory_order_acquire) != 0) {
    while (lock.load(std::memory_order_relaxed) != 0) {
      if (++spins % kSpinsPerSleep == 0) {
        std::this_thread::sleep_for(kSpinSleep);
      } else {
        spinPause();
      }
    }
  }
}

void spinReleaseLock(std::atomic<int>& lock) { lock.store(0, std::memory_order_release); }

// Process-wide parameters, set once by whichever heap call comes first.
struct HeapParameters {
  std::size_t granularity = 0;
  std::size_t trimThreshold = 0;
};
std::atomic<std::size_t> parameterMagic{0};  // non-zero once the parameters are set
std::atomic<int> parameterLock{0};
HeapParameters parameters;

const HeapParameters& heapParameters() {
  if (parameterMagic.load(std::memory_order_acquire) != 0) return parameters;
  spinAcquireLock(parameterLock);
  if (parameterMagic.load(std::memory_order_relaxed) == 0) {
    // Segments stay whole pages even where a page is larger than 4 MB.
    parameters.granularity = std::max(kSegmentGranularity, os::pageSize());
    parameters.trimThreshold = kTrimThreshold;
    const auto ticks = static_cast<std::size_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::steady_clock::now().time_since_epoch())
                                                    .count());
    parameterMagic.store(((ticks ^ 0x55555550) & ~std::size_t{7}) | 8, std::memory_order_release);
  }
  spinReleaseLock(parameterLock);
  return parameters;
}

// --- virtual memory ------------------------------------------------------

char* commitSegment(std::size_t size) {
  void* base = os::virtualAlloc(nullptr, size, os::MEM_RESERVE, os::PAGE_NOACCESS);
  if (!base) return nullptr;
  if (!os::virtualAlloc(base, size, os::MEM_COMMIT, os::PAGE_READWRITE)) {
    os::virtualFree(base, 0, os::MEM_RELEASE);
    return nullptr;
  }
  return static_cast<char*>(base);
}

// Gives back a segment's range when it is made wholly of committed
// reservations (several when segments were joined). All are checked before
// any is released, so that a segment is never given back in part.
bool releaseRange(char* base, std::size_t size) {
  for (int pass = 0; pass < 2; ++pass) {
    char* at = base;
    std::size_t left = size;
    while (left > 0) {
      os::MemoryBasicInformation info;
      if (os::virtualQuery(at, &info, sizeof info) == 0) return false;
      if (info.allocationBase != at || info.baseAddress != at || info.state != os::MEM_COMMIT ||
          info.regionSize > left) {
        return false;
      }
      if (pass == 1) os::virtualFree(at, 0, os::MEM_RELEASE);
      at += info.regionSize;
      left -= info.regionSize;
    }
  }
  return true;
}

// --- chunks --------------------------------------------------------------

Chunk* chunkAt(void* address) { return static_cast<Chunk*>(address); }
Chunk* plus(Chunk* chunk, std::size_t offset) { return chunkAt(reinterpret_cast<char*>(chunk) + offset); }
Chunk* minus(Chunk* chunk, std::size_t offset) { return chunkAt(reinterpret_cast<char*>(chunk) - offset); }
char* memOf(Chunk* chunk) { return reinterpret_cast<char*>(chunk) + kMemOffset; }
Chunk* chunkOfMem(void* mem) { return chunkAt(static_cast<char*>(mem) - kMemOffset); }
TreeChunk* asTree(Chunk* chunk) { return static_cast<TreeChunk*>(chunk); }

std::size_t sizeOf(const Chunk* chunk) { return chunk->head & ~kFlagBits; }
bool cinuse(const Chunk* chunk) { return (chunk->head & kCinuse) != 0; }
bool pinuse(const Chunk* chunk) { return (chunk->head & kPinuse) != 0; }
bool isFencepost(const Chunk* chunk) { return chunk->head == kFencepostHead; }

void setInuseAndPinuse(Chunk* chunk, std::size_t size) {
  chunk->head = size | kInuseBits;
  plus(chunk, size)->head |= kPinuse;
}
// Keeps the chunk's own pinuse bit.
void setInuse(Chunk* chunk, std::size_t size) {
  chunk->head = (chunk->head & kPinuse) | size | kCinuse;
  plus(chunk, size)->head |= kPinuse;
}
void setSizeAndPinuseOfInuseChunk(Chunk* chunk, std::size_t size) { chunk->head = size | kInuseBits; }
void setSizeAndPinuseOfFreeChunk(Chunk* chunk, std::size_t size) {
  chunk->head = size | kPinuse;
  plus(chunk, size)->prevFoot = size;
}
void setFreeWithPinuse(Chunk* chunk, std::size_t size, Chunk* next) {
  next->head &= ~kPinuse;
  setSizeAndPinuseOfFreeChunk(chunk, size);
}

// --- bins ----------------------------------------------------------------

uint32_t binBit(unsigned index) { return uint32_t{1} << index; }
// The bits of every bin above the one given.
uint32_t binsAbove(uint32_t bit) { return (bit << 1) | (0u - (bit << 1)); }
unsigned lowestBin(uint32_t map) { return static_cast<unsigned>(__builtin_ctz(map)); }

bool isSmall(std::size_t size) { return size < kMinLargeSize; }
unsigned smallIndex(std::size_t size) { return static_cast<unsigned>(size >> kSmallBinShift); }

unsigned treeIndex(std::size_t size) {
  const std::size_t x = size >> kTreeBinShift;
  if (x == 0) return 0;
  if (x > 0xFFFF) return 31;
  const unsigned k = 31 - static_cast<unsigned>(__builtin_clz(static_cast<unsigned>(x)));
  return (k << 1) + static_cast<unsigned>((size >> (k + kTreeBinShift - 1)) & 1);
}

// The shift that brings the highest size bit telling the chunks of one tree
// bin apart to the top of the word.
unsigned treeLeftShift(unsigned index) {
  constexpr unsigned kTopBit = sizeof(std::size_t) * 8 - 1;
  return index == 31 ? 0 : kTopBit - ((index >> 1) + kTreeBinShift - 2);
}
unsigned topBit(std::size_t bits) { return static_cast<unsigned>(bits >> (sizeof(std::size_t) * 8 - 1)); }

TreeChunk* leftmostChild(const TreeChunk* node) { return node->child[0] ? node->child[0] : node->child[1]; }

// Serves chunkSize bytes from the start of a free chunk of the size
// available; a rest large enough to be a chunk goes where keepRest puts it,
// a smaller one stays with the request.
template <class KeepRest>
void* splitChunk(Chunk* chunk, std::size_t available, std::size_t chunkSize, KeepRest keepRest) {
  const std::size_t rest = available - chunkSize;
  if (rest < kMinChunkSize) {
    setInuseAndPinuse(chunk, available);
    return memOf(chunk);
  }
  setSizeAndPinuseOfInuseChunk(chunk, chunkSize);
  Chunk* remainder = plus(chunk, chunkSize);
  setSizeAndPinuseOfFreeChunk(remainder, rest);
  keepRest(remainder, rest);
  return memOf(chunk);
}

}  // namespace

// --- the heap ------------------------------------------------------------

class Heap::Locked {
 public:
  explicit Locked(const Heap& heap) : heap_(heap) {
    heapParameters();
    spinAcquireLock(heap_.lock_);
  }
  ~Locked() { spinReleaseLock(heap_.lock_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  const Heap& heap_;
};

Heap::~Heap() {
  for (Segment* segment = &seg_; segment && segment->base;) {
    // Older records live inside the segments they describe.
    Segment* next = segment->next;
    releaseRange(segment->base, segment->size);
    segment = next;
  }
}

void Heap::initBins() {
  for (Chunk& bin : smallBins_) bin.fd = bin.bk = &bin;
}

void Heap::initTop(Chunk* chunk, std::size_t size) {
  top_ = chunk;
  topSize_ = size;
  chunk->head = size | kPinuse;
  // What follows the top chunk is the segment's foot.
  plus(chunk, size)->head = kTopFootSize;
  trimCheck_ = heapParameters().trimThreshold;
}

Heap::Segment* Heap::segmentHolding(const void* address) const {
  const auto at = reinterpret_cast<uintptr_t>(address);
  for (const Segment* segment = &seg_; segment; segment = segment->next) {
    if (at - reinterpret_cast<uintptr_t>(segment->base) < segment->size) return const_cast<Segment*>(segment);
  }
  return nullptr;
}

// The chunk of a block this heap has handed out and not taken back, or
// null. Nothing outside the heap's segments is read.
Heap::Chunk* Heap::inUseChunkOf(void* block) const {
  char* mem = static_cast<char*>(block);
  const auto address = reinterpret_cast<uintptr_t>(mem);
  if (!top_ || (address & kAlignMask) != 0 || address < reinterpret_cast<uintptr_t>(leastAddr_) + kMemOffset) {
    return nullptr;
  }
  Chunk* chunk = chunkOfMem(mem);
  const Segment* segment = segmentHolding(chunk);
  // An older segment's own record is not a block either.
  if (!segment || mem == reinterpret_cast<const char*>(segment)) return nullptr;
  if (!cinuse(chunk)) return nullptr;
  const std::size_t size = sizeOf(chunk);
  const char* end = segment->base + segment->size;
  if (size < kMinChunkSize || (size & kAlignMask) != 0 || size > static_cast<std::size_t>(end - mem)) return nullptr;
  return pinuse(plus(chunk, size)) ? chunk : nullptr;
}

// --- bins ------------------------------------------------------------------

void Heap::insertSmallChunk(Chunk* chunk, std::size_t size) {
  const unsigned index = smallIndex(size);
  Chunk* bin = smallBin(index);
  smallMap_ |= binBit(index);
  chunk->fd = bin->fd;
  chunk->bk = bin;
  bin->fd->bk = chunk;
  bin->fd = chunk;
}

void Heap::unlinkSmallChunk(Chunk* chunk, std::size_t size) {
  chunk->fd->bk = chunk->bk;
  chunk->bk->fd = chunk->fd;
  const unsigned index = smallIndex(size);
  if (smallBin(index)->fd == smallBin(index)) smallMap_ &= ~binBit(index);
}

void Heap::insertLargeChunk(TreeChunk* chunk, std::size_t size) {
  const unsigned index = treeIndex(size);
  chunk->index = index;
  chunk->child[0] = chunk->child[1] = nullptr;
  chunk->parent = nullptr;
  if (!(treeMap_ & binBit(index))) {
    treeMap_ |= binBit(index);
    treeBins_[index] = chunk;
    chunk->fd = chunk->bk = chunk;
    return;
  }
  TreeChunk* node = treeBins_[index];
  std::size_t bits = size << treeLeftShift(index);
  while (sizeOf(node) != size) {
    TreeChunk*& child = node->child[topBit(bits)];
    bits <<= 1;
    if (!child) {
      child = chunk;
      chunk->parent = node;
      chunk->fd = chunk->bk = chunk;
      return;
    }
    node = child;
  }
  // Same size as a node: joins its ring, not the trie.
  Chunk* after = node->fd;
  node->fd = after->bk = chunk;
  chunk->fd = after;
  chunk->bk = node;
}

void Heap::unlinkLargeChunk(TreeChunk* chunk) {
  TreeChunk* parent = chunk->parent;
  const unsigned index = chunk->index;
  const bool isRoot = treeBins_[index] == chunk;
  TreeChunk* replacement = nullptr;
  if (chunk->bk != chunk) {
    // A ring neighbour of the same size takes the chunk's place.
    Chunk* forward = chunk->fd;
    replacement = asTree(chunk->bk);
    forward->bk = replacement;
    replacement->fd = forward;
  } else {
    // The node's place goes to a leaf below it.
    TreeChunk** link = &chunk->child[1];
    if (!*link) link = &chunk->child[0];
    if (*link) {
      replacement = *link;
      for (;;) {
        TreeChunk** below = &replacement->child[1];
        if (!*below) below = &replacement->child[0];
        if (!*below) break;
        link = below;
        replacement = *below;
      }
      *link = nullptr;
    }
  }
  if (!parent && !isRoot) return;  // it was only a ring member
  if (isRoot) {
    treeBins_[index] = replacement;
    if (!replacement) treeMap_ &= ~binBit(index);
  } else {
    parent->child[parent->child[0] == chunk ? 0 : 1] = replacement;
  }
  if (!replacement) return;
  replacement->parent = parent;
  for (int side = 0; side < 2; ++side) {
    if (TreeChunk* child = chunk->child[side]) {
      replacement->child[side] = child;
      child->parent = replacement;
    }
  }
}

void Heap::insertChunk(Chunk* chunk, std::size_t size) {
  if (isSmall(size)) {
    insertSmallChunk(chunk, size);
  } else {
    insertLargeChunk(asTree(chunk), size);
  }
}

void Heap::unlinkChunk(Chunk* chunk, std::size_t size) {
  if (isSmall(size)) {
    unlinkSmallChunk(chunk, size);
  } else {
    unlinkLargeChunk(asTree(chunk));
  }
}

void Heap::replaceDesignatedVictim(Chunk* chunk, std::size_t size) {
  if (dvSize_ != 0) insertChunk(dv_, dvSize_);
  dv_ = chunk;
  dvSize_ = size;
}

// Frees a chunk into its neighbours, the top chunk, the designated victim
// or a bin, and says where it went.
Heap::Disposal Heap::disposeChunk(Chunk* chunk, std::size_t size) {
  Chunk* next = plus(chunk, size);
  if (!pinuse(chunk)) {
    const std::size_t prevSize = chunk->prevFoot;
    chunk = minus(chunk, prevSize);
    size += prevSize;
    if (chunk != dv_) {
      unlinkChunk(chunk, prevSize);
    } else if ((next->head & kInuseBits) == kInuseBits) {
      dvSize_ = size;
      setFreeWithPinuse(chunk, size, next);
      return Disposal::kDesignatedVictim;
    }
  }
  if (cinuse(next)) {
    setFreeWithPinuse(chunk, size, next);
  } else if (next == top_) {
    topSize_ += size;
    top_ = chunk;
    chunk->head = topSize_ | kPinuse;
    if (chunk == dv_) {
      dv_ = nullptr;
      dvSize_ = 0;
    }
    return Disposal::kTop;
  } else if (next == dv_) {
    dvSize_ += size;
    dv_ = chunk;
    setSizeAndPinuseOfFreeChunk(chunk, dvSize_);
    return Disposal::kDesignatedVictim;
  } else {
    const std::size_t nextSize = sizeOf(next);
    size += nextSize;
    unlinkChunk(next, nextSize);
    setSizeAndPinuseOfFreeChunk(chunk, size);
    if (chunk == dv_) {
      dvSize_ = size;
      return Disposal::kDesignatedVictim;
    }
  }
  insertChunk(chunk, size);
  return isSmall(size) ? Disposal::kSmallBin : Disposal::kTreeBin;
}

// --- allocation ------------------------------------------------------------

// The smallest chunk of the lowest non-empty tree bin, for a small request.
void* Heap::tmallocSmall(std::size_t chunkSize) {
  TreeChunk* best = treeBins_[lowestBin(treeMap_)];
  std::size_t bestRest = sizeOf(best) - chunkSize;
  for (TreeChunk* node = leftmostChild(best); node; node = leftmostChild(node)) {
    const std::size_t rest = sizeOf(node) - chunkSize;
    if (rest < bestRest) {
      bestRest = rest;
      best = node;
    }
  }
  unlinkLargeChunk(best);
  return splitChunk(best, sizeOf(best), chunkSize,
                    [this](Chunk* remainder, std::size_t rest) { replaceDesignatedVictim(remainder, rest); });
}

// The best fitting tree chunk for a large request, unless the designated
// victim fits better.
void* Heap::tmallocLarge(std::size_t chunkSize) {
  TreeChunk* best = nullptr;
  std::size_t bestRest = 0 - chunkSize;  // larger than any real remainder
  const unsigned index = treeIndex(chunkSize);
  TreeChunk* node = treeBins_[index];
  if (node) {
    // Walk down along the request's size bits, remembering the last right
    // subtree passed by: its chunks are the next larger ones.
    std::size_t bits = chunkSize << treeLeftShift(index);
    TreeChunk* rightSubtree = nullptr;
    for (;;) {
      const std::size_t rest = sizeOf(node) - chunkSize;
      if (rest < bestRest) {
        best = node;
        bestRest = rest;
        if (rest == 0) break;
      }
      TreeChunk* right = node->child[1];
      node = node->child[topBit(bits)];
      if (right && right != node) rightSubtree = right;
      if (!node) {
        node = rightSubtree;
        break;
      }
      bits <<= 1;
    }
  }
  if (!node && !best) {
    const uint32_t above = binsAbove(binBit(index)) & treeMap_;
    if (above) node = treeBins_[lowestBin(above)];
  }
  for (; node; node = leftmostChild(node)) {
    const std::size_t rest = sizeOf(node) - chunkSize;
    if (rest < bestRest) {
      bestRest = rest;
      best = node;
    }
  }
  if (!best || bestRest >= dvSize_ - chunkSize) return nullptr;
  unlinkLargeChunk(best);
  return splitChunk(best, sizeOf(best), chunkSize,
                    [this](Chunk* remainder, std::size_t rest) { insertChunk(remainder, rest); });
}

void* Heap::allocate(std::size_t size) {
  Locked lock(*this);
  return allocateLocked(size);
}

void* Heap::allocateLocked(std::size_t request) {
  std::size_t chunkSize;
  if (request <= kMaxSmallRequest) {
    chunkSize = requestToSize(request);
    unsigned index = smallIndex(chunkSize);
    const uint32_t smallBits = smallMap_ >> index;
    if (smallBits & 3) {
      // An exact fit, or the bin just above.
      index += ~smallBits & 1;
      Chunk* chunk = smallBin(index)->fd;
      const std::size_t size = std::size_t{index} << kSmallBinShift;
      unlinkSmallChunk(chunk, size);
      setInuseAndPinuse(chunk, size);
      return memOf(chunk);
    }
    if (chunkSize > dvSize_) {
      if (smallBits) {
        const unsigned above = lowestBin((smallBits << index) & binsAbove(binBit(index)));
        Chunk* chunk = smallBin(above)->fd;
        const std::size_t size = std::size_t{above} << kSmallBinShift;
        unlinkSmallChunk(chunk, size);
        return splitChunk(chunk, size, chunkSize,
                          [this](Chunk* remainder, std::size_t rest) { replaceDesignatedVictim(remainder, rest); });
      }
      if (treeMap_) return tmallocSmall(chunkSize);
    }
  } else if (request >= kMaxRequest) {
    return nullptr;
  } else {
    chunkSize = padRequest(request);
    if (treeMap_) {
      if (void* mem = tmallocLarge(chunkSize)) return mem;
    }
  }

  if (chunkSize <= dvSize_) {
    Chunk* chunk = dv_;
    const std::size_t available = dvSize_;
    dv_ = nullptr;
    dvSize_ = 0;
    return splitChunk(chunk, available, chunkSize, [this](Chunk* remainder, std::size_t rest) {
      dv_ = remainder;
      dvSize_ = rest;
    });
  }
  if (chunkSize < topSize_) return splitTop(chunkSize);
  return sysAlloc(chunkSize);
}

// Serves a request from the start of the top chunk, which is larger than
// the request: a top chunk always remains.
void* Heap::splitTop(std::size_t chunkSize) {
  Chunk* chunk = top_;
  topSize_ -= chunkSize;
  top_ = plus(chunk, chunkSize);
  top_->head = topSize_ | kPinuse;
  setSizeAndPinuseOfInuseChunk(chunk, chunkSize);
  return memOf(chunk);
}

// Takes a new segment from virtual memory and serves the request from it.
void* Heap::sysAlloc(std::size_t chunkSize) {
  const std::size_t granularity = heapParameters().granularity;
  if (chunkSize > SIZE_MAX - kSysAllocPadding - (granularity - 1)) return nullptr;
  const std::size_t size = (chunkSize + kSysAllocPadding + granularity - 1) & ~(granularity - 1);
  char* base = commitSegment(size);
  if (!base) return nullptr;
  footprint_ += size;
  maxFootprint_ = std::max(maxFootprint_, footprint_);

  if (!top_) {
    leastAddr_ = base;
    seg_ = Segment{base, size, nullptr};
    releaseChecks_ = kMaxReleaseCheckRate;
    initBins();
    initTop(chunkAt(base), size - kTopFootSize);
  } else if (seg_.base + seg_.size == base) {
    // Right after the segment of the top chunk: both grow.
    seg_.size += size;
    initTop(top_, topSize_ + size);
  } else {
    leastAddr_ = std::min(leastAddr_, base, std::less<>());
    Segment* following = &seg_;
    while (following && following->base != base + size) following = following->next;
    if (following) {
      char* oldBase = following->base;
      following->base = base;
      following->size += size;
      return prependAlloc(base, oldBase, chunkSize);
    }
    addSegment(base, size);
  }
  return splitTop(chunkSize);
}

// A new range just below a segment: the request comes from its start and
// the rest joins the segment's first chunk when that is free.
void* Heap::prependAlloc(char* newBase, char* oldBase, std::size_t chunkSize) {
  Chunk* chunk = chunkAt(newBase);
  Chunk* oldFirst = chunkAt(oldBase);
  Chunk* rest = plus(chunk, chunkSize);
  std::size_t restSize = static_cast<std::size_t>(oldBase - newBase) - chunkSize;
  setSizeAndPinuseOfInuseChunk(chunk, chunkSize);

  if (oldFirst == top_) {
    topSize_ += restSize;
    top_ = rest;
    rest->head = topSize_ | kPinuse;
  } else if (oldFirst == dv_) {
    dvSize_ += restSize;
    dv_ = rest;
    setSizeAndPinuseOfFreeChunk(rest, dvSize_);
  } else {
    if (!cinuse(oldFirst)) {
      const std::size_t firstSize = sizeOf(oldFirst);
      unlinkChunk(oldFirst, firstSize);
      oldFirst = plus(oldFirst, firstSize);
      restSize += firstSize;
    }
    setFreeWithPinuse(rest, restSize, oldFirst);
    insertChunk(rest, restSize);
  }
  return memOf(chunk);
}

// A new range apart from every segment becomes the newest segment with the
// top chunk; the old top chunk goes to the bins and the old segment's
// record to its own end, sealed by fenceposts.
void Heap::addSegment(char* base, std::size_t size) {
  Chunk* oldTop = top_;
  char* oldEnd = seg_.base + seg_.size;
  char* recordAt = oldEnd - kTopFootSize;
  if (recordAt < reinterpret_cast<char*>(oldTop) + kMinChunkSize) recordAt = reinterpret_cast<char*>(oldTop);
  Chunk* recordChunk = chunkAt(recordAt);
  auto* record = reinterpret_cast<Segment*>(memOf(recordChunk));

  initTop(chunkAt(base), size - kTopFootSize);
  setSizeAndPinuseOfInuseChunk(recordChunk, kRecordChunkSize);
  *record = seg_;
  seg_ = Segment{base, size, record};
  for (char* fence = recordAt + kRecordChunkSize; fence + kMemOffset <= oldEnd; fence += kWord) {
    chunkAt(fence)->head = kFencepostHead;
  }
  if (recordAt != reinterpret_cast<char*>(oldTop)) {
    const std::size_t restSize = static_cast<std::size_t>(recordAt - reinterpret_cast<char*>(oldTop));
    setFreeWithPinuse(oldTop, restSize, recordChunk);
    insertChunk(oldTop, restSize);
  }
}

// --- giving memory back ------------------------------------------------------

// Releases every older segment that is one free chunk before its record.
// The newest segment holds the top chunk and stays.
std::size_t Heap::releaseUnusedSegments() {
  std::size_t released = 0;
  std::size_t segments = 0;
  Segment* previous = &seg_;
  for (Segment* segment = seg_.next; segment;) {
    Segment* next = segment->next;
    ++segments;
    Chunk* first = chunkAt(segment->base);
    const std::size_t firstSize = sizeOf(first);
    if (!cinuse(first) && plus(first, firstSize) == chunkOfMem(segment)) {
      if (first == dv_) {
        dv_ = nullptr;
        dvSize_ = 0;
      } else {
        unlinkChunk(first, firstSize);
      }
      const std::size_t size = segment->size;
      if (releaseRange(segment->base, size)) {
        released += size;
        footprint_ -= size;
        previous->next = next;
        segment = next;
        continue;
      }
      insertChunk(first, firstSize);
    }
    previous = segment;
    segment = next;
  }
  releaseChecks_ = std::max(segments, kMaxReleaseCheckRate);
  return released;
}

void Heap::sysTrim() {
  if (releaseUnusedSegments() == 0 && topSize_ > trimCheck_) {
    // Nothing to give back: do not look again until the top chunk is renewed.
    trimCheck_ = SIZE_MAX;
  }
}

void Heap::release(void* block) {
  if (!block) return;
  Locked lock(*this);
  Chunk* chunk = inUseChunkOf(block);
  if (!chunk) return;
  // Cleared first, so that a second free of this block finds it free even
  // when the header ends up inside a larger free chunk.
  chunk->head &= ~kCinuse;
  switch (disposeChunk(chunk, sizeOf(chunk))) {
    case Disposal::kTop:
      if (topSize_ > trimCheck_) sysTrim();
      break;
    case Disposal::kTreeBin:
      if (--releaseChecks_ == 0) releaseUnusedSegments();
      break;
    case Disposal::kDesignatedVictim:
    case Disposal::kSmallBin:
      break;
  }
}

// --- reallocation -------------------------------------------------------------

// Resizes a chunk where it is: shrinks it, or grows it into the top chunk,
// the designated victim or a free chunk that follows. Null when it cannot.
Heap::Chunk* Heap::tryReallocChunk(Chunk* chunk, std::size_t chunkSize) {
  const std::size_t oldSize = sizeOf(chunk);
  Chunk* next = plus(chunk, oldSize);
  if (oldSize >= chunkSize) {
    const std::size_t rest = oldSize - chunkSize;
    if (rest >= kMinChunkSize) {
      Chunk* remainder = plus(chunk, chunkSize);
      setInuse(chunk, chunkSize);
      setInuse(remainder, rest);
      disposeChunk(remainder, rest);
    }
    return chunk;
  }
  if (next == top_) {
    if (oldSize + topSize_ <= chunkSize) return nullptr;
    const std::size_t newTopSize = oldSize + topSize_ - chunkSize;
    setInuse(chunk, chunkSize);
    top_ = plus(chunk, chunkSize);
    top_->head = newTopSize | kPinuse;
    topSize_ = newTopSize;
    return chunk;
  }
  if (next == dv_) {
    if (oldSize + dvSize_ < chunkSize) return nullptr;
    const std::size_t rest = oldSize + dvSize_ - chunkSize;
    if (rest >= kMinChunkSize) {
      Chunk* remainder = plus(chunk, chunkSize);
      setInuse(chunk, chunkSize);
      setSizeAndPinuseOfFreeChunk(remainder, rest);
      dv_ = remainder;
      dvSize_ = rest;
    } else {
      setInuse(chunk, oldSize + dvSize_);
      dv_ = nullptr;
      dvSize_ = 0;
    }
    return chunk;
  }
  if (cinuse(next)) return nullptr;
  const std::size_t nextSize = sizeOf(next);
  if (oldSize + nextSize < chunkSize) return nullptr;
  const std::size_t rest = oldSize + nextSize - chunkSize;
  unlinkChunk(next, nextSize);
  if (rest < kMinChunkSize) {
    setInuse(chunk, oldSize + nextSize);
  } else {
    Chunk* remainder = plus(chunk, chunkSize);
    setInuse(chunk, chunkSize);
    setInuse(remainder, rest);
    disposeChunk(remainder, rest);
  }
  return chunk;
}

void* Heap::reallocate(void* block, std::size_t size) {
  if (!block) return allocate(size);
  if (size >= kMaxRequest) return nullptr;
  std::size_t oldUsable;
  {
    Locked lock(*this);
    Chunk* chunk = inUseChunkOf(block);
    // Not a block of ours: fail rather than copy from an unknown size.
    if (!chunk) return nullptr;
    if (tryReallocChunk(chunk, requestToSize(size))) return block;
    oldUsable = sizeOf(chunk) - kChunkOverhead;
  }
  void* moved = allocate(size);
  if (!moved) return nullptr;
  std::memcpy(moved, block, std::min(oldUsable, size));
  release(block);
  return moved;
}

// --- introspection --------------------------------------------------------------

std::size_t Heap::footprint() const {
  Locked lock(*this);
  return footprint_;
}

std::size_t Heap::maxFootprint() const {
  Locked lock(*this);
  return maxFootprint_;
}

std::size_t Heap::segmentCount() const {
  Locked lock(*this);
  std::size_t count = 0;
  for (const Segment* segment = &seg_; segment && segment->base; segment = segment->next) ++count;
  return count;
}

std::string Heap::checkConsistency() const {
  Locked lock(*this);
  if (!top_) return footprint_ == 0 ? std::string() : "footprint without segments";
  std::size_t freeChunks = 0;
  std::size_t total = 0;
  for (const Segment* segment = &seg_; segment; segment = segment->next) {
    std::string problem = checkSegmentChunks(*segment, freeChunks);
    if (!problem.empty()) return problem;
    total += segment->size;
  }
  if (total != footprint_) return "footprint differs from the segments' sizes";
  std::size_t binned = 0;
  std::string problem = checkBins(binned);
  if (!problem.empty()) return problem;
  if (binned + (dv_ ? 1 : 0) != freeChunks) {
    return "free chunks: " + std::to_string(freeChunks) + " in segments, " + std::to_string(binned) + " in bins";
  }
  return {};
}

std::string Heap::checkSegmentChunks(const Segment& segment, std::size_t& freeChunks) const {
  const bool newest = &segment == &seg_;
  char* end = segment.base + segment.size;
  Chunk* chunk = chunkAt(segment.base);
  if (!pinuse(chunk)) return "first chunk of a segment without pinuse";
  bool previousFree = false;
  for (;;) {
    if (newest && chunk == top_) {
      if (previousFree) return "free chunk before the top chunk";
      if (reinterpret_cast<char*>(chunk) + topSize_ != end - kTopFootSize) return "top chunk does not reach the foot";
      return {};
    }
    if (!newest && chunk == chunkOfMem(const_cast<Segment*>(&segment))) {
      if (!cinuse(chunk) || sizeOf(chunk) != kRecordChunkSize) return "segment record chunk damaged";
      for (char* fence = reinterpret_cast<char*>(chunk) + kRecordChunkSize; fence + kMemOffset <= end; fence += kWord) {
        if (!isFencepost(chunkAt(fence))) return "fencepost damaged";
      }
      return {};
    }
    const std::size_t size = sizeOf(chunk);
    if (size < kMinChunkSize || (size & kAlignMask) || size > static_cast<std::size_t>(end - reinterpret_cast<char*>(chunk))) {
      return "chunk size out of its segment";
    }
    Chunk* next = plus(chunk, size);
    const bool isFree = !cinuse(chunk);
    if (pinuse(next) == isFree) return "pinuse of the next chunk disagrees";
    if (isFree) {
      if (previousFree) return "two free chunks side by side";
      if (next->prevFoot != size) return "foot of a free chunk wrong";
      ++freeChunks;
    }
    previousFree = isFree;
    chunk = next;
  }
}

std::string Heap::checkBins(std::size_t& binnedChunks) const {
  for (unsigned index = 0; index < kSmallBinCount; ++index) {
    const Chunk* bin = &smallBins_[index];
    if (((smallMap_ & binBit(index)) != 0) != (bin->fd != bin)) return "small bin map disagrees";
    for (const Chunk* chunk = bin->fd; chunk != bin; chunk = chunk->fd) {
      if (cinuse(chunk) || sizeOf(chunk) != std::size_t{index} << kSmallBinShift) return "chunk in the wrong small bin";
      if (chunk->fd->bk != chunk) return "small bin links broken";
      ++binnedChunks;
    }
  }
  for (unsigned index = 0; index < kTreeBinCount; ++index) {
    if (((treeMap_ & binBit(index)) != 0) != (treeBins_[index] != nullptr)) return "tree bin map disagrees";
    // Each node with its depth: a child's size bit at that depth tells its side.
    std::vector<std::pair<const TreeChunk*, unsigned>> pending;
    if (treeBins_[index]) pending.emplace_back(treeBins_[index], 0);
    while (!pending.empty()) {
      const auto [node, depth] = pending.back();
      pending.pop_back();
      const Chunk* member = node;
      do {
        if (cinuse(member) || treeIndex(sizeOf(member)) != index || sizeOf(member) != sizeOf(node)) {
          return "chunk in the wrong tree bin";
        }
        if (member->fd->bk != member) return "tree ring links broken";
        ++binnedChunks;
        member = member->fd;
      } while (member != node);
      for (unsigned side = 0; side < 2; ++side) {
        const TreeChunk* child = node->child[side];
        if (!child) continue;
        if (child->parent != node) return "tree parent link broken";
        if (topBit(sizeOf(child) << treeLeftShift(index) << depth) != side) return "tree chunk on the wrong side";
        pending.emplace_back(child, depth + 1);
      }
    }
  }
  return {};
}

// Never destroyed: blocks may be freed while static objects are torn down.
Heap& processHeap() {
  union Holder {
    constexpr Holder() : heap() {}
    ~Holder() {}
    Heap heap;
  };
  static Holder holder;
  return holder.heap;
}

}  // namespace zet::core

void* zet_malloc(std::size_t size) { return zet::core::processHeap().allocate(size); }

void zet_free(void* block) { zet::core::processHeap().release(block); }

void* zet_realloc(void* block, std::size_t size) { return zet::core::processHeap().reallocate(block, size); }

void* zet_allocate(std::size_t size) {
  void* block = zet_malloc(size);
  if (!block) throw std::bad_alloc();
  return block;
}
