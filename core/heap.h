// The program's own heap. Container allocators and the core library's own
// objects allocate here; each block goes back to the heap it came from.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

void* zet_malloc(std::size_t size);
// Null, a block freed already and a pointer the heap never gave out are
// ignored.
void zet_free(void* block);
// Null on failure, also for a block the heap does not hold; the old block
// then stays valid. A null block is a zet_malloc.
void* zet_realloc(void* block, std::size_t size);
// zet_malloc, or std::bad_alloc when the heap has no memory.
void* zet_allocate(std::size_t size);

namespace zet::core {

// Blocks are aligned for any fundamental type.
constexpr std::size_t kHeapAlignment = 16;

// Standard container allocator over the program's heap.
template <class T>
struct HeapAllocator {
  using value_type = T;
  HeapAllocator() noexcept = default;
  template <class U>
  HeapAllocator(const HeapAllocator<U>&) noexcept {}  // NOLINT

  T* allocate(std::size_t count) {
    static_assert(alignof(T) <= kHeapAlignment, "over-aligned types need their own allocator");
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(zet_allocate(count * sizeof(T)));
  }
  void deallocate(T* block, std::size_t) noexcept { zet_free(block); }
};

template <class T, class U>
bool operator==(const HeapAllocator<T>&, const HeapAllocator<U>&) noexcept { return true; }
template <class T, class U>
bool operator!=(const HeapAllocator<T>&, const HeapAllocator<U>&) noexcept { return false; }

// The containers of the program's own data (the language dictionary's
// entries among them) allocate from the heap through these.
template <class T>
using HeapVector = std::vector<T, HeapAllocator<T>>;
using HeapU16String = std::basic_string<char16_t, std::char_traits<char16_t>, HeapAllocator<char16_t>>;

// A raw block of the heap with one owner: what the image loader takes for
// the decoder's objects and its row buffer, so that each goes back to the
// heap it came from however the load ends.
struct HeapFree {
  void operator()(void* block) const noexcept { zet_free(block); }
};
using HeapBlock = std::unique_ptr<void, HeapFree>;
// Empty when the heap has no memory.
inline HeapBlock allocateHeapBlock(std::size_t size) { return HeapBlock(zet_malloc(size)); }

}  // namespace zet::core
