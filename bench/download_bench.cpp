// Downloads one 500 MB file from a local HTTP server (Python's http.server
// on 127.0.0.1) through the download queue, written to a file with and
// without its SHA-1 checked, with `curl -o` of the same file, and with
// `curl -o` followed by `sha1sum` of what it wrote. Each runs
// in a process of its own, so that its peak resident memory can be read;
// the best of three rounds is printed in MB/s with the ratios to curl.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "core/checksum.h"
#include "core/log.h"
#include "core/text_traits.h"
#include "packages/download_queue.h"

extern char** environ;

namespace {

using namespace zet;

// 524,288,000 bytes, a whole number of the 1 MiB blocks that makeFile writes, so the file comes
// out at exactly this size.
constexpr uint64_t kFileSize = 500ull * 1024 * 1024;
constexpr int kRounds = 3;

// Here the defaults mean failure: finish() returns them with ok still false when there was no
// child to wait for. The running bests in main therefore need explicit starting values.
struct Measure {
  double seconds = 0;
  long peakKilobytes = 0;
  bool ok = false;
};

// Writes the body to a file and wakes the waiter with the status.
class FileListener : public packages::DownloadListener {
 public:
  // A failed open is not reported here; it shows at the first onData, which then returns false.
  explicit FileListener(const std::string& path) : out_(std::fopen(path.c_str(), "wb")) {}
  ~FileListener() {
    if (out_) std::fclose(out_);
  }
  void onSize(packages::DownloadQueue::Job&, uint64_t) override {}
  void onStart(packages::DownloadQueue::Job&) override {}
  // False tells the queue that the bytes were not all taken, because the file is not open or the
  // write came up short.
  bool onData(packages::DownloadQueue::Job&, uint64_t count, const uint8_t* bytes) override {
    return out_ && std::fwrite(bytes, 1, count, out_) == count;
  }
  // The status is set under the lock that wait() holds while it tests it, so the waiter cannot
  // miss the change between its test and going to sleep.
  void onResult(packages::DownloadQueue::Job&, uint32_t status, bool&) override {
    std::lock_guard<std::mutex> guard(lock_);
    status_ = static_cast<int>(status);
    done_.notify_all();
  }
  int wait() {
    std::unique_lock<std::mutex> lock(lock_);
    // The predicate covers a result that arrives before the wait begins, as well as wake-ups
    // without a result.
    done_.wait(lock, [&] { return status_ >= 0; });
    return status_;
  }

 private:
  std::FILE* out_;
  std::mutex lock_;
  std::condition_variable done_;
  // -1 stands for "no result yet", which keeps it apart from 0, the status taken as success.
  int status_ = -1;
};

// Writes the random body and hashes each block on its way out, so the digest needs no second
// reading of the file. The fixed seed gives the same bytes on each run of the benchmark. An empty
// string means that the file could not be opened.
std::string makeFile(const std::string& path) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return {};
  std::mt19937_64 random(7);
  // 131,072 words of 8 bytes are 1,048,576 bytes, so 500 blocks make up the file.
  std::vector<uint64_t> block(1 << 17);  // 1 MB
  core::Sha1Context digest;
  core::sha1Init(digest);
  for (uint64_t written = 0; written < kFileSize; written += block.size() * 8) {
    for (auto& word : block) word = random();
    core::sha1Update(digest, block.size() * 8, block.data());
    std::fwrite(block.data(), 8, block.size(), out);
  }
  std::fclose(out);
  return core::toUtf8(core::sha1DigestText(digest, core::kSha1DigestSize).c_str());
}

// Starts http.server on a free port of 127.0.0.1; its port, 0 on failure.
int startServer(const std::string& folder, pid_t& pid) {
  // The server is asked for port 0, which lets the system choose a free one. The number is then
  // read from the first line the server prints, through this pipe. That line also shows that the
  // server is up before the first download starts.
  int output[2];
  if (pipe(output) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  // http.server logs its requests on standard error, so they go to /dev/null and stay out of the
  // benchmark's output.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The -u switch turns off Python's output buffering; without it the line with the port could sit
  // in the server's buffer, since a pipe is not a terminal.
  const char* argv[] = {"python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
                        folder.c_str(), nullptr};
  const int spawned = posix_spawnp(&pid, "python3", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its copy of the write end. Otherwise a server that dies early would
  // never show as end of file, and the loop below would wait out its timeout.
  close(output[1]);
  std::string line;
  char c = 0;
  // Up to 30 seconds are allowed for each byte, not for the line as a whole. Reading ends at the
  // newline, at end of file or on a timeout.
  pollfd ready{output[0], POLLIN, 0};
  while (spawned == 0 && poll(&ready, 1, 30000) == 1 && read(output[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(output[0]);
  // " port " is six characters long, hence the 6. From "port 43817 (" atoi reads 43817 and stops
  // at the space. A line without the word gives 0, the sign of failure.
  const std::size_t at = line.find(" port ");
  return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 6);
}

// Common end of the measured runs. The caller takes the start time before it creates the process,
// so starting up is part of the figure.
Measure finish(pid_t child, std::chrono::steady_clock::time_point start) {
  Measure measure;
  int status = 0;
  rusage usage{};
  // The test for a positive pid matters: wait4 with -1 would wait for any child, and the HTTP
  // server is one that keeps running until the end of main.
  if (child > 0 && wait4(child, &status, 0, &usage) == child) {
    measure.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    measure.peakKilobytes = usage.ru_maxrss;
  }
  measure.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return measure;
}

Measure downloadWithQueue(const std::string& url, const std::string& digest, const std::string& target) {
  // Empties the buffer before the fork, so the child does not begin with a copy of text still
  // waiting to be printed.
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    // Discards log messages, so that writing them does not count in the time.
    core::setLogSink([](unsigned, const CString&) {});
    // Declared outside the inner block because the queue holds a pointer to it: the queue is
    // destroyed at the end of that block, while the listener still exists.
    FileListener listener(target);
    int status;
    {
      packages::DownloadQueue queue;
      std::shared_ptr<packages::DownloadQueue::Job> job;
      queue.Enqueue(core::fromUtf8(url), core::fromUtf8(digest), 0, &listener, job);
      // Blocks until onResult has delivered the status. Leaving the block sooner would destroy the
      // queue in the middle of the download.
      status = listener.wait();
    }
    _exit(status == 0 ? 0 : 1);
  }
  return finish(child, start);
}

Measure downloadWithCurl(const std::string& url, const std::string& target) {
  const auto start = std::chrono::steady_clock::now();
  pid_t child = -1;
  // With -f an HTTP error gives a failing exit code, which finish() turns into a failed round;
  // without it curl would save the error page and report success.
  const char* argv[] = {"curl", "-s", "-f", "-o", target.c_str(), url.c_str(), nullptr};
  if (posix_spawnp(&child, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) child = -1;
  return finish(child, start);
}

// The usual way of checking a download: fetch it, then read it again for its digest.
Measure downloadWithCurlThenSha1sum(const std::string& url, const std::string& target) {
  const auto start = std::chrono::steady_clock::now();
  pid_t child = -1;
  // The && runs sha1sum only after a successful download, and a failure of either becomes the
  // shell's exit code. The peak covers the children the shell waited for as well, as the largest
  // single process and not as a sum.
  const std::string command = "curl -s -f -o '" + target + "' '" + url + "' && sha1sum '" + target + "' >/dev/null";
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  if (posix_spawnp(&child, "sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) child = -1;
  return finish(child, start);
}

void print(const char* name, const Measure& best) {
  // The size is counted in units of 1,048,576 bytes here, so a best time of 2 s prints as 250.0
  // MB/s.
  std::printf("%-28s %8.1f MB/s   peak memory %7.1f MB%s\n", name, kFileSize / 1048576.0 / best.seconds,
              best.peakKilobytes / 1024.0, best.ok ? "" : "   (FAILED)");
}

}  // namespace

int main() {
  const char* base = std::getenv("TMPDIR");
  std::string folder = std::string(base && *base ? base : "/tmp") + "/zet-download-bench-XXXXXX";
  if (!mkdtemp(&folder[0])) return 1;
  const std::string source = folder + "/file.bin";
  const std::string target = folder + "/out.bin";
  std::printf("writing a %llu MB file...\n", static_cast<unsigned long long>(kFileSize >> 20));
  const std::string digest = makeFile(source);

  pid_t server = -1;
  const int port = startServer(folder, server);
  if (port == 0) {
    std::fprintf(stderr, "the local HTTP server did not start\n");
    return 1;
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/file.bin";

  // Starting values that any round replaces: with the default of 0 s no round could ever be
  // faster, and with ok at false the series would count as failed from the outset.
  Measure queue{1e9, 0, true}, plain{1e9, 0, true}, curl{1e9, 0, true}, curlSha1{1e9, 0, true};
  // The time is the best of the rounds, the peak is the worst, and ok holds only if no round
  // failed.
  auto keepBest = [](Measure& best, const Measure& round) {
    best.ok = best.ok && round.ok;
    best.seconds = std::min(best.seconds, round.seconds);
    best.peakKilobytes = std::max(best.peakKilobytes, round.peakKilobytes);
  };
  // The four ways take turns within each round. The target is removed after each of them, so each
  // download creates its file anew rather than overwriting one.
  for (int round = 0; round < kRounds; ++round) {
    keepBest(queue, downloadWithQueue(url, digest, target));
    std::remove(target.c_str());
    keepBest(plain, downloadWithQueue(url, "", target));
    std::remove(target.c_str());
    keepBest(curl, downloadWithCurl(url, target));
    std::remove(target.c_str());
    keepBest(curlSha1, downloadWithCurlThenSha1sum(url, target));
    std::remove(target.c_str());
  }
  print("download queue (SHA-1, file)", queue);
  print("download queue (file)", plain);
  print("curl -o", curl);
  print("curl -o && sha1sum", curlSha1);
  // The size is the same for all, so a ratio of speeds is the inverse ratio of times: curl at 2.0
  // s against the queue at 2.5 s prints 0.80, meaning that the queue is slower.
  std::printf("speed ratio to curl: %.2f with SHA-1, %.2f without; with SHA-1 to curl && sha1sum: %.2f\n",
              curl.seconds / queue.seconds, curl.seconds / plain.seconds, curlSha1.seconds / queue.seconds);

  // The server does not end by itself. It is stopped and reaped before its folder is taken away.
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  std::remove(source.c_str());
  rmdir(folder.c_str());
  return queue.ok && plain.ok && curl.ok && curlSha1.ok ? 0 : 1;
}
