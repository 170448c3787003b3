// A whole unattended installation through the installer executable, as a
// user starts it: `setup silent_mode` with a package of one required
// feature appended by the package tool, on a fresh simulated device, beside
// `xz --format=lzma -dc | tar -x` unpacking the same tree from a .tar.lzma
// made at the packages' own LZMA settings. The same bytes are installed in
// few, more and many files; each count prints the time ratio and both peaks.
// The files are mostly text, spread as a product spreads them, in folders
// of 10 to 30 files; with --one-folder every file lies in one folder.
// With --keep the trees, packages and devices stay for a closer look (the
// folder is printed).
//
//   setup_bench [megabytes] [runs] [counts] [--one-folder] [--keep]
//   (default 40 3 8000,24000)
//
// The setup and respack executables are taken from this program's folder.
// The installer is not called "setup.exe": under that name it takes itself
// for the copy kept beside an installed program.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_process.h"
#include "bench/bench_tree.h"

namespace {

using namespace zet;
using bench::quote;
using bench::Run;
using bench::runShell;

namespace fs = std::filesystem;

constexpr char kXzOptions[] = "--format=lzma --lzma1=preset=6,dict=16MiB";
constexpr char kInstallHostFolder[] = "Program Files/Bench";

// One feature, preselected, so that the unattended run installs it; its
// tree becomes the installation folder. Its required space is the tree's
// size, filled in for "@BYTES@" (the installer reports progress by it).
constexpr char kDefinition[] = R"(<?xml version="1.0" encoding="utf-8"?>
<data>
 <Version>3</Version>
 <SupportedPlatforms><Platform Type="Wm6"/></SupportedPlatforms>
 <Variables>
  <Variable Type="ProgramName" Value="Bench"/>
  <Variable Type="ProgramShortName" Value="Bench"/>
  <Variable Type="ProgramUuid" Value="5b0c7e1a-0d44-4a51-9d6c-2f1e3a4b5c6d"/>
  <Variable Type="ProgramVersion" Value="1.0.0"/>
  <Variable Type="AvailablePlatforms" Value="1"/>
  <Variable Type="InstallFolderMobile" Value="Bench"/>
 </Variables>
 <Features>
  <Feature Name="Feature" Prompt="" FullInst="Yes" ReqSpace="0" Digest="" Timestamp="0" Version="" Desc="" Presel="Not preselected" Mode="Not visible" LocaleId="0">
   <SubFeatures>
    <Feature Name="Program" Prompt="Program" FullInst="Yes" ReqSpace="@BYTES@" Digest="" Timestamp="0" Version="1.0.0" Desc="" Presel="Default" Mode="Expanded" LocaleId="0">
     <SubFeatures/>
    </Feature>
   </SubFeatures>
  </Feature>
 </Features>
 <LanguageTemplates/>
 <CustomActions/>
 <CustomPages/>
 <Banners Interval="15000"/>
 <BuildConfigurations/>
</data>
)";

constexpr char kInstallerInfo[] = R"(<?xml version="1.0" encoding="utf-8"?>
<InstallerConfiguration InstallerType="Full" InstallerPlat="Controller" TargetPlatMask="Wm6"/>
)";

std::string definitionFor(std::size_t bytes) {
  std::string text = kDefinition;
  const std::string mark = "@BYTES@";
  text.replace(text.find(mark), mark.size(), std::to_string(bytes));
  return text;
}

bool writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

struct Result {
  Run ours;
  Run peer;
  bool equal = false;
};

// Makes the tree, the installer and the .tar.lzma below `root`, then runs
// both sides in turn, each on a fresh target.
bool measureCount(const std::string& binFolder, const std::string& root, std::size_t bytes, int files, int runs,
                  bool oneFolder, Result& result) {
  const std::string tree = root + "/tree";
  const std::string device = root + "/device";
  const std::string tarOut = root + "/tar-out";
  const bench::ProductLayout layout(files, 7);
  const auto pathOf = [&](int i) {
    return oneFolder ? "files/file" + std::to_string(i) + ".txt" : layout(i);
  };
  if (!bench::writeFileTree(tree, bytes, files, 7, pathOf, bench::TreeContent::kMostlyText)) return false;
  if (!writeText(root + "/data.xml", definitionFor(bytes)) || !writeText(root + "/info.xml", kInstallerInfo)) return false;
  fs::create_directories(device);
  const std::string makePackage =
      quote(binFolder + "/respack") + " stream " + quote(root + "/program.stream") + " " + quote(tree) +
      " --feature Feature/Program --sections " + quote(root + "/data.xml") + " >/dev/null && " +
      quote(binFolder + "/respack") + " create " + quote(root + "/package") + " --lzma Data=" +
      quote(root + "/data.xml") + " --stored InstallerInfo=" + quote(root + "/info.xml") +
      " --lzma Feature/Program=" + quote(root + "/program.stream") + " >/dev/null && cat " +
      quote(binFolder + "/setup") + " " + quote(root + "/package") + " > " + quote(device + "/bench-setup.exe") +
      " && chmod +x " + quote(device + "/bench-setup.exe") + " && rm " + quote(root + "/program.stream");
  const std::string makeTar =
      "tar -cf - -C " + quote(tree) + " . | xz " + kXzOptions + " -c > " + quote(root + "/tree.tar.lzma");
  // Both take minutes; they are made side by side.
  if (!runShell("(" + makePackage + ") & (" + makeTar + ") & wait")) return false;
  if (!fs::exists(device + "/bench-setup.exe") || !fs::exists(root + "/tree.tar.lzma")) return false;

  const auto clearDevice = [&device] {
    for (const auto& entry : fs::directory_iterator(device)) {
      if (entry.path().filename() != "bench-setup.exe") fs::remove_all(entry.path());
    }
    fs::create_directories(device + "/Windows/Start Menu/Programs");
  };
  const std::string peer = "mkdir -p " + quote(tarOut) + " && xz --format=lzma -dc " + quote(root + "/tree.tar.lzma") +
                           " | tar -x -C " + quote(tarOut);
  // Alternated, so that both sides meet the same state of the machine.
  for (int i = 0; i < runs; ++i) {
    clearDevice();
    Run ours = bench::measure({device + "/bench-setup.exe", "silent_mode"}, device);
    runShell("rm -rf " + quote(tarOut));
    Run theirs = bench::measure({"sh", "-c", peer}, root);
    if (ours.status != 0 || theirs.status != 0) {
      result.ours = ours;
      result.peer = theirs;
      return true;
    }
    if (i == 0 || ours.seconds < result.ours.seconds) result.ours = ours;
    if (i == 0 || theirs.seconds < result.peer.seconds) result.peer = theirs;
  }
  // The installer's own data files are expected beside the installed tree.
  result.equal = runShell("diff -r -q -x _install.xml -x _config.xml " +
                          quote(device + "/" + kInstallHostFolder) + " " + quote(tarOut));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments;
  bool oneFolder = false;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--one-folder") {
      oneFolder = true;
    } else if (argument == "--keep") {
      keep = true;
    } else {
      arguments.push_back(argument);
    }
  }
  const std::size_t megabytes = arguments.size() > 0 ? std::strtoul(arguments[0].c_str(), nullptr, 10) : 40;
  const int runs = arguments.size() > 1 ? std::atoi(arguments[1].c_str()) : 3;
  std::vector<int> counts;
  std::stringstream list(arguments.size() > 2 ? arguments[2] : "8000,24000");
  for (std::string item; std::getline(list, item, ',');) counts.push_back(std::atoi(item.c_str()));
  if (megabytes == 0 || runs <= 0 || counts.empty()) return 2;
  for (int count : counts) {
    if (count <= 0) return 2;
  }

  char selfPath[4096] = {};
  if (readlink("/proc/self/exe", selfPath, sizeof selfPath - 1) < 0) return 1;
  const std::string binFolder = fs::path(selfPath).parent_path();
  if (!fs::exists(binFolder + "/setup") || !fs::exists(binFolder + "/respack")) {
    std::fprintf(stderr, "setup and respack must be built beside this program\n");
    return 1;
  }

  const std::size_t bytes = megabytes * 1024 * 1024;
  const double mb = static_cast<double>(bytes) / 1e6;
  bool allGood = true;
  std::printf("%.0f MB through `setup silent_mode` beside xz | tar, %s, best of %d alternated runs\n", mb,
              oneFolder ? "every file in one folder" : "folders of 10-30 files", runs);
  for (int count : counts) {
    char folder[] = "/tmp/zet-setup-bench-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    Result result;
    const bool made = measureCount(binFolder, folder, bytes, count, runs, oneFolder, result);
    if (keep) {
      std::printf("kept in %s\n", folder);
    } else {
      runShell(std::string("rm -rf ") + quote(folder));
    }
    if (!made) {
      std::fprintf(stderr, "cannot make the tree or the packages for %d files\n", count);
      return 1;
    }
    if (result.ours.status != 0 || result.peer.status != 0) {
      std::fprintf(stderr, "%d files: installation failed (setup %d, xz | tar %d)\n", count, result.ours.status,
                   result.peer.status);
      return 1;
    }
    std::printf("%6d files: setup %6.2f s peak %5.1f MB | xz | tar %6.2f s peak %5.1f MB | time ratio %.2f%s\n", count,
                result.ours.seconds, result.ours.peakKilobytes / 1024.0, result.peer.seconds,
                result.peer.peakKilobytes / 1024.0, result.ours.seconds / result.peer.seconds,
                result.equal ? "" : "  TREES DIFFER");
    allGood = allGood && result.equal;
  }
  return allGood ? 0 : 1;
}
