// Installing a feature package: a tree of many files packed with
// `respack stream` into an LZMA entry of a resource package, decoded into
// the package stream parser and written into a folder of the device, beside
// `xz --format=lzma -dc | tar -x` unpacking the same files. Wall time, MB/s
// of file bytes and peak memory of each, measured on fresh processes.
//
//   stream_bench [megabytes] [files]   (default 200 20000)
//
// The same number of files is also installed at a quarter of the size: our
// peak memory must not grow with the stream (it stays near the LZMA
// dictionary plus the header's tree), and the figure to watch is the time
// ratio against xz and tar.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_process.h"
#include "bench/bench_tree.h"
#include "core/log.h"
#include "core/text_traits.h"
#include "os/device/device_root.h"
#include "packages/extract_targets.h"
#include "packages/package_archive.h"
#include "packages/package_archive_writer.h"
#include "packages/package_stream_parser.h"
#include "platform/ce_platform_services.h"

namespace {

using namespace zet;
using bench::printRun;
using bench::quote;
using bench::Run;
using bench::runShell;

constexpr char16_t kEntryName[] = u"Feature/Bench";
constexpr int kFilesPerFolder = 200;
// The packages' own LZMA settings, at a quick preset: decoding speed hardly
// depends on the preset.
constexpr char kXzOptions[] = "--format=lzma --lzma1=preset=1,dict=16MiB";

// Folders of a couple of hundred files each.
bool writeTree(const std::string& folder, std::size_t totalBytes, int files) {
  return bench::writeFileTree(folder, totalBytes, files, 17, [](int i) {
    return "dir" + std::to_string(i / kFilesPerFolder) + "/file" + std::to_string(i) + ".dat";
  });
}

// Builds, for the tree in `<root>/<name>`, the feature package
// `<root>/<name>.tires` and the tar archive `<root>/<name>.tar.lzma`.
bool preparePackages(const std::string& tools, const std::string& root, const std::string& name,
                     std::size_t fileBytes) {
  const std::string base = root + "/" + name;
  if (!runShell(quote(tools + "/respack") + " stream " + quote(base + ".stream") + " " + quote(base)) ||
      !runShell(std::string("xz ") + kXzOptions + " -c " + quote(base + ".stream") + " > " + quote(base + ".lzma")) ||
      !runShell("tar -cf " + quote(base + ".tar") + " -C " + quote(base) + " . && xz " + kXzOptions + " -c " +
           quote(base + ".tar") + " > " + quote(base + ".tar.lzma")) ||
      !runShell("rm -f " + quote(base + ".stream") + " " + quote(base + ".tar"))) {
    return false;
  }
  auto services = std::make_shared<platform::CePlatformServices>();
  const CString packagePath = core::fromUtf8("\\" + name + ".tires");
  std::FILE* created = std::fopen((base + ".tires").c_str(), "wb");
  if (created) std::fclose(created);
  auto output = std::make_shared<packages::FileOutputStream>();
  bench::HostFileInputStream source(base + ".lzma");
  int error = 0;
  if (!output->open(services, packagePath)) return false;
  // A feature entry records the file bytes of its stream as its size.
  packages::PackageArchiveWriter writer(output, output->position());
  const bool written =
      writer.addEntry(kEntryName, static_cast<uint32_t>(packages::PackageMethod::Lzma), source, fileBytes, error) &&
      writer.finish(error);
  std::remove((base + ".lzma").c_str());
  return written;
}

// The measured installation, in a process of its own.
int installChild(const char* package, const char* folder) {
  // The administrative log's lines are formatted, not stored.
  core::setLogSink([](unsigned, const CString&) {});
  platform::CePlatformServices services;
  packages::PackageArchive archive(services);
  int error = 0;
  if (!archive.open(core::fromUtf8(package), error)) return 1;
  packages::FolderTargetContext context(core::fromUtf8(folder));
  packages::ExtractToFolderCallback target(services);
  packages::PackageStreamParser parser(&context, target, services);
  return archive.extractEntry(kEntryName, parser) ? 0 : 1;
}

struct Result {
  Run ours;
  Run peer;
  bool equal = false;
};

Result measureTree(const std::string& self, const std::string& root, const std::string& name) {
  const std::string out = root + "/out";
  const auto clear = [&out] { runShell("rm -rf " + quote(out)); };
  Result result;
  result.ours = bench::bestOf(3, {self, "--install-child", "\\" + name + ".tires", "\\out"}, root, clear);
  result.equal = result.ours.status == 0 && runShell("diff -r -q " + quote(root + "/" + name) + " " + quote(out));
  const std::string peer = "mkdir -p " + quote(out) + " && xz --format=lzma -dc " + quote(root + "/" + name + ".tar.lzma") +
                           " | tar -x -C " + quote(out);
  result.peer = bench::bestOf(3, {"sh", "-c", peer}, root, clear);
  clear();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--install-child") == 0) return installChild(argv[2], argv[3]);
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  const int files = argc > 2 ? std::atoi(argv[2]) : 20000;
  if (megabytes == 0 || files <= 0) return 2;

  char selfPath[4096] = {};
  if (readlink("/proc/self/exe", selfPath, sizeof selfPath - 1) < 0) return 1;
  const std::string self = selfPath;
  const std::string tools = self.substr(0, self.rfind('/'));
  char folder[] = "/tmp/zet-stream-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string root = folder;
  os::setDeviceRoot(root);

  struct Size {
    const char* name;
    std::size_t bytes;
  } sizes[] = {{"quarter", megabytes * 1024 * 1024 / 4}, {"full", megabytes * 1024 * 1024}};
  std::vector<Result> results;
  for (const Size& size : sizes) {
    if (!writeTree(root + "/" + size.name, size.bytes, files) || !preparePackages(tools, root, size.name, size.bytes)) {
      runShell("rm -rf " + quote(root));
      return 1;
    }
    results.push_back(measureTree(self, root, size.name));
  }
  runShell("rm -rf " + quote(root));

  bool ok = true;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const Result& result = results[i];
    const double mb = static_cast<double>(sizes[i].bytes) / 1e6;
    std::printf("%.0f MB in %d files (%s)%s\n", mb, files, sizes[i].name, result.equal ? "" : "  TREES DIFFER");
    if (result.ours.status != 0 || result.peer.status != 0) {
      std::fprintf(stderr, "installation failed (ours %d, xz | tar %d)\n", result.ours.status, result.peer.status);
      ok = false;
      continue;
    }
    printRun("ours", result.ours, mb);
    printRun("xz | tar", result.peer, mb);
    std::printf("  time ratio ours/(xz | tar) %.2f\n", result.ours.seconds / result.peer.seconds);
    ok = ok && result.equal;
  }
  if (results.size() == 2 && results[0].ours.status == 0 && results[1].ours.status == 0) {
    std::printf("our peak memory at four times the size: %+.1f MB\n",
                (results[1].ours.peakKilobytes - results[0].ours.peakKilobytes) / 1024.0);
  }
  return ok ? 0 : 1;
}
