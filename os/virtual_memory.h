// The device's virtual-memory calls (VirtualAlloc, VirtualFree and
// VirtualQuery) over mmap, mprotect and munmap.
//
// The host cannot tell where one mapping ends and the next begins, so the
// reservations made here are kept in a table of our own; the query answers
// from it, as the device would: the allocation a page belongs to, its base,
// and the run of pages from the queried one that share its state.
//
// Only what the program uses is offered: reserving at an address chosen by
// the system (optionally committing at once), committing pages of a
// reservation read-write, and releasing a whole reservation. Failures give
// null or false with the device's error number as the last error.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zet::os {

constexpr uint32_t MEM_COMMIT = 0x1000;
constexpr uint32_t MEM_RESERVE = 0x2000;
constexpr uint32_t MEM_RELEASE = 0x8000;
constexpr uint32_t MEM_FREE = 0x10000;
constexpr uint32_t MEM_PRIVATE = 0x20000;

constexpr uint32_t PAGE_NOACCESS = 0x01;
constexpr uint32_t PAGE_READWRITE = 0x04;

struct MemoryBasicInformation {
  void* baseAddress = nullptr;     // the queried address rounded down to its page
  void* allocationBase = nullptr;  // the reservation holding it (null when free)
  uint32_t allocationProtect = 0;
  std::size_t regionSize = 0;  // bytes from baseAddress that share the state below
  uint32_t state = 0;          // MEM_COMMIT, MEM_RESERVE or MEM_FREE
  uint32_t protect = 0;
  uint32_t type = 0;  // MEM_PRIVATE for a reservation, 0 when free
};

// MEM_RESERVE (with or without MEM_COMMIT) needs a null address; MEM_COMMIT
// alone commits the pages of [address, address + size) within one
// reservation. Committed pages read as zero the first time.
void* virtualAlloc(void* address, std::size_t size, uint32_t allocationType, uint32_t protect);

// MEM_RELEASE with size 0 and the base of a reservation unmaps it whole.
bool virtualFree(void* address, std::size_t size, uint32_t freeType);

// Fills *info for the page holding address; returns the bytes written, or 0
// when length is too small for the record.
std::size_t virtualQuery(const void* address, MemoryBasicInformation* info, std::size_t length);

// The host's page size (GetSystemInfo's page size on the device).
std::size_t pageSize();

// Gives the whole pages inside [begin, end) of memory the program owns back
// to the system, for bytes it will not read again (a document's long text
// once decoded): they read as zero if touched later. Returns the first byte
// not given back: end rounded down to a page, or begin when no whole page
// lies inside, where the next range of the same memory may start.
const char* discardPages(const char* begin, const char* end);

}  // namespace zet::os
