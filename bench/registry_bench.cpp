// The sample product's unattended installation (`setup silent_mode`) on a
// device whose registry years of use have filled, beside the same
// installation on a clean device: a registry holding one key of 100,000
// values, and one holding a value of 50 MB. The runs alternate between the
// devices; each prints its best time, its peak memory and the ratio of its
// time to the clean device's.
//
//   registry_bench [runs]   (default 5)

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_process.h"

namespace {

namespace fs = std::filesystem;
using zet::bench::Run;

struct Device {
  const char* label;
  std::string registry;  // host file of HKEY_LOCAL_MACHINE, empty for none
  Run best;
};

// One key of many values, each a short text, as a program's log kept in the
// registry leaves them.
bool writeManyValues(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "[HKEY_LOCAL_MACHINE\\Software\\Survey\\History]\n";
  for (int i = 0; i < 100000; ++i) out << "\"Job" << i << "\"=\"measured on day " << i % 365 << "\"\n";
  return static_cast<bool>(out);
}

bool writeLongValue(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "[HKEY_LOCAL_MACHINE\\Software\\Survey\\Cache]\n\"Points\"=\"";
  const std::string piece(1 << 20, 'p');
  for (int i = 0; i < 50; ++i) out << piece;
  out << "\"\n";
  return static_cast<bool>(out);
}

// A fresh device root with the installer in it and the registry file given.
bool prepare(const fs::path& root, const std::string& installer, const std::string& registry) {
  std::error_code error;
  fs::remove_all(root, error);
  fs::create_directories(root / "Windows" / "Start Menu" / "Programs");
  fs::create_directories(root / ".device");
  fs::copy_file(installer, root / "fieldnotes.exe", error);
  if (error) return false;
  if (!registry.empty()) fs::copy_file(registry, root / ".device" / "HKEY_LOCAL_MACHINE.reg", error);
  return !error;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const char* base = std::getenv("TMPDIR");
  std::string folder = std::string(base && *base ? base : "/tmp") + "/zet-registry-bench-XXXXXX";
  if (!mkdtemp(&folder[0])) return 1;
  const fs::path work(folder);
  // Not "setup.exe": that name is the copy kept in an installed program's folder.
  const std::string installer = (work / "fieldnotes.exe").string();
  if (!zet::bench::runShell(std::string(ZET_SOURCE_DIR) + "/scripts/make-sample-installer.sh " ZET_BIN_DIR " " +
                            zet::bench::quote(installer) + " > /dev/null")) {
    return 1;
  }
  std::vector<Device> devices = {{"clean device", "", {}},
                                 {"one key of 100,000 values", (work / "values.reg").string(), {}},
                                 {"one value of 50 MB", (work / "long.reg").string(), {}}};
  if (!writeManyValues(devices[1].registry) || !writeLongValue(devices[2].registry)) return 1;

  const fs::path root = work / "device";
  bool ok = true;
  for (int round = 0; round < runs && ok; ++round) {
    for (Device& device : devices) {
      ok = prepare(root, installer, device.registry);
      const Run run = zet::bench::measure({(root / "fieldnotes.exe").string(), "silent_mode"}, root.string());
      ok = ok && run.status == 0;
      if (round == 0 || run.seconds < device.best.seconds) device.best = run;
    }
  }
  for (const Device& device : devices) {
    std::printf("%-28s %7.3f s   ratio to the clean device %5.2f   peak %7.1f MB%s\n", device.label,
                device.best.seconds, device.best.seconds / devices[0].best.seconds,
                device.best.peakKilobytes / 1024.0, ok ? "" : "   FAILED");
  }
  fs::remove_all(work);
  return ok ? 0 : 1;
}
