// A whole installation through the installation engine: a resource package
// of several features, nested folders and many files, made by the package
// tool, installed by the engine into the installation folder of a simulated
// device, beside `xz --format=lzma -dc | tar -x` unpacking the same files
// from a .tar.lzma made with the packages' own LZMA settings. Wall time,
// MB/s of file bytes and peak memory of each, measured on fresh processes.
//
//   engine_bench [megabytes] [file counts] [runs]   (default 200 1500,6000,24000 3)
//
// The engine's time includes what an installation does besides unpacking
// (the copy-speed calibration, the installed log, the registry); the
// figures to watch are the time ratio against xz and tar, and that the
// engine's peak memory stays near the LZMA dictionary plus the tree.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_process.h"
#include "bench/bench_tree.h"
#include "core/log.h"
#include "engine/page_sequence.h"
#include "platform/ce_platform_services.h"
#include "tests/engine/harness/fixture_package.h"
#include "tests/engine/harness/recording_listener.h"

namespace {

using namespace zet;
using bench::printRun;
using bench::quote;
using bench::Run;
using bench::runShell;

namespace fs = std::filesystem;

// The features and the top folder each installs; "Maps/Europe" is below "Maps".
struct BenchFeature {
  const char* path;
  const char* top;
};
constexpr BenchFeature kFeatures[] = {
    {"Program", "bin"}, {"Help", "help"}, {"Maps", "maps"}, {"Maps/Europe", "maps/europe"}};
constexpr char16_t kInstallFolder[] = u"\\Program Files\\Survey";
constexpr char kInstallHostFolder[] = "Program Files/Survey";
// The packages' own LZMA settings (the package tool encodes with them).
constexpr char kXzOptions[] = "--format=lzma --lzma1=preset=6,dict=16MiB";

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Three levels of folders below the feature's top folder: two hundred
// folders, with about 25 files each at the default count.
std::string nestedPath(const std::string& top, int i) {
  return top + "/a" + std::to_string(i % 5) + "/b" + std::to_string(i / 5 % 5) + "/c" + std::to_string(i / 25 % 8) +
         "/file" + std::to_string(i) + ".dat";
}

// The measured installation, in a process of its own: the device root
// holds the package only.
int installChild() {
  // The administrative log's lines are formatted, not stored.
  core::setLogSink([](unsigned, const CString&) {});
  auto services = std::make_shared<platform::CePlatformServices>();
  int32_t error = 0;
  auto installer = engine::openFixtureInstaller(u"\\package.tires", engine::InstallerOptions(), services, error);
  if (!installer) {
    std::fprintf(stderr, "the installer cannot read the package (%d)\n", error);
    return 1;
  }
  std::vector<std::string> selected;
  for (const BenchFeature& feature : kFeatures) selected.push_back(feature.path);
  std::string unknownPath;
  if (!engine::prepareFixtureRun(*installer, kInstallFolder, selected, engine::kModeNewInstallation, unknownPath)) {
    return 1;
  }
  engine::RecordingListener listener;
  if (!engine::runFixtureEngine(*installer, &listener, nullptr, 3600 * 1000)) return 1;
  if (installer->getInstallResult() != engine::kResultSuccess || !listener.saw("onSucceeded")) {
    std::fprintf(stderr, "the installation failed (result %d)\n", installer->getInstallResult());
    return 1;
  }
  return 0;
}

double fileMegabytes(const std::string& path) {
  std::error_code error;
  return static_cast<double>(fs::file_size(path, error)) / 1e6;
}

constexpr int kFeatureCount = static_cast<int>(std::size(kFeatures));

// One installation of `files` files beside xz | tar; 0 when both trees came
// out the same.
int benchCount(const char* selfPath, std::size_t megabytes, int files, int runs) {
  const std::size_t totalBytes = megabytes * 1024 * 1024;
  char folder[] = "/tmp/zet-engine-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string root = folder;
  const std::string device = root + "/device";
  const std::string tarOut = root + "/tar-out";
  const auto cleanUp = [&root] { runShell("rm -rf " + quote(root)); };

  // Each feature's tree in a folder of its own; the features share the
  // files and the bytes evenly.
  const auto setupStart = std::chrono::steady_clock::now();
  std::vector<engine::FixtureFeature> features;
  std::string tarFolders;
  for (int f = 0; f < kFeatureCount; ++f) {
    const std::string tree = root + "/content/" + std::to_string(f);
    const std::string top = kFeatures[f].top;
    const int count = files / kFeatureCount + (f < files % kFeatureCount ? 1 : 0);
    const std::size_t bytes = totalBytes / kFeatureCount + (f == 0 ? totalBytes % kFeatureCount : 0);
    if (!bench::writeFileTree(tree, bytes, count, 100 + f, [&top](int i) { return nestedPath(top, i); })) {
      cleanUp();
      return 1;
    }
    features.emplace_back(kFeatures[f].path, tree);
    tarFolders += " -C " + quote(tree) + " .";
  }
  fs::create_directories(device);
  // Both packages take minutes to compress; they are made side by side.
  bool tarMade = false;
  std::thread tar([&] {
    tarMade = runShell("tar -cf - " + tarFolders + " | xz " + kXzOptions + " -c > " + quote(root + "/files.tar.lzma"));
  });
  std::string message;
  const bool packageMade = engine::writeFixturePackage(features, std::string(), {}, device + "/package.tires", message);
  tar.join();
  if (!packageMade || !tarMade) {
    std::fprintf(stderr, "cannot make the packages: %s\n", message.c_str());
    cleanUp();
    return 1;
  }
  std::fprintf(stderr, "made the files and packages in %.1f s\n", secondsSince(setupStart));

  // Every run starts from a device that holds the package only.
  const auto clearDevice = [&device] {
    for (const auto& entry : fs::directory_iterator(device)) {
      if (entry.path().filename() != "package.tires") fs::remove_all(entry.path());
    }
  };
  const Run ours = bench::bestOf(runs, {selfPath, "--install-child"}, device, clearDevice);
  const std::string peer = "mkdir -p " + quote(tarOut) + " && xz --format=lzma -dc " + quote(root + "/files.tar.lzma") +
                           " | tar -x -C " + quote(tarOut);
  const Run xzTar = bench::bestOf(runs, {"sh", "-c", peer}, root, [&] { runShell("rm -rf " + quote(tarOut)); });
  // The installer's own data files lie in the installation folder too.
  const bool equal = ours.status == 0 && xzTar.status == 0 &&
                     runShell("diff -r -q -x _install.xml -x _config.xml " +
                              quote(device + "/" + kInstallHostFolder) + " " + quote(tarOut));
  const double packageMb = fileMegabytes(device + "/package.tires");
  const double tarMb = fileMegabytes(root + "/files.tar.lzma");
  cleanUp();

  if (ours.status != 0 || xzTar.status != 0) {
    std::fprintf(stderr, "installation failed (engine %d, xz | tar %d)\n", ours.status, xzTar.status);
    return 1;
  }
  const double mb = static_cast<double>(totalBytes) / 1e6;
  std::printf("%.0f MB in %d files, %d features (package %.1f MB, .tar.lzma %.1f MB), best of %d%s\n", mb, files,
              kFeatureCount, packageMb, tarMb, runs, equal ? "" : "  TREES DIFFER");
  printRun("engine", ours, mb);
  printRun("xz | tar", xzTar, mb);
  std::printf("  time ratio engine/(xz | tar) %.2f\n", ours.seconds / xzTar.seconds);
  return equal ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--install-child") == 0) return installChild();
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  std::vector<int> counts;
  std::stringstream list(argc > 2 ? argv[2] : "1500,6000,24000");
  for (std::string item; std::getline(list, item, ',');) counts.push_back(std::atoi(item.c_str()));
  const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
  if (megabytes == 0 || runs <= 0 || counts.empty()) return 2;
  for (int count : counts) {
    if (count < kFeatureCount) return 2;
  }
  char selfPath[4096] = {};
  if (readlink("/proc/self/exe", selfPath, sizeof selfPath - 1) < 0) return 1;
  int status = 0;
  for (int count : counts) status |= benchCount(selfPath, megabytes, count, runs);
  return status;
}
