// The download tests' server: a real HTTP server on 127.0.0.1 serving one
// file, f.bin, of 300000 bytes whose SHA-1 sha1sum computed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/cstring.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"

namespace zet::test {

// How long a test waits for a download's report before it gives up.
constexpr auto kDownloadPatience = std::chrono::seconds(30);

std::string upper(std::string text);

// Checks the condition every 10 ms until it holds; false when it still
// does not after kDownloadPatience.
bool pollUntil(const std::function<bool()>& ready);

// Events of listeners called on the queue's thread, in order, with a wait
// for the one that ends a test's downloads.
class EventRecorder {
 public:
  void record(const std::string& event);
  std::vector<std::string> events() const;
  // True when the events satisfy the condition within kDownloadPatience.
  bool waitUntil(const std::function<bool(const std::vector<std::string>&)>& ready);

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

// How many requests for the path reached the server.
std::size_t requestsFor(const HttpTestServer& server, const std::string& path);

class DownloadServer {
 public:
  // Throws when the server does not come up.
  DownloadServer();

  // The folder served, holding f.bin.
  const std::string& root() const { return root_.path(); }
  HttpTestServer& server() { return *server_; }
  const std::string& content() const { return content_; }
  // Lower case, as sha1sum writes it.
  const std::string& digest() const { return digest_; }
  CString url(const std::string& path) const;
  std::size_t requestsFor(const std::string& path) const { return test::requestsFor(*server_, path); }

 private:
  TempDir root_;
  std::string content_;
  std::string digest_;
  std::optional<HttpTestServer> server_;
};

}  // namespace zet::test
