// The download tests' server: a real HTTP server on 127.0.0.1 serving one
// file, f.bin, of 300000 bytes whose SHA-1 sha1sum computed.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "os/cstring.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"

namespace zet::test {

// How long a test waits for a download's report before it gives up.
constexpr auto kDownloadPatience = std::chrono::seconds(30);

std::string upper(std::string text);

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
