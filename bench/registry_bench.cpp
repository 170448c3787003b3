// The sample product's unattended installation (`setup silent_mode`) and
// removal (`setup silent_mode uninstall_mode`) on a device whose registry
// years of use have filled, beside the same runs on a clean device: a
// registry holding one key of 100,000 values, one holding a value of 50 MB,
// 200,000 keys below one key and below their own keys, none of which the
// product touches, and 100,000 values of other programs in the product's
// own key. The runs alternate between the devices; each prints its best
// times, their ratio to the clean device's, and its peak memory beside the
// clean device's peak plus the registry file's size.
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
  Run install;
  Run removal;
};

bool writeManyKeys(const std::string& path, const char* parent) {
  std::ofstream out(path, std::ios::binary);
  char line[96];
  for (int i = 0; i < 200000; ++i) {
    std::snprintf(line, sizeof line, "\n[HKEY_LOCAL_MACHINE\\Software\\%s%06d]\n\"Seen\"=dword:%08x\n", parent, i, i);
    out << line;
  }
  return static_cast<bool>(out);
}

// Values other programs left in the product's own key, where it writes and
// removes its own.
bool writeForeignValues(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "[HKEY_LOCAL_MACHINE\\Software\\Tarven\\Field Notes]\n";
  for (int i = 0; i < 100000; ++i) out << "\"Sync" << i << "\"=\"station " << i % 97 << "\"\n";
  return static_cast<bool>(out);
}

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
  std::vector<Device> devices = {{"clean device", "", {}, {}},
                                 {"one key of 100,000 values", (work / "values.reg").string(), {}, {}},
                                 {"one value of 50 MB", (work / "long.reg").string(), {}, {}},
                                 {"200,000 keys below one key", (work / "flat.reg").string(), {}, {}},
                                 {"200,000 keys below their own", (work / "nested.reg").string(), {}, {}},
                                 {"100,000 values in its key", (work / "foreign.reg").string(), {}, {}}};
  if (!writeManyValues(devices[1].registry) || !writeLongValue(devices[2].registry) ||
      !writeManyKeys(devices[3].registry, "Vendor") || !writeManyKeys(devices[4].registry, "Survey\\Site") ||
      !writeForeignValues(devices[5].registry)) {
    return 1;
  }

  const fs::path root = work / "device";
  const std::string program = (root / "fieldnotes.exe").string();
  bool ok = true;
  for (int round = 0; round < runs && ok; ++round) {
    for (Device& device : devices) {
      ok = prepare(root, installer, device.registry);
      const Run install = zet::bench::measure({program, "silent_mode"}, root.string());
      const Run removal = zet::bench::measure({program, "silent_mode", "uninstall_mode"}, root.string());
      ok = ok && install.status == 0 && removal.status == 0;
      if (round == 0 || install.seconds < device.install.seconds) device.install = install;
      if (round == 0 || removal.seconds < device.removal.seconds) device.removal = removal;
    }
  }
  const Device& clean = devices[0];
  std::printf("%-30s %9s %6s %9s %6s %9s %9s\n", "registry", "install", "ratio", "removal", "ratio", "peak MB",
              "bound MB");
  for (const Device& device : devices) {
    // The bound: the clean device's peak and the registry file held once.
    const double file = device.registry.empty() ? 0.0 : fs::file_size(device.registry) / 1048576.0;
    const double peak = std::max(device.install.peakKilobytes, device.removal.peakKilobytes) / 1024.0;
    const double cleanPeak = std::max(clean.install.peakKilobytes, clean.removal.peakKilobytes) / 1024.0;
    std::printf("%-30s %7.3f s %6.2f %7.3f s %6.2f %9.1f %9.1f%s\n", device.label, device.install.seconds,
                device.install.seconds / clean.install.seconds, device.removal.seconds,
                device.removal.seconds / clean.removal.seconds, peak, cleanPeak + file, ok ? "" : "   FAILED");
  }
  fs::remove_all(work);
  return ok ? 0 : 1;
}
