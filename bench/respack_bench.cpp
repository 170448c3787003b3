// Extraction of one large LZMA entry from a resource package, beside
// `xz --format=lzma -dc` decoding the same stream; then the making of that
// entry by the package tool (`respack create --lzma`), beside xz encoding
// the content with the packages' settings: wall time, MB/s of content and
// peak memory of each, measured on fresh processes.
//
//   respack_bench [megabytes]   (default 200)
//
// The figures to watch are the ratios of our times to xz's; the peak
// memory shows that both directions stream (it stays near what the
// dictionary needs however large the entry is).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_process.h"
#include "os/device/device_root.h"
#include "packages/extract_sink.h"
#include "packages/package_archive.h"
#include "packages/package_archive_writer.h"
#include "packages/package_streams.h"
#include "platform/ce_platform_services.h"

namespace {

using namespace zet;
using bench::HostFileInputStream;
using bench::Run;

constexpr char kEntryName[] = "Feature/Bench";
constexpr char16_t kEntryNameWide[] = u"Feature/Bench";
constexpr char16_t kPackagePath[] = u"\\bench.tires";
constexpr std::size_t kPiece = 1 << 20;

// Counts the decoded bytes and drops them, as a streaming consumer would.
class CountingSink : public packages::ExtractSink {
 public:
  void begin(uint64_t) override {}
  bool write(uint32_t count, const uint8_t*) override {
    total += count;
    return true;
  }
  bool end() override { return true; }
  uint64_t total = 0;
};

// Installer-like content: mostly text and tables, a fifth already
// compressed (random) bytes.
bool writeContent(const std::string& path, std::size_t size) {
  static const char* const words[] = {"<File Name=\"", "Feature", "\" Size=\"", "1024", "\"/>\n", "Program Files\\",
                                      "Language", "English", "Deutsch", "0x1CA9999E", " ", "\t", "WM6", "setup"};
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  std::mt19937_64 generator(7);
  std::string piece;
  for (std::size_t written = 0; written < size; written += piece.size()) {
    piece.clear();
    while (piece.size() < kPiece) {
      if (generator() % 5 == 0) {
        for (int i = 0; i < 512; ++i) piece.push_back(static_cast<char>(generator()));
      } else {
        for (int i = 0; i < 64; ++i) piece += words[generator() % 14];
      }
    }
    piece.resize(std::min(kPiece, size - written));
    std::fwrite(piece.data(), 1, piece.size(), out);
  }
  return std::fclose(out) == 0;
}

// The measured extraction, in a process of its own.
int extractChild() {
  platform::CePlatformServices services;
  packages::PackageArchive archive(services);
  int error = 0;
  if (!archive.open(kPackagePath, error)) return 1;
  CountingSink sink;
  if (!archive.extractEntry(kEntryNameWide, sink)) return 1;
  return sink.total == archive.entryAt(0).unpackedSize ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--extract-child") == 0) return extractChild();
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  const std::size_t size = megabytes * 1024 * 1024;

  char folder[] = "/tmp/zet-respack-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string root = folder;
  const std::string content = root + "/content";
  const std::string entry = root + "/entry.lzma";
  if (!writeContent(content, size)) return 1;
  // The entry is made by xz at a quick preset with the packages' dictionary;
  // its speed of decoding does not depend on the preset much.
  const std::string compress = "xz --format=lzma --lzma1=preset=1,dict=16MiB -c " + content + " > " + entry;
  if (std::system(compress.c_str()) != 0) {
    std::fprintf(stderr, "xz failed\n");
    return 1;
  }

  os::setDeviceRoot(root);
  auto services = std::make_shared<platform::CePlatformServices>();
  std::FILE* created = std::fopen((root + "/bench.tires").c_str(), "wb");
  if (created) std::fclose(created);
  auto output = std::make_shared<packages::FileOutputStream>();
  HostFileInputStream source(entry);
  int error = 0;
  if (!output->open(services, kPackagePath)) return 1;
  packages::PackageArchiveWriter writer(output, output->position());
  if (!writer.addEntry(kEntryNameWide, static_cast<uint32_t>(packages::PackageMethod::Lzma), source, size, error) ||
      !writer.finish(error)) {
    std::fprintf(stderr, "cannot write the package (%d)\n", error);
    return 1;
  }

  char selfPath[4096] = {};
  if (readlink("/proc/self/exe", selfPath, sizeof selfPath - 1) < 0) return 1;
  Run ours = bench::bestOf(3, {selfPath, "--extract-child"}, root);
  Run xz = bench::bestOf(3, {"xz", "--format=lzma", "-dc", entry}, root);
  // Encoding is slow: one run each, both writing to /dev/null.
  const std::string self = selfPath;
  const std::string respack = self.substr(0, self.rfind('/')) + "/respack";
  Run made = bench::bestOf(1, {respack, "create", "/dev/null", "--partial", "--lzma", "Data=" + content}, root);
  Run xzMade = bench::bestOf(
      1, {"xz", "--format=lzma", "--lzma1=preset=6,dict=16MiB,lc=3,lp=0,pb=2", "-c", content}, root);
  std::system(("rm -rf " + root).c_str());
  if (ours.status != 0 || xz.status != 0) {
    std::fprintf(stderr, "extraction failed (ours %d, xz %d)\n", ours.status, xz.status);
    return 1;
  }
  if (made.status != 0 || xzMade.status != 0) {
    std::fprintf(stderr, "encoding failed (respack %d, xz %d)\n", made.status, xzMade.status);
    return 1;
  }

  const double decoded = static_cast<double>(size) / 1e6;
  std::printf("%zu MB LZMA entry \"%s\" (%llu bytes packed)\n", megabytes, kEntryName,
              static_cast<unsigned long long>(source.size()));
  std::printf("ours   %7.2f s  %8.1f MB/s  peak %7.1f MB\n", ours.seconds, decoded / ours.seconds,
              ours.peakKilobytes / 1024.0);
  std::printf("xz     %7.2f s  %8.1f MB/s  peak %7.1f MB\n", xz.seconds, decoded / xz.seconds,
              xz.peakKilobytes / 1024.0);
  std::printf("time ratio ours/xz %.2f\n", ours.seconds / xz.seconds);
  std::printf("making the entry from %zu MB of content\n", megabytes);
  std::printf("respack %6.2f s  %8.1f MB/s  peak %7.1f MB\n", made.seconds, decoded / made.seconds,
              made.peakKilobytes / 1024.0);
  std::printf("xz     %7.2f s  %8.1f MB/s  peak %7.1f MB\n", xzMade.seconds, decoded / xzMade.seconds,
              xzMade.peakKilobytes / 1024.0);
  std::printf("time ratio respack/xz %.2f\n", made.seconds / xzMade.seconds);
  return 0;
}
