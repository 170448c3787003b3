// Throughput of our Adler-32 variant and SHA-1 over one large buffer, beside
// zlib's adler32 and the sha1sum tool on the same bytes.
//
//   bench_checksum [megabytes]   (default 256)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <zlib.h>

#include "core/checksum.h"

namespace {

using Clock = std::chrono::steady_clock;

// Best of three runs, in MB/s.
template <class Work>
double bestThroughput(std::size_t bytes, Work work) {
  // Starting at 0 lets the first run replace it. Throughput is in decimal megabytes, though the
  // buffer is sized in units of 1024 * 1024 bytes: 256 on the command line is 268,435,456 bytes,
  // so a run of 0.1 s counts as 2684.4 MB/s.
  double best = 0;
  for (int run = 0; run < 3; ++run) {
    auto start = Clock::now();
    work();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    best = std::max(best, bytes / 1e6 / seconds);
  }
  return best;
}

// Each checksum's result ends up here. The store is volatile, so the compiler cannot drop the
// computation as unused.
volatile uint32_t sink;

}  // namespace

int main(int argc, char** argv) {
  std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
  std::size_t size = megabytes * 1024 * 1024;
  std::string data(size, '\0');
  std::mt19937_64 generator(42);
  // Fills whole 8-byte words. The size is a multiple of 1 MiB, so no tail is left unfilled.
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    uint64_t word = generator();
    std::memcpy(&data[i], &word, 8);
  }

  // The state is built inside the lambda, so each of the three runs starts afresh instead of
  // continuing the last one's sum.
  double adler = bestThroughput(size, [&] {
    zet::core::Adler32 state;
    zet::core::adler32Update(state, size, data.data());
    sink = zet::core::adler32Final(state);
  });
  // The inner call with a null buffer gives zlib's starting value for the sum.
  double zlibAdler = bestThroughput(size, [&] {
    sink = static_cast<uint32_t>(adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()),
                                         static_cast<uInt>(size)));
  });
  // One byte of the digest is enough to make the whole hash count as used.
  double sha1 = bestThroughput(size, [&] {
    zet::core::Sha1Context context;
    zet::core::sha1Init(context);
    zet::core::sha1Update(context, size, data.data());
    uint8_t digest[20];
    zet::core::sha1Final(context, sizeof digest, digest);
    sink = digest[0];
  });

  // sha1sum reads the bytes from a file that is already in the page cache.
  char path[] = "/tmp/zet-bench-XXXXXX";
  // mkstemp writes the final name into the array, so the command below must be built after it.
  int fd = mkstemp(path);
  if (fd < 0 || write(fd, data.data(), size) != static_cast<ssize_t>(size)) {
    std::perror("temporary file");
    return 1;
  }
  close(fd);
  std::string command = std::string("sha1sum ") + path + " > /dev/null";
  // This figure also holds the start of a shell and of the tool, a fixed cost that weighs less the
  // larger the buffer is.
  double sha1sum = bestThroughput(size, [&] {
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "sha1sum failed\n");
  });
  unlink(path);

  std::printf("%zu MB of random bytes\n", megabytes);
  std::printf("adler32 (ours)    %8.1f MB/s   zlib adler32 %8.1f MB/s   ratio %.2f\n", adler, zlibAdler,
              adler / zlibAdler);
  std::printf("sha1    (ours)    %8.1f MB/s   sha1sum      %8.1f MB/s   ratio %.2f\n", sha1, sha1sum,
              sha1 / sha1sum);
  return 0;
}
