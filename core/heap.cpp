#include "core/heap.h"

#include <cstddef>
#include <cstdlib>

// For now the heap is the C library's, whose blocks already have the
// alignment we promise.
static_assert(alignof(std::max_align_t) >= zet::core::kHeapAlignment, "C heap alignment");

void* zet_malloc(std::size_t size) { return std::malloc(size ? size : 1); }

void zet_free(void* block) { std::free(block); }

void* zet_realloc(void* block, std::size_t size) { return std::realloc(block, size ? size : 1); }

void* zet_allocate(std::size_t size) {
  void* block = zet_malloc(size);
  if (!block) throw std::bad_alloc();
  return block;
}
