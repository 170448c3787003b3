// The program's heap against the C library's malloc on one mixed workload:
// mostly small blocks, some of a few kilobytes, now and then one of up to
// a megabyte; allocations, reallocations and frees in a fixed random order,
// each block written to once. Prints the time per operation of both and
// their ratio, on one thread and on several.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "core/heap.h"

namespace {

constexpr std::size_t kSlots = 4096;
constexpr std::size_t kOperations = 2000000;
constexpr int kRounds = 5;
constexpr unsigned kThreads = 4;

struct Operation {
  uint32_t slot;
  uint32_t size;
  bool resize;  // on a full slot: realloc instead of free
};

std::vector<Operation> makeWorkload(unsigned seed, std::size_t count) {
  std::mt19937 random(seed);
  std::vector<Operation> operations(count);
  for (auto& op : operations) {
    const unsigned kind = random() % 1000;
    op.slot = static_cast<uint32_t>(random() % kSlots);
    if (kind < 850) {
      op.size = 8 + random() % 249;
    } else if (kind < 998) {
      op.size = 256 + random() % 16384;
    } else {
      op.size = 65536 + random() % (1024 * 1024);
    }
    op.resize = random() % 10 < 4;
  }
  return operations;
}

struct Allocator {
  const char* name;
  void* (*allocate)(std::size_t);
  void* (*reallocate)(void*, std::size_t);
  void (*release)(void*);
};

void run(const Allocator& allocator, const std::vector<Operation>& operations) {
  std::vector<void*> slots(kSlots, nullptr);
  for (const Operation& op : operations) {
    void*& slot = slots[op.slot];
    if (!slot) {
      slot = allocator.allocate(op.size);
    } else if (op.resize) {
      slot = allocator.reallocate(slot, op.size);
    } else {
      allocator.release(slot);
      slot = nullptr;
      continue;
    }
    if (!slot) std::abort();
    static_cast<volatile char*>(slot)[0] = 1;
  }
  for (void* block : slots) allocator.release(block);
}

// Best of several rounds, in nanoseconds per operation.
double timeOf(const Allocator& allocator, unsigned threads) {
  std::vector<std::vector<Operation>> workloads;
  for (unsigned t = 0; t < threads; ++t) workloads.push_back(makeWorkload(42 + t, kOperations / threads));
  double best = 1e300;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) workers.emplace_back([&, t] { run(allocator, workloads[t]); });
    for (auto& worker : workers) worker.join();
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count() / kOperations);
  }
  return best;
}

}  // namespace

int main() {
  const Allocator ours{"zet_malloc", zet_malloc, zet_realloc, zet_free};
  const Allocator glibc{"malloc", std::malloc, std::realloc, std::free};
  for (unsigned threads : {1u, kThreads}) {
    const double oursTime = timeOf(ours, threads);
    const double glibcTime = timeOf(glibc, threads);
    std::printf("%u thread(s): zet_malloc %.1f ns/op, glibc malloc %.1f ns/op, ratio %.2f\n", threads, oursTime,
                glibcTime, oursTime / glibcTime);
  }
  return 0;
}
