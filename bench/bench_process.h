// Helpers of the benchmarks that time programs in processes of their own,
// so that each run's peak memory is its own: the run itself, the best of
// several runs, and a host file as the source of a package entry.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "packages/package_streams.h"

namespace zet::bench {

// Quotes a path for the shell (the benchmarks' paths hold no quote).
inline std::string quote(const std::string& text) { return "'" + text + "'"; }

// Runs a shell command of the preparation; false, saying which, when it failed.
inline bool runShell(const std::string& command) {
  if (std::system(command.c_str()) == 0) return true;
  std::fprintf(stderr, "failed: %s\n", command.c_str());
  return false;
}

struct Run {
  double seconds = 0;
  long peakKilobytes = 0;
  int status = -1;
};

// Runs the program with its output and errors to /dev/null, the device root in its
// environment, and measures its time and peak memory (with that of the
// children it waited for).
inline Run measure(const std::vector<std::string>& arguments, const std::string& deviceRoot) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  Run run;
  const auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    // The program's log echo on standard error would cost the terminal's time.
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    setenv("DEVICE_ROOT", deviceRoot.c_str(), 1);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakKilobytes = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  return run;
}

// The fastest of `times` runs, each after `prepare` (when given); the first
// failing run is returned as it is.
inline Run bestOf(int times, const std::vector<std::string>& arguments, const std::string& deviceRoot,
                  const std::function<void()>& prepare = {}) {
  Run best;
  for (int i = 0; i < times; ++i) {
    if (prepare) prepare();
    Run run = measure(arguments, deviceRoot);
    if (run.status != 0) return run;
    if (best.status != 0 || run.seconds < best.seconds) best = run;
  }
  return best;
}

// One line of a benchmark's table: time, MB/s of the megabytes given and peak memory.
inline void printRun(const char* label, const Run& run, double megabytes) {
  std::printf("  %-12s %7.2f s  %8.1f MB/s  peak %7.1f MB\n", label, run.seconds, megabytes / run.seconds,
              run.peakKilobytes / 1024.0);
}

// A host file as a package writer's source, read in pieces.
class HostFileInputStream : public packages::InputStream {
 public:
  explicit HostFileInputStream(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
    if (file_ && std::fseek(file_, 0, SEEK_END) == 0) size_ = static_cast<uint64_t>(std::ftell(file_));
    if (file_) std::rewind(file_);
  }
  ~HostFileInputStream() override {
    if (file_) std::fclose(file_);
  }
  uint64_t size() const override { return size_; }
  bool read(uint32_t count, void* buffer, uint32_t& got) override {
    got = file_ ? static_cast<uint32_t>(std::fread(buffer, 1, count, file_)) : 0;
    return file_ && !std::ferror(file_);
  }

 private:
  std::FILE* file_;
  uint64_t size_ = 0;
};

}  // namespace zet::bench
