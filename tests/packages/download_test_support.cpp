/*
 * Gives download tests content with a digest from an independent tool, a server that offers it,
 * and thread-safe ways to wait for results. Listener events are appended under a lock and wake the
 * waiting test. Waits give up after kDownloadPatience and return false, so a lost report cannot
 * hang a test.
 */
#include "tests/packages/download_test_support.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <thread>

#include "core/text_traits.h"

namespace zet::test {

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool pollUntil(const std::function<bool()>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + kDownloadPatience;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void EventRecorder::record(const std::string& event) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back(event);
  }
  changed_.notify_all();
}

std::vector<std::string> EventRecorder::events() const {
  std::lock_guard<std::mutex> guard(lock_);
  return events_;
}

bool EventRecorder::waitUntil(const std::function<bool(const std::vector<std::string>&)>& ready) {
  std::unique_lock<std::mutex> lock(lock_);
  // The condition runs with lock_ held, so it must use the vector it is given; calling events() or
  // record() from it would deadlock.
  return changed_.wait_for(lock, kDownloadPatience, [&] { return ready(events_); });
}

std::size_t requestsFor(const HttpTestServer& server, const std::string& path) {
  const auto lines = server.requests();
  // The spaces on both sides make the path match whole: /files/f.bin does not count a request for
  // /files/f.bin2.
  return std::count_if(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(" " + path + " ") != std::string::npos; });
}

DownloadServer::DownloadServer() {
  // 13 and 253 share no factor, so the pattern runs through 253 different bytes before it repeats;
  // i = 20 gives 260 % 253 = 7.
  for (int i = 0; i < 300000; ++i) content_.push_back(static_cast<char>(i * 13 % 253));
  writeHostFile(root_.file("f.bin"), content_);
  const std::string sum = runCommand("sha1sum " + shellQuote(root_.file("f.bin")));
  if (sum.size() < 40) throw std::runtime_error("sha1sum gave no digest");
  digest_ = sum.substr(0, 40);
  server_.emplace(root_.path());
}

CString DownloadServer::url(const std::string& path) const { return core::fromUtf8(server_->url(path)); }

}  // namespace zet::test
