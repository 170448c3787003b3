/*
 * Emulates the device's page reservations on private anonymous host mappings and remembers them in
 * one table shared by the whole process. virtualAlloc adds a reservation or marks pages of an
 * existing one committed, virtualQuery answers from the table without asking the host, and
 * virtualFree unmaps a reservation and drops its entry. All three hold the table's lock while they
 * use it. Reserving has to come before committing, because a range outside the recorded
 * reservations is refused. discardPages works apart from the table, on whatever memory it is
 * given.
 */
#include "os/virtual_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <iterator>
#include <map>
#include <mutex>

#include "os/last_error.h"

namespace zet::os {
namespace {

// One reservation: its size and the committed runs of pages, as disjoint
// and never adjacent [begin, end) ranges keyed by their begin.
struct Reservation {
  std::size_t size = 0;
  // The protection asked for when reserving. Later commits leave it alone, and virtualQuery
  // reports it as allocationProtect.
  uint32_t protect = PAGE_NOACCESS;
  std::map<uintptr_t, uintptr_t> committed;
};

// The lock guards the map and the committed runs inside its entries. holding() does not take it,
// so the caller must have it already and keep it while using the iterator.
struct ReservationTable {
  std::mutex lock;
  std::map<uintptr_t, Reservation> byBase;

  // The reservation holding address, or end().
  std::map<uintptr_t, Reservation>::iterator holding(uintptr_t address) {
    // The last base at or below the address is the one candidate. With base 0x10000 and size
    // 0x4000, address 0x13FFF is inside and 0x14000 is not.
    auto next = byBase.upper_bound(address);
    if (next == byBase.begin()) return byBase.end();
    auto it = std::prev(next);
    return address - it->first < it->second.size ? it : byBase.end();
  }
};

// Never destroyed: the heap may release memory while static objects are
// being torn down.
ReservationTable& table() {
  static auto* instance = new ReservationTable;
  return *instance;
}

// Marks [begin, end) committed, joining the runs it touches.
void addCommittedRun(Reservation& reservation, uintptr_t begin, uintptr_t end) {
  auto& runs = reservation.committed;
  auto it = runs.upper_bound(begin);
  // A run that ends exactly at begin counts as touching, which keeps the runs from ever being
  // adjacent. With [0x1000, 0x2000) and [0x3000, 0x4000) present, adding [0x2000, 0x3000) swallows
  // both and stores [0x1000, 0x4000).
  if (it != runs.begin() && std::prev(it)->second >= begin) --it;
  while (it != runs.end() && it->first <= end) {
    begin = std::min(begin, it->first);
    end = std::max(end, it->second);
    it = runs.erase(it);
  }
  runs.emplace(begin, end);
}

bool fail(uint32_t error) {
  setLastError(error);
  return false;
}

}  // namespace

std::size_t pageSize() {
  static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

const char* discardPages(const char* begin, const char* end) {
  // The mask arithmetic here and below relies on the page size being a power of two.
  const uintptr_t pageMask = pageSize() - 1;
  // The start is rounded up and the end down, so that bytes sharing a page with outside data
  // survive. With 4 KiB pages, 0x1001 to 0x4800 gives back 0x2000 to 0x4000.
  const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + pageMask) & ~pageMask;
  const uintptr_t last = reinterpret_cast<uintptr_t>(end) & ~pageMask;
  if (first >= last) return begin;
  // A failure only leaves the pages where they were.
  madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
  return reinterpret_cast<const char*>(last);
}

void* virtualAlloc(void* address, std::size_t size, uint32_t allocationType, uint32_t protect) {
  const uintptr_t pageMask = pageSize() - 1;
  // The upper limit on size keeps the rounding up to whole pages from wrapping to a small length.
  if (size == 0 || size > SIZE_MAX - pageMask || (protect != PAGE_READWRITE && protect != PAGE_NOACCESS)) {
    fail(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Committed pages are always read-write here; the program needs no other kind.
  const bool commit = (allocationType & MEM_COMMIT) != 0;
  if (commit && protect != PAGE_READWRITE) {
    fail(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  ReservationTable& reservations = table();

  if (allocationType & MEM_RESERVE) {
    if (address || (allocationType & ~(MEM_RESERVE | MEM_COMMIT))) {
      fail(ERROR_NOT_SUPPORTED);
      return nullptr;
    }
    const std::size_t length = (size + pageMask) & ~pageMask;
    // Pages that are reserved but not committed are mapped without access, so touching one faults
    // until a later commit opens it with mprotect.
    void* base = mmap(nullptr, length, commit ? PROT_READ | PROT_WRITE : PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) {
      fail(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    const auto begin = reinterpret_cast<uintptr_t>(base);
    std::lock_guard<std::mutex> guard(reservations.lock);
    Reservation& reservation = reservations.byBase[begin];
    reservation.size = length;
    reservation.protect = protect;
    if (commit) addCommittedRun(reservation, begin, begin + length);
    return base;
  }

  if (allocationType != MEM_COMMIT) {
    fail(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  const auto first = reinterpret_cast<uintptr_t>(address);
  // Rules out a wrap in the computation of end below.
  if (first > UINTPTR_MAX - size - pageMask) {
    fail(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Every page the range touches is committed. With 4 KiB pages, two bytes at 0x10FFF commit
  // 0x10000 to 0x12000, and the result is 0x10000, not the address passed in.
  const uintptr_t begin = first & ~pageMask;
  const uintptr_t end = (first + size + pageMask) & ~pageMask;
  std::lock_guard<std::mutex> guard(reservations.lock);
  auto it = reservations.holding(begin);
  if (it == reservations.byBase.end() || end - it->first > it->second.size) {
    fail(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The host is changed before the table, so a failure here leaves the recorded runs as they were.
  if (mprotect(reinterpret_cast<void*>(begin), end - begin, PROT_READ | PROT_WRITE) != 0) {
    fail(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  addCommittedRun(it->second, begin, end);
  return reinterpret_cast<void*>(begin);
}

bool virtualFree(void* address, std::size_t size, uint32_t freeType) {
  if (freeType != MEM_RELEASE || size != 0) return fail(ERROR_INVALID_PARAMETER);
  ReservationTable& reservations = table();
  std::lock_guard<std::mutex> guard(reservations.lock);
  auto it = reservations.byBase.find(reinterpret_cast<uintptr_t>(address));
  if (it == reservations.byBase.end()) return fail(ERROR_INVALID_PARAMETER);
  // Unmapping and erasing happen under one lock. Once unmapped, the host may give the same base to
  // another thread's reservation, which must not be recorded until the old entry is gone.
  if (munmap(address, it->second.size) != 0) return fail(ERROR_INVALID_PARAMETER);
  reservations.byBase.erase(it);
  return true;
}

std::size_t virtualQuery(const void* address, MemoryBasicInformation* info, std::size_t length) {
  if (!info || length < sizeof(MemoryBasicInformation)) {
    fail(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const uintptr_t page = reinterpret_cast<uintptr_t>(address) & ~(pageSize() - 1);
  *info = MemoryBasicInformation{};
  info->baseAddress = reinterpret_cast<void*>(page);

  ReservationTable& reservations = table();
  std::lock_guard<std::mutex> guard(reservations.lock);
  auto it = reservations.holding(page);
  if (it == reservations.byBase.end()) {
    // Free up to our next reservation (or the end of the address space);
    // what else the host has mapped there is not ours to report.
    auto next = reservations.byBase.upper_bound(page);
    const uintptr_t end = next != reservations.byBase.end() ? next->first : UINTPTR_MAX & ~(pageSize() - 1);
    info->regionSize = end - page;
    info->state = MEM_FREE;
    info->protect = PAGE_NOACCESS;
    return sizeof(MemoryBasicInformation);
  }

  const uintptr_t base = it->first;
  const Reservation& reservation = it->second;
  info->allocationBase = reinterpret_cast<void*>(base);
  info->allocationProtect = reservation.protect;
  info->type = MEM_PRIVATE;
  // The run before this one is the one that can contain the page. With a reservation 0x10000 to
  // 0x14000 and [0x11000, 0x12000) committed, a query at 0x10000 reports 0x1000 reserved bytes, at
  // 0x11000 0x1000 committed ones, and at 0x12000 0x2000 reserved ones.
  auto run = reservation.committed.upper_bound(page);
  const uintptr_t nextRun = run != reservation.committed.end() ? run->first : base + reservation.size;
  if (run != reservation.committed.begin() && std::prev(run)->second > page) {
    info->state = MEM_COMMIT;
    info->protect = PAGE_READWRITE;
    info->regionSize = std::prev(run)->second - page;
  } else {
    info->state = MEM_RESERVE;
    info->regionSize = nextRun - page;
  }
  return sizeof(MemoryBasicInformation);
}

}  // namespace zet::os
