// The heap behind zet_malloc: boundary-tagged chunks carved from large
// segments of virtual memory, exact-size bins for small chunks, bitwise
// tries for larger ones, a designated victim (the remainder of the last
// split, used first for small requests) and a top chunk at the end of the
// newest segment.
//
// The program uses one process-wide instance; tests build their own to watch
// segments come and go.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zet::core {
namespace heap_detail {

// A chunk: the size of the previous chunk when that one is free, then
// this chunk's size with flag bits; a chunk in use holds the caller's
// bytes from fd on, and the next chunk's first word too.
struct Chunk {
  std::size_t prevFoot = 0;
  std::size_t head = 0;
  Chunk* fd = nullptr;
  Chunk* bk = nullptr;
};
// A free chunk of a tree bin. Chunks of equal size form a ring through
// fd/bk of which only one is a node of the trie.
struct TreeChunk : Chunk {
  TreeChunk* child[2] = {nullptr, nullptr};
  TreeChunk* parent = nullptr;
  unsigned index = 0;
};
// A range of virtual memory holding chunks. The newest segment's record
// is kept in the heap itself; each older one keeps its record in a chunk at
// its own end.
struct Segment {
  char* base = nullptr;
  std::size_t size = 0;
  Segment* next = nullptr;
};

}  // namespace heap_detail

class Heap {
 public:
  constexpr Heap() = default;
  // Gives every segment back.
  ~Heap();
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  void* allocate(std::size_t size);
  // Null is ignored, and so is a block the heap does not hold in use.
  void release(void* block);
  // Null on failure, the old block then unchanged.
  void* reallocate(void* block, std::size_t size);

  // Bytes of virtual memory the heap holds now, and the most it ever held.
  std::size_t footprint() const;
  std::size_t maxFootprint() const;
  std::size_t segmentCount() const;
  // Walks every segment and bin; an empty text when the chunks, bins and
  // counters agree, else the first disagreement found.
  std::string checkConsistency() const;

 private:
  using Chunk = heap_detail::Chunk;
  using TreeChunk = heap_detail::TreeChunk;
  using Segment = heap_detail::Segment;
  enum class Disposal { kTop, kDesignatedVictim, kSmallBin, kTreeBin };

  static constexpr unsigned kSmallBinCount = 32;
  static constexpr unsigned kTreeBinCount = 32;

  class Locked;
  friend class Locked;

  void* allocateLocked(std::size_t size);
  Chunk* inUseChunkOf(void* block) const;
  Segment* segmentHolding(const void* address) const;
  Chunk* smallBin(unsigned index) { return &smallBins_[index]; }

  void initBins();
  void initTop(Chunk* chunk, std::size_t size);
  void* splitTop(std::size_t chunkSize);
  void* sysAlloc(std::size_t chunkSize);
  void* prependAlloc(char* newBase, char* oldBase, std::size_t chunkSize);
  void addSegment(char* base, std::size_t size);
  void sysTrim();
  std::size_t releaseUnusedSegments();

  void insertChunk(Chunk* chunk, std::size_t size);
  void unlinkChunk(Chunk* chunk, std::size_t size);
  void insertSmallChunk(Chunk* chunk, std::size_t size);
  void unlinkSmallChunk(Chunk* chunk, std::size_t size);
  void insertLargeChunk(TreeChunk* chunk, std::size_t size);
  void unlinkLargeChunk(TreeChunk* chunk);
  void replaceDesignatedVictim(Chunk* chunk, std::size_t size);
  Disposal disposeChunk(Chunk* chunk, std::size_t size);
  void* tmallocSmall(std::size_t chunkSize);
  void* tmallocLarge(std::size_t chunkSize);
  Chunk* tryReallocChunk(Chunk* chunk, std::size_t chunkSize);

  std::string checkSegmentChunks(const Segment& segment, std::size_t& freeChunks) const;
  std::string checkBins(std::size_t& binnedChunks) const;

  mutable std::atomic<int> lock_{0};
  uint32_t smallMap_ = 0;
  uint32_t treeMap_ = 0;
  std::size_t dvSize_ = 0;
  std::size_t topSize_ = 0;
  char* leastAddr_ = nullptr;
  Chunk* dv_ = nullptr;
  Chunk* top_ = nullptr;
  std::size_t trimCheck_ = 0;
  std::size_t releaseChecks_ = 0;
  std::size_t footprint_ = 0;
  std::size_t maxFootprint_ = 0;
  Chunk smallBins_[kSmallBinCount] = {};  // list heads, linked in a ring with their chunks
  TreeChunk* treeBins_[kTreeBinCount] = {};
  Segment seg_ = {};
};

// The heap behind zet_malloc; it lives until the process ends.
Heap& processHeap();

}  // namespace zet::core
