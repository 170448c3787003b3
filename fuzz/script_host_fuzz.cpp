// Scripts as a package could bring them: the input is a script's text,
// loaded in the host every installer script runs in, with the installer's
// functions and classes, and its "exec" called, under a short time limit
// and a small memory cap, on a device of its own. Whatever the script does
// (loops, finalizers, pattern searches, library shifts, os.exit, programs),
// the host answers with one of its statuses, and no script outlives its
// limit by more than the time a slow sanitized build takes to notice.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "engine/installer.h"
#include "fuzz/fuzz_device.h"
#include "os/device/process.h"
#include "platform/ce_platform_services.h"
#include "scripting/installer_script.h"
#include "scripting/lua_values.h"

namespace {

using namespace zet;

constexpr uint32_t kTimeLimitMs = 20;
constexpr std::size_t kMemoryBytes = std::size_t(8) << 20;
// Far past the limit, even under the sanitizers: a script still running
// then was not stopped by it.
constexpr auto kOverrun = std::chrono::seconds(5);

// The run's installer, silent, on the fuzz device; a device program named
// "setup.exe" is a program that ends at once rather than this one.
engine::Installer& installer() {
  static const std::string& root = fuzz::fuzzDeviceRoot();
  static auto services = std::make_shared<platform::CePlatformServices>();
  static engine::Installer* run = [] {
    os::setInstallerProgram("/bin/true");
    scripting::ScriptLimits limits;
    limits.timeMs = kTimeLimitMs;
    limits.memoryBytes = kMemoryBytes;
    scripting::setScriptLimits(limits);
    engine::InstallerOptions options;
    options.silent = true;
    return new engine::Installer(options, services, services);
  }();
  (void)root;
  return *run;
}

// What a script wrote goes, so that inputs do not fill the disk between them.
void emptyDevice() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(fuzz::fuzzDeviceRoot(), ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::silenceLog();
  engine::Installer& run = installer();
  const auto began = std::chrono::steady_clock::now();
  {
    scripting::InstallerScript script(run);
    if (script.loadScript(scripting::textFromScript(reinterpret_cast<const char*>(data), size))) {
      script.callFunction(u"exec", 0, nullptr, 0, nullptr);
    }
    if (script.status() < scripting::kScriptOk || script.status() > scripting::kScriptEntryMissing) std::abort();
  }
  if (std::chrono::steady_clock::now() - began > kOverrun) {
    std::fprintf(stderr, "a script ran past its limit of %u ms\n", kTimeLimitMs);
    std::abort();
  }
  emptyDevice();
  return 0;
}
