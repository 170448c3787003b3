// Backing up a tree of application data into a 7z archive, beside the 7z
// tool packing the same tree with `7z a -m0=lzma -mx=5 -mmt=1`: wall time,
// peak memory (each run in a child process of its own) and archive size.
// Measured twice: our archive writer alone, and the whole backup as a crew
// runs it, `setup silent_mode create_backup` with a definition that selects
// the tree (collecting, info.xml, the archive).
//
//   backup_bench [megabytes]   (default 300)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/text_traits.h"
#include "os/device/device_root.h"
#include "packages/archive_7z_writer.h"
#include "platform/ce_platform_services.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The kinds of files a field application keeps: logs and XML that pack
// well, measurements that pack a little, photos that do not pack at all.
std::string fileBytes(std::size_t size, int kind, std::mt19937_64& generator) {
  std::string bytes;
  bytes.reserve(size);
  while (bytes.size() < size) {
    uint64_t word = generator();
    switch (kind) {
      case 0:
        bytes += "<Point id=\"" + std::to_string(word % 100000) + "\" code=\"" + std::to_string(word % 37) +
                 "\" status=\"measured\"/>\n";
        break;
      case 1:
        bytes += std::to_string(word % 1000000) + ";" + std::to_string((word >> 20) % 1000000) + ";" +
                 std::to_string((word >> 40) % 5000) + "\n";
        break;
      default:
        bytes.append(reinterpret_cast<const char*>(&word), sizeof word);
        break;
    }
  }
  bytes.resize(size);
  return bytes;
}

// Writes the tree; gives the relative paths of its files.
std::vector<std::string> makeTree(const fs::path& root, uint64_t totalBytes) {
  std::mt19937_64 generator(42);
  std::vector<std::string> files;
  uint64_t written = 0;
  for (int index = 0; written < totalBytes; ++index) {
    int kind = index % 3;
    // Mostly small files, now and then a large one.
    std::size_t size = index % 50 == 49 ? 8u << 20 : 1024 + generator() % (400u << 10);
    size = static_cast<std::size_t>(std::min<uint64_t>(size, totalBytes - written));
    std::string relative = "data/job" + std::to_string(index / 40) + "/file" + std::to_string(index) +
                           (kind == 2 ? ".jpg" : kind == 1 ? ".csv" : ".xml");
    fs::create_directories((root / relative).parent_path());
    std::ofstream((root / relative), std::ios::binary) << fileBytes(size, kind, generator);
    files.push_back(relative);
    written += size;
  }
  return files;
}

struct Run {
  double seconds = 0;
  double peakMegabytes = 0;
  bool ok = false;
};

// Runs the work in a child process, so that its peak memory is its own.
template <class Work>
Run measureInChild(Work work) {
  auto start = Clock::now();
  pid_t child = fork();
  if (child == 0) _exit(work() ? 0 : 1);
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  Run run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.peakMegabytes = usage.ru_maxrss / 1024.0;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

double megabytesOf(const fs::path& path) {
  std::error_code error;
  auto size = fs::file_size(path, error);
  return error ? 0 : size / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 300;
  char pattern[] = "/tmp/zet-backup-bench-XXXXXX";
  if (!mkdtemp(pattern)) {
    std::perror("temporary folder");
    return 1;
  }
  fs::path root = pattern;
  std::vector<std::string> files = makeTree(root, megabytes * 1000 * 1000);
  std::printf("backup of %llu MB in %zu files\n", static_cast<unsigned long long>(megabytes), files.size());

  Run ours = measureInChild([&] {
    zet::os::setDeviceRoot(root.string());
    auto services = std::make_shared<zet::platform::CePlatformServices>();
    zet::packages::Archive7zWriter writer;
    if (!writer.create(services, u"\\ours.7z")) return false;
    for (const std::string& relative : files) {
      CString source = u"\\" + zet::core::fromUtf8(relative);
      source.Replace(u'/', u'\\');
      if (!writer.addFile(source, zet::core::fromUtf8(relative.substr(5)))) return false;
    }
    return writer.close(nullptr);
  });

  const char* tool = std::system("command -v 7z > /dev/null") == 0 ? "7z" : "7zz";
  std::string command = "cd " + (root / "data").string() + " && " + tool + " a -m0=lzma -mx=5 -mmt=1 " +
                        (root / "tool.7z").string() + " . > /dev/null";
  Run peer = measureInChild([&] { return std::system(command.c_str()) == 0; });

  double oursSize = megabytesOf(root / "ours.7z"), peerSize = megabytesOf(root / "tool.7z");
  std::printf("ours (Archive7zWriter)      time %7.1f s   peak memory %7.1f MB   archive %7.1f MB%s\n", ours.seconds,
              ours.peakMegabytes, oursSize, ours.ok ? "" : "   FAILED");
  std::printf("%-27s time %7.1f s   peak memory %7.1f MB   archive %7.1f MB%s\n",
              (std::string(tool) + " a -m0=lzma -mx=5 -mmt=1").c_str(), peer.seconds, peer.peakMegabytes, peerSize,
              peer.ok ? "" : "   FAILED");
  std::printf("ratio ours / tool           time %7.2f     peak memory %7.2f      archive %7.2f\n",
              ours.seconds / peer.seconds, ours.peakMegabytes / peer.peakMegabytes, oursSize / peerSize);

  // The whole backup: the sample installer on the tree as its device root.
  // Not "setup.exe": that name is the copy kept in an installed program's folder.
  const std::string installer = (root / "fieldnotes.exe").string();
  const std::string make = std::string(ZET_SOURCE_DIR) + "/scripts/make-sample-installer.sh " ZET_BIN_DIR " " +
                           installer + " > /dev/null";
  bool whole = std::system(make.c_str()) == 0;
  std::ofstream(root / "settings.xml") << "<Backup><Option name=\"Data\"><ItemDesc folder-mobile=\"\\data\" "
                                          "include-filter=\"*.*\"/></Option></Backup>\n";
  Run backup = measureInChild([&] {
    setenv("DEVICE_ROOT", root.c_str(), 1);
    const std::string run = installer + " silent_mode create_backup '\\settings.xml' '\\whole.7z' > /dev/null";
    return std::system(run.c_str()) == 0;
  });
  whole = whole && backup.ok;
  std::printf("whole backup (setup)        time %7.1f s   peak memory %7.1f MB   archive %7.1f MB%s\n",
              backup.seconds, backup.peakMegabytes, megabytesOf(root / "whole.7z"), whole ? "" : "   FAILED");
  std::printf("ratio whole backup / tool   time %7.2f     peak memory %7.2f      archive %7.2f\n",
              backup.seconds / peer.seconds, backup.peakMegabytes / peer.peakMegabytes,
              megabytesOf(root / "whole.7z") / peerSize);
  fs::remove_all(root);
  return ours.ok && peer.ok && whole ? 0 : 1;
}
